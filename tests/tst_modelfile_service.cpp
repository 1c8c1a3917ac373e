#include "services/modelfile_service.h"

#include <QFile>
#include <QtTest>

using quillbay::ModelfileService;
using quillbay::ReviewLesson;
using quillbay::TeamProfile;

Q_DECLARE_METATYPE(TeamProfile)
Q_DECLARE_METATYPE(std::optional<TeamProfile>)

namespace {

const QDateTime learned(QDate(2025, 3, 14), QTime(9, 26, 53, 589));
const QString begin = QStringLiteral("\n---TARVEL-META-BEGIN---\n");
const QString end = QStringLiteral("\n---TARVEL-META-END---");

QString golden(const QString &name)
{
    QFile file(QStringLiteral(QUILLBAY_FIXTURES_DIR "/modelfile/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return QString::fromUtf8(file.readAll());
}

ReviewLesson lesson(int number, const QString &diff = QStringLiteral("+use(token)  \n-old()\n"))
{
    return ReviewLesson(QStringLiteral("PR \"%1\"").arg(number), QStringLiteral("acme/api"), diff,
                        QStringLiteral("Begründung %1").arg(number), learned);
}

TeamProfile fullProfile()
{
    return TeamProfile().copyWith({
        .teamName = QStringLiteral("Platform \"Core\""),
        .description = QStringLiteral("Zahlungsdienste für den Handel"),
        .languages = QStringList{QStringLiteral("Go"), QStringLiteral("Dart")},
        .namingConventions = QStringLiteral("snake_case für Variablen"),
        .architecturePatterns = QStringLiteral("Clean Architecture"),
        .reviewFocusAreas =
            QStringList{QStringLiteral("Sicherheit"), QStringLiteral("Performance")},
        .codeCommitments = QStringList{QStringLiteral("Jede öffentliche Funktion ist getestet")},
        .forbiddenPatterns = QStringLiteral("Keine God-Classes"),
        .additionalContext = QStringLiteral("Mandantenfähig"),
        .baseModel = QStringLiteral("codellama:7b"),
        .customModelName = QStringLiteral("core-review"),
        .reviewLessons = QList<ReviewLesson>{lesson(1), lesson(2, QString())},
        .modelVersion = 2,
    });
}

QString blockOf(const TeamProfile &profile)
{
    return ModelfileService::profileBlock(profile);
}

} // namespace

class TestModelfileService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void systemPromptMatchesGolden_data()
    {
        QTest::addColumn<TeamProfile>("profile");
        QTest::addColumn<QString>("file");
        QTest::newRow("default") << TeamProfile() << QStringLiteral("default_prompt.txt");
        QTest::newRow("full") << fullProfile() << QStringLiteral("full_prompt.txt");
    }
    void systemPromptMatchesGolden()
    {
        QFETCH(TeamProfile, profile);
        QFETCH(QString, file);
        QCOMPARE(ModelfileService::generateSystemPrompt(profile), golden(file));
    }

    void modelfileMatchesGolden()
    {
        QCOMPARE(ModelfileService::generate(fullProfile()),
                 golden(QStringLiteral("full.modelfile")));
    }

    void onlyTheNewestTenLessonsAreNumbered()
    {
        QList<ReviewLesson> lessons;
        for (int i = 1; i <= 12; ++i)
            lessons.append(lesson(i));
        const QString prompt = ModelfileService::generateSystemPrompt(
            TeamProfile().copyWith({.reviewLessons = lessons}));
        QVERIFY(!prompt.contains(QStringLiteral("PR \"1\"")));
        QVERIFY(!prompt.contains(QStringLiteral("PR \"2\"\"")));
        for (int i = 1; i <= 10; ++i)
            QVERIFY2(prompt.contains(QStringLiteral("### Beispiel %1: \"PR \"%2\"\" (acme/api)\n")
                                         .arg(i)
                                         .arg(i + 2)),
                     qPrintable(QString::number(i)));
        QVERIFY(!prompt.contains(QStringLiteral("### Beispiel 11")));
    }

    void extractProfile_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("license");
        QTest::addColumn<std::optional<TeamProfile>>("expected");
        const TeamProfile profile = fullProfile();
        const QString prompt = ModelfileService::generateSystemPrompt(profile);
        // Models built by earlier installations carry the block at the end of the prompt.
        const QString oldStyle = prompt + QLatin1Char('\n') + blockOf(profile);
        QTest::newRow("block in license") << prompt << blockOf(profile) << std::optional(profile);
        QTest::newRow("block in prompt") << oldStyle << QString() << std::optional(profile);
        QTest::newRow("no markers")
            << prompt << QStringLiteral("MIT") << std::optional<TeamProfile>();
        QTest::newRow("damaged base64") << prompt + begin + QStringLiteral("eyJ0ZWFt!!") + end
                                        << QString() << std::optional<TeamProfile>();
        QTest::newRow("no end marker")
            << prompt + begin + QStringLiteral("e30=") << QString() << std::optional<TeamProfile>();
        QTest::newRow("json not a profile")
            << prompt + begin + QStringLiteral("eyJ0ZWFtX25hbWUiOjV9") + end << QString()
            << std::optional<TeamProfile>();

        // A lesson quoting a whole block of another profile must not win over the real one.
        const TeamProfile other = TeamProfile().copyWith({.teamName = QStringLiteral("Fremd")});
        const TeamProfile quoting = profile.copyWith(
            {.reviewLessons = QList<ReviewLesson>{ReviewLesson(
                 QStringLiteral("Marker"), QStringLiteral("acme/api"), QString(),
                 QStringLiteral("Siehe:") + begin + blockOf(other).section(QLatin1Char('\n'), 1),
                 learned)}});
        const QString quotingPrompt = ModelfileService::generateSystemPrompt(quoting);
        QTest::newRow("forged block, old style")
            << quotingPrompt + QLatin1Char('\n') + blockOf(quoting) << QString()
            << std::optional(quoting);
        QTest::newRow("forged block, license")
            << quotingPrompt << blockOf(quoting) << std::optional(quoting);
        QTest::newRow("forged begin marker only")
            << ModelfileService::generateSystemPrompt(profile.copyWith(
                   {.additionalContext = QStringLiteral("x") + begin + QStringLiteral("y")})) +
                   QLatin1Char('\n') + blockOf(profile)
            << QString() << std::optional(profile);
    }
    void extractProfile()
    {
        QFETCH(QString, system);
        QFETCH(QString, license);
        QFETCH(std::optional<TeamProfile>, expected);
        QCOMPARE(ModelfileService::extractProfile(system, license), expected);
    }

    void promptCarriesNoProfileBlock()
    {
        const QString prompt = ModelfileService::generateSystemPrompt(fullProfile());
        QVERIFY(!prompt.contains(QStringLiteral("TARVEL-META")));
        QVERIFY(prompt.endsWith(QStringLiteral("benenne was du konkret siehst")));
    }

    void tripleQuotesAreReported()
    {
        QVERIFY(!ModelfileService::breaksSystemBlock(fullProfile()));
        QVERIFY(ModelfileService::breaksSystemBlock(
            fullProfile().copyWith({.namingConventions = QStringLiteral("kein \"\"\" hier")})));
    }
};

QTEST_GUILESS_MAIN(TestModelfileService)
#include "tst_modelfile_service.moc"
