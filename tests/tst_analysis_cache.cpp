/*
 * Exercises the analysis cache against real files in a temporary home. Tests plant a file with
 * writeFile, go through the service with lookup and store, and check the result either through the
 * service or by reading the file directly. The service's path follows HOME, so a test that touches
 * the file creates its TempHome before anything else. The cases cover the key and file format,
 * eviction, damaged or unreadable files, overlapping stores and a full disk.
 */
#include "models/json_util.h"
#include "services/analysis_cache_service.h"
#include "services/write_failures.h"
#include "support/full_disk.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

#include <qcoro/qcorotask.h>

using namespace quillbay;
using quillbay::test::FullDisk;
using quillbay::test::runTask;
using Json = nlohmann::ordered_json;

namespace {

// A file that cannot be opened gives empty bytes, the same as an empty file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &content)
{
    // A fresh home has no cache directory yet, and QFile would not create it.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // QVERIFY returns from this helper, not from the calling test, and can be used here because
    // the helper returns void.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Builds an entry as the service stores it. Model and language match the key suffix
// "#codellama:7b#de" used throughout, so a lookup can fail over the date, the verdict or the key
// but not over a mismatch in these two.
Json entryJson(const std::string &createdAt, const std::string &verdict = "approve")
{
    return {{"analysis", "ok"},
            {"verdict", verdict},
            {"createdAt", createdAt},
            {"model", "codellama:7b"},
            {"language", "de"}};
}

Json storedMap()
{
    // The parse result is dereferenced without a check, so call this when the file is known to
    // hold valid JSON.
    return *json::parse(readFile(AnalysisCacheService::path()));
}

std::optional<AnalysisCacheEntry> lookup(const QString &sha, const QString &language,
                                         const QString &model, qint64 number, const QString &repo)
{
    // The service answers with a coroutine; runTask drives it to its end so that tests can be
    // written as plain sequential steps.
    return runTask(AnalysisCacheService::get(sha, language, model, number, repo));
}

// Language and model are fixed, so an entry stored for repo "acme/api", number 2 and sha "s2" ends
// up under "acme/api#2@s2#codellama:7b#de".
void store(const QString &text, const QString &sha, qint64 number, const QString &repo,
           AnalysisVerdict verdict = AnalysisVerdict::review)
{
    runTask(AnalysisCacheService::put(text, sha, QStringLiteral("de"),
                                      QStringLiteral("codellama:7b"), number, repo, verdict));
}

// 50 dated entries "old-0" … "old-49" (day i of 2024), plus what extra adds.
Json fullMap()
{
    Json map = Json::object();
    for (int i = 0; i < 50; ++i) {
        // Dates run against the insertion order: i = 0 gives 2024-02-19 and i = 49 gives
        // 2024-01-01. The oldest entry is therefore "old-49", the last one in the file, and an
        // eviction that went by position instead of date would remove the wrong one.
        const QString date = QDate(2024, 1, 1).addDays(49 - i).toString(Qt::ISODate);
        map["old-" + std::to_string(i)] =
            entryJson((date + QStringLiteral("T10:00:00.000")).toStdString());
    }
    return map;
}

} // namespace

class TestAnalysisCache : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keyFormat();
    void storeWritesTheEntryFormat();
    void lookUp_data();
    void lookUp();
    void eviction_data();
    void eviction();
    void corruptFileIsKeptAsideAndReplaced();
    void unreadableFileIsNotOverwritten_data();
    void unreadableFileIsNotOverwritten();
    void storesStartedBackToBackBothSurvive();
    void fullDiskKeepsTheOldFileAndRetries_data();
    void fullDiskKeepsTheOldFileAndRetries();
};

