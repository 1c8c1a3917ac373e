#pragma once

#include "models/analysis_cache_entry.h"
#include "services/json_store_file.h"

#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <optional>

namespace quillbay {

// Finished analyses on disk, one entry per repository, request, head commit, model, AI
// language and pass plan (none for a one-pass review), at most 50 entries. Stateless: every call
// reads or rewrites the whole file.
//
// Choices of this implementation:
// - Each store reads, changes and writes the file without a suspension point, so two
//   stores started back to back (on the one UI thread) both survive.
// - The file is replaced whole or not at all; a crash or a full disk leaves the old or the
//   new file. Entries whose write failed are kept in memory (and found by get) and go
//   out again with the next store; the failure is reported to WriteFailures.
// - A file that is no JSON object is renamed to analysis_cache.json.corrupt-<time> before
//   the next store replaces it; a file that exists but cannot be read is left alone and
//   the store is dropped.
class AnalysisCacheService
{
public:
    using Json = nlohmann::ordered_json;

    static constexpr int maxEntries = 50;

    static QCoro::Task<std::optional<AnalysisCacheEntry>> get(QString headSha, QString language,
                                                              QString model, qint64 number,
                                                              QString repo, QString plan = {});
    // Never throws: the cache only saves a model run.
    static QCoro::Task<void> put(QString analysis, QString headSha, QString language, QString model,
                                 qint64 number, QString repo, AnalysisVerdict verdict,
                                 QString plan = {});

    // The newest entry of a request at that head, whatever its model, language and plan,
    // also the analysis of the changes that led up to that head; none when there is none.
    // Reads the file at once (a prompt is built from it).
    static std::optional<AnalysisCacheEntry> latestFor(const QString &repo, qint64 number,
                                                       const QString &headSha);

    static QString buildKey(const QString &headSha, const QString &language, const QString &model,
                            qint64 number, const QString &repo, const QString &plan = {});

    static QString dir();
    static QString path();

private:
    // Whether the file now holds map.
    static bool save(const Json &map, JsonStoreFile::State previous);
    static void evictOldest(Json &map);
};

} // namespace quillbay
