/*
 * Tests the validation of a git working copy at two levels. The first tests feed fixed text to the
 * toolOutput parsers, which split a diff into sections per file and attach tool findings to them
 * by path. The later ones build a temporary repository, leave unstaged changes in it and run
 * ValidatorService on it, with real tools or with shell scripts placed first on PATH. Validation
 * picks one language from the changed files, runs its formatter check and analyzer, and joins
 * their complaints into one message; fixFormatting then runs the formatter for real.
 */
#include "models/service_error.h"
#include "services/tool_output_parser.h"
#include "services/validator_service.h"
#include "support/fake_tool.h"
#include "support/git_repo.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace quillbay;
using quillbay::test::FakeToolDir;
using quillbay::test::PathPrefix;
using quillbay::test::TempGitRepo;

namespace {

// Four file entries, of which parseDiff returns two: the deleted file and the binary file have no
// new text to show and are left out.
const char *const twoFileDiff = "diff --git a/a.go b/a.go\n"
                                "index 1111111..2222222 100644\n"
                                "--- a/a.go\n"
                                "+++ b/a.go\n"
                                "@@ -1,2 +1,3 @@\n"
                                " package a\n"
                                "+var x = 1\n"
                                " \n"
                                "diff --git a/gone.txt b/gone.txt\n"
                                "deleted file mode 100644\n"
                                "index 3333333..0000000\n"
                                "--- a/gone.txt\n"
                                "+++ /dev/null\n"
                                "@@ -1 +0,0 @@\n"
                                "-bye\n"
                                "diff --git a/img.png b/img.png\n"
                                "index 4444444..5555555 100644\n"
                                "Binary files a/img.png and b/img.png differ\n"
                                "diff --git a/lib/new.dart b/lib/new.dart\n"
                                "new file mode 100644\n"
                                "index 0000000..6666666\n"
                                "--- /dev/null\n"
                                "+++ b/lib/new.dart\n"
                                "@@ -0,0 +1 @@\n"
                                "+void main() {}\n"
                                "\\ No newline at end of file\n";

// Makes one section per file with placeholder lines. The enrich functions match by path, so the
// content does not matter and a finding may lie far outside the shown line.
QList<DiffHunk> sections(const QStringList &files)
{
    QList<DiffHunk> hunks;
    for (const QString &file : files)
        hunks.append(DiffHunk(file, {"@@ -1 +1 @@", "+x"}));
    return hunks;
}

// Flattens findings to line:message, so a whole section compares as one string list, for example
// 3:bad.
QStringList diagnosticTexts(const DiffHunk &hunk)
{
    QStringList texts;
    for (const DiagnosticLine &d : hunk.diagnostics())
        texts.append(QString("%1:%2").arg(d.line).arg(d.message));
    return texts;
}

// Runs the asynchronous validation to its end; an exception from the task comes out here, which
// missingProgramThrows relies on.
ValidationOutcome validate(const QString &path)
{
    return test::runTask(ValidatorService::validate(path));
}

} // namespace

// Lets the language be used as a test data column.
Q_DECLARE_METATYPE(quillbay::DetectedLanguage)

class TestValidatorService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void detectLanguage_data();
    void detectLanguage();
    void diffSections();
    void dartAnalyzerLayouts();
    void findingsOnSections_data();
    void findingsOnSections();

    void noUnstagedChangesIsOkUnknown();
    void unknownLanguageRunsNoTool();
    void goFormatAndVetWithFixing();
    void typeScriptWithPrettierAndTsc();
    void typeScriptWithoutProjectFilesIsOk();
    void typeScriptPackageMissing();
    void pythonComplaints_data();
    void pythonComplaints();
    void dartAndFlutter();
    void dartFormatParseErrorIsNotFixable();
    void missingProgramThrows();
};

