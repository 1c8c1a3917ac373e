/*
 * Exercises ConfigService end to end: a test writes a config file into a temporary home, calls the
 * static setters and getters, then checks both the values returned and the bytes left on disk.
 * Tokens live apart from that file, in a credential store the test installs, which can be told to
 * answer late or to fail. Service calls return coroutine tasks, and runTask drives them to
 * completion so that a test reads like sequential code. The service is reached through static
 * functions and holds on to the installed store, so each test must install its own and give it up
 * afterwards. A shared table of getters lets the tests for absent, damaged or mistyped files check
 * every setting in one loop.
 */
#include "models/service_error.h"
#include "services/config_service.h"
#include "services/fallback_credential_store.h"
#include "services/write_failures.h"
#include "support/account_printing.h"
#include "support/full_disk.h"
#include "support/run_task.h"
#include "support/scripted_credential_store.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <functional>
#include <memory>
#include <vector>

using quillbay::AccountConfig;
using quillbay::ConfigService;
using quillbay::ProviderType;
using quillbay::ServiceError;
using quillbay::test::FullDisk;
using quillbay::test::runTask;
using quillbay::test::ScriptedCredentialStore;
using quillbay::test::TempHome;
using Json = ConfigService::Json;

namespace {

// Stands for an empty optional, so that an absent value and a stored empty string give different
// text in a comparison.
const QString none = QStringLiteral("<none>");

QString orNone(const std::optional<QString> &value)
{
    return value.value_or(none);
}

// dump() without arguments writes compact JSON, so expected texts have no spaces, as in
// {"repo":"acme/blueprint"}.
QString orNone(const std::optional<Json> &value)
{
    return value ? QString::fromStdString(value->dump()) : none;
}

// One setting as the loops see it: read turns any result type into text, which allows a single
// QCOMPARE against whenAbsent whatever the getter returns.
struct Getter
{
    std::string key;
    std::function<QString()> read;
    QString whenAbsent;
};

// Every getter of the store, each with its result as text and its default.
const std::vector<Getter> &getters()
{
    // Built on first use and then shared. The lambdas call the service when read is invoked, not
    // when the table is built, so each test sees its own file and store.
    static const std::vector<Getter> all{
        {"app_locale", [] { return runTask(ConfigService::getAppLocale()); }, "de"},
        {"ollama_url", [] { return runTask(ConfigService::getOllamaUrl()); },
         "http://localhost:11434"},
        {"ollama_model", [] { return orNone(runTask(ConfigService::getOllamaModel())); }, none},
        {"ollama_enabled",
         [] { return QString(runTask(ConfigService::getOllamaEnabled()) ? "true" : "false"); },
         "false"},
        {"ollama_language", [] { return runTask(ConfigService::getOllamaLanguage()); }, "de"},
        {"active_account_id", [] { return orNone(runTask(ConfigService::getActiveAccountId())); },
         none},
        {"accounts",
         [] {
             // Accounts are reduced to their aliases, so no accounts gives an empty text and two
             // give "A,B". Tokens and ids need their own checks elsewhere.
             QStringList aliases;
             for (const AccountConfig &account : runTask(ConfigService::getAccounts()))
                 aliases << account.alias();
             return aliases.join(QLatin1Char(','));
         },
         QString()},
        {"blueprint_config",
         [] { return orNone(runTask(ConfigService::getObject("blueprint_config"))); }, none},
        {"team_profile", [] { return orNone(runTask(ConfigService::getObject("team_profile"))); },
         none},
    };
    return all;
}

// Looks a key up by linear search. An unknown key ends the whole run through qFatal, so a data row
// may name only keys that the table holds.
const Getter &getter(const std::string &key)
{
    for (const Getter &getter : getters())
        if (getter.key == key)
            return getter;
    qFatal("no getter for %s", key.c_str());
}

// The setter that owns key, called with value.
QCoro::Task<void> setByKey(const std::string &key, const Json &value)
{
    // Stays empty for a value that is not a string. That does no harm, because the boolean branch
    // and the final setValue branch read value itself and ignore text.
    const QString text =
        value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
    if (key == "app_locale")
        return ConfigService::setAppLocale(text);
    if (key == "ollama_url")
        return ConfigService::setOllamaUrl(text);
    if (key == "ollama_model")
        return ConfigService::setOllamaModel(text);
    if (key == "ollama_enabled")
        return ConfigService::setOllamaEnabled(value.get<bool>());
    if (key == "ollama_language")
        return ConfigService::setOllamaLanguage(text);
    // Keys without a setter of their own end here, such as blueprint_config and team_profile, and
    // take the JSON value as it is.
    return ConfigService::setValue(QString::fromStdString(key), value);
}

// Lists the top-level keys in the order of the document, so comparing two lists checks the
// position of a key as well as its presence.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (const auto &item : object.items())
        keys << QString::fromStdString(item.key());
    return keys;
}

// Builds a GitHub account with the optional fields left at their defaults. The alias is decoded as
// UTF-8 because it may hold any text, while ids and tokens here are plain ASCII.
AccountConfig account(const char *id, const char *alias, const char *token)
{
    return AccountConfig(QString::fromLatin1(id), QString::fromUtf8(alias), ProviderType::github,
                         QString::fromLatin1(token));
}

} // namespace

