/*
 * Runs a callback once the index file has changed and then stayed unchanged for 800 ms. start asks
 * git for the index, records its stamp and watches its directory; a directory event with a new
 * stamp restarts the timer. stop is final: m_stopped is not reset, so a later start subscribes to
 * nothing.
 */
#include "services/git_watcher.h"

#include "services/git_service.h"

#include <QFileInfo>

namespace quillbay {

GitWatcher::GitWatcher(QString repoPath, std::function<void()> onChanged, QObject *parent)
    : QObject(parent)
    , m_repoPath(std::move(repoPath))
    , m_onChanged(std::move(onChanged))
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceInterval);
    connect(&m_debounce, &QTimer::timeout, this, [this] {
        if (m_onChanged)
            m_onChanged();
    });
}

QCoro::Task<void> GitWatcher::start()
{
    QPointer self(this);
    const std::optional<QString> index = co_await GitService::getIndexPath(m_repoPath);
    // During the wait the object may have been destroyed or stopped, so self is tested before any
    // member is touched.
    if (!self || m_stopped || !index)
        co_return;
    const QString directory = QFileInfo(*index).absolutePath();
    if (!QFileInfo(directory).isDir())
        co_return;
    m_indexPath = *index;
    m_lastStamp = readStamp();
    m_subscription = std::make_unique<QFileSystemWatcher>();
    connect(m_subscription.get(), &QFileSystemWatcher::directoryChanged, this,
            &GitWatcher::onDirectoryChanged);
    // Git replaces the index by renaming index.lock over it, which a watch on the file itself
    // would not survive.
    m_subscription->addPath(directory);
}

void GitWatcher::stop()
{
    m_stopped = true;
    m_debounce.stop();
    m_subscription.reset();
}

GitWatcher::Stamp GitWatcher::readStamp() const
{
    const QFileInfo info(m_indexPath);
    if (!info.exists())
        return {};
    return {true, info.size(), info.lastModified()};
}

void GitWatcher::onDirectoryChanged()
{
    // The directory also changes for index.lock, HEAD, ORIG_HEAD, logs and objects.
    const Stamp stamp = readStamp();
    if (stamp == m_lastStamp)
        return;
    m_lastStamp = stamp;
    debounced();
}

void GitWatcher::debounced()
{
    // Starting a running timer restarts it: changes at 0, 300 and 600 ms give one callback at
    // about 1400 ms.
    m_debounce.start();
}

} // namespace quillbay