void TestValidatorService::detectLanguage_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<DetectedLanguage>("language");
    // A fixed precedence decides, not the order of the files: a.py comes first in the list, yet go
    // is chosen.
    QTest::newRow("go wins over python")
        << QStringList{"a.py", "cmd/main.go"} << DetectedLanguage::go;
    QTest::newRow("dart over ts") << QStringList{"web/x.tsx", "lib/a.dart"}
                                  << DetectedLanguage::dart;
    QTest::newRow("jsx") << QStringList{"x.jsx", "y.md"} << DetectedLanguage::typescript;
    QTest::newRow("python") << QStringList{"pkg/a.py"} << DetectedLanguage::python;
    // Extensions are matched case-sensitively.
    QTest::newRow("upper case not known") << QStringList{"A.PY"} << DetectedLanguage::unknown;
    QTest::newRow("markdown only") << QStringList{"README.md"} << DetectedLanguage::unknown;
    // With no dot in the name, the whole name is taken as the extension, so a file called go
    // counts as Go.
    QTest::newRow("no dot is its own extension") << QStringList{"go"} << DetectedLanguage::go;
}

void TestValidatorService::detectLanguage()
{
    QFETCH(QStringList, files);
    QTEST(ValidatorService::detectLanguage(files), "language");
}

void TestValidatorService::diffSections()
{
    const QList<DiffHunk> hunks = toolOutput::parseDiff(twoFileDiff);
    QCOMPARE(hunks.size(), 2);
    QCOMPARE(hunks[0].file(), QString("a.go"));
    // Lines start at the @@ header; the index, --- and +++ lines before it are dropped. The blank
    // context line stays as a single space.
    QCOMPARE(hunks[0].lines(), (QStringList{"@@ -1,2 +1,3 @@", " package a", "+var x = 1", " "}));
    QCOMPARE(hunks[1].file(), QString("lib/new.dart"));
    // The closing empty string comes from the newline that ends the whole diff. The first section
    // has none, because it stops where the next diff --git line begins.
    QCOMPARE(hunks[1].lines(),
             (QStringList{"@@ -0,0 +1 @@", "+void main() {}", "\\ No newline at end of file", ""}));
    QVERIFY(toolOutput::parseDiff("").isEmpty());
}

// Covers the layouts the parser has to tell apart: fields split by bullets or by hyphens, and the
// location before or after the message.
void TestValidatorService::dartAnalyzerLayouts()
{
    const QString output =
        "Analyzing app...\n\n"
        "  error • Undefined name 'x' • lib/main.dart:3:5 • undefined_identifier\n"
        "warning • Unused import • lib\\util.dart:1:8 • unused_import\n"
        "   info - lib/a.dart:7:3 - Prefer const with constant constructors. - prefer_const\n"
        "  ERROR • lib/b.dart:12:1 • Expected a ';' - here • expected_token\n"
        "   info • Bad line • lib/c.dart:x:1 • code\n"
        "\n4 issues found.";
    const QList<DartDiagnostic> diagnostics = toolOutput::parseDartAnalyzeOutput(output);
    // Five lines look like findings, but the one at c.dart:x:1 has no numeric line and is skipped,
    // which leaves 4.
    QCOMPARE(diagnostics.size(), 4);
    QCOMPARE(diagnostics[0].severity, QString("error"));
    QCOMPARE(diagnostics[0].message, QString("Undefined name 'x'"));
    QCOMPARE(diagnostics[0].file, QString("lib/main.dart"));
    QCOMPARE(diagnostics[0].line, 3);
    // The parser keeps the backslash as printed; path matching is left to the enrich functions.
    QCOMPARE(diagnostics[1].file, QString("lib\\util.dart"));
    QCOMPARE(diagnostics[2].severity, QString("info"));
    QCOMPARE(diagnostics[2].message, QString("Prefer const with constant constructors."));
    QCOMPARE(diagnostics[2].line, 7);
    // Printed as ERROR and lowered by the parser, so later code can compare severities in one
    // spelling.
    QCOMPARE(diagnostics[3].severity, QString("error"));
    // The hyphen inside the message must not split it, since this line uses bullets as separators.
    QCOMPARE(diagnostics[3].message, QString("Expected a ';' - here"));
    QCOMPARE(diagnostics[3].file, QString("lib/b.dart"));
}

