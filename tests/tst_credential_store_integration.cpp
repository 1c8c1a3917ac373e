/*
 * Checks that tokens end up in the session's secret store, first through the keychain class alone
 * and then through the config service on top of it. The second test starts from a config file that
 * still holds a token, loads it, saves, and then looks at both the raw file and the store. Both
 * tests put real entries into that store, so they take them out again at their end.
 */
#include "services/config_service.h"
#include "services/keychain_credential_store.h"
#include "support/account_printing.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QtTest>

using quillbay::AccountConfig;
using quillbay::ConfigService;
using quillbay::KeychainCredentialStore;
using quillbay::ProviderType;
using quillbay::test::runTask;
using quillbay::test::TempHome;
using OptString = std::optional<QString>;

// Runs against the session's real secret service (see support/with_keyring.sh).
class TestCredentialStoreIntegration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keychainKeepsOneEntryPerKey();
    void configServiceKeepsTokensInTheSystemStore();
};

void TestCredentialStoreIntegration::keychainKeepsOneEntryPerKey()
{
    KeychainCredentialStore store(QStringLiteral("quillbay-test"));
    // Fresh ids keep the first read empty even when the store still holds entries from an earlier
    // run.
    const QString key = AccountConfig::newId();
    const QString other = AccountConfig::newId();

    QCOMPARE(runTask(store.read(key)), OptString());
    runTask(store.write(key, QStringLiteral("ghp_first")));
    // The ö and the key emoji go beyond ASCII, and the emoji needs a surrogate pair in UTF-16, so
    // a lossy conversion on the way would show up in the later reads.
    runTask(store.write(other, QStringLiteral("glpat-Jörg-🔑")));
    QCOMPARE(runTask(store.read(key)), OptString(QStringLiteral("ghp_first")));

    runTask(store.write(key, QStringLiteral("ghp_second")));
    QCOMPARE(runTask(store.read(key)), OptString(QStringLiteral("ghp_second")));
    QCOMPARE(runTask(store.read(other)), OptString(QStringLiteral("glpat-Jörg-🔑")));

    runTask(store.remove(key));
    QCOMPARE(runTask(store.read(key)), OptString());
    // Removing a key that is already gone must pass quietly and must leave the entry of the other
    // key alone.
    runTask(store.remove(key));
    QCOMPARE(runTask(store.read(other)), OptString(QStringLiteral("glpat-Jörg-🔑")));

    // Another service name is another set of entries.
    QCOMPARE(runTask(KeychainCredentialStore(QStringLiteral("quillbay-other")).read(other)),
             OptString());
    runTask(store.remove(other));
}

void TestCredentialStoreIntegration::configServiceKeepsTokensInTheSystemStore()
{
    TempHome home;
    // A token still in the file from an older version.
    home.writeConfig(R"({"accounts":[{"id":"00000000000000a1","alias":"Old",)"
                     R"("provider":"github","token":"ghp_from_file"}]})");
    const QList<AccountConfig> loaded = runTask(ConfigService::getAccounts());
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(loaded.first().token(), QStringLiteral("ghp_from_file"));
    // The token compared above came from the file and would match without a store, so this check
    // ties the rest of the test to the real one.
    QVERIFY2(ConfigService::credentialStoreAvailable(), "the system store was not reached");

    const AccountConfig added(AccountConfig::newId(), QStringLiteral("Büro"), ProviderType::gitlab,
                              QStringLiteral("glpat-integration"),
                              QStringLiteral("https://git.example.com"));
    runTask(ConfigService::saveAccounts({loaded.first(), added}, added.id()));

    QCOMPARE(runTask(ConfigService::getAccounts()), QList<AccountConfig>({loaded.first(), added}));
    QVERIFY(ConfigService::credentialStoreAvailable());
    // Read after the save, so the bytes show what saveAccounts() left behind for the old token as
    // well as the new one.
    const QByteArray file = home.readConfig();
    QVERIFY(!file.contains("ghp_from_file"));
    QVERIFY(!file.contains("glpat-integration"));

    // The tokens are in the system store under the app's service name.
    KeychainCredentialStore system;
    QCOMPARE(runTask(system.read(QStringLiteral("00000000000000a1"))),
             OptString(QStringLiteral("ghp_from_file")));
    QCOMPARE(runTask(system.read(added.id())), OptString(QStringLiteral("glpat-integration")));

    // Removing an account deletes its entry.
    runTask(ConfigService::saveAccounts({added}, added.id()));
    QCOMPARE(runTask(system.read(QStringLiteral("00000000000000a1"))), OptString());
    // An empty list has to drop the last entry too.
    runTask(ConfigService::saveAccounts({}, std::nullopt));
    QCOMPARE(runTask(system.read(added.id())), OptString());
}

QTEST_GUILESS_MAIN(TestCredentialStoreIntegration)
#include "tst_credential_store_integration.moc"
