/*
 * Checks how AccountConfig is generated, stored, read back and copied, how it derives the GitLab
 * API address, and when an address draws the plain HTTP warning. Most tests are table driven: a
 * slot ending in _data declares the columns and fills rows, and Qt Test then runs the slot of the
 * same name once per row. Expected JSON is compared as text, so key order and left-out keys count
 * as much as the values. The accounts in the tables share one fixed id, which is also spelled out
 * in the raw JSON strings.
 */
#include "models/account_config.h"
#include "models/plain_http_warning.h"
#include "models/service_error.h"
#include "support/account_printing.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <optional>

using quillbay::AccountConfig;
using quillbay::ProviderType;
using Json = nlohmann::ordered_json;
using OptString = std::optional<QString>;

// addColumn and QFETCH pass values through Qt's meta-type system, which has to know these types
// before the first test uses them.
Q_DECLARE_METATYPE(std::optional<AccountConfig>)
Q_DECLARE_METATYPE(OptString)

namespace {

// The raw JSON strings below repeat this value, so a change here has to be made there too.
const QString githubId = QStringLiteral("0a1b2c3d4e5f6789");

// The arguments are positional: id, alias, provider, token, base address, organisation login,
// project number, board filter. It carries a token on purpose, so tests can show that writing
// drops it and that copying keeps it.
AccountConfig boardAccount()
{
    return AccountConfig(githubId, QStringLiteral("Work"), ProviderType::github,
                         QStringLiteral("ghp_secret"), std::nullopt, QStringLiteral("acme"), 7,
                         QStringLiteral("In Review"));
}

QByteArray compact(const Json &object)
{
    // Without an indent argument dump() writes no whitespace, and ordered_json keeps insertion
    // order, so comparing the bytes also checks the order of the keys.
    return QByteArray::fromStdString(object.dump());
}

} // namespace

class TestAccountConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newIdIsSixteenLowercaseHexDigits();
    void toJsonWritesKeysInOrderWithoutToken_data();
    void toJsonWritesKeysInOrderWithoutToken();
    void fromJsonReadsStoredObjects_data();
    void fromJsonReadsStoredObjects();
    void fromJsonRejectsObjectsWithoutIdOrAlias_data();
    void fromJsonRejectsObjectsWithoutIdOrAlias();
    void gitLabApiUrl_data();
    void gitLabApiUrl();
    void withBoardFilterReplacesOnlyTheFilter();
    void withProjectConfigClearsTheFilter();
    void plainHttpWarning_data();
    void plainHttpWarning();
};

void TestAccountConfig::newIdIsSixteenLowercaseHexDigits()
{
    // 200 ids hold 1600 random bytes, so values below 16 (which need a leading zero)
    // occur with near certainty.
    static const QRegularExpression format(QStringLiteral("^[0-9a-f]{16}$"));
    // Duplicates collapse in the set, so a single repeated id would leave 199 entries and fail the
    // size check after the loop.
    QSet<QString> ids;
    for (int i = 0; i < 200; ++i) {
        const QString id = AccountConfig::newId();
        QVERIFY2(format.match(id).hasMatch(), qPrintable(id));
        ids.insert(id);
    }
    QCOMPARE(ids.size(), 200);
}

