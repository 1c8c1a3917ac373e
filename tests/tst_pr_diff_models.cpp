/*
 * Checks how patch text turns into typed diff lines, how the file entries of GitHub and GitLab
 * turn into PrFile values, and how a chosen diff line turns into a comment position. The helpers
 * flatten parsed lines into plain strings, so a table row can state a whole parsed patch as a
 * list. JSON texts go through decodeHostJson into the factory of their host, and the line comment
 * test joins a parsed patch with a PrFile built by hand. No test leaves state behind for another.
 */
#include "models/pr_diff_models.h"
#include "models/service_error.h"
#include "support/host_json_text.h"

#include <QFile>
#include <QTest>

using namespace quillbay;

namespace {

PrFile gitHubFile(const QByteArray &text)
{
    // A ServiceError raised while decoding has to leave this helper, because gitHubFiles checks
    // for it.
    return test::decodeHostJson(
        text, [](hostjson::Value value) { return PrFile::fromGitHubJson(value); });
}

PrFile gitLabChange(const QByteArray &text)
{
    return test::decodeHostJson(
        text, [](hostjson::Value value) { return PrFile::fromGitLabChange(value); });
}

// One parsed line as text: "type old new content", "-" for an absent number.
QString describe(const PrDiffLine &line)
{
    // Indexed by the numeric value of DiffLineType, so the order must follow the enumerators:
    // context, add, remove, hunk header. A new type needs an entry here, or the read runs past the
    // end.
    static const char *const names[] = {"ctx", "add", "del", "hunk"};
    // The dash keeps an absent number apart from 0, which the parser does give to lines before a
    // header.
    const auto number = [](std::optional<int> n) {
        return n ? QString::number(*n) : QStringLiteral("-");
    };
    // The four values go into one arg call, which replaces the markers in a single pass. Chained
    // calls would also replace a "%1" that stands in the line's content.
    return QStringLiteral("%1 %2 %3 %4")
        .arg(QLatin1String(names[int(line.type())]), number(line.oldLine()), number(line.newLine()),
             line.content());
}

QStringList describeAll(const PrDiffLines &lines)
{
    QStringList out;
    for (const auto &line : lines)
        out.append(describe(line));
    return out;
}

QString fixture(const char *name)
{
    QFile file(QStringLiteral(QUILLBAY_FIXTURES_DIR "/patches/") + QLatin1String(name));
    // A fixture that cannot be opened gives an empty string. That parses to no lines, so the
    // comparison in the test fails instead of passing by accident.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class PrDiffModelsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parsePatch_data()
    {
        QTest::addColumn<QString>("patch");
        QTest::addColumn<QStringList>("expected");
        // The header sets both counters to 10. The context line takes 10 and 10 and moves both on;
        // "b" takes old 11, "c" and "d" take new 11 and 12, which leaves 12 and 13 for "e".
        QTest::newRow("worked example") << "@@ -10,3 +10,4 @@ class A\n a\n-b\n+c\n+d\n e"
                                        << QStringList{"hunk - - @@ -10,3 +10,4 @@ class A",
                                                       "ctx 10 10 a",
                                                       "del 11 - b",
                                                       "add - 11 c",
                                                       "add - 12 d",
                                                       "ctx 12 13 e"};
        QTest::newRow("header without counts")
            << "@@ -1 +1 @@\n-x\n+y\n"
            << QStringList{"hunk - - @@ -1 +1 @@", "del 1 - x", "add - 1 y"};
        QTest::newRow("trailing line feed adds nothing")
            << "@@ -3,1 +3,1 @@\n z\n"
            << QStringList{"hunk - - @@ -3,1 +3,1 @@", "ctx 3 3 z"};
        // With no header the counters stand at 0, and the added line carries that 0 as its new
        // number.
        QTest::newRow("add before any header") << "+first\n" << QStringList{"add - 0 first"};
        // Lines split at the line feed alone, so the carriage return stays part of the content, in
        // the header too.
        QTest::newRow("carriage returns stay")
            << "@@ -1,2 +1,2 @@\r\n-a\r\n+b\r\n c\r\n"
            << QStringList{"hunk - - @@ -1,2 +1,2 @@\r", "del 1 - a\r", "add - 1 b\r",
                           "ctx 2 2 c\r"};
        // "---"/"+++" begin like removed/added lines; hosts send patches from the first hunk.
        QTest::newRow("git headers and empty lines")
            << "diff --git a/x b/x\nindex 83db48f..bf269f4 100644\n--- a/x\n+++ b/x\n@@ -5,2 +5,2 "
               "@@\n\n k\n"
            << QStringList{"del 0 - -- a/x", "add - 0 ++ b/x", "hunk - - @@ -5,2 +5,2 @@",
                           "ctx 5 5 k"};
        // The first bad header has no number, the second no space before its closing "@@", the
        // third a letter as count. They give no line and leave the counters alone, so "b" follows
        // "a" as 2 and 2.
        QTest::newRow("malformed headers are ignored")
            << "@@ -1,2 +1,2 @@\n a\n@@ -x +1 @@\n@@ -7 +9,2@@\n@@ -7,a +9 @@\n b\n"
            << QStringList{"hunk - - @@ -1,2 +1,2 @@", "ctx 1 1 a", "ctx 2 2 b"};
        // The second header puts the counters at 40 and 41. "n" uses new 41, so "m" is old 40 and
        // new 42.
        QTest::newRow("second hunk resets counters")
            << "@@ -1 +1 @@\n-a\n@@ -40,2 +41,3 @@ void f()\n+n\n m\n"
            << QStringList{"hunk - - @@ -1 +1 @@", "del 1 - a",
                           "hunk - - @@ -40,2 +41,3 @@ void f()", "add - 41 n", "ctx 40 42 m"};
        // The old start does not fit into a 32-bit int. The header is dropped whole and the next
        // line keeps the starting numbers 0 and 0.
        QTest::newRow("huge header numbers are no header") << "@@ -99999999999 +1 @@\n x\n"
                                                           << QStringList{"ctx 0 0 x"};
        QTest::newRow("empty") << "" << QStringList{};
        // Line breaks right before, at and after a step of sixteen code units, and a last
        // line that ends inside one.
        QTest::newRow("long lines")
            << "@@ -1,3 +1,3 @@\n "
               "0123456789abcd\n-0123456789abcde\n+0123456789abcdefghijklmnopqrstuv"
               "wxyz0123\n äöü"
            << QStringList{"hunk - - @@ -1,3 +1,3 @@", "ctx 1 1 0123456789abcd",
                           "del 2 - 0123456789abcde",
                           "add - 2 0123456789abcdefghijklmnopqrstuvwxyz0123", "ctx 3 3 äöü"};
        QTest::newRow("unicode content")
            << "@@ -1 +1 @@\n+Grüße 👋" << QStringList{"hunk - - @@ -1 +1 @@", "add - 1 Grüße 👋"};
    }
    void parsePatch()
    {
        QFETCH(QString, patch);
        QFETCH(QStringList, expected);
        // The namespace is needed: inside this class the plain name finds the test slot, which
        // hides the function under test.
        QCOMPARE(describeAll(quillbay::parsePatch(patch)), expected);
    }

    void linesMadeByHandEqualParsedOnes()
    {
        // One text for all lines, whether parsed or joined from lines made one by one.
        const PrDiffLines parsed = quillbay::parsePatch(u"@@ -10,3 +10,4 @@ A\n a\n-b\n+c");
        // Left-out numbers are absent: the header has none, the removed line has just an old one,
        // and the added line passes nullopt for its old side.
        const PrDiffLines made{
            PrDiffLine(DiffLineType::hunkHeader, QStringLiteral("@@ -10,3 +10,4 @@ A")),
            PrDiffLine(DiffLineType::context, QStringLiteral("a"), 10, 10),
            PrDiffLine(DiffLineType::remove, QStringLiteral("b"), 11),
            PrDiffLine(DiffLineType::add, QStringLiteral("c"), std::nullopt, 11)};
        QCOMPARE(made.size(), 4);
        QVERIFY(made == parsed);
        QCOMPARE(parsed[2], made[2]);
        QVERIFY(parsed.textAt(3) == QStringView(u"c"));
        QVERIFY(!(made == quillbay::parsePatch(u"@@ -10,3 +10,4 @@ A\n a\n-b\n+d")));
    }

    // The marker's backslash is dropped like the first character of other lines, so its content
    // starts with a space. That is why two spaces follow the dashes in the expected text.
    void noNewlineMarkersKeepTheTrueNumbers()
    {
        // Both sides end without a newline; the markers carry no numbers and the added
        // line after the first marker still is line 2 of the new file.
        QCOMPARE(describeAll(quillbay::parsePatch(fixture("no_newline.patch"))),
                 (QStringList{"hunk - - @@ -1,3 +1,3 @@ config", "ctx 1 1 name = \"app\"",
                              "del 2 - version = \"1.0\"", "ctx - -  No newline at end of file",
                              "add - 2 version = \"1.1\"", "ctx - -  No newline at end of file"}));
    }

    void gitHubFiles()
    {
        const PrFile renamed = gitHubFile(QByteArray(R"({
            "sha": "bbcd538c8e72b8c175046e27cc8f907076331401", "filename": "src/new.cpp",
            "previous_filename": "src/old.cpp", "status": "renamed", "additions": 103,
            "deletions": 21, "changes": 124, "patch": "@@ -1 +1 @@\n-a\n+b"})"));
        QCOMPARE(renamed.filename(), QStringLiteral("src/new.cpp"));
        QCOMPARE(renamed.previousFilename(), std::optional<QString>(QStringLiteral("src/old.cpp")));
        QCOMPARE(renamed.status(), QStringLiteral("renamed"));
        // The counts come from the JSON and not from the patch, which holds a single added line.
        QCOMPARE(renamed.additions(), 103);
        QCOMPARE(renamed.deletions(), 21);
        QCOMPARE(renamed.lines().size(), 3);

        // Binary or too large: no patch, counts kept.
        const PrFile binary = gitHubFile(QByteArray(
            R"({"filename": "logo.png", "additions": 0, "deletions": 0, "changes": 0})"));
        QCOMPARE(binary.status(), QStringLiteral("modified"));
        QVERIFY(binary.lines().isEmpty());
        // A value of the wrong type counts as missing: the text "3" gives 0 additions, and the
        // number 5 gives no lines.
        const PrFile wrongTypes = gitHubFile(
            QByteArray(R"({"filename": "a", "additions": "3", "patch": 5, "status": null})"));
        QCOMPARE(wrongTypes.additions(), 0);
        QVERIFY(wrongTypes.lines().isEmpty());

        // The file name is the one member an entry must have. An entry without it, or one that is
        // no object, raises an error.
        for (const char *bad : {R"({"status":"added"})", R"({"filename":null})", "[]", "7"})
            QVERIFY_EXCEPTION_THROWN(gitHubFile(bad), ServiceError);
    }

    void gitLabChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("previous");
        QTest::newRow("added") << R"({"new_path":"a","old_path":"a","new_file":true})"
                               << "added"
                               << "";
        // The new-file flag wins when both flags are set.
        QTest::newRow("added and deleted counts as added")
            << R"({"new_path":"a","new_file":true,"deleted_file":true})"
            << "added"
            << "";
        QTest::newRow("removed") << R"({"new_path":"a","deleted_file":true})"
                                 << "removed"
                                 << "";
        QTest::newRow("renamed") << R"({"new_path":"b","old_path":"a","renamed_file":true})"
                                 << "renamed"
                                 << "a";
        // Different paths alone make no rename; the flag decides, and no previous name is kept.
        QTest::newRow("paths differ without rename flag")
            << R"({"new_path":"b","old_path":"a","renamed_file":false})"
            << "modified"
            << "";
        QTest::newRow("flags of wrong type") << R"({"new_path":"b","new_file":"true"})"
                                             << "modified"
                                             << "";
    }
    void gitLabChanges()
    {
        QFETCH(QString, change);
        QFETCH(QString, status);
        QFETCH(QString, previous);
        const PrFile file = gitLabChange(change.toUtf8());
        QCOMPARE(file.status(), status);
        // An absent previous name becomes an empty string, which is how the table writes it.
        QCOMPARE(file.previousFilename().value_or(QString()), previous);
        QVERIFY(file.lines().isEmpty());
        QCOMPARE(file.additions(), 0);
    }