void TestValidatorService::findingsOnSections_data()
{
    QTest::addColumn<DetectedLanguage>("language");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QList<QStringList>>("expected");

    // Tool paths differ from the diff's paths: the leading ./ and the vet: prefix have to go, and
    // pkg\x.go has to match pkg/x.go. The package header line is no finding, and other.go stays
    // empty.
    QTest::newRow("go base names")
        << DetectedLanguage::go
        << "# example.com/m\n./cmd/main.go:6:2: fmt.Printf format %d has arg s\nvet: "
           "pkg\\x.go:3:1: bad"
        << QStringList{"cmd/main.go", "pkg/x.go", "other.go"}
        << QList<QStringList>{{"6:fmt.Printf format %d has arg s"}, {"3:bad"}, {}};
    // As plain text, a.dart is also the end of lib/ba.dart. Only a match that begins after a path
    // separator counts, so the finding goes to lib/a.dart alone.
    QTest::newRow("suffix must start at a separator")
        << DetectedLanguage::dart << "  error • Boom • a.dart:2:1 • code"
        << QStringList{"lib/ba.dart", "lib/a.dart"} << QList<QStringList>{{}, {"2:Boom"}};
    QTest::newRow("typescript keeps all findings of the file")
        << DetectedLanguage::typescript
        << "src/app.ts(3,7): error TS2322: Type 'string' is not assignable.\n"
           "src/app.ts(90,1): warning TS6133: 'y' is declared but never read. \n"
           "Found 2 errors."
        << QStringList{"web/src/app.ts"}
        << QList<QStringList>{
               {"3:Type 'string' is not assignable.", "90:'y' is declared but never read."}};
    // Unlike the TypeScript codes, ruff's codes stay in the message. One letter (F401) and several
    // (PLR0913) must both be recognised, and the closing summary line must not become a finding.
    QTest::newRow("ruff rule codes of several letters")
        << DetectedLanguage::python
        << "pkg/app.py:1:8: F401 [*] `os` imported but unused\n"
           "pkg/app.py:4:5: PLR0913 Too many arguments\nsetup.py:2:1: UP006 Use `list`\n"
           "Found 3 errors."
        << QStringList{"pkg/app.py", "setup.py", "readme.py"}
        << QList<QStringList>{
               {"1:F401 [*] `os` imported but unused", "4:PLR0913 Too many arguments"},
               {"2:UP006 Use `list`"},
               {}};
}

void TestValidatorService::findingsOnSections()
{
    QFETCH(DetectedLanguage, language);
    QFETCH(QString, output);
    QFETCH(QStringList, files);
    QFETCH(QList<QStringList>, expected);
    const QList<DiffHunk> hunks = sections(files);
    QList<DiffHunk> enriched;
    // Only Dart goes through a separate parse step first; the other enrich functions take the raw
    // tool output.
    switch (language) {
    case DetectedLanguage::go:
        enriched = toolOutput::enrichGoHunks(hunks, output);
        break;
    case DetectedLanguage::dart:
        enriched = toolOutput::enrichDartHunks(hunks, toolOutput::parseDartAnalyzeOutput(output));
        break;
    case DetectedLanguage::typescript:
        enriched = toolOutput::enrichTsHunks(hunks, output);
        break;
    default:
        enriched = toolOutput::enrichPyHunks(hunks, output);
        break;
    }
    QCOMPARE(enriched.size(), expected.size());
    // Sections keep their order and number, so index i stands for the same file in both lists.
    // Enriching may add findings but must leave the diff lines alone.
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(diagnosticTexts(enriched[i]), expected[i]);
        QCOMPARE(enriched[i].lines(), hunks[i].lines());
    }
}

void TestValidatorService::noUnstagedChangesIsOkUnknown()
{
    TempGitRepo repo;
    // Badly formatted on purpose, but fully staged: validation looks at unstaged changes only, so
    // it sees no file, no language and nothing to complain about.
    repo.write("main.go", "package main\nfunc  main(){}\n");
    repo.git({"add", "main.go"});
    const ValidationOutcome outcome = validate(repo.path());
    QCOMPARE(outcome.result.status(), ValidationStatus::ok);
    QCOMPARE(outcome.language, DetectedLanguage::unknown);
    QVERIFY(outcome.result.hunks().isEmpty());
    QCOMPARE(outcome.result.message(), std::nullopt);
}

void TestValidatorService::unknownLanguageRunsNoTool()
{
    TempGitRepo repo;
    repo.write("README.md", "changed\n");
    QTemporaryDir emptyBin;
    const QString git = QStandardPaths::findExecutable("git");
    QVERIFY(QFile::link(git, emptyBin.filePath("git")));
    // Passing true leaves only this folder on PATH. With just git in it, starting a formatter
    // would fail the way missingProgramThrows shows for ruff, so an ok result means none was
    // started.
    PathPrefix onlyGit(emptyBin.path(), true);
    const ValidationOutcome outcome = validate(repo.path());
    QCOMPARE(outcome.result.status(), ValidationStatus::ok);
    QCOMPARE(outcome.language, DetectedLanguage::unknown);
    // The diff is still returned for display, even though no tool looked at it.
    QCOMPARE(outcome.result.hunks().size(), 1);
    QCOMPARE(outcome.result.hunks()[0].file(), QString("README.md"));
}

