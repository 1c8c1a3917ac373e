/*
 * Runs the blueprint check without a network: glob patterns pick the protected files among a
 * request's changes, their blueprint and request copies are read as far as needed, and differences
 * come back as a list of violations. Two in-memory repositories play the blueprint and the
 * request; each hands the service a reader and logs the paths asked for, so a test can also prove
 * that something was not read. Table-driven slots take their rows from a sibling ending in _data,
 * which QtTest runs first. Other slots call the glob translation, the snippet cutting and the
 * configuration's JSON and copy functions directly.
 */
#include "models/blueprint_config.h"
#include "models/service_error.h"
#include "services/blueprint_service.h"
#include "services/blueprint_text.h"
#include "services/path_rules.h"
#include "support/json_compare.h"
#include "support/run_task.h"
#include "support/violation_list.h"

#include <QHash>
#include <QtTest>

#include <optional>

using namespace quillbay;
using quillbay::test::runTask;
using Json = nlohmann::ordered_json;
using Reason = BlueprintViolationReason;

namespace {

// A repository as seen through a file reader: texts (or raw bytes) by path, a path that
// fails, and a log of the paths read.
struct FakeRepository
{
    // Texts are handed out as UTF-8. A path found neither here nor in binaries counts as a file
    // the repository does not have.
    QHash<QString, QString> files;
    // Looked up before files, so the raw bytes win for a path present in both.
    QHash<QString, QByteArray> binaries;
    // Reading this path throws, which plays a refused read and must stay distinct from an absent
    // file.
    QString failingPath;
    // In the order of asking, with absent paths and the failing one included, because read() logs
    // before it looks anything up.
    QStringList reads;

    // The path comes by value because this is a coroutine: a reference could dangle if the body
    // ran on after the caller's string was gone. There are three outcomes: the bytes, nullopt for
    // an absent file, or a ServiceError that reaches whoever awaits the task.
    QCoro::Task<std::optional<QByteArray>> read(QString path)
    {
        reads.append(path);
        if (path == failingPath)
            throw ServiceError(QStringLiteral("Datei %1 nicht lesbar (403)").arg(path));
        if (binaries.contains(path))
            co_return binaries.value(path);
        const auto found = files.constFind(path);
        co_return found == files.constEnd() ? std::nullopt
                                            : std::optional<QByteArray>(found->toUtf8());
    }

    BlueprintService::FileReader reader()
    {
        // The lambda is not a coroutine itself, so the task it returns needs this repository but
        // no longer needs the lambda. The repository must stay alive and in place as long as a
        // reader or task is in use, since only its address is captured.
        return [this](QString path) {
            return read(std::move(path));
        };
    }
};

// Names no account. The fake readers receive nothing but a path, so the repository and branch
// given here do not affect what they return.
BlueprintConfig configFor(QStringList patterns)
{
    return BlueprintConfig(QStringLiteral("acme/blueprint"), QStringLiteral("main"), std::nullopt,
                           std::move(patterns));
}

// The previous path matters for renames only, where it holds the old name; the check then has two
// paths to judge for one entry.
PrFile changed(const QString &path, const QString &status = QStringLiteral("modified"),
               std::optional<QString> previous = std::nullopt)
{
    return PrFile(path, std::move(previous), status, 1, 1, {});
}

} // namespace