// Qt Test finds the tests through the private slots and pairs a slot with the one of the same name
// ending in _data. init and cleanup run around each data row, not just around each function, so
// rows cannot see each other's file or tokens.
class TestConfigService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void missingFileGivesEveryDefault();
    void configPathFollowsTheEnvironment_data();
    void configPathFollowsTheEnvironment();
    void setterKeepsEveryOtherKeyInPlace_data();
    void setterKeepsEveryOtherKeyInPlace();
    void fileIsWrittenInItsExactForm();
    void oneAccountThenAiEnabledGivesThreeKeys();

    void legacyTokenMigratesIntoOneStoredAccount();
    void emptyLegacyTokenGivesNoAccount_data();
    void emptyLegacyTokenGivesNoAccount();
    void legacyTokenBesideAccountsIsDropped();
    void tokenInAccountObjectMovesToTheStore();
    void accountsWithoutIdOrAliasAreSkipped();

    void saveAccountsStoresSecretsAndDeletesStaleOnes();
    void emptyTokenNeverReplacesAStoredOne();
    void storeFailureDuringSave_data();
    void storeFailureDuringSave();
    void unavailableStoreKeepsTokensInMemoryOnly();
    void unavailableStoreKeepsFileTokensInTheFile();

    void unreadableFileReadsAsEmptyAndIsKeptAside_data();
    void unreadableFileReadsAsEmptyAndIsKeptAside();
    void wrongTypeFailsOnlyItsGetter_data();
    void wrongTypeFailsOnlyItsGetter();
    void writeFailureIsReportedAndKeepsTheOldFile_data();
    void writeFailureIsReportedAndKeepsTheOldFile();
    void specialFileIsNeitherReadNorReplaced();
    void writeReplacesTheFileWhole();
    void overlappingWritesLoseNothing();
    void fullDiskKeepsTheOldFileAndRetries_data();
    void fullDiskKeepsTheOldFileAndRetries();

private:
    // Parses the file straight from disk instead of asking the service, so it shows what was
    // really written. Content that is not valid JSON throws.
    Json fileJson() const { return Json::parse(m_home->readConfig().toStdString()); }
    // Naming the base class in the call turns virtual dispatch off, which is how the scripted
    // overrides are skipped. An empty optional means that no entry exists for the id.
    std::optional<QString> stored(const QString &id)
    {
        // Bypasses the scripted delays and failures.
        return runTask(m_store->MemoryCredentialStore::read(id));
    }

    std::unique_ptr<TempHome> m_home;
    // Owned together with the service after init. The test keeps its own pointer so that it can
    // switch failures on, or look at the entries, while the service is using the store.
    std::shared_ptr<ScriptedCredentialStore> m_store;
};

void TestConfigService::init()
{
    // The home comes first, since the config path is worked out from the environment and must
    // already lead into the temporary directory before the service is used.
    m_home = std::make_unique<TempHome>();
    m_store = std::make_shared<ScriptedCredentialStore>();
    ConfigService::setCredentialStore(m_store);
}

void TestConfigService::cleanup()
{
    // The service would otherwise keep the scripted store alive into the next test. The home goes
    // last, so the environment is restored once the test's store has been released.
    ConfigService::setCredentialStore(std::make_shared<quillbay::MemoryCredentialStore>());
    m_store.reset();
    m_home.reset();
}

// Starts from a home without a config file. Each getter has to fall back to its default, for
// example "de" for app_locale, instead of failing on the missing file.
void TestConfigService::missingFileGivesEveryDefault()
{
    for (const Getter &getter : getters())
        QCOMPARE(getter.read(), getter.whenAbsent);
    // Reading never creates the directory.
    QVERIFY(!QFileInfo::exists(m_home->path() + QStringLiteral("/.tarvel-review")));
}

void TestConfigService::configPathFollowsTheEnvironment_data()
{
    QTest::addColumn<QByteArray>("userProfile");
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QString>("expected");

    // With neither variable set the result is a relative path, which the system resolves against
    // the working directory.
    QTest::newRow("neither") << QByteArray() << QByteArray()
                             << QStringLiteral(".tarvel-review/config.json");
    QTest::newRow("home") << QByteArray() << QByteArray("/home/ana")
                          << QStringLiteral("/home/ana/.tarvel-review/config.json");
    // The separator is a plain slash even after a Windows path, and backslashes are left as they
    // are. USERPROFILE is preferred on every platform, not just on Windows.
    QTest::newRow("user profile wins over home")
        << QByteArray("C:\\Users\\Ana") << QByteArray("/home/ana")
        << QStringLiteral("C:\\Users\\Ana/.tarvel-review/config.json");
    QTest::newRow("user profile alone")
        << QByteArray("/profiles/ana") << QByteArray()
        << QStringLiteral("/profiles/ana/.tarvel-review/config.json");
}

