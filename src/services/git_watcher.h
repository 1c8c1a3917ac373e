#pragma once

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace quillbay {

// Calls onChanged, debounced, whenever the working copy's index file changes. Watches the
// directory holding the repository's real index (not recursively) and tells an index
// change from other files' events by the index file's size and modification time.
class GitWatcher : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds debounceInterval{800};

    GitWatcher(QString repoPath, std::function<void()> onChanged, QObject *parent = nullptr);

    const QString &repoPath() const { return m_repoPath; }
    // The index file being watched; empty before start or when not found.
    const QString &indexPath() const { return m_indexPath; }

    // Finds the index through git and subscribes. Throws when git cannot be started.
    QCoro::Task<void> start();
    void stop();

private:
    struct Stamp
    {
        bool exists = false;
        qint64 size = -1;
        QDateTime modified;

        bool operator==(const Stamp &other) const = default;
    };

    Stamp readStamp() const;
    void onDirectoryChanged();
    void debounced();

    QString m_repoPath;
    std::function<void()> m_onChanged;
    QString m_indexPath;
    Stamp m_lastStamp;
    std::unique_ptr<QFileSystemWatcher> m_subscription;
    QTimer m_debounce;
    bool m_stopped = false;
};

} // namespace quillbay