void TestValidatorService::goFormatAndVetWithFixing()
{
    if (QStandardPaths::findExecutable("go").isEmpty())
        QSKIP("go is not installed");
    TempGitRepo repo;
    repo.write("go.mod", "module example.com/m\n\ngo 1.19\n");
    repo.write("main.go",
               "package main\n\nimport \"fmt\"\n\nfunc main() {\n\tfmt.Println(\"hi\")\n}\n");
    repo.write("util/util.go", "package util\n\nfunc Add(a, b int) int { return a + b }\n");
    repo.commitAll("Go module");
    repo.write("main.go", "package main\n\nimport \"fmt\"\n\nfunc main() {\n\tfmt.Println(\"hi\")\n"
                          "\tfmt.Printf(\"%d\\n\", \"text\")\n}\n");
    repo.write("util/util.go", "package util\n\nfunc Add(a, b int) int {\n  return a + b\n}\n");

    const ValidationOutcome outcome = validate(repo.path());
    QCOMPARE(outcome.language, DetectedLanguage::go);
    const ValidationResult &result = outcome.result;
    QCOMPARE(result.status(), ValidationStatus::error);
    QVERIFY(result.hasFormatIssues());
    // Complaints are joined by a blank line, so splitting there gives one entry per tool, the
    // formatter first.
    const QStringList complaints = result.message()->split("\n\n");
    QCOMPARE(complaints.size(), 2);
    QCOMPARE(complaints[0], QString("go fmt — nicht formatierte Dateien:\nutil/util.go"));
    QVERIFY2(complaints[1].startsWith("go vet:\n") && complaints[1].contains("main.go:7:"),
             qPrintable(complaints[1]));
    QCOMPARE(result.hunks().size(), 2);
    QCOMPARE(result.hunks()[0].file(), QString("main.go"));
    QCOMPARE(result.hunks()[0].diagnostics().size(), 1);
    QCOMPARE(result.hunks()[0].diagnostics()[0].line, 7);
    QVERIFY(result.hunks()[1].diagnostics().isEmpty());

    // Formatting repairs util.go but cannot repair the Printf call. A complaint from vet therefore
    // remains, which is why the message can be dereferenced below.
    test::runTask(ValidatorService::fixFormatting(repo.path(), DetectedLanguage::go));
    const ValidationResult after = validate(repo.path()).result;
    QVERIFY(!after.hasFormatIssues());
    QVERIFY(!after.message()->contains("go fmt"));

    // With the Printf call gone and util.go already formatted, both tools have to be content.
    repo.write("main.go",
               "package main\n\nimport \"fmt\"\n\nfunc main() {\n\tfmt.Println(\"ok\")\n}\n");
    QCOMPARE(validate(repo.path()).result.status(), ValidationStatus::ok);
}

namespace {

// A TypeScript project whose node_modules is the shared cache of prettier and typescript.
QString nodeModules()
{
    static QString cached;
    // The path is found once per run. A failed installation leaves it empty, so the next call
    // tries again.
    if (!cached.isEmpty())
        return cached;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                          "/quillbay-node-tools";
    QProcess install;
    // The fixtures folder sits beside tests/support.
    const QString tests = QDir::cleanPath(QStringLiteral(QUILLBAY_FIXTURES_DIR "/.."));
    install.start(tests + QStringLiteral("/support/install_node_tools.sh"), {cache});
    // Allows five minutes, as the packages may have to be downloaded. Callers take the empty
    // result as a reason to skip the test.
    if (!install.waitForFinished(300000) || install.exitCode() != 0)
        return {};
    // The script reports the folder to link to on its standard output.
    cached = QString::fromUtf8(install.readAllStandardOutput()).trimmed();
    return cached;
}

// Commits a clean project, so that what a test writes afterwards is the whole unstaged change.
// With modules, the caller must first have made sure that nodeModules() is not empty, because the
// link points to that path.
void makeTsProject(const TempGitRepo &repo, bool withModules)
{
    // Written without a trailing slash: git does not treat a symbolic link as a directory, so
    // node_modules/ would not match the link made below.
    repo.write(".gitignore", "node_modules\n");
    repo.write("package.json", "{ \"name\": \"sample\", \"version\": \"1.0.0\" }\n");
    repo.write("tsconfig.json",
               "{ \"compilerOptions\": { \"strict\": true }, \"include\": [\"src\"] }\n");
    repo.write("src/app.ts", "export const a: number = 1;\n");
    repo.write("src/ok.ts", "export const b = 2;\n");
    repo.commitAll("TypeScript project");
    if (withModules)
        QVERIFY(QFile::link(nodeModules(), repo.filePath("node_modules")));
}

} // namespace