void TestConfigService::configPathFollowsTheEnvironment()
{
    QFETCH(QByteArray, userProfile);
    QFETCH(QByteArray, home);
    QFETCH(QString, expected);

    // TempHome restores both variables after the test.
    const auto setOrUnset = [](const char *name, const QByteArray &value) {
        // A null QByteArray stands for "not set", which differs from a variable set to an empty
        // string. The rows rely on this by passing QByteArray().
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    // Both variables are forced on every row, because a USERPROFILE left over from the
    // surroundings would win over HOME and spoil the "home" row.
    setOrUnset("USERPROFILE", userProfile);
    setOrUnset("HOME", home);
    QCOMPARE(ConfigService::configPath(), expected);
}

void TestConfigService::setterKeepsEveryOtherKeyInPlace_data()
{
    // value is JSON text, so a string carries its own quotes, while readBack is the plain text
    // from the getter table. "In place" rows use a key the starting file already has; "appended"
    // rows use one it lacks.
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("readBack");

    QTest::newRow("app_locale, in place")
        << QByteArray("app_locale") << QByteArray(R"("fr")") << QStringLiteral("fr");
    QTest::newRow("ollama_url, in place")
        << QByteArray("ollama_url") << QByteArray(R"("http://gpu.lan:11434")")
        << QStringLiteral("http://gpu.lan:11434");
    QTest::newRow("ollama_enabled, in place")
        << QByteArray("ollama_enabled") << QByteArray("true") << QStringLiteral("true");
    QTest::newRow("blueprint_config, in place")
        << QByteArray("blueprint_config") << QByteArray(R"({"repo":"acme/blueprint"})")
        << QStringLiteral(R"({"repo":"acme/blueprint"})");
    QTest::newRow("ollama_model, appended")
        << QByteArray("ollama_model") << QByteArray(R"("llama3:8b")")
        << QStringLiteral("llama3:8b");
    QTest::newRow("ollama_language, appended")
        << QByteArray("ollama_language") << QByteArray(R"("es")") << QStringLiteral("es");
    QTest::newRow("team_profile, appended")
        << QByteArray("team_profile") << QByteArray(R"({"name":"Équipe","rules":[]})")
        << QStringLiteral(R"({"name":"Équipe","rules":[]})");
}

void TestConfigService::setterKeepsEveryOtherKeyInPlace()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(QString, readBack);

    // Known keys are mixed with unknown ones (zeta, custom, z_last), and the values include null,
    // a fraction, nesting and a non-ASCII letter, so anything lost in the read and write cycle
    // shows up.
    const QByteArray before =
        R"({"zeta":{"nested":[1,2.5,null]},"app_locale":"en","custom":"Café",)"
        R"("ollama_url":"http://localhost:11434","ollama_enabled":false,)"
        R"("blueprint_config":{"repo":"a/b"},"accounts":[],"z_last":"keep"})";
    m_home->writeConfig(before);

    const Json newValue = Json::parse(value.toStdString());
    runTask(setByKey(key.toStdString(), newValue));

    // Assigning to a present key keeps its position and a new key goes to the end. Setting
    // app_locale therefore leaves it second, after zeta, while ollama_model lands after z_last.
    Json expected = Json::parse(before.toStdString());
    expected[key.toStdString()] = newValue;
    const Json after = fileJson();
    // The order is compared first because a failure there names the lists, whereas the full
    // comparison below can just print the whole document.
    QCOMPARE(keysOf(after), keysOf(expected));
    QVERIFY2(after == expected, after.dump().c_str());
    QCOMPARE(getter(key.toStdString()).read(), readBack);
}

// Fixes the layout byte by byte: two spaces per level, letters such as é and Ü written as
// themselves and not as escapes, an empty object kept as {} on one line, and no newline at the
// end. Keys stand in the order in which they were first set.
void TestConfigService::fileIsWrittenInItsExactForm()
{
    runTask(ConfigService::setOllamaModel(QStringLiteral("Café-Modell")));
    runTask(ConfigService::setValue(
        "team_profile", Json::parse(R"({"name":"Team Ü","rules":["a","b"],"weights":{},"n":3})")));
    runTask(ConfigService::setAppLocale(QStringLiteral("fr")));

    QCOMPARE(m_home->readConfig(), QByteArray(R"({
  "ollama_model": "Café-Modell",
  "team_profile": {
    "name": "Team Ü",
    "rules": [
      "a",
      "b"
    ],
    "weights": {},
    "n": 3
  },
  "app_locale": "fr"
})"));
}

// Covers the split between file and store. The file gets id, alias and provider, with unset
// optional fields left out, and the token goes to the store under the account's id.
void TestConfigService::oneAccountThenAiEnabledGivesThreeKeys()
{
    const AccountConfig octo = account("0123456789abcdef", "@octo", "ghp_secret");
    runTask(ConfigService::saveAccounts({octo}, octo.id()));
    runTask(ConfigService::setOllamaEnabled(true));

    QCOMPARE(m_home->readConfig(), QByteArray(R"({
  "accounts": [
    {
      "id": "0123456789abcdef",
      "alias": "@octo",
      "provider": "github"
    }
  ],
  "active_account_id": "0123456789abcdef",
  "ollama_enabled": true
})"));
    QCOMPARE(stored(octo.id()), std::optional(QStringLiteral("ghp_secret")));
    // Reading joins the two halves again, so the account compares equal to the one saved, token
    // included.
    QCOMPARE(runTask(ConfigService::getAccounts()), QList<AccountConfig>{octo});
}

void TestConfigService::legacyTokenMigratesIntoOneStoredAccount()
{
    m_home->writeConfig(R"({"app_locale":"en","github_token":"ghp_legacy",)"
                        R"("project_owner":"acme","project_number":7,)"
                        R"("board_status_filter":"In Review","ollama_enabled":true})");

    const QList<AccountConfig> accounts = runTask(ConfigService::getAccounts());
    QCOMPARE(accounts.size(), 1);
    const AccountConfig &migrated = accounts.first();
    // The id is generated during migration and cannot be predicted, so its form is checked here:
    // exactly 16 lowercase hex digits. The comparison below then borrows the actual id.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{16}$")).match(migrated.id()).hasMatch());
    // The old top-level project keys become fields of the account. There was no key for a base
    // URL, hence the nullopt.
    QCOMPARE(migrated, AccountConfig(migrated.id(), QStringLiteral("GitHub"), ProviderType::github,
                                     QStringLiteral("ghp_legacy"), std::nullopt,
                                     QStringLiteral("acme"), 7, QStringLiteral("In Review")));

    // The token left the file at once and the account now has a lasting id.
    QCOMPARE(stored(migrated.id()), std::optional(QStringLiteral("ghp_legacy")));
    QVERIFY(!m_home->readConfig().contains("ghp_legacy"));
    const Json file = fileJson();
    // Four keys leave the file (the token, project_owner, project_number and board_status_filter)
    // and accounts is appended, so the two unrelated settings keep their order in front of it.
    QCOMPARE(keysOf(file), QStringList({"app_locale", "ollama_enabled", "accounts"}));
    QVERIFY(file["accounts"] == Json::array({migrated.toJson()}));
    // A second read has to return the same id. If the migration were not written to disk, this
    // call would generate a different one.
    QCOMPARE(runTask(ConfigService::getAccounts()), accounts);
    // Migrating does not select the account, so the active id stays absent until a save sets it.
    QCOMPARE(runTask(ConfigService::getActiveAccountId()), std::optional<QString>());

    // Adding a second account keeps the migrated one.
    const AccountConfig second = account("00000000000000b2", "Second", "ghp_two");
    runTask(ConfigService::saveAccounts({migrated, second}, second.id()));
    QCOMPARE(runTask(ConfigService::getAccounts()), QList<AccountConfig>({migrated, second}));
    QCOMPARE(keysOf(fileJson()),
             QStringList({"app_locale", "ollama_enabled", "accounts", "active_account_id"}));
}

// An empty string and null both count as having no legacy token.
void TestConfigService::emptyLegacyTokenGivesNoAccount_data()
{
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("empty") << QByteArray(R"({"github_token":"","project_owner":"acme"})");
    QTest::newRow("null") << QByteArray(R"({"github_token":null,"project_owner":"acme"})");
}

void TestConfigService::emptyLegacyTokenGivesNoAccount()
{
    QFETCH(QByteArray, content);
    m_home->writeConfig(content);

    QCOMPARE(runTask(ConfigService::getAccounts()), QList<AccountConfig>());
    // The file is compared byte for byte: with nothing to migrate, reading must not rewrite it,
    // and even the leftover project_owner stays.
    QCOMPARE(m_home->readConfig(), content);
    QVERIFY(m_store->keys().isEmpty());
}

// When an accounts list exists it wins, and the legacy token beside it is removed without becoming
// an account or a store entry.
void TestConfigService::legacyTokenBesideAccountsIsDropped()
{
    // With late answers the read is really suspended while it waits for the store, so the clean-up
    // of the file is tested across that wait.
    m_store->slow = true;
    runTask(m_store->write(QStringLiteral("00000000000000a1"), QStringLiteral("tok_a1")));
    m_home->writeConfig(R"({"github_token":"ghp_legacy","accounts":[)"
                        R"({"id":"00000000000000a1","alias":"Work","provider":"github"}],)"
                        R"("active_account_id":"00000000000000a1"})");

    QCOMPARE(runTask(ConfigService::getAccounts()),
             QList<AccountConfig>{account("00000000000000a1", "Work", "tok_a1")});
    QVERIFY(!m_home->readConfig().contains("ghp_legacy"));
    QCOMPARE(keysOf(fileJson()), QStringList({"accounts", "active_account_id"}));
    // The one entry left is the one written above, which shows that the legacy token was dropped
    // and not stored under a new id.
    QCOMPARE(m_store->keys(), QStringList{"00000000000000a1"});
}

// One account carries its token in the file and the other has it in the store already. Reading
// must move the first and leave the second alone.
void TestConfigService::tokenInAccountObjectMovesToTheStore()
{
    runTask(m_store->write(QStringLiteral("00000000000000b2"), QStringLiteral("tok_b2")));
    m_home->writeConfig(
        R"({"accounts":[{"id":"00000000000000a1","alias":"Büro","provider":"gitlab",)"
        R"("token":"glpat-old","base_url":"https://git.example.com"},)"
        R"({"id":"00000000000000b2","alias":"Home","provider":"github"}],"extra":1})");

    const QList<AccountConfig> expected{AccountConfig(QStringLiteral("00000000000000a1"),
                                                      QStringLiteral("Büro"), ProviderType::gitlab,
                                                      QStringLiteral("glpat-old"),
                                                      QStringLiteral("https://git.example.com")),
                                        account("00000000000000b2", "Home", "tok_b2")};
    QCOMPARE(runTask(ConfigService::getAccounts()), expected);

    QCOMPARE(stored(QStringLiteral("00000000000000a1")),
             std::optional(QStringLiteral("glpat-old")));
    // The rewritten file differs from the input by the missing token and the layout. base_url and
    // the unknown key extra survive.
    QCOMPARE(m_home->readConfig(), QByteArray(R"({
  "accounts": [
    {
      "id": "00000000000000a1",
      "alias": "Büro",
      "provider": "gitlab",
      "base_url": "https://git.example.com"
    },
    {
      "id": "00000000000000b2",
      "alias": "Home",
      "provider": "github"
    }
  ],
  "extra": 1
})"));
    // This time the first token can come from the store alone, since the file no longer has it.
    QCOMPARE(runTask(ConfigService::getAccounts()), expected);
}

// Five of the six entries are unusable: no id, no alias, a numeric id, a string and a null. They
// are passed over one by one without failing the getter. The sixth has no provider and no stored
// token, and loads as GitHub with an empty token.
void TestConfigService::accountsWithoutIdOrAliasAreSkipped()
{
    m_home->writeConfig(R"({"accounts":[{"alias":"No id"},{"id":"00000000000000c3"},)"
                        R"({"id":5,"alias":"Numeric id"},"text",null,)"
                        R"({"id":"00000000000000a1","alias":"Fine"}]})");

    QCOMPARE(runTask(ConfigService::getAccounts()),
             QList<AccountConfig>{account("00000000000000a1", "Fine", "")});
}

void TestConfigService::saveAccountsStoresSecretsAndDeletesStaleOnes()
{
    // The active id sits between two unknown keys, so that removing it later shows whether its
    // neighbours keep their order.
    m_home->writeConfig(R"({"before":1,"active_account_id":"x","after":2})");
    const AccountConfig a = account("00000000000000a1", "A", "tok_a");
    const AccountConfig b = account("00000000000000b2", "B", "tok_b");
    const AccountConfig c = account("00000000000000c3", "C", "tok_c");
    runTask(ConfigService::saveAccounts({a, b, c}, a.id()));
    QCOMPARE(runTask(ConfigService::getAccounts()), QList<AccountConfig>({a, b, c}));
    QCOMPARE(runTask(ConfigService::getActiveAccountId()), std::optional(a.id()));

    const AccountConfig renewedC = c.withToken(QStringLiteral("tok_c2"));
    // The new list omits a, renews the token of c and puts c before b. Passing nullopt removes
    // active_account_id from the file, instead of leaving it pointing at the deleted account.
    runTask(ConfigService::saveAccounts({renewedC, b}, std::nullopt));

    QCOMPARE(runTask(ConfigService::getAccounts()), QList<AccountConfig>({renewedC, b}));
    QCOMPARE(stored(a.id()), std::optional<QString>());
    // Sorted because the order in which the store lists its keys does not matter to this test.
    QStringList keys = m_store->keys();
    keys.sort();
    QCOMPARE(keys, QStringList({b.id(), c.id()}));
    QCOMPARE(keysOf(fileJson()), QStringList({"before", "after", "accounts"}));
    // Every token in this test starts with "tok_", so one search covers the old, the renewed and
    // the deleted ones.
    QVERIFY(!m_home->readConfig().contains("tok_"));
}

// An empty token in a saved account means "not known", not "delete it". The other fields are still
// saved, as the changed board filter shows, and the stored token remains.
void TestConfigService::emptyTokenNeverReplacesAStoredOne()
{
    const AccountConfig a = account("00000000000000a1", "A", "tok_a");
    runTask(ConfigService::saveAccounts({a}, a.id()));
    // An account whose token could not be read comes back with an empty one.
    runTask(ConfigService::saveAccounts(
        {a.withToken(QString()).withBoardFilter(QStringLiteral("Done"))}, a.id()));

    QCOMPARE(stored(a.id()), std::optional(QStringLiteral("tok_a")));
    QCOMPARE(runTask(ConfigService::getAccounts()),
             QList<AccountConfig>{a.withBoardFilter(QStringLiteral("Done"))});
}

void TestConfigService::storeFailureDuringSave_data()
{
    QTest::addColumn<bool>("failWrites");
    QTest::addColumn<bool>("failRemoves");
    QTest::addColumn<bool>("saved");

    // A token that cannot be stored fails the save; an orphaned entry that cannot be
    // deleted names no account and does not.
    QTest::newRow("write fails") << true << false << false;
    QTest::newRow("delete fails") << false << true << true;
}

void TestConfigService::storeFailureDuringSave()
{
    QFETCH(bool, failWrites);
    QFETCH(bool, failRemoves);
    QFETCH(bool, saved);

    const AccountConfig old = account("00000000000000a1", "Old", "tok_old");
    runTask(ConfigService::saveAccounts({old}, old.id()));
    // Taken after the first save and before the failures are switched on, so it is a valid file
    // with one account to fall back to.
    const QByteArray before = m_home->readConfig();

    m_store->failWrites = failWrites;
    m_store->failRemoves = failRemoves;
    const AccountConfig added = account("00000000000000b2", "New", "tok_new");
    // A plain try block serves both rows: reaching the line after the save is right in one and
    // wrong in the other, and the catch branch is the mirror image.
    try {
        runTask(ConfigService::saveAccounts({added}, added.id()));
        QVERIFY(saved);
    } catch (const ServiceError &error) {
        QVERIFY2(!saved, qPrintable(error.message()));
        QVERIFY(!error.message().isEmpty());
    }

    if (saved) {
        // The new list leaves out the old account, so the save tries to delete its token. That
        // attempt fails here, yet the file holds the new account.
        QCOMPARE(keysOf(fileJson()), QStringList({"accounts", "active_account_id"}));
        QVERIFY(fileJson()["accounts"] == Json::array({added.toJson()}));
    } else {
        QCOMPARE(m_home->readConfig(), before);
        // Deleting would have worked in this row, so the old token still being there shows that
        // stale entries are removed only once the new tokens have been stored.
        QCOMPARE(stored(old.id()), std::optional(QStringLiteral("tok_old")));
    }
}

void TestConfigService::unavailableStoreKeepsTokensInMemoryOnly()
{
    // Simulates a system without a usable credential store: each operation on the inner store
    // fails, and the fallback wrapped around it keeps tokens in memory.
    auto system = std::make_unique<ScriptedCredentialStore>();
    system->failReads = system->failWrites = system->failRemoves = true;
    ConfigService::setCredentialStore(
        std::make_shared<quillbay::FallbackCredentialStore>(std::move(system)));
    m_home->writeConfig(R"({"github_token":"ghp_legacy"})");

    // Without a store the legacy token stays where it is, and the account still loads.
    const QList<AccountConfig> migrated = runTask(ConfigService::getAccounts());
    QCOMPARE(migrated.size(), 1);
    QCOMPARE(migrated.first().token(), QStringLiteral("ghp_legacy"));
    QVERIFY(!ConfigService::credentialStoreAvailable());
    // The bytes are unchanged: with no lasting place for the token, removing it from the file
    // would lose it at the end of the run.
    QCOMPARE(m_home->readConfig(), QByteArray(R"({"github_token":"ghp_legacy"})"));

    // A token typed in this run stays in memory; the one from the file stays in the file,
    // now in the migrated account's object.
    const AccountConfig added = account("00000000000000b2", "New", "tok_new");
    runTask(ConfigService::saveAccounts({migrated.first(), added}, added.id()));
    QVERIFY(!m_home->readConfig().contains("tok_new"));
    QVERIFY(!fileJson().contains("github_token"));
    QCOMPARE(fileJson()["accounts"][0]["token"], Json("ghp_legacy"));
    // Both tokens load during this run, one from the account's object in the file and the other
    // from the fallback's memory.
    QCOMPARE(runTask(ConfigService::getAccounts()),
             QList<AccountConfig>({migrated.first(), added}));
}

void TestConfigService::unavailableStoreKeepsFileTokensInTheFile()
{
    // Acts as a fresh start of the program. The new fallback has an empty memory, so a token that
    // loads afterwards must have come from the file.
    const auto withoutStore = [] {
        auto system = std::make_unique<ScriptedCredentialStore>();
        system->failReads = system->failWrites = system->failRemoves = true;
        ConfigService::setCredentialStore(
            std::make_shared<quillbay::FallbackCredentialStore>(std::move(system)));
    };
    withoutStore();
    m_home->writeConfig(
        R"({"accounts":[)"
        R"({"id":"00000000000000a1","alias":"A","provider":"github","token":"tok_a"},)"
        R"({"id":"00000000000000b2","alias":"B","provider":"github","token":"tok_b"}]})");
    const QList<AccountConfig> accounts = runTask(ConfigService::getAccounts());
    QCOMPARE(accounts.size(), 2);
    QVERIFY(ConfigService::fileHoldsTokens());

    // Switching the active account saves the list: both tokens stay in the file, and a
    // later start (a new store object, still without the system store) reads them.
    runTask(ConfigService::saveAccounts(accounts, accounts[1].id()));
    QCOMPARE(fileJson()["accounts"][0]["token"], Json("tok_a"));
    QCOMPARE(fileJson()["accounts"][1]["token"], Json("tok_b"));
    withoutStore();
    const QList<AccountConfig> restarted = runTask(ConfigService::getAccounts());
    QCOMPARE(restarted, accounts);
    // Checked by itself as well, so the token is compared with the literal text and not just with
    // the list read before.
    QCOMPARE(restarted[1].token(), QStringLiteral("tok_b"));

    // Once a store takes the tokens, they leave the file.
    ConfigService::setCredentialStore(m_store);
    // The store made in init is empty up to here and accepts writes. Saving puts both tokens into
    // it, after which the file is written without them.
    runTask(ConfigService::saveAccounts(restarted, restarted[0].id()));
    QVERIFY(!m_home->readConfig().contains("tok_"));
    QCOMPARE(stored(restarted[1].id()), std::optional(QStringLiteral("tok_b")));
    QVERIFY(!ConfigService::fileHoldsTokens());
}

void TestConfigService::unreadableFileReadsAsEmptyAndIsKeptAside_data()
{
    // Each row must read as an empty configuration. That includes valid JSON whose top level is
    // not an object, and a complete object followed by further content.
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("truncated object") << QByteArray(R"({"app_locale": "en",)");
    QTest::newRow("top-level array") << QByteArray(R"([{"app_locale": "en"}])");
    QTest::newRow("top-level string") << QByteArray(R"("en")");
    QTest::newRow("two objects") << QByteArray(R"({"app_locale":"en"}{"ollama_enabled":true})");
    QTest::newRow("not JSON") << QByteArray("app_locale = en\n");
    // The byte 0xff cannot occur in UTF-8, so the text is invalid although its JSON structure is
    // complete.
    QTest::newRow("invalid UTF-8") << QByteArray("{\"app_locale\": \"fr\xff\"}");
    QTest::newRow("empty") << QByteArray();
    // Deep enough that a parser or destructor recursing once per level could exhaust the stack.
    QTest::newRow("nested 100,000 deep")
        << QByteArray("{\"a\":").repeated(100000) + "1" + QByteArray("}").repeated(100000);
    // The outer object plus 256 arrays makes 257 levels. The JSON is well formed and app_locale is
    // "en", but the getter must still give "de": too much depth under an unknown key makes the
    // whole file unreadable.
    QTest::newRow("unknown key nested 257 deep") << QByteArray("{\"app_locale\":\"en\",\"x\":") +
                                                        QByteArray("[").repeated(256) +
                                                        QByteArray("]").repeated(256) + "}";
}

void TestConfigService::unreadableFileReadsAsEmptyAndIsKeptAside()
{
    QFETCH(QByteArray, content);
    m_home->writeConfig(content);

    for (const Getter &getter : getters())
        QCOMPARE(getter.read(), getter.whenAbsent);
    // Reading leaves the damaged file where it is. Setting it aside is part of the first write,
    // which follows.
    QCOMPARE(m_home->readConfig(), content);

    runTask(ConfigService::setOllamaEnabled(true));
    // Nothing is salvaged from the damaged content, so the new file holds just the key being set.
    QCOMPARE(m_home->readConfig(), QByteArray("{\n  \"ollama_enabled\": true\n}"));

    const QDir dir(QFileInfo(m_home->configPath()).path());
    // The part of the name after "corrupt-" varies, so the copy is found by pattern.
    const QStringList keptAside =
        dir.entryList({QStringLiteral("config.json.corrupt-*")}, QDir::Files);
    // An empty file has no content worth keeping, so no copy is made for it.
    if (content.isEmpty()) {
        QCOMPARE(keptAside, QStringList());
    } else {
        QCOMPARE(keptAside.size(), 1);
        QFile copy(dir.filePath(keptAside.first()));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), content);
    }
}

