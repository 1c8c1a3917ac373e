/*
 * Checks how TeamProfile and ReviewLesson go to and from JSON: key order, omitted keys, defaults,
 * type errors and lesson dates. The tests share one filled profile, which is compared with exact
 * JSON text, read back, and changed through copyWith. Table-driven tests take their rows from the
 * function with the same name ending in _data.
 */
#include "models/service_error.h"
#include "models/team_profile.h"

#include <QtTest>

using quillbay::ReviewLesson;
using quillbay::ServiceError;
using quillbay::TeamProfile;
using Json = nlohmann::ordered_json;

// QTest stores column values by meta type, so a TeamProfile column needs this declaration.
Q_DECLARE_METATYPE(TeamProfile)

namespace {

// The 589 milliseconds matter: the date tests compare them, so a form that wrote whole seconds
// would fail.
const QDateTime learned(QDate(2025, 3, 14), QTime(9, 26, 53, 589));

ReviewLesson lesson(const QString &title)
{
    return ReviewLesson(title, QStringLiteral("acme/api"), QStringLiteral("+use(token)"),
                        QStringLiteral("Token gehört in den Header."), learned);
}

// Sets 13 fields, which give the 13 keys of the "full" row. The quotes in the team name must be
// escaped in JSON, while umlauts must stay as they are. A new field belongs here too, or the round
// trip won't notice its loss.
TeamProfile fullProfile()
{
    return TeamProfile().copyWith({
        .teamName = QStringLiteral("Platform \"Core\""),
        .description = QStringLiteral("Zahlungsdienste"),
        .languages = QStringList{QStringLiteral("Go"), QStringLiteral("Dart")},
        .namingConventions = QStringLiteral("snake_case"),
        .architecturePatterns = QStringLiteral("Clean Architecture"),
        .reviewFocusAreas = QStringList{QStringLiteral("Sicherheit")},
        .codeCommitments = QStringList{QStringLiteral("Jede Funktion getestet")},
        .forbiddenPatterns = QStringLiteral("God-Classes"),
        .additionalContext = QStringLiteral("Ümlaute bleiben"),
        .baseModel = QStringLiteral("codellama:7b"),
        .customModelName = QStringLiteral("core-review"),
        .reviewLessons = QList<ReviewLesson>{lesson(QStringLiteral("Auth"))},
        .modelVersion = 3,
    });
}

} // namespace