void TestValidatorService::typeScriptWithPrettierAndTsc()
{
    if (nodeModules().isEmpty())
        QSKIP("prettier and typescript could not be installed from npm");
    TempGitRepo repo;
    makeTsProject(repo, true);
    repo.write("src/app.ts", "export const a: number = 1;\nexport const s: number = \"text\";\n");
    repo.write("src/ok.ts", "export const b   =  2\n");

    const ValidationOutcome outcome = validate(repo.path());
    QCOMPARE(outcome.language, DetectedLanguage::typescript);
    const ValidationResult &result = outcome.result;
    QCOMPARE(result.status(), ValidationStatus::error);
    QVERIFY(result.hasFormatIssues());
    const QStringList complaints = result.message()->split("\n\n");
    QCOMPARE(complaints.size(), 2);
    QVERIFY2(complaints[0].startsWith("prettier — nicht formatierte Dateien:\n") &&
                 complaints[0].contains("src/ok.ts") && !complaints[0].contains("src/app.ts"),
             qPrintable(complaints[0]));
    QVERIFY2(complaints[1].startsWith("tsc:\nsrc/app.ts(2,14): error TS2322"),
             qPrintable(complaints[1]));
    QCOMPARE(result.hunks()[0].file(), QString("src/app.ts"));
    QCOMPARE(result.hunks()[0].diagnostics().size(), 1);
    QCOMPARE(result.hunks()[0].diagnostics()[0].line, 2);
    QVERIFY(result.hunks()[0].diagnostics()[0].message.startsWith("Type 'string'"));

    test::runTask(ValidatorService::fixFormatting(repo.path(), DetectedLanguage::typescript));
    const ValidationResult after = validate(repo.path()).result;
    QVERIFY(!after.hasFormatIssues());
    // The type error outlives the formatting, so a message still exists and now starts with tsc,
    // because the prettier part is gone.
    QVERIFY(after.message()->startsWith("tsc:\n"));
}

void TestValidatorService::typeScriptWithoutProjectFilesIsOk()
{
    TempGitRepo repo;
    repo.write("app.ts", "const a: number = 1;\n");
    repo.commitAll("ts");
    // Breaks both the formatting and the types. The result is ok all the same, since the
    // repository has neither package.json nor tsconfig.json.
    repo.write("app.ts", "const a: number = 'not a number'\n");
    const ValidationOutcome outcome = validate(repo.path());
    QCOMPARE(outcome.language, DetectedLanguage::typescript);
    QCOMPARE(outcome.result.status(), ValidationStatus::ok);
}

void TestValidatorService::typeScriptPackageMissing()
{
    if (QStandardPaths::findExecutable("npx").isEmpty())
        QSKIP("npx is not installed");
    TempGitRepo repo;
    makeTsProject(repo, false);
    repo.write("src/ok.ts", "export const b   =  2\n");
    const ValidationResult result = validate(repo.path()).result;
    QCOMPARE(result.status(), ValidationStatus::error);
    // A missing package is an error but not a formatting issue: ok.ts is badly formatted, yet
    // nothing has checked it. Both packages are reported, not just the first.
    QVERIFY(!result.hasFormatIssues());
    QCOMPARE(*result.message(),
             QString("prettier: nicht gefunden. Bitte im Projekt installieren (npm install "
                     "--save-dev prettier).\n\ntsc: nicht gefunden. Bitte im Projekt installieren "
                     "(npm install --save-dev typescript)."));
}