void TestConfigService::wrongTypeFailsOnlyItsGetter_data()
{
    QTest::addColumn<QByteArray>("content");
    // Names the one getter expected to throw; the others must give their defaults.
    QTest::addColumn<QByteArray>("failing");

    QTest::newRow("app_locale number")
        << QByteArray(R"({"app_locale":5})") << QByteArray("app_locale");
    QTest::newRow("ollama_url boolean")
        << QByteArray(R"({"ollama_url":true})") << QByteArray("ollama_url");
    QTest::newRow("ollama_model array")
        << QByteArray(R"({"ollama_model":["llama3"]})") << QByteArray("ollama_model");
    QTest::newRow("ollama_enabled text")
        << QByteArray(R"({"ollama_enabled":"true"})") << QByteArray("ollama_enabled");
    QTest::newRow("ollama_language object")
        << QByteArray(R"({"ollama_language":{}})") << QByteArray("ollama_language");
    QTest::newRow("active_account_id number")
        << QByteArray(R"({"active_account_id":1})") << QByteArray("active_account_id");
    QTest::newRow("accounts object")
        << QByteArray(R"({"accounts":{"id":"00000000000000a1","alias":"A"}})")
        << QByteArray("accounts");
    // The legacy token is read by getAccounts, so a wrong type there surfaces as a failure of
    // accounts.
    QTest::newRow("legacy token number")
        << QByteArray(R"({"github_token":42})") << QByteArray("accounts");
    QTest::newRow("blueprint_config text")
        << QByteArray(R"({"blueprint_config":"acme/bp"})") << QByteArray("blueprint_config");
    QTest::newRow("team_profile array")
        << QByteArray(R"({"team_profile":[]})") << QByteArray("team_profile");
    // Null counts as absent and not as a wrong type. The empty name matches no getter, so none may
    // throw.
    QTest::newRow("every key null")
        << QByteArray(R"({"app_locale":null,"accounts":null,"active_account_id":null,)"
                      R"("ollama_url":null,"ollama_model":null,"ollama_enabled":null,)"
                      R"("ollama_language":null,"blueprint_config":null,"team_profile":null})")
        << QByteArray();
}