void TestAnalysisCache::keyFormat()
{
    // The key joins repo, number, head, model and language, so a change in any of the five leads
    // to another entry.
    QCOMPARE(AnalysisCacheService::buildKey("abc123", "fr", "codellama:7b", 42, "acme/api"),
             QStringLiteral("acme/api#42@abc123#codellama:7b#fr"));
    // Text that looks like a QString placeholder has to come out unchanged. Chained arg() calls
    // would replace the "%1" of the sha or the "%3" of the repo with a later argument.
    QCOMPARE(AnalysisCacheService::buildKey("%1", "de", "m%2", 7, "o/r%3"),
             QStringLiteral("o/r%3#7@%1#m%2#de"));
}

void TestAnalysisCache::storeWritesTheEntryFormat()
{
    test::TempHome home;
    QCOMPARE(AnalysisCacheService::path(), home.path() + "/.tarvel-review/analysis_cache.json");
    // The text mixes backticks, a dash, an emoji and a line break, to show that non-ASCII text is
    // stored as it is while the line break is escaped.
    store(QStringLiteral("`a.go` — Befund 🔴\n  `x`"), "abc", 42, "acme/api",
          AnalysisVerdict::reject);

    const QByteArray content = readFile(AnalysisCacheService::path());
    // The pattern is anchored at both ends, so it fixes the key order, the two-space indent and
    // the absence of a final newline. The escaping is layered: four backslashes and an n in this
    // source are two in the expression, which match the single backslash and n of the JSON escape.
    // The one group captures the time, with exactly three digits of milliseconds.
    static const QRegularExpression pattern(QStringLiteral(
        "^\\{\n  \"acme/api#42@abc#codellama:7b#de\": \\{\n"
        "    \"analysis\": \"`a.go` — Befund 🔴\\\\n  `x`\",\n"
        "    \"verdict\": \"reject\",\n"
        "    \"createdAt\": \"(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3})\",\n"
        "    \"model\": \"codellama:7b\",\n"
        "    \"language\": \"de\"\n  \\}\n\\}$"));
    const auto match = pattern.match(QString::fromUtf8(content));
    QVERIFY2(match.hasMatch(), content.constData());
    // The stored text names no time zone, so it is read as local time and can be compared with the
    // current local time.
    const QDateTime created =
        QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // The time of the store is not known exactly, so a difference of up to a minute in either
    // direction passes.
    QVERIFY(qAbs(created.msecsTo(QDateTime::currentDateTime())) < 60000);

    const auto entry = lookup("abc", "de", "codellama:7b", 42, "acme/api");
    QVERIFY(entry);
    QCOMPARE(entry->analysis(), QStringLiteral("`a.go` — Befund 🔴\n  `x`"));
    QCOMPARE(entry->verdict(), AnalysisVerdict::reject);
    QCOMPARE(entry->createdAt(), created);
}