void TestValidatorService::pythonComplaints_data()
{
    QTest::addColumn<QByteArray>("ruff");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("formatFlag");
    QTest::addColumn<int>("findings");

    // A shell fragment that plays ruff check; the single quotes keep the shell from running the
    // backticks as a command.
    const QByteArray findings = "printf 'app.py:1:8: F401 [*] `os` imported but unused\\n"
                                "app.py:3:1: PLR0913 Too many arguments\\nFound 2 errors.\\n'";
    // From the format check, exit code 1 means that files need reformatting. It gives a fixed
    // sentence in place of the tool's output and sets the flag; the check output is passed on
    // whole.
    QTest::newRow("format and findings")
        << QByteArray(
               "if [ \"$1\" = format ]; then printf 'Would reformat: app.py\\n'; exit 1; fi\n" +
               findings + "; exit 1")
        << "ruff format: Formatierungsfehler gefunden.\n\nruff check:\napp.py:1:8: F401 [*] `os` "
           "imported but unused\napp.py:3:1: PLR0913 Too many arguments\nFound 2 errors."
        << true << 2;
    // Only ruff check exits with 1 here. As it prints nothing, there is nothing to report and the
    // result stays ok.
    QTest::newRow("check exit 1 without output")
        << QByteArray("exit $([ \"$1\" = check ] && echo 1 || echo 0)") << QString() << false << 0;
    // Exit code 2 means that the tool itself failed. Its error output becomes the complaint for
    // both calls, and the formatting flag stays off because reformatting would not help.
    QTest::newRow("tool errors above 1")
        << QByteArray("echo 'error: Failed to parse pyproject.toml' >&2; exit 2")
        << "ruff format:\nerror: Failed to parse pyproject.toml\n\nruff:\nerror: Failed to parse "
           "pyproject.toml"
        << false << 0;
}

void TestValidatorService::pythonComplaints()
{
    QFETCH(QByteArray, ruff);
    QFETCH(QString, message);
    FakeToolDir tools;
    tools.add("ruff", ruff);
    // Put in front of PATH without replacing it, so the fake ruff is found first and git stays
    // reachable.
    PathPrefix path(tools.path());
    TempGitRepo repo;
    repo.write("app.py", "x = 1\n");
    repo.commitAll("py");
    repo.write("app.py", "import os\nx = 1\n");

    const ValidationOutcome outcome = validate(repo.path());
    QCOMPARE(outcome.language, DetectedLanguage::python);
    QCOMPARE(outcome.result.status(),
             message.isEmpty() ? ValidationStatus::ok : ValidationStatus::error);
    QCOMPARE(outcome.result.message().value_or(QString()), message);
    QTEST(outcome.result.hasFormatIssues(), "formatFlag");
    // The cast matches the column type, as QTEST compares only values of the same type.
    QTEST(int(outcome.result.hunks()[0].diagnostics().size()), "findings");
    QStringList calls = tools.calls();
    // Sorted so that the test does not depend on which call was logged first. The exact list also
    // proves that each ran once, and it must be read before fixFormatting adds its own call.
    calls.sort();
    QCOMPARE(calls, (QStringList{"ruff check --output-format=concise .", "ruff format --check ."}));

    // In two of the rows the fake also exits with 1 or 2 for this call, so fixFormatting must not
    // throw on a failing exit code.
    test::runTask(ValidatorService::fixFormatting(repo.path(), DetectedLanguage::python));
    QVERIFY(tools.calls().contains("ruff format ."));
}