class TestTeamProfile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void writesKeysInOrderAndOmitsEmptyOnes_data()
    {
        QTest::addColumn<TeamProfile>("profile");
        QTest::addColumn<QByteArray>("expected");
        // These optional texts are set but empty, which differs from unset in the object, yet both
        // lead to no key in the JSON.
        const TeamProfile emptyTexts = TeamProfile().copyWith({.description = QString(),
                                                               .namingConventions = QString(),
                                                               .architecturePatterns = QString(),
                                                               .forbiddenPatterns = QString(),
                                                               .additionalContext = QString()});
        // Not every empty value is dropped: team_name, languages, review_focus_areas and
        // base_model are still written, while code_commitments and review_lessons are left out.
        QTest::newRow("empty texts") << emptyTexts
                                     << QByteArray("{\"team_name\":\"\",\"languages\":[],"
                                                   "\"review_focus_areas\":[],\"base_model\":\"\","
                                                   "\"custom_model_name\":\"tarvel-team\","
                                                   "\"model_version\":0}");
        QTest::newRow("full")
            << fullProfile()
            << QByteArray(
                   "{\"team_name\":\"Platform \\\"Core\\\"\",\"description\":\"Zahlungsdienste\","
                   "\"languages\":[\"Go\",\"Dart\"],\"naming_conventions\":\"snake_case\","
                   "\"architecture_patterns\":\"Clean Architecture\","
                   "\"review_focus_areas\":[\"Sicherheit\"],"
                   "\"code_commitments\":[\"Jede Funktion getestet\"],"
                   "\"forbidden_patterns\":\"God-Classes\","
                   "\"additional_context\":\"Ümlaute bleiben\","
                   "\"base_model\":\"codellama:7b\",\"custom_model_name\":\"core-review\","
                   "\"review_lessons\":[{\"pr_title\":\"Auth\",\"pr_repo\":\"acme/api\","
                   "\"diff_context\":\"+use(token)\","
                   "\"review_text\":\"Token gehört in den Header.\","
                   "\"learned_at\":\"2025-03-14T09:26:53.589\"}],\"model_version\":3}");
    }
    void writesKeysInOrderAndOmitsEmptyOnes()
    {
        QFETCH(TeamProfile, profile);
        QFETCH(QByteArray, expected);
        // dump() without arguments gives compact text, and the comparison is byte for byte, so a
        // changed key order or an added space fails.
        QCOMPARE(QByteArray::fromStdString(profile.toJson().dump()), expected);
    }

    void readsDefaultsFromEmptyObjectAndNulls()
    {
        // A null must read like a missing key, so both texts have to give the default profile.
        for (const char *text :
             {"{}", "{\"team_name\":null,\"languages\":null,\"model_version\":null,"
                    "\"custom_model_name\":null,\"review_lessons\":null}"}) {
            const TeamProfile profile = TeamProfile::fromJson(Json::parse(text));
            QCOMPARE(profile, TeamProfile());
            QCOMPARE(profile.customModelName(), QStringLiteral("tarvel-team"));
            QCOMPARE(profile.modelVersion(), 0);
            QVERIFY(profile.languages().isEmpty() && profile.reviewLessons().isEmpty());
            QVERIFY(!profile.description());
        }
    }

    void roundTripKeepsEverythingButEmptyOptionalTexts()
    {
        QCOMPARE(TeamProfile::fromJson(fullProfile().toJson()), fullProfile());
        // An empty description is not written, so it comes back unset and the two profiles differ
        // in that one field.
        const TeamProfile blank = fullProfile().copyWith({.description = QString()});
        const TeamProfile back = TeamProfile::fromJson(blank.toJson());
        QVERIFY(!back.description());
        // Setting the empty text again must restore equality, which shows that nothing else was
        // lost.
        QCOMPARE(back.copyWith({.description = QString()}), blank);
    }

    void wrongTypesFailTheRead_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("number as name") << QByteArray("{\"team_name\":5}");
        QTest::newRow("text as list") << QByteArray("{\"languages\":\"Go\"}");
        // One wrong element is enough to fail the read, even after a good one.
        QTest::newRow("number in list") << QByteArray("{\"review_focus_areas\":[\"a\",1]}");
        // Numbers are not rounded: 1.5 must fail instead of becoming 1, and the text "2" in the
        // next row must not be converted.
        QTest::newRow("fraction version") << QByteArray("{\"model_version\":1.5}");
        QTest::newRow("text version") << QByteArray("{\"model_version\":\"2\"}");
        QTest::newRow("lesson not object") << QByteArray("{\"review_lessons\":[\"x\"]}");
        QTest::newRow("lesson text number")
            << QByteArray("{\"review_lessons\":[{\"review_text\":3}]}");
        QTest::newRow("lesson date number")
            << QByteArray("{\"review_lessons\":[{\"learned_at\":17}]}");
        QTest::newRow("not an object") << QByteArray("[1]");
    }
    void wrongTypesFailTheRead()
    {
        QFETCH(QByteArray, json);
        // Each row is valid JSON, so the parser accepts it and the ServiceError has to come from
        // fromJson.
        QVERIFY_EXCEPTION_THROWN(TeamProfile::fromJson(Json::parse(json.toStdString())),
                                 ServiceError);
    }

    void lessonDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected"); // invalid: about now
        QTest::newRow("written form") << QStringLiteral("2025-03-14T09:26:53.589") << learned;
        // Digits beyond milliseconds are dropped, so .589123 equals .589.
        QTest::newRow("microseconds") << QStringLiteral("2025-03-14T09:26:53.589123") << learned;
        // Unreadable or empty dates do not fail the read, unlike a date of the wrong JSON type;
        // the lesson gets the current time instead.
        QTest::newRow("not a date") << QStringLiteral("gestern") << QDateTime();
        QTest::newRow("empty") << QString() << QDateTime();
    }
    void lessonDates()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        // Taken before the read, so that the fallback time must lie between this value and the
        // clock afterwards. Both bounds are inclusive because the calls can fall in the same
        // millisecond.
        const QDateTime before = QDateTime::currentDateTime();
        const ReviewLesson read = ReviewLesson::fromJson(Json{{"learned_at", text.toStdString()}});
        if (expected.isValid()) {
            QCOMPARE(read.learnedAt(), expected);
        } else {
            QVERIFY(read.learnedAt() >= before);
            QVERIFY(read.learnedAt() <= QDateTime::currentDateTime());
        }
        // The JSON holds only learned_at, so a missing title must read as empty text.
        QCOMPARE(read.prTitle(), QString());
    }

    void copyWithKeepsOmittedFields()
    {
        const TeamProfile changed = fullProfile().copyWith({.baseModel = QStringLiteral("x")});
        QCOMPARE(changed.baseModel(), QStringLiteral("x"));
        // Putting the old model name back must give the full profile again, which proves that the
        // first copyWith left the omitted fields alone.
        QCOMPARE(changed.copyWith({.baseModel = QStringLiteral("codellama:7b")}), fullProfile());
    }
};

QTEST_GUILESS_MAIN(TestTeamProfile)
#include "tst_team_profile.moc"