void TestAnalysisCache::lookUp_data()
{
    QTest::addColumn<QByteArray>("entry"); // stored under acme/api#1@sha#codellama:7b#de
    QTest::addColumn<QString>("sha");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("repo");
    QTest::addColumn<bool>("hit");
    QTest::addColumn<QString>("verdict");

    // Six fractional digits, where the service itself writes three: such an entry still has to be
    // a hit.
    const QByteArray valid =
        QByteArray::fromStdString(entryJson("2024-03-01T09:15:42.123456").dump());
    QTest::newRow("hit, microseconds")
        << valid << QStringLiteral("sha") << QStringLiteral("codellama:7b") << QStringLiteral("de")
        << QStringLiteral("acme/api") << true << QStringLiteral("approve");
    // This row and the next three each change one part of the key, so the stored entry must not be
    // found.
    QTest::newRow("other head") << valid << QStringLiteral("sha2") << QStringLiteral("codellama:7b")
                                << QStringLiteral("de") << QStringLiteral("acme/api") << false
                                << QStringLiteral("");
    QTest::newRow("other model") << valid << QStringLiteral("sha") << QStringLiteral("llama3:8b")
                                 << QStringLiteral("de") << QStringLiteral("acme/api") << false
                                 << QStringLiteral("");
    QTest::newRow("other language")
        << valid << QStringLiteral("sha") << QStringLiteral("codellama:7b") << QStringLiteral("en")
        << QStringLiteral("acme/api") << false << QStringLiteral("");
    QTest::newRow("same number, other repo")
        << valid << QStringLiteral("sha") << QStringLiteral("codellama:7b") << QStringLiteral("de")
        << QStringLiteral("acme/web") << false << QStringLiteral("");
    // An unknown verdict does not cost the analysis: the entry is still a hit and its verdict
    // reads as "none".
    QTest::newRow("unknown verdict")
        << QByteArray::fromStdString(entryJson("2024-03-01T09:15:42.123", "maybe").dump())
        << QStringLiteral("sha") << QStringLiteral("codellama:7b") << QStringLiteral("de")
        << QStringLiteral("acme/api") << true << QStringLiteral("none");
    // The key names the model, but the entry itself lacks it. An incomplete entry counts as a
    // miss.
    QTest::newRow("no model")
        << QByteArray(
               R"({"analysis":"ok","verdict":"approve","createdAt":"2024-03-01T09:15:42.123","language":"de"})")
        << QStringLiteral("sha") << QStringLiteral("codellama:7b") << QStringLiteral("de")
        << QStringLiteral("acme/api") << false << QStringLiteral("");
    // An entry whose date cannot be parsed is a miss too, unlike one with an unknown verdict.
    QTest::newRow("date unparsable")
        << QByteArray::fromStdString(entryJson("gestern").dump()) << QStringLiteral("sha")
        << QStringLiteral("codellama:7b") << QStringLiteral("de") << QStringLiteral("acme/api")
        << false << QStringLiteral("");
    QTest::newRow("analysis not text")
        << QByteArray(
               R"({"analysis":1,"verdict":"approve","createdAt":"2024-03-01T09:15:42.123","model":"codellama:7b","language":"de"})")
        << QStringLiteral("sha") << QStringLiteral("codellama:7b") << QStringLiteral("de")
        << QStringLiteral("acme/api") << false << QStringLiteral("");
}

void TestAnalysisCache::lookUp()
{
    QFETCH(QByteArray, entry);
    QFETCH(QString, sha);
    QFETCH(QString, model);
    QFETCH(QString, language);
    QFETCH(QString, repo);
    QFETCH(bool, hit);
    QFETCH(QString, verdict);
    test::TempHome home;
    // The entry is pasted in as raw text, so a row can plant one that the service would not write
    // itself.
    writeFile(AnalysisCacheService::path(), "{\"acme/api#1@sha#codellama:7b#de\": " + entry + "}");
    const auto found = lookup(sha, language, model, 1, repo);
    QCOMPARE(found.has_value(), hit);
    // The verdict column has a meaning for hits only; misses carry an empty string there.
    if (hit)
        QCOMPARE(verdictName(found->verdict()), verdict);
}

void TestAnalysisCache::eviction_data()
{
    QTest::addColumn<QString>("extraCreatedAt"); // a 51st stored entry; empty: none
    QTest::addColumn<QString>("storeKey");       // repo of the new entry (number 1, sha "s")
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<int>("count");

    // The file starts with 50 entries and the store makes 51, so one has to go: "old-49", dated
    // 2024-01-01.
    QTest::newRow("oldest dated goes")
        << QString() << QStringLiteral("new/repo") << QStringList{"old-49"} << 50;
    // Here 51 entries are stored and the new one makes 52, so two go. The one without a readable
    // date is removed before the oldest dated one.
    QTest::newRow("unparsable date goes first")
        << QStringLiteral("kaputt") << QStringLiteral("new/repo") << QStringList{"extra", "old-49"}
        << 50;
    // The new entry takes the key that is already there, so the count stays at 50 and nothing is
    // removed.
    QTest::newRow("replacing a key evicts nothing")
        << QString() << QStringLiteral("same/repo") << QStringList() << 50;
}