void TestConfigService::wrongTypeFailsOnlyItsGetter()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, failing);
    m_home->writeConfig(content);

    for (const Getter &getter : getters()) {
        if (getter.key == failing.toStdString())
            QVERIFY_EXCEPTION_THROWN(getter.read(), ServiceError);
        else
            QCOMPARE(getter.read(), getter.whenAbsent);
    }
    // Such a file is readable: a write keeps the odd value and nothing is kept aside.
    runTask(ConfigService::setOllamaModel(QStringLiteral("m")));
    const QDir dir(QFileInfo(m_home->configPath()).path());
    QCOMPARE(dir.entryList({QStringLiteral("config.json.corrupt-*")}), QStringList());
    // Built from the original content plus the one change. In the ollama_model row the odd value
    // is itself the key being set, so there it is replaced by "m".
    Json expected = Json::parse(content.toStdString());
    expected["ollama_model"] = "m";
    QVERIFY(fileJson() == expected);
}

// Two obstacles: a file where the directory should be created, and a directory where the file
// should go.
void TestConfigService::writeFailureIsReportedAndKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("blocker");

    QTest::newRow("directory is a file") << QStringLiteral("/.tarvel-review");
    QTest::newRow("file is a directory") << QStringLiteral("/.tarvel-review/config.json");
}

