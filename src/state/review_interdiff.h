#pragma once

#include "models/commit_comparison.h"
#include "models/pr_diff_models.h"
#include "services/provider_service.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace quillbay {

// "Since my last review": the changes of the selected request from the head at which the
// user last reviewed it to the head shown, and where a comment on one of their lines lands
// in the request's current diff.
class ReviewInterdiff : public QObject
{
    Q_OBJECT
public:
    enum class Scope { all, sinceReview };

    // What the changes are of, fixed when they are asked for.
    struct Target
    {
        QString accountId;
        QString repo;
        qint64 number = 0;
        QString fromHead;
        QString toHead;

        bool operator==(const Target &other) const = default;
    };

    // A line of the request's current diff: indexes into its files and their lines.
    struct FullDiffLine
    {
        int file = -1;
        int line = -1;
    };

    using QObject::QObject;

    // Present while the request's head moved past the one last reviewed.
    const std::optional<Target> &target() const { return m_target; }
    Scope scope() const { return m_scope; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    // The reviewed head is gone from the request's history (a force push).
    bool baseGone() const { return m_comparison && m_comparison->baseGone; }
    // Known once the changes are loaded.
    std::optional<qint64> commitCount() const;
    // The changes since the last review; empty until loaded.
    const QList<PrFile> &files() const;
    // The line of the current diff a comment on that line of the changes lands on: the
    // same new-side line of the same file, when the current diff shows it. Removed lines
    // and lines outside the current diff's hunks have none.
    std::optional<FullDiffLine> fullDiffLine(int file, int line) const;

    // The selection (or its files, or the reviewed head) changed: offers the changes for
    // this target, loading them through service, or nothing. The same target keeps what
    // is loaded and the scope.
    void follow(std::optional<Target> target, std::shared_ptr<ProviderService> service,
                QList<PrFile> fullFiles);
    void setScope(Scope scope);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> load(quint64 serial, std::shared_ptr<ProviderService> service, Target target);
    int fullFileIndex(const QString &path) const;
    const QHash<int, int> &fullLinesOf(int fullFile) const;

    std::optional<Target> m_target;
    Scope m_scope = Scope::all;
    bool m_loading = false;
    std::optional<QString> m_error;
    std::optional<CommitComparison> m_comparison;
    // Tells answers for an earlier target apart.
    quint64 m_serial = 0;
    QList<PrFile> m_fullFiles;
    // Per path of the current diff: its file index and, by new-side number, its lines.
    // Built on the first lookup, file by file: most selections never show the changes, and
    // indexing every line of a large request would cost its opening and its closing.
    mutable std::optional<QHash<QString, int>> m_fullFileOf;
    mutable QHash<int, QHash<int, int>> m_fullLinesOf;
};

} // namespace quillbay