void TestValidatorService::dartAndFlutter()
{
    FakeToolDir tools;
    // Two infos, one per separator style. lib/other.dart is not among the changed files, so its
    // finding has no section to land on.
    const QByteArray analyzer =
        "printf 'Analyzing app...\\n\\n   info - lib/main.dart:2:1 - Unused import. - "
        "unused_import\\n   info • Prefer const • lib/other.dart:9:3 • prefer_const\\n\\n2 issues "
        "found.\\n'; exit 1";
    // The second argument tells the two format calls apart: the fix passes a dot and succeeds,
    // while the check passes an option there and exits with 1, as if files needed formatting. All
    // other calls print the analyzer text.
    tools.add("dart",
              "if [ \"$1\" = format ]; then [ \"$2\" = . ] && exit 0; exit 1; fi\n" + analyzer);
    tools.add("flutter",
              "printf '  error • lib/main.dart:3:5 • Undefined name x. • undefined_identifier\\n"
              "warning • Dead code • lib/main.dart:4:1 • dead_code\\n'; exit 1");
    PathPrefix path(tools.path());
    TempGitRepo repo;
    repo.write("lib/main.dart", "void main() {}\n");
    repo.commitAll("dart");
    repo.write("lib/main.dart", "import 'dart:io';\nvoid main() {\n  x;\n}\n");

    // Plain Dart: infos only give no complaint but are still placed on the section.
    ValidationOutcome outcome = validate(repo.path());
    QCOMPARE(outcome.language, DetectedLanguage::dart);
    QCOMPARE(*outcome.result.message(), QString("dart format: Formatierungsfehler gefunden."));
    QVERIFY(outcome.result.hasFormatIssues());
    QCOMPARE(diagnosticTexts(outcome.result.hunks()[0]), QStringList{"2:Unused import."});
    QVERIFY(tools.calls().contains("dart format --output=none --set-exit-if-changed ."));
    QVERIFY(tools.calls().contains("dart analyze"));

    // A Flutter project runs flutter analyze and lists errors and warnings.
    repo.write("pubspec.yaml", "name: app\ndependencies:\n  flutter:\n    sdk: flutter\n");
    outcome = validate(repo.path());
    // Severities are printed in capitals and columns are dropped, so lib/main.dart:3:5 becomes
    // lib/main.dart:3. The format complaint is the same as before, since dart format still does
    // that part.
    QCOMPARE(*outcome.result.message(),
             QString("dart format: Formatierungsfehler gefunden.\n\nFlutter analyze:\n"
                     "ERROR: lib/main.dart:3 — Undefined name x.\n"
                     "WARNING: lib/main.dart:4 — Dead code"));
    QVERIFY(tools.calls().contains("flutter analyze"));

    test::runTask(ValidatorService::fixFormatting(repo.path(), DetectedLanguage::dart));
    QVERIFY(tools.calls().contains("dart format ."));
}

void TestValidatorService::dartFormatParseErrorIsNotFixable()
{
    FakeToolDir tools;
    // Exit code 65 stands apart from 1: the source cannot be parsed, so the error text is passed
    // on and no fix is offered. The analyzer fails without any line that parses as a finding, and
    // then its raw output becomes the complaint.
    tools.add("dart",
              "if [ \"$1\" = format ]; then echo 'Could not format because the source could "
              "not be parsed:' >&2; exit 65; fi\necho 'Unexpected analyzer crash'; exit 3");
    PathPrefix path(tools.path());
    TempGitRepo repo;
    repo.write("a.dart", "void main() {}\n");
    repo.commitAll("dart");
    repo.write("a.dart", "void main( {\n");
    const ValidationResult result = validate(repo.path()).result;
    QVERIFY(!result.hasFormatIssues());
    QCOMPARE(*result.message(),
             QString("dart format:\nCould not format because the source could not be parsed:\n\n"
                     "Dart analyze:\nUnexpected analyzer crash"));
}

void TestValidatorService::missingProgramThrows()
{
    TempGitRepo repo;
    repo.write("app.py", "x = 1\n");
    repo.commitAll("py");
    repo.write("app.py", "x = 2\n");
    QTemporaryDir bin;
    QVERIFY(QFile::link(QStandardPaths::findExecutable("git"), bin.filePath("git")));
    // A tool lying in the working copy itself must not be taken.
    FakeToolDir local;
    local.add("ruff", "exit 0");
    QVERIFY(QFile::copy(local.path() + "/ruff", repo.filePath("ruff")));
    // Leaves only the folder with the git link on PATH, so the copy of ruff in the repository is
    // the only one around. If it were taken, it would exit with 0 and no error would be raised.
    PathPrefix onlyGit(bin.path(), true);
    try {
        validate(repo.path());
        QFAIL("expected an error");
    } catch (const ServiceError &error) {
        // The message names the program that could not be started and tells the user how to put it
        // right.
        QCOMPARE(error.message(), QString("Das Programm „ruff“ konnte nicht gestartet werden. "
                                          "Bitte installieren und sicherstellen, dass es im "
                                          "Suchpfad (PATH) liegt."));
    }
}

QTEST_GUILESS_MAIN(TestValidatorService)
#include "tst_validator_service.moc"