void TestConfigService::writeFailureIsReportedAndKeepsTheOldFile()
{
    QFETCH(QString, blocker);
    const QString path = m_home->path() + blocker;
    // The suffix tells the rows apart. mkpath also creates the parent directory, so in that row
    // config.json itself is the sole obstacle.
    if (blocker.endsWith(QLatin1String(".json"))) {
        QVERIFY(QDir().mkpath(path));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    QVERIFY_EXCEPTION_THROWN(runTask(ConfigService::setAppLocale(QStringLiteral("en"))),
                             ServiceError);
    const AccountConfig a = account("00000000000000a1", "A", "tok_a");
    QVERIFY_EXCEPTION_THROWN(runTask(ConfigService::saveAccounts({a}, a.id())), ServiceError);
    // The obstacle must still be of the same kind, which shows that the service did not clear it
    // away to make room.
    QVERIFY(QFileInfo(path).isDir() == blocker.endsWith(QLatin1String(".json")));
    // The rejected "en" is not visible afterwards; with no readable file the default comes back.
    QCOMPARE(runTask(ConfigService::getAppLocale()), QStringLiteral("de"));
}

void TestConfigService::specialFileIsNeitherReadNorReplaced()
{
#ifdef Q_OS_UNIX
    // Opening a pipe without a writer would block the caller for good.
    QVERIFY(QDir().mkpath(QFileInfo(m_home->configPath()).path()));
    // mkfifo does not create parent directories, hence the mkpath before it. Mode 0600 lets the
    // current user read and write, so a refusal cannot be blamed on permissions.
    QCOMPARE(::mkfifo(QFile::encodeName(m_home->configPath()).constData(), 0600), 0);

    for (const Getter &getter : getters())
        QCOMPARE(getter.read(), getter.whenAbsent);
    QVERIFY_EXCEPTION_THROWN(runTask(ConfigService::setAppLocale(QStringLiteral("en"))),
                             ServiceError);
    struct stat info;
    // Renaming a finished file over the path would have succeeded and replaced the pipe, so its
    // type is checked again after the failed write.
    QCOMPARE(::stat(QFile::encodeName(m_home->configPath()).constData(), &info), 0);
    QVERIFY(S_ISFIFO(info.st_mode));
#else
    QSKIP("needs named pipes");
#endif
}

void TestConfigService::writeReplacesTheFileWhole()
{
#ifdef Q_OS_UNIX
    // A second name for the old file shows whether it was rewritten in place (where a
    // crash leaves it cut short) or replaced by a completed new file.
    const QByteArray before = R"({"app_locale":"en","ollama_enabled":true})";
    m_home->writeConfig(before);
    const QString oldName = m_home->path() + QStringLiteral("/old-config.json");
    // A hard link makes both names refer to the same data. Writing in place would change what
    // old-config.json shows, while renaming a new file over config.json leaves it alone.
    QCOMPARE(::link(QFile::encodeName(m_home->configPath()).constData(),
                    QFile::encodeName(oldName).constData()),
             0);

    runTask(ConfigService::setAppLocale(QStringLiteral("es")));

    QFile old(oldName);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), before);
    QCOMPARE(m_home->readConfig(),
             QByteArray("{\n  \"app_locale\": \"es\",\n  \"ollama_enabled\": true\n}"));
    const QDir dir(QFileInfo(m_home->configPath()).path());
    // No temporary file may remain. The second name was created in the home directory, outside
    // this one, so it does not appear in the list.
    QCOMPARE(dir.entryList(QDir::Files), QStringList{"config.json"});