void TestAnalysisCache::eviction()
{
    QFETCH(QString, extraCreatedAt);
    QFETCH(QString, storeKey);
    QFETCH(QStringList, removed);
    QFETCH(int, count);
    test::TempHome home;
    Json map = fullMap();
    map.erase("old-0"); // room for the key that gets replaced
    // Taking out "old-0" and adding this keeps the map at 50. The 2025 date makes it the newest
    // entry, so it is not up for eviction in the rows that store under another key.
    map["same/repo#1@s#codellama:7b#de"] = entryJson("2025-01-01T00:00:00.000");
    if (!extraCreatedAt.isEmpty())
        map["extra"] = entryJson(extraCreatedAt.toStdString());
    writeFile(AnalysisCacheService::path(), json::dumpPretty(map));

    store(QStringLiteral("neu"), "s", 1, storeKey);
    const Json stored = storedMap();
    QCOMPARE(int(stored.size()), count);
    // The repo of the row combined with the fixed number, sha, model and language is the key that
    // store() has just written.
    QVERIFY(stored.contains(storeKey.toStdString() + "#1@s#codellama:7b#de"));
    for (const QString &key : removed)
        QVERIFY2(!stored.contains(key.toStdString()), qPrintable(key));
    // What is not listed as removed must still be there; otherwise an eviction that deletes too
    // much and is refilled could pass.
    for (auto it = map.begin(); it != map.end(); ++it)
        if (!removed.contains(QString::fromStdString(it.key())))
            QVERIFY2(stored.contains(it.key()), it.key().c_str());
}

void TestAnalysisCache::corruptFileIsKeptAsideAndReplaced()
{
    test::TempHome home;
    // Valid JSON, but an array where the service needs an object, so it cannot be used as a cache.
    writeFile(AnalysisCacheService::path(), "[1, 2]");
    QVERIFY(!lookup("s", "de", "codellama:7b", 1, "acme/api"));
    store(QStringLiteral("neu"), "s", 1, "acme/api");
    QCOMPARE(int(storedMap().size()), 1);
    QVERIFY(lookup("s", "de", "codellama:7b", 1, "acme/api"));
    const QStringList copies = QDir(AnalysisCacheService::dir())
                                   .entryList({QStringLiteral("analysis_cache.json.corrupt-*")});
    // A lookup and a store both meet the damaged file before this point, yet there must be exactly
    // one copy. Its name ends in a part that varies, hence the wildcard.
    QCOMPARE(copies.size(), 1);
    // The copy has to hold the old bytes unchanged, so nothing is lost when the cache starts over.
    QCOMPARE(readFile(AnalysisCacheService::dir() + "/" + copies.first()), QByteArray("[1, 2]"));
}

void TestAnalysisCache::unreadableFileIsNotOverwritten_data()
{
    QTest::addColumn<bool>("pipe");
    // A directory cannot be read even by root; a pipe would block the reader.
    QTest::newRow("directory") << false;
    // Opening a pipe for reading waits until someone opens it for writing. Nobody does here, so a
    // service that simply opened the path would hang the test.
    QTest::newRow("named pipe") << true;
}

void TestAnalysisCache::unreadableFileIsNotOverwritten()
{
    QFETCH(bool, pipe);
    test::TempHome home;
    const QString path = AnalysisCacheService::path();
    if (pipe) {
        // mkfifo creates no parent directories, so the cache directory has to exist first.
        QVERIFY(QDir().mkpath(AnalysisCacheService::dir()));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        // Creates a directory at the very path where the cache file belongs.
        QVERIFY(QDir().mkpath(path));
    }
    QVERIFY(!lookup("s", "de", "codellama:7b", 1, "acme/api"));
    store(QStringLiteral("neu"), "s", 1, "acme/api");
    // The two checks work together: the path must not have become a regular file, and what stood
    // there must not have been deleted or moved aside. An unreadable path is thus treated
    // differently from a readable file with damaged content.
    QVERIFY(!QFileInfo(path).isFile());
    QVERIFY(QFileInfo::exists(path));
}