// The class has no fields: each slot builds its own service and repositories, so the read log of
// one row cannot leak into the next.
class TestBlueprintService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The expected text is the bare expression without anchors. That a pattern has to cover the
    // whole path is tested through isProtected() in globMatching.
    void globToRegex_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("regex");
        // A single star stays within one path segment, hence [^/]* and not .*, and the dot is
        // escaped so that it stands for itself.
        QTest::newRow("star") << "*.tf"
                              << "[^/]*\\.tf";
        // The directory part is an optional group, so it can also stand for no directory: with the
        // group empty, the expression still takes a Makefile at the root.
        QTest::newRow("directories") << "**/Makefile"
                                     << "(.+/)?Makefile";
        QTest::newRow("anything below") << ".github/**"
                                        << "\\.github/.*";
        QTest::newRow("question mark") << "src/?.c"
                                       << "src/[^/]\\.c";
        // C++ doubles the backslashes. The pattern holds one backslash before .txt; it is escaped
        // to two, and the dot adds a third one of its own.
        QTest::newRow("escaped") << "a+b(1)[x]{y}|^$\\.txt"
                                 << "a\\+b\\(1\\)\\[x\\]\\{y\\}\\|\\^\\$\\\\\\.txt";
        QTest::newRow("directories then segment") << "**/*"
                                                  << "(.+/)?[^/]*";
        // The third star would add [^/]*, but .* already takes anything that could, so the run
        // folds into one part. Without folding, neighbouring repeats would match the same paths at
        // the price of more backtracking.
        QTest::newRow("three stars") << "***"
                                     << ".*";
        QTest::newRow("three stars before slash") << "a/***/b"
                                                  << "a/.*/b";
        QTest::newRow("four stars before slash") << "a/****/b"
                                                 << "a/.*b";
        // Several optional directory groups in a row accept the same paths as one, so one is kept.
        QTest::newRow("repeated directories") << "**/**/**/x"
                                              << "(.+/)?x";
        // Here the optional group comes before .* and adds nothing to it, so it is dropped.
        QTest::newRow("directories then anything") << "a/**/**"
                                                   << "a/.*";
    }
    void globToRegex()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, regex);
        // The qualification is needed: inside the class the plain name finds this slot, which
        // takes no arguments, and hides the free function.
        QCOMPARE(quillbay::globToRegex(pattern), regex);
    }

    void globMatching_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("matches");
        QTest::newRow("top-level tf") << "*.tf"
                                      << "main.tf" << true;
        QTest::newRow("nested tf") << "*.tf"
                                   << "infra/main.tf" << false;
        QTest::newRow("below github") << ".github/**"
                                      << ".github/workflows/ci.yml" << true;
        QTest::newRow("dot is literal") << ".github/**"
                                        << "xgithub/ci.yml" << false;
        QTest::newRow("root Makefile") << "**/Makefile"
                                       << "Makefile" << true;
        QTest::newRow("deep Makefile") << "**/Makefile"
                                       << "a/b/Makefile" << true;
        QTest::newRow("Makefile suffix only") << "**/Makefile"
                                              << "a/NotMakefile" << false;
        QTest::newRow("one character") << "src/?.c"
                                       << "src/a.c" << true;
        QTest::newRow("two characters") << "src/?.c"
                                        << "src/ab.c" << false;
        QTest::newRow("question mark is no slash") << "src/?.c"
                                                   << "src/x/a.c" << false;
        QTest::newRow("plus is literal") << "a+b.txt"
                                         << "a+b.txt" << true;
        QTest::newRow("plus is no repetition") << "a+b.txt"
                                               << "aab.txt" << false;
        // Backslashes in a path are treated as slashes, so a path spelled with them cannot slip
        // past a pattern written with slashes.
        QTest::newRow("backslash path") << "deploy/**"
                                        << "deploy\\k8s\\job.yaml" << true;
        QTest::newRow("case-sensitive") << "Makefile"
                                        << "makefile" << false;
        QTest::newRow("three stars cross segments") << "a/***/b"
                                                    << "a/x/y/b" << true;
        QTest::newRow("three stars need a directory") << "a/***/b"
                                                      << "a/b" << false;
        // With a/.*b the .* takes the x, so the b need not start a segment.
        QTest::newRow("four stars") << "a/****/b"
                                    << "a/xb" << true;
        // In Perl-style expressions a plain $ also matches just before a final newline. This row
        // holds only if the match is tied to the very end of the path.
        QTest::newRow("no newline at the end") << "Makefile"
                                               << "Makefile\n"
                                               << false;
    }
    void globMatching()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, path);
        QFETCH(bool, matches);
        BlueprintService service;
        QCOMPARE(service.isProtected(path, configFor({pattern})), matches);
    }

    void unusablePatternsAreErrors_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << ""
                               << "Leeres Muster";
        // A changed file's path neither ends in a slash nor starts with one, so this pattern and
        // the next would protect nothing. They are reported instead of being skipped in silence.
        QTest::newRow("directory") << "deploy/"
                                   << "kann keine Datei treffen";
        QTest::newRow("absolute") << "/Makefile"
                                  << "kann keine Datei treffen";
        // A lone low surrogate is not valid UTF-16, so the text cannot be turned into a usable
        // expression.
        QTest::newRow("broken text") << QString(QChar(0xDC00)) + "x"
                                     << "Ungültiges Muster";
    }
    void unusablePatternsAreErrors()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, error);
        BlueprintService service;
        // The usable pattern comes first and already matches the path. The error therefore shows
        // that the second pattern is examined too, and that an early match does not hide it.
        const BlueprintConfig config = configFor({QStringLiteral("Makefile"), pattern});
        try {
            service.isProtected(QStringLiteral("Makefile"), config);
            QFAIL("an unusable pattern must not match silently");
        } catch (const ServiceError &failure) {
            QVERIFY2(failure.message().contains(error), qPrintable(failure.message()));
        }
        FakeRepository blueprint, pr;
        QVERIFY_EXCEPTION_THROWN(runTask(service.check({changed(QStringLiteral("Makefile"))},
                                                       config, blueprint.reader(), pr.reader())),
                                 ServiceError);
        // The same error must come out of check(), and before the first read: a bad configuration
        // costs no requests.
        QVERIFY(blueprint.reads.isEmpty());
    }

    void engineLimitIsAnError()
    {
        // Twelve segment stars before a slash backtrack far beyond the engine's limit.
        BlueprintService service;
        const BlueprintConfig config = configFor({QStringLiteral("*a*a*a*a*a*a*a*a*a*a*a*a*/x")});
        // The path has two slashes and the pattern has one, so no match exists and the engine
        // tries the many ways to share 60 letters among the stars. Giving up must raise an error,
        // because a plain false would mean "not protected".
        const QString path = QString(60, QLatin1Char('a')) + QStringLiteral("/y/x");
        QVERIFY_EXCEPTION_THROWN(service.isProtected(path, config), ServiceError);
    }

    // A row conforms when its two texts differ only in lines the filter drops for that file type;
    // the false rows differ in something that has to count.
    void importFilterBySourceType_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("blueprint");
        QTest::addColumn<QString>("pr");
        QTest::addColumn<bool>("conforms");
        // Without the import block, both texts keep the package clause and main(). The swapped
        // order and the added "log" therefore do not count.
        QTest::newRow("go import block")
            << "cmd/main.go"
            << "package main\n\nimport (\n\t\"fmt\"\n\t\"os\"\n)\n\nfunc main() {}\n"
            << "package main\n\nimport (\n\t\"os\"\n\t\"fmt\"\n\t\"log\"\n)\n\nfunc main() {}\n"
            << true;
        QTest::newRow("python from and import") << "tools/run.py"
                                                << "import os\nfrom a import b\nrun()\n"
                                                << "from a import b\nimport os\nimport sys\nrun()\n"
                                                << true;
        QTest::newRow("typescript imports") << "src/App.tsx"
                                            << "import a from 'a';\nimport b from 'b';\nrender();\n"
                                            << "import b from 'b';\nimport a from 'a';\nrender();\n"
                                            << true;
        QTest::newRow("code after imports still counts")
            << "cmd/main.go"
            << "import \"fmt\"\nfunc main() {}\n"
            << "import \"fmt\"\nfunc main() { evil() }\n"
            << false;
        // The extension decides which lines are imports. In shell, make and YAML files a leading
        // "export" or "from" is ordinary content, as this row and the next two show.
        QTest::newRow("shell export is content") << "scripts/env.sh"
                                                 << "export PATH=/usr/bin\nrun\n"
                                                 << "export PATH=/tmp/evil:/usr/bin\nrun\n"
                                                 << false;
        QTest::newRow("Makefile export is content") << "Makefile"
                                                    << "export CC=gcc\nall:\n"
                                                    << "export CC=evil-cc\nall:\n"
                                                    << false;
        QTest::newRow("yaml from is content") << "deploy/job.yaml"
                                              << "from registry-a\n"
                                              << "from registry-b\n"
                                              << false;
        // The name consists of nothing but a dot and a suffix, so it has no extension for the
        // filter to go by, and its import lines are compared like any others.
        QTest::newRow("dot file is no source") << ".py"
                                               << "import a\n"
                                               << "import b\n"
                                               << false;
        // Only import statements and pure re-exports are filtered; definitions are code.
        QTest::newRow("exported constant is code")
            << "src/config.ts"
            << "export const API_URL = 'https://api.acme.dev';\n"
            << "export const API_URL = 'https://evil.example';\n"
            << false;
        QTest::newRow("default export is code") << "src/settings.js"
                                                << "export default { retries: 3 };\n"
                                                << "export default { retries: 0 };\n"
                                                << false;
        QTest::newRow("exported function is code")
            << "lib/api.dart"
            << "export 'src/a.dart';\nString host() => 'a';\n"
            << "export 'src/a.dart';\nString host() => 'b';\n"
            << false;
        QTest::newRow("re-exports reordered")
            << "src/index.ts"
            << "export * from './a';\nexport { b, c as d } from \"./b\";\nrun();\n"
            << "export { b, c as d } from \"./b\";\nexport * from './a';\nrun();\n"
            << true;
        QTest::newRow("dart exports reordered")
            << "lib/all.dart"
            << "export 'a.dart';\nexport 'b.dart' show B;\nvoid f() {}\n"
            << "export 'b.dart' show B;\nexport 'a.dart';\nvoid f() {}\n"
            << true;
        // In TypeScript this is a function call. A rule that went by the leading word alone would
        // drop both lines and miss the difference.
        QTest::newRow("typescript from line is code") << "src/a.ts"
                                                      << "from('a');\n"
                                                      << "from('b');\n"
                                                      << false;
        // If only LF ended a line, the request's text would be a single line starting with import,
        // and evil() would be dropped along with it.
        QTest::newRow("lone CR cannot hide code behind an import")
            << "cmd/main.go"
            << "import \"fmt\"\n"
            << "import \"fmt\"\revil()\r" << false;
    }
    void importFilterBySourceType()
    {
        QFETCH(QString, path);
        QFETCH(QString, blueprint);
        QFETCH(QString, pr);
        QFETCH(bool, conforms);
        FakeRepository blueprintRepo, prRepo;
        blueprintRepo.files.insert(path, blueprint);
        prRepo.files.insert(path, pr);
        BlueprintService service;
        // The pattern ** protects whatever path a row uses, so the outcome rests on the filter
        // alone.
        const auto violations =
            runTask(service.check({changed(path)}, configFor({QStringLiteral("**")}),
                                  blueprintRepo.reader(), prRepo.reader()));
        QCOMPARE(violations.isEmpty(), conforms);
    }

    void normalisation_data()
    {
        QTest::addColumn<QString>("blueprint");
        QTest::addColumn<QString>("pr");
        QTest::addColumn<int>("reason"); // -1: conforms
        QTest::newRow("CRLF vs LF") << "a: 1\r\nb: 2\r\n"
                                    << "a: 1\nb: 2\n"
                                    << -1;
        // A lone CR is not accepted as a line break equal to LF. Although the lines read the same,
        // the change gets a reason of its own.
        QTest::newRow("lone CR") << "a: 1\nb: 2\n"
                                 << "a: 1\rb: 2\r" << int(Reason::lineEndingChange);
        // White space is dropped at the end of the whole text only; the next row adds two spaces
        // at the end of an inner line, and that counts.
        QTest::newRow("trailing white space at the end") << "a: 1\n"
                                                         << "a: 1\n\n  \t\n"
                                                         << -1;
        QTest::newRow("white space inside counts") << "a: 1\nb: 2\n"
                                                   << "a: 1  \nb: 2\n"
                                                   << int(Reason::contentMismatch);
        QTest::newRow("code") << "a: 1\n"
                              << "a: 2\n"
                              << int(Reason::contentMismatch);
    }
    void normalisation()
    {
        QFETCH(QString, blueprint);
        QFETCH(QString, pr);
        QFETCH(int, reason);
        // A YAML path keeps the import filter out of these rows.
        const QString path = QStringLiteral("deploy/values.yaml");
        FakeRepository blueprintRepo, prRepo;
        blueprintRepo.files.insert(path, blueprint);
        prRepo.files.insert(path, pr);
        BlueprintService service;
        const auto violations =
            runTask(service.check({changed(path)}, configFor({QStringLiteral("deploy/**")}),
                                  blueprintRepo.reader(), prRepo.reader()));
        if (reason < 0) {
            QVERIFY2(violations.isEmpty(), qPrintable(test::describeViolations(violations)));
            return;
        }
        QCOMPARE(violations.size(), 1);
        QCOMPARE(int(violations[0].reason()), reason);
        // Only a content mismatch carries snippets. For a line ending change both texts would look
        // alike.
        const bool snippets = reason == int(Reason::contentMismatch);
        QCOMPARE(violations[0].blueprintSnippet().has_value(), snippets);
        if (snippets) {
            // Snippets show the normalised text.
            QCOMPARE(*violations[0].blueprintSnippet(), withoutTrailingSpace(blueprint));
            QCOMPARE(*violations[0].prSnippet(), withoutTrailingSpace(pr));
        }
    }

    // 500 is the last length returned unchanged. From 501 on, the first 500 units are kept and the
    // note is added, so a cut snippet is longer than 500.
    void truncation_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("expected");
        const QString note = QStringLiteral("\n… (abgeschnitten)");
        QTest::newRow("500") << 500 << QString(500, QLatin1Char('x'));
        QTest::newRow("501") << 501 << QString(500, QLatin1Char('x')) + note;
        QTest::newRow("2000") << 2000 << QString(500, QLatin1Char('x')) + note;
    }
    void truncation()
    {
        QFETCH(int, length);
        QFETCH(QString, expected);
        QCOMPARE(truncatedSnippet(QString(length, QLatin1Char('x'))), expected);
    }

    void truncationKeepsCharactersWhole()
    {
        // The emoji takes two UTF-16 units, at positions 499 and 500. A cut after 500 units would
        // leave half of it, so the cut moves back to 499.
        const QString text = QString(499, QLatin1Char('x')) + QStringLiteral("😀") + "tail";
        QCOMPARE(truncatedSnippet(text), QString(499, QLatin1Char('x')) + "\n… (abgeschnitten)");
    }

    void checkWalksProtectedFilesInOrder()
    {
        FakeRepository blueprint, pr;
        // The blueprint lacks ci/new.yml, ci/gone.yml and ci/renamed.yml, but still has
        // ci/old.yml, the name before the rename.
        blueprint.files = {{"ci/build.yml", "steps: [build]\n"},
                           {"ci/old.yml", "steps: [old]\n"},
                           {"ci/deleted.yml", QString(2000, QLatin1Char('d'))},
                           {"ci/unloadable.yml", "steps: [x]\n"},
                           {"ci/same.yml", "steps: [same]\n"}};
        // ci/unloadable.yml is missing on purpose: the request lists it as modified, yet reading
        // it yields nullopt.
        pr.files = {{"ci/build.yml", "steps: [build, deploy]\n"},
                    {"ci/new.yml", "steps: [new]\n"},
                    {"ci/same.yml", "steps: [same]\n"},
                    {"ci/renamed.yml", "steps: [old]\n"}};
        const QList<PrFile> files = {
            changed(QStringLiteral("README.md")),
            changed(QStringLiteral("ci/build.yml")),
            changed(QStringLiteral("ci/new.yml"), QStringLiteral("added")),
            changed(QStringLiteral("ci/deleted.yml"), QStringLiteral("removed")),
            changed(QStringLiteral("ci/gone.yml"), QStringLiteral("removed")),
            changed(QStringLiteral("ci/unloadable.yml")),
            changed(QStringLiteral("ci/same.yml")),
            changed(QStringLiteral("ci/renamed.yml"), QStringLiteral("renamed"),
                    QStringLiteral("ci/old.yml")),
        };
        BlueprintService service;
        const auto violations = runTask(service.check(
            files, configFor({QStringLiteral("ci/*.yml")}), blueprint.reader(), pr.reader()));
        // Each entry is a path and the number of its reason: 0 for different content, which
        // includes a deletion, 2 for a request copy that could not be found, 3 for a file the
        // blueprint lacks. README.md matches no pattern, ci/same.yml is equal, and ci/gone.yml was
        // removed while the blueprint does not have it, so none of them appears. The rename yields
        // two entries, the old path first.
        QCOMPARE(test::describeViolations(violations),
                 QStringLiteral("ci/build.yml:0 ci/new.yml:3 ci/deleted.yml:0 "
                                "ci/unloadable.yml:2 ci/old.yml:0 ci/renamed.yml:3"));
        QVERIFY(!blueprint.reads.contains(QStringLiteral("README.md")));
        // For a removed file the deletion itself is the finding, so there is nothing to read on
        // the request's side.
        QVERIFY(!pr.reads.contains(QStringLiteral("ci/deleted.yml")));
        // The request's copy of a file the blueprint lacks is never read.
        QVERIFY(!pr.reads.contains(QStringLiteral("ci/new.yml")));
        QCOMPARE(*violations[2].prSnippet(), QStringLiteral("(Datei wurde gelöscht)"));
        // The 2000 letters are cut to 500, and the note adds 18 units: the line break, the
        // ellipsis, a space and the 15 of the bracketed word.
        QCOMPARE(violations[2].blueprintSnippet()->size(), 500 + 18);
        QCOMPARE(*violations[3].blueprintSnippet(), QStringLiteral("steps: [x]"));
        QVERIFY(!violations[3].prSnippet());
        // The old name of a renamed file is treated like a deleted one.
        QCOMPARE(*violations[4].prSnippet(), QStringLiteral("(Datei wurde gelöscht)"));
    }

    // Files that are no text (an image under .github/**) are compared byte for byte.
    void binaryFilesByteForByte_data()
    {
        QTest::addColumn<QByteArray>("blueprint");
        QTest::addColumn<QByteArray>("pr");
        QTest::addColumn<int>("reason"); // -1: conforms
        const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452ff00fe");
        QByteArray otherPng = png;
        // One changed byte must be enough. The write detaches this copy first, so png keeps its
        // own bytes.
        otherPng[16] = char(0x01);
        QTest::newRow("same image") << png << png << -1;
        QTest::newRow("changed image") << png << otherPng << int(Reason::binaryMismatch);
        // It is enough that one side is no text for the bytes to be compared.
        QTest::newRow("text replaced by binary")
            << QByteArray("logo\n") << png << int(Reason::binaryMismatch);
    }
    void binaryFilesByteForByte()
    {
        QFETCH(QByteArray, blueprint);
        QFETCH(QByteArray, pr);
        QFETCH(int, reason);
        const QString path = QStringLiteral(".github/logo.png");
        FakeRepository blueprintRepo, prRepo;
        blueprintRepo.binaries.insert(path, blueprint);
        prRepo.binaries.insert(path, pr);
        // The two versions of ci.yml differ on purpose, so that each row has one violation that
        // does not depend on the image.
        prRepo.files.insert(QStringLiteral(".github/ci.yml"), QStringLiteral("a: 2\n"));
        blueprintRepo.files.insert(QStringLiteral(".github/ci.yml"), QStringLiteral("a: 1\n"));
        BlueprintService service;
        const auto violations = runTask(service.check(
            {changed(path), changed(QStringLiteral(".github/ci.yml"))},
            configFor({QStringLiteral(".github/**")}), blueprintRepo.reader(), prRepo.reader()));
        // The other protected file still gets its verdict.
        QCOMPARE(violations.last().path(), QStringLiteral(".github/ci.yml"));
        // One entry comes from ci.yml; a differing image adds a second, placed before it because
        // the image is listed first.
        QCOMPARE(violations.size(), reason < 0 ? 1 : 2);
        if (reason < 0)
            return;
        QCOMPARE(int(violations[0].reason()), reason);
        // Raw bytes cannot be shown as text, so a binary mismatch has no snippet.
        QVERIFY(!violations[0].prSnippet());
        QCOMPARE(blueprintReasonText(violations[0].reason()),
                 QStringLiteral("Binärdatei weicht vom Blueprint ab (Byte-Vergleich)"));
    }

    void aFailedReadEndsTheCheck()
    {
        FakeRepository blueprint, pr;
        blueprint.files = {{"a.yml", "a\n"}, {"b.yml", "b\n"}};
        pr.files = blueprint.files;
        // Both repositories hold equal files, so the only thing that can go wrong is this refused
        // read on the request's side.
        pr.failingPath = QStringLiteral("a.yml");
        BlueprintService service;
        QVERIFY_EXCEPTION_THROWN(runTask(service.check({changed("a.yml"), changed("b.yml")},
                                                       configFor({QStringLiteral("*.yml")}),
                                                       blueprint.reader(), pr.reader())),
                                 ServiceError);
        // Files are handled one after the other, and the exception leaves the loop at a.yml. No
        // partial list of violations is returned that could be taken for a full result.
        QVERIFY(!blueprint.reads.contains(QStringLiteral("b.yml")));
    }

    void configJson_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("configured");
        QTest::newRow("empty object")
            << "{}"
            << R"({"blueprintRepo":"","blueprintBranch":"main","protectedPaths":[]})" << false;
        QTest::newRow("no branch")
            << R"({"blueprintRepo":"acme/bp","protectedPaths":["*.tf"]})"
            << R"({"blueprintRepo":"acme/bp","blueprintBranch":"main","protectedPaths":["*.tf"]})"
            << true;
        // The number among the protected paths is dropped and the strings around it stay. The
        // account key is written only when an account is set.
        QTest::newRow("with account")
            << R"({"protectedPaths":["a",7,"b"],"blueprintAccountId":"acc1","blueprintRepo":"x/y","blueprintBranch":"dev"})"
            << R"({"blueprintRepo":"x/y","blueprintBranch":"dev","blueprintAccountId":"acc1","protectedPaths":["a","b"]})"
            << true;
        // A repository name of blanks survives the round trip unchanged but does not count as
        // configured.
        QTest::newRow("blank repository")
            << R"({"blueprintRepo":"  ","protectedPaths":["a"]})"
            << R"({"blueprintRepo":"  ","blueprintBranch":"main","protectedPaths":["a"]})" << false;
        // Values of the wrong type fall back to the same defaults as absent keys and do not throw.
        QTest::newRow("wrong types")
            << R"({"blueprintRepo":1,"blueprintBranch":null,"protectedPaths":"a"})"
            << R"({"blueprintRepo":"","blueprintBranch":"main","protectedPaths":[]})" << false;
    }
    void configJson()
    {
        QFETCH(QString, stored);
        QFETCH(QString, written);
        QFETCH(bool, configured);
        const auto config = BlueprintConfig::fromJson(Json::parse(stored.toStdString()));
        // The comparison is textual, so the order of the keys counts too: ordered_json keeps the
        // order in which toJson() inserts them, whatever the order in the stored text.
        QCOMPARE(QString::fromStdString(config.toJson().dump()), written);
        QCOMPARE(config.isConfigured(), configured);
    }

    void copyWith()
    {
        const BlueprintConfig base(QStringLiteral("a/b"), QStringLiteral("main"),
                                   QStringLiteral("acc1"), {QStringLiteral("x")});
        QCOMPARE(base.copyWith(), base);
        const auto renamed = base.copyWith(QStringLiteral("c/d"));
        QCOMPARE(renamed.blueprintRepo(), QStringLiteral("c/d"));
        QCOMPARE(renamed.blueprintAccountId(), std::optional<QString>(QStringLiteral("acc1")));
        QCOMPARE(renamed.protectedPaths(), base.protectedPaths());
        // nullopt means "keep the old value", so it cannot remove the account. The last argument
        // does that, and it wins even over an account given in the same call.
        const auto cleared =
            base.copyWith(std::nullopt, std::nullopt, QStringLiteral("acc2"), std::nullopt, true);
        QCOMPARE(cleared.blueprintAccountId(), std::nullopt);
        QCOMPARE(
            base.copyWith(std::nullopt, std::nullopt, QStringLiteral("acc2")).blueprintAccountId(),
            std::optional<QString>(QStringLiteral("acc2")));
    }
};

// Runs the slots under a QCoreApplication, without a GUI. The .moc include below is needed because
// a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestBlueprintService)
#include "tst_blueprint_service.moc"