#else
    QSKIP("needs hard links");
#endif
}

void TestConfigService::overlappingWritesLoseNothing()
{
    // The store answers only after a turn of the event loop, as the system store does, so
    // each account operation is suspended while the setters started after it run.
    m_store->slow = true;
    m_home->writeConfig(R"({"github_token":"ghp_legacy","unknown":[1]})");

    // A QCoro task starts running when it is called and goes on until it first has to wait. The
    // migration is therefore suspended on the store when the locale setter begins.
    QCoro::Task<QList<AccountConfig>> migration = ConfigService::getAccounts();
    QCoro::Task<void> locale = ConfigService::setAppLocale(QStringLiteral("fr"));
    const QList<AccountConfig> migrated = runTask(std::move(migration));
    runTask(std::move(locale));
    QCOMPARE(migrated.size(), 1);
    // app_locale stands before accounts, so the setter's change reached the file first and the
    // migration added to that state instead of writing back an older copy.
    QCOMPARE(keysOf(fileJson()), QStringList({"unknown", "app_locale", "accounts"}));

    const AccountConfig b = account("00000000000000b2", "B", "tok_b");
    const AccountConfig c = account("00000000000000c3", "C", "tok_c");
    // Four operations overlap here. The two saves disagree about both the list and the active id,
    // so the result depends on them taking effect in the order in which they were started.
    QCoro::Task<void> firstSave = ConfigService::saveAccounts({migrated.first(), b}, b.id());
    QCoro::Task<void> enabled = ConfigService::setOllamaEnabled(true);
    QCoro::Task<void> secondSave = ConfigService::saveAccounts({b, c}, c.id());
    QCoro::Task<void> model = ConfigService::setOllamaModel(QStringLiteral("llama3"));
    runTask(std::move(firstSave));
    runTask(std::move(enabled));
    runTask(std::move(secondSave));
    runTask(std::move(model));

    const Json file = fileJson();
    // The two plain settings come before active_account_id, which shows that they did not have to
    // wait for the saves, and that the saves kept them.
    QCOMPARE(keysOf(file), QStringList({"unknown", "app_locale", "accounts", "ollama_enabled",
                                        "ollama_model", "active_account_id"}));
    // The second save wins as a whole: b and c are listed, and the migrated account that the first
    // save included is gone.
    QVERIFY(file["accounts"] == Json::array({b.toJson(), c.toJson()}));
    QVERIFY(file["active_account_id"] == "00000000000000c3");
    QVERIFY(file["app_locale"] == "fr");
    QVERIFY(file["ollama_enabled"] == true);
    QVERIFY(file["ollama_model"] == "llama3");
    QCOMPARE(runTask(ConfigService::getAccounts()), QList<AccountConfig>({b, c}));
    // The migrated account was dropped by the second save, and so was its token.
    QCOMPARE(stored(migrated.first().id()), std::optional<QString>());
}

