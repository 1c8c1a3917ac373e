#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace quillbay::test {

// A folder of small shell scripts standing in for tools that cannot be installed here
// (ruff, dart, flutter). Each script appends its name and arguments to calls.log.
class FakeToolDir
{
public:
    FakeToolDir();

    QString path() const { return m_dir.path(); }
    // body is POSIX sh run after the call is logged; "$@" are the arguments.
    void add(const QString &name, const QByteArray &body) const;
    // "name arg1 arg2" per call, in call order.
    QStringList calls() const;

private:
    QTemporaryDir m_dir;
};

} // namespace quillbay::test
