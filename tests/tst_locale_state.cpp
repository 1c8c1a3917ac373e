#include "state/locale_state.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <qcoro/qcorotask.h>

using namespace quillbay;
using quillbay::test::runTask;

class LocaleStateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsTheStoredLanguage_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("languageOfTexts");
        QTest::newRow("no file") << QByteArray() << "de" << "de";
        QTest::newRow("stored fr") << QByteArray(R"({"app_locale": "fr"})") << "fr" << "fr";
        QTest::newRow("upper case is not a known code")
            << QByteArray(R"({"app_locale": "EN"})") << "EN" << "de";
        QTest::newRow("wrong type keeps the default")
            << QByteArray(R"({"app_locale": 5})") << "de" << "de";
    }

    void readsTheStoredLanguage()
    {
        QFETCH(QByteArray, config);
        QFETCH(QString, code);
        QFETCH(QString, languageOfTexts);
        test::TempHome home;
        if (!config.isEmpty())
            home.writeConfig(config);
        LocaleState state;
        QCOMPARE(state.code(), QStringLiteral("de"));
        QTRY_COMPARE(state.code(), code);
        QCOMPARE(state.strings().languageCode, languageOfTexts);
    }

    void setLocaleStoresAndNotifies()
    {
        test::TempHome home;
        LocaleState state;
        QSignalSpy changed(&state, &LocaleState::changed);
        QTRY_COMPARE(changed.count(), 1); // the initial read

        runTask(state.setLocale(QStringLiteral("es")));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(state.strings().languageName, QStringLiteral("Español"));
        QCOMPARE(home.readConfig(), QByteArray("{\n  \"app_locale\": \"es\"\n}"));
    }

    void unknownOrCurrentCodeChangesNothing_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("unsupported") << "it";
        QTest::newRow("current") << "de";
    }

    void unknownOrCurrentCodeChangesNothing()
    {
        QFETCH(QString, code);
        test::TempHome home;
        LocaleState state;
        QSignalSpy changed(&state, &LocaleState::changed);
        QTRY_COMPARE(changed.count(), 1);
        runTask(state.setLocale(code));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(state.code(), QStringLiteral("de"));
        QVERIFY(!QFile::exists(home.configPath()));
    }

    void failedStoreStillShowsTheNewLanguage()
    {
        test::TempHome home;
        // A file where the settings folder should be makes every write fail.
        QFile blocker(home.path() + QStringLiteral("/.tarvel-review"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        LocaleState state;
        QSignalSpy changed(&state, &LocaleState::changed);
        QTRY_COMPARE(changed.count(), 1);
        runTask(state.setLocale(QStringLiteral("en")));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(state.code(), QStringLiteral("en"));
    }
};

QTEST_GUILESS_MAIN(LocaleStateTest)
#include "tst_locale_state.moc"
