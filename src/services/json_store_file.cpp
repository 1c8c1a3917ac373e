/*
 * Reads a JSON object file into a state plus an object and replaces the file on request. The
 * caller carries the state from read() to write(), where it decides whether the old file is
 * renamed first.
 */
#include "services/json_store_file.h"

#include "models/json_util.h"
#include "services/atomic_file.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace quillbay {

JsonStoreFile::Contents JsonStoreFile::read() const
{
    const QFileInfo info(m_path);
    if (!info.exists())
        return {};
    // Opening a pipe or a device would block until someone writes to it.
    QFile file(m_path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return {State::unreadable, Json::object()};
    const QByteArray content = file.readAll();
    // readAll() also returns what it got before a failure, so the error is checked first;
    // otherwise a half-read file would pass for corrupt or blank.
    if (file.error() != QFileDevice::NoError)
        return {State::unreadable, Json::object()};
    // A blank file counts as readable, so the next write replaces it without setting a copy aside.
    if (content.trimmed().isEmpty())
        return {State::readable, Json::object()};
    auto parsed = json::parse(content);
    if (!parsed || !parsed->is_object())
        return {State::corrupt, Json::object()};
    return {State::readable, std::move(*parsed)};
}

void JsonStoreFile::moveAside() const
{
    QFile::rename(m_path,
                  m_path + QStringLiteral(".corrupt-") +
                      QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")));
}

bool JsonStoreFile::write(const Json &object, State previous, const QString &failureLead) const
{
    if (previous == State::corrupt)
        moveAside();
    return replaceFileReported(m_path, json::dumpPretty(object), failureLead);
}

} // namespace quillbay
