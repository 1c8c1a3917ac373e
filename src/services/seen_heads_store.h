#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

namespace quillbay {

// What the user last saw of one request (account, repository, number): the head at which
// they last submitted a review or comment from here, and the head of the last finished
// analysis.
struct SeenHeads
{
    std::optional<QString> reviewedHead;
    std::optional<QString> analyzedHead;
    QDateTime updatedAt;

    bool operator==(const SeenHeads &other) const = default;
};

// "seen_heads.json" in the configuration folder: one JSON object from
// "{account}|{repo}#{number}" to {"reviewedHead", "analyzedHead", "updatedAt"}, at most
// maxEntries requests (the least recently updated go first). Access is synchronous, so on
// the one UI thread two writes never interleave their read-modify-write. The file is
// replaced whole or not at all (JsonStoreFile); a file that is no regular file is neither read nor
// written; one that cannot be parsed is kept aside as seen_heads.json.corrupt-<time>. A write that
// fails is kept for this run, reported to WriteFailures and written again by the next one.
class SeenHeadsStore
{
public:
    static constexpr int maxEntries = 500;

    static QString filePath();
    static QString keyOf(const QString &accountId, const QString &repo, qint64 number);

    // Every request's entry; empty when the file is missing, unreadable or invalid.
    static QHash<QString, SeenHeads> loadAll();
    static std::optional<SeenHeads> get(const QString &key);
    // Whether the file now holds the change.
    static bool setReviewedHead(const QString &key, const QString &sha);
    static bool setAnalyzedHead(const QString &key, const QString &sha);
};

} // namespace quillbay
