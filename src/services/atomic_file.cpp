#include "services/atomic_file.h"

#include "services/write_failures.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#if defined(Q_OS_WIN)
#include <io.h>
#include <windows.h>
#elif defined(Q_OS_UNIX)
#include <cerrno>
#include <cstring>
#include <unistd.h>
#endif

namespace quillbay {

namespace {

// The data reaches the disk before the rename makes it the file; otherwise a crash right
// after could leave an empty file under the old name.
std::optional<QString> syncToDisk(QSaveFile &file)
{
#if defined(Q_OS_WIN)
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    if (!FlushFileBuffers(handle))
        return QStringLiteral("Daten konnten nicht auf den Datenträger geschrieben werden");
#elif defined(Q_OS_UNIX)
    if (fsync(file.handle()) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
#else
    Q_UNUSED(file)
#endif
    return std::nullopt;
}

} // namespace

std::optional<QString> replaceFileWhole(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // Each check ends the attempt; the temporary file is dropped with the QSaveFile.
    if (file.write(content) != content.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (auto failure = syncToDisk(file)) {
        file.cancelWriting();
        return failure;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

bool replaceFileReported(const QString &path, const QByteArray &content, const QString &failureLead)
{
    const QString folder = QFileInfo(path).absolutePath();
    std::optional<QString> failure;
    if (!QDir().mkpath(folder))
        failure = QStringLiteral("Ordner %1 kann nicht angelegt werden").arg(folder);
    else
        failure = replaceFileWhole(path, content);
    if (failure) {
        WriteFailures::instance().reportFailure(
            path, QStringLiteral("%1: %2 (%3)").arg(failureLead, path, *failure));
        return false;
    }
    WriteFailures::instance().reportSuccess(path);
    return true;
}

} // namespace quillbay
