/*
 * Loads the comparison between the last reviewed head and the current one, and maps its lines onto
 * the request's current diff. follow() drives it: a new target raises m_serial and starts load(),
 * whose answer counts only while that serial is current. fullDiffLine() uses two indexes built on
 * demand from m_fullFiles, which follow() drops when those files change.
 */
#include "state/review_interdiff.h"

#include "services/start_detached.h"
#include "state/friendly_error.h"

#include <QPointer>

namespace quillbay {

// Also nullopt when the reviewed head is gone, although a comparison is loaded then.
std::optional<qint64> ReviewInterdiff::commitCount() const
{
    return m_comparison && !m_comparison->baseGone ? std::optional(m_comparison->commitCount)
                                                   : std::nullopt;
}

const QList<PrFile> &ReviewInterdiff::files() const
{
    static const QList<PrFile> none;
    return m_comparison ? m_comparison->files : none;
}

int ReviewInterdiff::fullFileIndex(const QString &path) const
{
    // An empty optional means not built yet; a built index without entries is not built again.
    if (!m_fullFileOf) {
        m_fullFileOf.emplace();
        m_fullFileOf->reserve(m_fullFiles.size());
        for (int f = 0; f < m_fullFiles.size(); ++f)
            m_fullFileOf->insert(m_fullFiles[f].filename(), f);
    }
    return m_fullFileOf->value(path, -1);
}

const QHash<int, int> &ReviewInterdiff::fullLinesOf(int fullFile) const
{
    auto found = m_fullLinesOf.find(fullFile);
    if (found != m_fullLinesOf.end())
        return *found;
    QHash<int, int> lines;
    const PrDiffLines &fileLines = m_fullFiles[fullFile].lines();
    for (int i = 0; i < fileLines.size(); ++i)
        if (fileLines[i].newLine() && fileLines[i].type() != DiffLineType::remove)
            lines.insert(*fileLines[i].newLine(), i);
    return *m_fullLinesOf.insert(fullFile, std::move(lines));
}

std::optional<ReviewInterdiff::FullDiffLine> ReviewInterdiff::fullDiffLine(int file, int line) const
{
    const QList<PrFile> &changes = files();
    if (file < 0 || file >= changes.size() || line < 0 || line >= changes[file].lines().size())
        return std::nullopt;
    const PrDiffLine &changed = changes[file].lines()[line];
    if (!changed.newLine() || changed.type() == DiffLineType::remove ||
        changed.type() == DiffLineType::hunkHeader)
        return std::nullopt;
    const int fullFile = fullFileIndex(changes[file].filename());
    if (fullFile < 0)
        return std::nullopt;
    const int fullLine = fullLinesOf(fullFile).value(*changed.newLine(), -1);
    // Both sides read the file at the same head: a differing text means another file.
    if (fullLine < 0 || m_fullFiles[fullFile].lines()[fullLine].content() != changed.content())
        return std::nullopt;
    return FullDiffLine{fullFile, fullLine};
}

void ReviewInterdiff::follow(std::optional<Target> target, std::shared_ptr<ProviderService> service,
                             QList<PrFile> fullFiles)
{
    const bool sameTarget = target == m_target;
    const bool sameFiles = fullFiles == m_fullFiles;
    if (sameTarget && sameFiles)
        return;
    if (!sameFiles) {
        // The indexes hold positions in the old list, so they have to go together with it.
        m_fullFiles = std::move(fullFiles);
        m_fullFileOf.reset();
        m_fullLinesOf.clear();
    }
    if (!sameTarget) {
        // Raised even when the target is cleared, which makes an answer still on its way stale.
        const quint64 serial = ++m_serial;
        m_target = target;
        m_scope = Scope::all;
        m_comparison.reset();
        m_error.reset();
        // Worked out before service is moved into load(). A target without a service is kept, but
        // nothing is loaded.
        m_loading = target && service;
        if (m_loading)
            startDetached(load(serial, std::move(service), *target), this);
    }
    Q_EMIT changed();
}

QCoro::Task<void> ReviewInterdiff::load(quint64 serial, std::shared_ptr<ProviderService> service,
                                        Target target)
{
    QPointer self(this);
    std::optional<CommitComparison> comparison;
    std::optional<QString> failure;
    try {
        comparison = co_await service->compareCommits(target.repo, target.fromHead, target.toHead);
    } catch (const std::exception &error) {
        failure = QStringLiteral("Änderungen seit dem letzten Review konnten nicht geladen "
                                 "werden: ") +
                  failureText(error);
    }
    // A stale answer must not clear m_loading, which now describes the newer target.
    if (!self || m_serial != serial)
        co_return;
    m_loading = false;
    m_comparison = comparison;
    m_error = failure;
    Q_EMIT changed();
}

void ReviewInterdiff::setScope(Scope scope)
{
    // The narrower scope needs a target; follow() returns to Scope::all when the target changes.
    if (scope == m_scope || (scope == Scope::sinceReview && !m_target))
        return;
    m_scope = scope;
    Q_EMIT changed();
}

} // namespace quillbay
