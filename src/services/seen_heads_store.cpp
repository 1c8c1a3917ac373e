/*
 * Remembers, per request, the commits last reviewed and last analyzed, in one JSON file that each
 * call reads afresh. load() lays the entries of unsavedEntries() over the file's content, so reads
 * also see changes whose write failed. Both setters go through update(), which loads, changes one
 * entry, notes it as unsaved, trims the object, writes it whole and clears the unsaved entries
 * only on success.
 */
#include "services/seen_heads_store.h"

#include "models/commit_sha.h"
#include "models/json_util.h"
#include "services/config_service.h"
#include "services/json_store_file.h"

#include <algorithm>
#include <vector>

namespace quillbay {

namespace {

using Json = JsonStoreFile::Json;

// Carries no UTC offset, so stamps are written and read back as local time. The milliseconds keep
// changes within the same second in order.
const QString timeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");

// A commit name as the hosts give it; anything else in the file is ignored.
std::optional<QString> shaIn(const Json &entry, std::string_view key)
{
    std::optional<QString> text = json::optString(entry, key);
    return text && isCommitSha(*text) ? text : std::nullopt;
}

// One valid head is enough for an entry. A missing or malformed time does not reject it but leaves
// updatedAt invalid, which evictOldest treats as oldest.
std::optional<SeenHeads> entryFrom(const Json &entry)
{
    if (!entry.is_object())
        return std::nullopt;
    SeenHeads heads;
    heads.reviewedHead = shaIn(entry, "reviewedHead");
    heads.analyzedHead = shaIn(entry, "analyzedHead");
    heads.updatedAt = QDateTime::fromString(json::stringOr(entry, "updatedAt"), timeFormat);
    if (!heads.reviewedHead && !heads.analyzedHead)
        return std::nullopt;
    return heads;
}

Json toJson(const SeenHeads &heads)
{
    Json entry = Json::object();
    if (heads.reviewedHead)
        entry["reviewedHead"] = json::toStd(*heads.reviewedHead);
    if (heads.analyzedHead)
        entry["analyzedHead"] = json::toStd(*heads.analyzedHead);
    entry["updatedAt"] = json::toStd(heads.updatedAt.toString(timeFormat));
    return entry;
}

// Entries whose write failed, by key: read as if written, and written again by the next
// change.
Json &unsavedEntries()
{
    static PendingChanges entries(Json::object());
    return entries.forFile(SeenHeadsStore::filePath());
}

JsonStoreFile::Contents load()
{
    JsonStoreFile::Contents loaded = JsonStoreFile(SeenHeadsStore::filePath()).read();
    for (const auto &[key, entry] : unsavedEntries().items())
        loaded.object[key] = entry;
    return loaded;
}

// The least recently updated requests go first; undated ones before any dated one.
void evictOldest(Json &entries)
{
    if (entries.size() <= size_t(SeenHeadsStore::maxEntries))
        return;
    std::vector<std::pair<QDateTime, std::string>> order;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const std::optional<SeenHeads> heads = entryFrom(it.value());
        // An entry that entryFrom rejects counts as undated, so it is among the first to go. The
        // keys are copied, which keeps the list usable while entries are erased.
        order.emplace_back(heads ? heads->updatedAt : QDateTime(), it.key());
    }
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) {
        return !a.first.isValid() ? b.first.isValid() : b.first.isValid() && a.first < b.first;
    });
    // At least 1 after the check above: 502 entries with a limit of 500 give 2, and the first two
    // in the order are erased.
    const size_t excess = entries.size() - size_t(SeenHeadsStore::maxEntries);
    for (size_t i = 0; i < excess; ++i)
        entries.erase(order[i].second);
}

bool update(const QString &key, void (*change)(SeenHeads &, const QString &), const QString &sha)
{
    JsonStoreFile::Contents loaded = load();
    // Leaves before the change reaches unsavedEntries(), so in this case it is not kept for a
    // later write.
    if (loaded.state == JsonStoreFile::State::unreadable)
        return false;
    const std::string name = json::toStd(key);
    const auto stored = loaded.object.find(name);
    SeenHeads heads =
        stored == loaded.object.end() ? SeenHeads() : entryFrom(*stored).value_or(SeenHeads());
    // Sets one head and leaves the other as loaded. change is a plain function pointer, so the
    // lambdas passed in cannot capture and get the commit as an argument.
    change(heads, sha);
    heads.updatedAt = QDateTime::currentDateTime();
    Json entry = toJson(heads);
    loaded.object[name] = entry;
    unsavedEntries()[name] = std::move(entry);
    // Runs after the new time stamp is set, so the entry just changed sorts as the newest unless
    // other stamps lie in the future.
    evictOldest(loaded.object);
    if (!JsonStoreFile(SeenHeadsStore::filePath())
             .write(loaded.object, loaded.state,
                    QStringLiteral("Review-Stände konnten nicht gespeichert werden")))
        return false;
    // Clearing all of them is right, not just this key: load() had merged the earlier unsaved
    // entries into the object that was just written.
    unsavedEntries() = Json::object();
    return true;
}

} // namespace

QString SeenHeadsStore::filePath()
{
    return ConfigService::configDir() + QStringLiteral("/seen_heads.json");
}

QString SeenHeadsStore::keyOf(const QString &accountId, const QString &repo, qint64 number)
{
    return accountId + QLatin1Char('|') + repo + QLatin1Char('#') + QString::number(number);
}

QHash<QString, SeenHeads> SeenHeadsStore::loadAll()
{
    QHash<QString, SeenHeads> all;
    const JsonStoreFile::Contents loaded = load();
    // Entries that entryFrom rejects are skipped here but stay in the file, since update() writes
    // the loaded object back with them until they are evicted.
    for (auto it = loaded.object.begin(); it != loaded.object.end(); ++it)
        if (const std::optional<SeenHeads> heads = entryFrom(it.value()))
            all.insert(json::toQString(it.key()), *heads);
    return all;
}

std::optional<SeenHeads> SeenHeadsStore::get(const QString &key)
{
    const JsonStoreFile::Contents loaded = load();
    const auto it = loaded.object.find(json::toStd(key));
    return it == loaded.object.end() ? std::nullopt : entryFrom(*it);
}

// Expects a sha that passes isCommitSha: update() writes it unchecked, and shaIn drops any other
// text at the next read.
bool SeenHeadsStore::setReviewedHead(const QString &key, const QString &sha)
{
    return update(
        key, [](SeenHeads &heads, const QString &head) { heads.reviewedHead = head; }, sha);
}

bool SeenHeadsStore::setAnalyzedHead(const QString &key, const QString &sha)
{
    return update(
        key, [](SeenHeads &heads, const QString &head) { heads.analyzedHead = head; }, sha);
}

} // namespace quillbay