// The rows, with their columns kind and freeBytes, come from a shared helper.
void TestConfigService::fullDiskKeepsTheOldFileAndRetries_data()
{
    quillbay::test::addFullDiskRows();
}

void TestConfigService::fullDiskKeepsTheOldFileAndRetries()
{
    QFETCH(FullDisk::Kind, kind);
    QFETCH(qint64, freeBytes);
    // Set up on the config directory before anything is saved there. Where the machine cannot
    // provide this kind of full disk, the row is skipped with the reason given.
    FullDisk disk(kind, ConfigService::configDir());
    if (!disk.unavailable().isEmpty())
        QSKIP(qPrintable(disk.unavailable()));
    // Larger than what is left, so that a write can only end short.
    const AccountConfig a = account("00000000000000a1", "A", "tok_a");
    runTask(ConfigService::saveAccounts({a}, a.id()));
    // The double braces make an object with one member, notes, holding 20000 letters.
    runTask(ConfigService::setValue(QStringLiteral("team_profile"),
                                    Json{{"notes", std::string(20000, 'n')}}));
    const QByteArray before = m_home->readConfig();
    // Created after the two successful saves, so the counts below start at zero and cover just the
    // writes that follow.
    QSignalSpy failed(&quillbay::WriteFailures::instance(), &quillbay::WriteFailures::failed);
    QSignalSpy succeeded(&quillbay::WriteFailures::instance(), &quillbay::WriteFailures::succeeded);

    disk.fill(freeBytes);
    QVERIFY_EXCEPTION_THROWN(runTask(ConfigService::setAppLocale(QStringLiteral("en"))),
                             ServiceError);
    const AccountConfig b = account("00000000000000b2", "B", "tok_b");
    QVERIFY_EXCEPTION_THROWN(runTask(ConfigService::saveAccounts({a, b}, b.id())), ServiceError);
    // Space has to be available again before the later setter runs, because that write is expected
    // to succeed.
    disk.release();

    QCOMPARE(m_home->readConfig(), before);
    // One signal for each rejected write: the locale and the accounts. Its first argument is the
    // path and its second a message for the user.
    QCOMPARE(failed.size(), 2);
    QCOMPARE(failed[0][0].toString(), ConfigService::configPath());
    QVERIFY(failed[0][1].toString().startsWith("Konfiguration konnte nicht gespeichert werden"));
    const QDir dir(ConfigService::configDir());
    // The pattern also matches names with a suffix, so a half-written or set-aside copy next to
    // the file would be caught.
    QCOMPARE(dir.entryList({QStringLiteral("config.json*")}, QDir::Files),
             QStringList{"config.json"});

    // The next change writes the ones that did not land as well.
    runTask(ConfigService::setOllamaModel(QStringLiteral("m")));
    // A single successful write carries three changes: the model just set, plus the locale and the
    // account list that failed before.
    QCOMPARE(succeeded.size(), 1);
    QCOMPARE(runTask(ConfigService::getAppLocale()), QStringLiteral("en"));
    QCOMPARE(runTask(ConfigService::getAccounts()), QList<AccountConfig>({a, b}));
    QCOMPARE(runTask(ConfigService::getActiveAccountId()), std::optional(b.id()));
    // The large value that was on disk before the failures must come through the retry at full
    // length.
    QCOMPARE(fileJson()["team_profile"]["notes"].get<std::string>().size(), size_t(20000));
}

// Creates a QCoreApplication without any GUI, which provides the event loop that suspended tasks
// need. The moc output is included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestConfigService)
#include "tst_config_service.moc"
