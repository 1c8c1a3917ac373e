/*
 * Writes fake tools as executable sh scripts into a temporary folder, where they log to one shared
 * file that calls() splits into lines.
 */
#include "support/fake_tool.h"

#include <QFile>
#include <QTest>

namespace quillbay::test {

FakeToolDir::FakeToolDir() = default;

void FakeToolDir::add(const QString &name, const QByteArray &body) const
{
    QFile file(m_dir.filePath(name));
    const QByteArray script = "#!/bin/sh\necho \"" + name.toUtf8() + " $*\" >> '" +
                              m_dir.filePath(QStringLiteral("calls.log")).toUtf8() + "'\n" + body +
                              "\n";
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(script) < 0)
        QTest::qFail("cannot write fake tool", __FILE__, __LINE__);
    // A newly written file is not executable, so without this a process could not start the tool
    // by name.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList FakeToolDir::calls() const
{
    QFile log(m_dir.filePath(QStringLiteral("calls.log")));
    // The scripts create the log on their first run, so before that the open fails and the list is
    // empty.
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace quillbay::test