    void gitLabCountsComeFromTheDiff()
    {
        // The entry has no counts, so they are taken from the diff: "b" and "c" make 2 additions,
        // "a" makes 1 deletion.
        const PrFile file = gitLabChange(
            QByteArray(R"({"new_path":"m.go","diff":"@@ -1,2 +1,3 @@\n-a\n+b\n+c\n d\n"})"));
        QCOMPARE(file.additions(), 2);
        QCOMPARE(file.deletions(), 1);
        // Unlike the GitHub factory, this one answers an array with an empty file and no
        // exception.
        QCOMPARE(gitLabChange("[]").filename(), QString());
    }

    void gitLabGeneratedMark()
    {
        QVERIFY(gitLabChange(R"({"new_path":"api.pb.go","generated_file":true})").isGenerated());
        QVERIFY(!gitLabChange(R"({"new_path":"api.go","generated_file":false})").isGenerated());
        QVERIFY(!gitLabChange(R"({"new_path":"api.go"})").isGenerated());
    }

    void lineComments()
    {
        // By index the lines are the header, "x" at old 4, "y" at new 4, "z" at 5 on both sides,
        // and the marker without numbers.
        const PrFile file(
            QStringLiteral("new.go"), QStringLiteral("old.go"), QStringLiteral("renamed"), 1, 1,
            quillbay::parsePatch(u"@@ -4,2 +4,2 @@\n-x\n+y\n z\n\\ No newline at end of file"));
        const auto removed = LineComment::forLine(file, file.lines()[1], QStringLiteral(" why? "));
        QVERIFY(removed);
        // The text is trimmed. A removed line is addressed on the old side and brings the old path
        // along, which matters for a renamed file.
        QCOMPARE(*removed, LineComment(QStringLiteral("new.go"), 4, QStringLiteral("why?"), true,
                                       std::nullopt, QStringLiteral("old.go")));
        const auto added = LineComment::forLine(file, file.lines()[2], QStringLiteral("ok"));
        QCOMPARE(added->line(), 4);
        QVERIFY(!added->onOldSide());
        QCOMPARE(added->oldSideLine(), std::nullopt);
        const auto context = LineComment::forLine(file, file.lines()[3], QStringLiteral("ok"));
        QCOMPARE(context->line(), 5);
        // A context line exists on both sides, so it carries its old number beside the new one.
        QCOMPARE(context->oldSideLine(), std::optional<int>(5));
        // No comment can be made on a line without numbers, such as a header or marker, nor from
        // text that is blank after trimming.
        QVERIFY(!LineComment::forLine(file, file.lines()[0], QStringLiteral("header")));
        QVERIFY(!LineComment::forLine(file, file.lines()[4], QStringLiteral("marker")));
        QVERIFY(!LineComment::forLine(file, file.lines()[2], QStringLiteral(" \n\t ")));
    }
};

QTEST_GUILESS_MAIN(PrDiffModelsTest)
#include "tst_pr_diff_models.moc"
