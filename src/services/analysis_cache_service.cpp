/*
 * Keeps finished analyses in one JSON object on disk, keyed by request, head, model, language and,
 * when given, plan. put reads the file, merges in the entries whose earlier write failed, evicts
 * the oldest beyond maxEntries and writes everything back; if that fails, the entries wait in
 * memory. get and latestFor look at the waiting entries as well as the file, so a failed write
 * does not hide a fresh analysis.
 */
#include "services/analysis_cache_service.h"

#include "models/json_util.h"
#include "services/config_service.h"
#include "services/json_store_file.h"

#include <QDateTime>

#include <algorithm>
#include <limits>
#include <vector>

namespace quillbay {

QString AnalysisCacheService::dir()
{
    return ConfigService::configDir();
}

QString AnalysisCacheService::path()
{
    return dir() + QStringLiteral("/analysis_cache.json");
}

// Gives "acme/app#12@abc#m1#de", or "acme/app#12@abc#m1#de#p" with the plan "p". latestFor takes
// keys apart by this layout, so the two must change together. The order of the parameters differs
// from that of the key, and swapped strings would still compile.
QString AnalysisCacheService::buildKey(const QString &headSha, const QString &language,
                                       const QString &model, qint64 number, const QString &repo,
                                       const QString &plan)
{
    // Concatenated, not arg(): a "%1" inside a name must stay as it is.
    QString key = repo + QLatin1Char('#') + QString::number(number) + QLatin1Char('@') + headSha +
                  QLatin1Char('#') + model + QLatin1Char('#') + language;
    if (!plan.isEmpty())
        key += QLatin1Char('#') + plan;
    return key;
}

namespace {

// Entries whose write failed, by key; the next store writes them too. They belong to the
// file they were meant for.
AnalysisCacheService::Json &unsavedEntries()
{
    static PendingChanges entries(AnalysisCacheService::Json::object());
    return entries.forFile(AnalysisCacheService::path());
}

} // namespace

bool AnalysisCacheService::save(const Json &map, JsonStoreFile::State previous)
{
    return JsonStoreFile(path()).write(
        map, previous, QStringLiteral("Analyse-Cache konnte nicht gespeichert werden"));
}

void AnalysisCacheService::evictOldest(Json &map)
{
    // Also keeps the subtraction below from wrapping around, as both sizes are unsigned.
    if (map.size() <= size_t(maxEntries))
        return;
    // Entries without a readable date count as the oldest.
    struct Dated
    {
        std::string key;
        qint64 time;
    };
    // Keys are collected first, because erasing while walking the map would upset its iterators.
    std::vector<Dated> order;
    for (auto it = map.begin(); it != map.end(); ++it) {
        const auto text = json::optString(it.value(), "createdAt");
        const auto time = text ? AnalysisCacheEntry::parseCreatedAt(*text) : std::nullopt;
        order.push_back(
            {it.key(), time ? time->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min()});
    }
    // Stable, so entries with equal times, such as several undated ones, go in the map's order.
    std::stable_sort(order.begin(), order.end(),
                     [](const Dated &a, const Dated &b) { return a.time < b.time; });
    // With a limit of 100 and 103 entries, the first three keys in order are erased.
    const size_t excess = map.size() - size_t(maxEntries);
    for (size_t i = 0; i < excess; ++i)
        map.erase(order[i].key);
}

QCoro::Task<std::optional<AnalysisCacheEntry>>
AnalysisCacheService::get(QString headSha, QString language, QString model, qint64 number,
                          QString repo, QString plan)
{
    const std::string key = buildKey(headSha, language, model, number, repo, plan).toStdString();
    // Waiting entries come first: they are newer than what the file holds under the same key.
    if (const auto unsaved = unsavedEntries().find(key); unsaved != unsavedEntries().end())
        co_return AnalysisCacheEntry::fromJson(*unsaved);
    const JsonStoreFile::Contents loaded = JsonStoreFile(path()).read();
    const auto it = loaded.object.find(key);
    if (it == loaded.object.end())
        co_return std::nullopt;
    co_return AnalysisCacheEntry::fromJson(*it);
}

std::optional<AnalysisCacheEntry> AnalysisCacheService::latestFor(const QString &repo,
                                                                  qint64 number,
                                                                  const QString &headSha)
{
    JsonStoreFile::Contents loaded = JsonStoreFile(path()).read();
    // Laid over the file's entries in memory only; nothing is written here.
    for (const auto &[key, value] : unsavedEntries().items())
        loaded.object[key] = value;
    // "{repo}#{number}@{head}#…" or, for the changes between two heads, "…@{from}..{head}#…".
    const QString prefix = repo + QLatin1Char('#') + QString::number(number) + QLatin1Char('@');
    std::optional<AnalysisCacheEntry> latest;
    for (auto it = loaded.object.begin(); it != loaded.object.end(); ++it) {
        const QString key = json::toQString(it.key());
        // The closing "@" in the prefix keeps request 12 from matching the keys of request 120.
        if (!key.startsWith(prefix))
            continue;
        // For "acme/app#12@abc..def#m1#de" this gives "abc..def", which matches the head "def"
        // through its "..def" ending but does not match "abc".
        const QString head = key.mid(prefix.size()).section(QLatin1Char('#'), 0, 0);
        if (head != headSha && !head.endsWith(QStringLiteral("..") + headSha))
            continue;
        std::optional<AnalysisCacheEntry> entry = AnalysisCacheEntry::fromJson(it.value());
        // The strict comparison keeps the entry found first when two have the same time; entries
        // that fromJson cannot read are passed over.
        if (entry && (!latest || latest->createdAt() < entry->createdAt()))
            latest = std::move(entry);
    }
    return latest;
}

QCoro::Task<void> AnalysisCacheService::put(QString analysis, QString headSha, QString language,
                                            QString model, qint64 number, QString repo,
                                            AnalysisVerdict verdict, QString plan)
{
    JsonStoreFile::Contents loaded = JsonStoreFile(path()).read();
    if (loaded.state == JsonStoreFile::State::unreadable)
        co_return; // replacing a file we could not read could wipe every entry
    const AnalysisCacheEntry entry(analysis, verdict, QDateTime::currentDateTime(), model,
                                   language);
    // A reference to the shared store, so the assignments below change what get and latestFor see.
    Json &unsaved = unsavedEntries();
    // Recorded as waiting before the write is tried, so a failure needs no extra step to keep it.
    // An older entry under the same key is replaced.
    unsaved[buildKey(headSha, language, model, number, repo, plan).toStdString()] = entry.toJson();
    for (const auto &[key, value] : unsaved.items())
        loaded.object[key] = value;
    // Must come after the merge, so that the waiting entries count towards the limit too.
    evictOldest(loaded.object);
    if (save(loaded.object, loaded.state)) {
        unsaved = Json::object();
        co_return;
    }
    // The write failed: entries that eviction removed from the merged map are dropped here as
    // well, which holds the waiting ones to maxEntries however often writing fails. erase returns
    // the next iterator, hence no step in the loop header.
    for (auto it = unsaved.begin(); it != unsaved.end();)
        it = loaded.object.contains(it.key()) ? std::next(it) : unsaved.erase(it);
}

} // namespace quillbay
