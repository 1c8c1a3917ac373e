/*
 * Takes away room for writing by one of two means: a 256 KB tmpfs stuffed with a filler file, or a
 * lowered RLIMIT_FSIZE for the whole process. The constructor prepares the means, fill() applies
 * it and release() undoes it. For the tmpfs kind, unavailable() must be empty before fill() is
 * called, because fill() writes until the file system under the folder takes no more, mounted or
 * not.
 */
#include "support/full_disk.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace quillbay::test {

namespace {

QString fillerPath(const QString &folder)
{
    return folder + QStringLiteral("/.filler");
}

} // namespace

FullDisk::FullDisk(Kind kind, const QString &folder)
    : m_kind(kind)
    , m_folder(folder)
{
    QDir().mkpath(folder);
    if (kind == Kind::fileSizeLimit) {
        // Writes past the limit then fail with EFBIG instead of ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
        return;
    }
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=256k") != 0)
        m_unavailable = QStringLiteral("cannot mount a tmpfs here: %1")
                            .arg(QString::fromLocal8Bit(std::strerror(errno)));
    else
        m_mounted = true;
}

FullDisk::~FullDisk()
{
    // The process limit must be restored even when the test ended early. MNT_DETACH then lets the
    // unmount succeed while files there are still open.
    release();
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

void FullDisk::fill(qint64 freeBytes)
{
    if (m_kind == Kind::fileSizeLimit) {
        getrlimit(RLIMIT_FSIZE, &m_oldLimit);
        rlimit limit = m_oldLimit;
        // Only the soft limit drops; the hard limit stays, so release() can raise it again without
        // privileges. It bounds the size of a single file, not the sum of all writes.
        limit.rlim_cur = rlim_t(freeBytes);
        m_limited = setrlimit(RLIMIT_FSIZE, &limit) == 0;
        return;
    }
    // Fill the file system to the last page, then give back what may be written.
    const int fd = ::open(QFile::encodeName(fillerPath(m_folder)).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return;
    const std::vector<char> block(4096, 'x');
    off_t written = 0;
    // Ends at the first short or failed write, so written counts whole blocks only.
    while (::write(fd, block.data(), block.size()) == ssize_t(block.size()))
        written += off_t(block.size());
    // If 262,144 bytes went in and 8,192 should stay free, the filler is cut to 253,952.
    const int truncated = ftruncate(fd, written > freeBytes ? written - off_t(freeBytes) : 0);
    Q_UNUSED(truncated)
    ::close(fd);
}

void FullDisk::release()
{
    // The flag makes a second call harmless, as when a test releases and the destructor does so
    // again.
    if (m_limited) {
        setrlimit(RLIMIT_FSIZE, &m_oldLimit);
        m_limited = false;
    }
    if (m_mounted)
        QFile::remove(fillerPath(m_folder));
}

void addFullDiskRows()
{
    QTest::addColumn<FullDisk::Kind>("kind");
    QTest::addColumn<qint64>("freeBytes");

    QTest::newRow("tmpfs, 8 KB free") << FullDisk::Kind::smallFileSystem << qint64(8192);
    QTest::newRow("tmpfs, nothing free") << FullDisk::Kind::smallFileSystem << qint64(0);
    QTest::newRow("file size limit, 8 KB") << FullDisk::Kind::fileSizeLimit << qint64(8192);
    QTest::newRow("file size limit, 0") << FullDisk::Kind::fileSizeLimit << qint64(0);
}

} // namespace quillbay::test