void TestAnalysisCache::storesStartedBackToBackBothSurvive()
{
    test::TempHome home;
    // Both stores are created before either is run to its end, so their reading and writing may
    // overlap. If each saved a map it had loaded on its own, the later write would drop the entry
    // of the other.
    auto first = AnalysisCacheService::put("eins", "s", "de", "codellama:7b", 1, "acme/api",
                                           AnalysisVerdict::approve);
    auto second = AnalysisCacheService::put("zwei", "s", "de", "codellama:7b", 2, "acme/api",
                                            AnalysisVerdict::reject);
    // Tasks cannot be copied, so they are moved into runTask.
    runTask(std::move(first));
    runTask(std::move(second));
    QCOMPARE(lookup("s", "de", "codellama:7b", 1, "acme/api")->analysis(), QStringLiteral("eins"));
    QCOMPARE(lookup("s", "de", "codellama:7b", 2, "acme/api")->analysis(), QStringLiteral("zwei"));
}

void TestAnalysisCache::fullDiskKeepsTheOldFileAndRetries_data()
{
    // Supplies the columns kind and freeBytes that the test fetches.
    quillbay::test::addFullDiskRows();
}

void TestAnalysisCache::fullDiskKeepsTheOldFileAndRetries()
{
    QFETCH(FullDisk::Kind, kind);
    QFETCH(qint64, freeBytes);
    test::TempHome home;
    // Needs the temporary home in place, because dir() is derived from it.
    FullDisk disk(kind, AnalysisCacheService::dir());
    // Not each environment can simulate a full disk; the row is then skipped with the reason
    // instead of failing.
    if (!disk.unavailable().isEmpty())
        QSKIP(qPrintable(disk.unavailable()));
    // 20,000 characters make the file with two entries clearly larger than the one with a single
    // entry, so the second save needs more room than the first.
    const QString longAnalysis(20000, QLatin1Char('a'));
    store(longAnalysis, "s1", 1, "acme/api");
    const QByteArray before = readFile(AnalysisCacheService::path());
    // The spy must be connected before the failing store, since it records no earlier signals.
    // WriteFailures is a shared instance, so it is reached through instance() rather than created
    // here.
    QSignalSpy failed(&WriteFailures::instance(), &WriteFailures::failed);

    disk.fill(freeBytes);
    store(longAnalysis, "s2", 2, "acme/api");
    // Space is given back before the checks, so that the last store in this test can succeed.
    disk.release();

    // Comparing all bytes shows that the failed save neither truncated the old file nor wrote part
    // of the new one.
    QCOMPARE(readFile(AnalysisCacheService::path()), before);
    // One failed store reports once, with the path as the first argument and the message as the
    // second.
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed[0][0].toString(), AnalysisCacheService::path());
    QVERIFY(failed[0][1].toString().startsWith("Analyse-Cache konnte nicht gespeichert werden"));
    // Still found in this run, and written with the next store.
    QVERIFY(lookup("s2", "de", "codellama:7b", 2, "acme/api").has_value());
    // This store has to write its own entry together with the one that failed, which makes three
    // with "s1".
    store(QStringLiteral("kurz"), "s3", 3, "acme/api");
    const Json map = storedMap();
    QCOMPARE(map.size(), size_t(3));
    // The full length shows that the entry kept in memory was written later without being
    // shortened.
    QCOMPARE(map["acme/api#2@s2#codellama:7b#de"]["analysis"].get<std::string>().size(),
             size_t(20000));
}

QTEST_GUILESS_MAIN(TestAnalysisCache)
#include "tst_analysis_cache.moc"
