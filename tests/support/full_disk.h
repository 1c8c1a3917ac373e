#pragma once

#include <QMetaType>
#include <QString>

#include <sys/resource.h>

namespace quillbay::test {

// Makes writes into a folder fail part-way, as on a full disk: either a small tmpfs
// mounted on the folder and filled up (needs the right to mount, as root has), or a
// limit on the size of the files this process writes. The code under test writes
// through its real save path either way.
class FullDisk
{
public:
    enum class Kind { smallFileSystem, fileSizeLimit };

    // The folder is created; for a small file system it must be empty.
    FullDisk(Kind kind, const QString &folder);
    ~FullDisk();
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    // Empty when the disk can be made full here; otherwise why not.
    const QString &unavailable() const { return m_unavailable; }
    // From now on at most freeBytes more can be written (a multiple of 4,096).
    void fill(qint64 freeBytes);
    // Room again.
    void release();

private:
    Kind m_kind;
    QString m_folder;
    QString m_unavailable;
    bool m_mounted = false;
    bool m_limited = false;
    rlimit m_oldLimit{};
};

// The columns "kind" and "freeBytes" with a row per way a write ends short: a small file
// system with 8 KB or nothing left, a file size limit of 8 KB or nothing.
void addFullDiskRows();

} // namespace quillbay::test

Q_DECLARE_METATYPE(quillbay::test::FullDisk::Kind)