void TestAccountConfig::toJsonWritesKeysInOrderWithoutToken_data()
{
    QTest::addColumn<std::optional<AccountConfig>>("account");
    QTest::addColumn<QByteArray>("expected");

    const QString id = githubId;
    const QString token = QStringLiteral("secret");
    // Optional values that are not set must leave out their key altogether. A null in the output
    // would fail the comparison.
    QTest::newRow("github, minimal")
        << std::optional(AccountConfig(id, QStringLiteral("@octo"), ProviderType::github, token))
        << QByteArray(R"({"id":"0a1b2c3d4e5f6789","alias":"@octo","provider":"github"})");
    QTest::newRow("github with board")
        << std::optional(boardAccount())
        << QByteArray(
               R"({"id":"0a1b2c3d4e5f6789","alias":"Work","provider":"github",)"
               R"("org_login":"acme","project_number":7,"board_status_filter":"In Review"})");
    // The filter is independent of the project: without one, the object ends after project_number.
    QTest::newRow("github, project without filter")
        << std::optional(AccountConfig(id, QStringLiteral("Work"), ProviderType::github, token,
                                       std::nullopt, QStringLiteral("acme"), 12))
        << QByteArray(R"({"id":"0a1b2c3d4e5f6789","alias":"Work","provider":"github",)"
                      R"("org_login":"acme","project_number":12})");
    // The umlaut is expected as plain UTF-8, since dump() does not escape non-ASCII characters by
    // default.
    QTest::newRow("gitlab, self-hosted")
        << std::optional(AccountConfig(id, QStringLiteral("Büro"), ProviderType::gitlab, token,
                                       QStringLiteral("https://git.example.com")))
        << QByteArray(R"({"id":"0a1b2c3d4e5f6789","alias":"Büro","provider":"gitlab",)"
                      R"("base_url":"https://git.example.com"})");
    // A base address that is set but empty is written like one that is not set, so no base_url key
    // appears.
    QTest::newRow("gitlab, empty base address")
        << std::optional(
               AccountConfig(id, QStringLiteral("GL"), ProviderType::gitlab, token, QString()))
        << QByteArray(R"({"id":"0a1b2c3d4e5f6789","alias":"GL","provider":"gitlab"})");
}

void TestAccountConfig::toJsonWritesKeysInOrderWithoutToken()
{
    QFETCH(std::optional<AccountConfig>, account);
    QFETCH(QByteArray, expected);

    // The optional is only a wrapper for the column type. A row must hold an account, because it
    // is dereferenced here without a check.
    const Json object = account->toJson();
    QCOMPARE(compact(object), expected);

    // What was written reads back as the same account, minus the token it never held;
    // an empty base address comes back as none.
    const bool emptyBase = account->baseUrl() && account->baseUrl()->isEmpty();
    // The first branch rebuilds the account from id, alias and provider alone. That suits the
    // "gitlab, empty base address" row; a row that also sets a project or filter would need those
    // passed on here.
    const AccountConfig expectedBack =
        emptyBase ? AccountConfig(account->id(), account->alias(), account->provider(), QString())
                  : account->withToken(QString());
    QCOMPARE(AccountConfig::fromJson(object), expectedBack);
}

void TestAccountConfig::fromJsonReadsStoredObjects_data()
{
    QTest::addColumn<QByteArray>("object");
    QTest::addColumn<std::optional<AccountConfig>>("expected");

    const QString id = githubId;
    const QString alias = QStringLiteral("Work");
    // The JSON holds no token, so the expected account has an empty one.
    QTest::newRow("full github object")
        << QByteArray(R"({"id":"0a1b2c3d4e5f6789","alias":"Work","provider":"github",)"
                      R"("org_login":"acme","project_number":7,"board_status_filter":"In Review"})")
        << std::optional(boardAccount().withToken(QString()));
    // The trailing slash survives reading. It is dropped later, when gitLabApiUrl() builds the API
    // address.
    QTest::newRow("gitlab with base address")
        << QByteArray(R"({"id":"0a1b2c3d4e5f6789","alias":"Work","provider":"gitlab",)"
                      R"("base_url":"https://git.example.com/"})")
        << std::optional(AccountConfig(id, alias, ProviderType::gitlab, QString(),
                                       QStringLiteral("https://git.example.com/")));
    // An unknown provider does not reject the account; it falls back to github. The next two rows
    // show that the name is matched with its case and that a missing key takes the same fallback.
    QTest::newRow("unknown provider is github")
        << QByteArray(R"({"id":"0a1b2c3d4e5f6789","alias":"Work","provider":"bitbucket"})")
        << std::optional(AccountConfig(id, alias, ProviderType::github, QString()));
    QTest::newRow("provider in other case is github")
        << QByteArray(R"({"id":"0a1b2c3d4e5f6789","alias":"Work","provider":"GitLab"})")
        << std::optional(AccountConfig(id, alias, ProviderType::github, QString()));
    QTest::newRow("missing provider is github")
        << QByteArray(R"({"id":"0a1b2c3d4e5f6789","alias":"Work"})")
        << std::optional(AccountConfig(id, alias, ProviderType::github, QString()));
    // A null counts as a missing key for the optional values and for the token, which becomes an
    // empty string.
    QTest::newRow("null optional values give nothing")
        << QByteArray(R"({"id":"0a1b2c3d4e5f6789","alias":"Work","provider":"gitlab",)"
                      R"("base_url":null,"org_login":null,"project_number":null,)"
                      R"("board_status_filter":null,"token":null})")
        << std::optional(AccountConfig(id, alias, ProviderType::gitlab, QString()));
    // Reading still accepts a token although toJson never writes one, so a token kept in the file
    // is not lost on loading.
    QTest::newRow("token of an older file")
        << QByteArray(R"({"id":"0a1b2c3d4e5f6789","alias":"Work","token":"ghp_old"})")
        << std::optional(AccountConfig(id, alias, ProviderType::github, QStringLiteral("ghp_old")));
    // The string "7" is neither converted to a number nor treated as an error: the project number
    // is dropped and the account still loads.
    QTest::newRow("project number that is no integer")
        << QByteArray(R"({"id":"0a1b2c3d4e5f6789","alias":"Work","project_number":"7"})")
        << std::optional(AccountConfig(id, alias, ProviderType::github, QString()));
}

void TestAccountConfig::fromJsonReadsStoredObjects()
{
    QFETCH(QByteArray, object);
    QFETCH(std::optional<AccountConfig>, expected);

    QCOMPARE(AccountConfig::fromJson(Json::parse(object.toStdString())), *expected);
}

void TestAccountConfig::fromJsonRejectsObjectsWithoutIdOrAlias_data()
{
    QTest::addColumn<QByteArray>("object");

    QTest::newRow("no id") << QByteArray(R"({"alias":"Work","provider":"github"})");
    QTest::newRow("no alias") << QByteArray(R"({"id":"0a1b2c3d4e5f6789"})");
    // Unlike the optional values, a null here is fatal, because an account cannot exist without
    // its id.
    QTest::newRow("null id") << QByteArray(R"({"id":null,"alias":"Work"})");
    // The wrong type is rejected too; the number 5 is not turned into the text "5".
    QTest::newRow("numeric alias") << QByteArray(R"({"id":"0a1b2c3d4e5f6789","alias":5})");
    // This is valid JSON, so parsing succeeds and the rejection has to come from fromJson itself.
    QTest::newRow("not an object") << QByteArray(R"(["0a1b2c3d4e5f6789","Work"])");
}

void TestAccountConfig::fromJsonRejectsObjectsWithoutIdOrAlias()
{
    QFETCH(QByteArray, object);

    // The exception type matters. A row with broken JSON would make Json::parse throw its own
    // exception type, and the check would fail.
    QVERIFY_EXCEPTION_THROWN(AccountConfig::fromJson(Json::parse(object.toStdString())),
                             quillbay::ServiceError);
}

void TestAccountConfig::gitLabApiUrl_data()
{
    QTest::addColumn<OptString>("baseUrl");
    QTest::addColumn<QString>("expected");

    // No address and an empty one both mean the public GitLab service.
    QTest::newRow("none") << OptString() << QStringLiteral("https://gitlab.com/api/v4");
    QTest::newRow("empty") << OptString(QString()) << QStringLiteral("https://gitlab.com/api/v4");
    QTest::newRow("self-hosted") << OptString(QStringLiteral("https://git.example.com"))
                                 << QStringLiteral("https://git.example.com/api/v4");
    // Trailing slashes are removed however many there are; dropping just one would leave
    // "//api/v4" after the host.
    QTest::newRow("two trailing slashes") << OptString(QStringLiteral("https://git.example.com//"))
                                          << QStringLiteral("https://git.example.com/api/v4");
    // Scheme, port and path are kept and the API path is appended, which gives /gitlab/api/v4
    // rather than /api/v4 at the root of the host.
    QTest::newRow("under a path") << OptString(QStringLiteral("http://host:8080/gitlab/"))
                                  << QStringLiteral("http://host:8080/gitlab/api/v4");
}

void TestAccountConfig::gitLabApiUrl()
{
    QFETCH(OptString, baseUrl);
    QFETCH(QString, expected);

    const AccountConfig account(githubId, QStringLiteral("GL"), ProviderType::gitlab,
                                QStringLiteral("glpat"), baseUrl);
    QCOMPARE(account.gitLabApiUrl(), expected);
}

void TestAccountConfig::withBoardFilterReplacesOnlyTheFilter()
{
    const AccountConfig account = boardAccount();
    const AccountConfig changed = account.withBoardFilter(QStringLiteral("Done"));
    QCOMPARE(changed, AccountConfig(githubId, QStringLiteral("Work"), ProviderType::github,
                                    QStringLiteral("ghp_secret"), std::nullopt,
                                    QStringLiteral("acme"), 7, QStringLiteral("Done")));
    // The with… methods return a changed copy, so the account they are called on must still hold
    // its old filter.
    QCOMPARE(account.boardStatusFilter(), OptString(QStringLiteral("In Review")));

    const AccountConfig cleared = account.withBoardFilter(std::nullopt);
    QCOMPARE(cleared.boardStatusFilter(), OptString());
    // Clearing the filter and setting it again has to give an equal account, which shows that
    // neither step touched another field.
    QCOMPARE(cleared.withBoardFilter(QStringLiteral("In Review")), account);
}

void TestAccountConfig::withProjectConfigClearsTheFilter()
{
    // Token and base address are set so that the comparisons below notice if the copy loses them.
    const AccountConfig account(githubId, QStringLiteral("Work"), ProviderType::gitlab,
                                QStringLiteral("tok"), QStringLiteral("https://git.example.com"),
                                QStringLiteral("old"), 1, QStringLiteral("In Review"));
    // The old filter must not carry over to the new project, so the expected account has none
    // although the source had "In Review".
    QCOMPARE(account.withProjectConfig(QStringLiteral("acme"), 42),
             AccountConfig(githubId, QStringLiteral("Work"), ProviderType::gitlab,
                           QStringLiteral("tok"), QStringLiteral("https://git.example.com"),
                           QStringLiteral("acme"), 42, std::nullopt));
    // Passing nothing removes the project as well as the filter and leaves id, alias, provider,
    // token and base address.
    QCOMPARE(account.withProjectConfig(std::nullopt, std::nullopt),
             AccountConfig(githubId, QStringLiteral("Work"), ProviderType::gitlab,
                           QStringLiteral("tok"), QStringLiteral("https://git.example.com")));
}

void TestAccountConfig::plainHttpWarning_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("warned");
    QTest::newRow("https") << "https://gitlab.example.com" << false;
    QTest::newRow("http to a named host") << "http://gitlab.intra:8080/" << true;
    // Surrounding spaces and the case of the scheme must not hide an unencrypted address.
    QTest::newRow("scheme in capitals") << "  HTTP://Gitlab.Intra  " << true;
    // A private network address still gets the warning; the exemption covers the machine itself,
    // not the local network.
    QTest::newRow("http to a LAN address") << "http://192.168.1.20:11434" << true;
    QTest::newRow("localhost") << "http://localhost:11434" << false;
    QTest::newRow("loopback address") << "http://127.0.0.1:11434" << false;
    QTest::newRow("other loopback address") << "http://127.8.9.1" << false;
    QTest::newRow("IPv6 loopback") << "http://[::1]:11434" << false;
    // The host has to match as a whole. A check for the prefix "localhost" would miss this one.
    QTest::newRow("a host named like localhost") << "http://localhost.evil.example" << true;
    QTest::newRow("empty") << "" << false;
    // Without a scheme there is nothing to judge, so this passes without a warning, as does the
    // empty address.
    QTest::newRow("no scheme") << "gitlab.intra" << false;
}

void TestAccountConfig::plainHttpWarning()
{
    QFETCH(QString, address);
    QFETCH(bool, warned);
    // The check looks at whether there is a warning, not at its wording.
    QCOMPARE(quillbay::plainHttpWarning(address).has_value(), warned);
}

// The guiless main creates no GUI application, so the test runs without a display. The moc file
// has to be included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestAccountConfig)
#include "tst_account_config.moc"
