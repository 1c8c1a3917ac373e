/*
 * Checks a working copy with the formatter and linter of its changed language and can run that
 * formatter in writing mode. validate asks git for the changed files and the diff, picks one
 * language, and passes the parsed sections to checkLanguage. That starts the tools and gives their
 * outputs to the judge function of the language, which decides from exit codes and text what is a
 * complaint and attaches the linter's findings to the sections. buildResult then turns the
 * CheckReport into success or failure. The coroutines take their paths by value, so the text stays
 * alive while they are suspended.
 */
#include "services/validator_service.h"

#include "models/service_error.h"
#include "services/git_service.h"
#include "services/process_runner.h"
#include "services/tool_output_parser.h"

#include <QFile>
#include <QFileInfo>

namespace quillbay {

namespace {

using namespace std::chrono_literals;

// Linters compile the project on their first run; a tool that takes longer is stuck.
constexpr std::chrono::milliseconds toolTimeout = 300s;

// The outcome of a check before the result is built.
struct CheckReport
{
    // Decides the outcome: the check passes exactly when this list is empty.
    QStringList complaints;
    QList<DiffHunk> hunks;
    // Set only together with a complaint, because buildResult passes it on only for a failed
    // check.
    bool formatIssues = false;
};

ValidationResult buildResult(const CheckReport &report)
{
    if (report.complaints.isEmpty())
        return ValidationResult::ok(report.hunks);
    return ValidationResult::error(report.complaints.join(QStringLiteral("\n\n")), report.hunks,
                                   report.formatIssues);
}

// Hands on the runner's task without waiting for it, so a caller can start a second tool before it
// awaits the first.
QCoro::Task<ProcessOutput> runTool(const QString &path, const char *program, QStringList arguments)
{
    return ProcessRunner::run(QString::fromLatin1(program), std::move(arguments), path,
                              toolTimeout);
}

bool hasFile(const QString &path, const char *name)
{
    return QFileInfo(path + QLatin1Char('/') + QLatin1String(name)).isFile();
}

bool isFlutterProject(const QString &path)
{
    // A plain text search, not a YAML parse. A pubspec.yaml that is missing or cannot be opened
    // makes the project a plain Dart one.
    QFile pubspec(path + QStringLiteral("/pubspec.yaml"));
    if (!pubspec.open(QIODevice::ReadOnly))
        return false;
    return QString::fromUtf8(pubspec.readAll()).contains(QStringLiteral("sdk: flutter"));
}

// npx with --no never downloads a package: the project must have it.
QString npxCommand(const char *tool, const char *arguments)
{
    // The second "--" ends npx's own options: "prettier" with "--check ." gives "npx --no --
    // prettier --check .", where --check belongs to prettier.
    return QStringLiteral("npx --no -- %1 %2").arg(QLatin1String(tool), QLatin1String(arguments));
}

// A tool whose project file is missing is skipped and counts as a clean run.
QCoro::Task<ProcessOutput> runNpxIfPresent(QString path, const char *marker, QString command)
{
    // The marker is looked for before anything is started, so a project without it does not need
    // npx installed.
    if (!hasFile(path, marker))
        co_return ProcessOutput{};
    ProcessOutput output = co_await ProcessRunner::runShell(command, path, toolTimeout);
    // The shell's "command not found" (sh 127, cmd 9009) means npx itself is missing.
    if (output.exitCode == 127 || output.exitCode == 9009)
        throw ServiceError(ProcessRunner::notStartedMessage(QString::fromLatin1("npx")));
    co_return output;
}

// npx --no refuses to fetch a package the project lacks.
bool npxPackageMissing(const ProcessOutput &output)
{
    // Both conditions must hold: the text alone, in a run that succeeded, is not taken as a
    // refusal.
    return output.exitCode != 0 &&
           output.standardError.contains(QLatin1String("npx canceled due to missing packages"));
}

QString missingNpxPackage(const QString &tool, const QString &package)
{
    // The tool and its package can have different names: tsc comes from the package typescript.
    return QStringLiteral("%1: nicht gefunden. Bitte im Projekt installieren "
                          "(npm install --save-dev %2).")
        .arg(tool, package);
}

// Trims each part and drops the blank ones, so "a\n", "" and " b" give "a" and "b" on two lines.
// The result is empty when nothing was printed, which the callers test for.
QString joinedNonEmpty(const QStringList &parts)
{
    QStringList kept;
    for (const QString &part : parts)
        if (!part.trimmed().isEmpty())
            kept.append(part.trimmed());
    return kept.join(QLatin1Char('\n'));
}

// Formatting is judged by the list that "gofmt -l" prints, not by its exit code: one listed file
// is enough for a complaint.
CheckReport judgeGo(const ProcessOutput &format, const ProcessOutput &vet,
                    const QList<DiffHunk> &hunks)
{
    CheckReport report;
    const QString unformatted = format.standardOutput.trimmed();
    if (!unformatted.isEmpty()) {
        report.formatIssues = true;
        report.complaints.append(QStringLiteral("go fmt — nicht formatierte Dateien:\n") +
                                 unformatted);
    }
    // go vet writes its findings to standard error, so that stream is read here and not standard
    // output.
    const QString findings = vet.standardError.trimmed();
    if (vet.exitCode != 0 && !findings.isEmpty())
        report.complaints.append(QStringLiteral("go vet:\n") + findings);
    // Findings are attached even when the exit code raised no complaint.
    report.hunks = toolOutput::enrichGoHunks(hunks, findings);
    return report;
}

CheckReport judgeDart(const ProcessOutput &format, const ProcessOutput &analyze, bool flutter,
                      const QList<DiffHunk> &hunks)
{
    CheckReport report;
    const QString formatError = format.standardError.trimmed();
    // Must come before the general test for a non-zero code, which would mark the failure as a
    // formatting issue. Here formatIssues stays false.
    if (format.exitCode == 65) {
        // The formatter could not parse a file: formatting cannot fix that.
        report.complaints.append(QStringLiteral("dart format:\n") +
                                 joinedNonEmpty({formatError, format.standardOutput}));
    } else if (format.exitCode != 0) {
        report.formatIssues = true;
        report.complaints.append(formatError.isEmpty()
                                     ? QStringLiteral("dart format: Formatierungsfehler gefunden.")
                                     : QStringLiteral("dart format:\n") + formatError);
    }

    const QString heading = (flutter ? QStringLiteral("Flutter") : QStringLiteral("Dart")) +
                            QStringLiteral(" analyze:\n");
    const QString output = analyze.standardOutput.trimmed();
    const QList<DartDiagnostic> diagnostics = toolOutput::parseDartAnalyzeOutput(output);
    // Only errors and warnings become complaints. If the analyzer exits with 1 and reports nothing
    // but two "info" lines, serious is empty but diagnostics is not, so neither branch below adds
    // a complaint and the check can still pass.
    if (analyze.exitCode != 0) {
        QStringList serious;
        for (const DartDiagnostic &d : diagnostics)
            if (d.severity == QLatin1String("error") || d.severity == QLatin1String("warning"))
                serious.append(
                    QStringLiteral("%1: %2:%3 — %4")
                        .arg(d.severity.toUpper(), d.file, QString::number(d.line), d.message));
        // An output the parser does not know is still a failure worth showing.
        const QString raw = joinedNonEmpty({output, analyze.standardError});
        if (!serious.isEmpty())
            report.complaints.append(heading + serious.join(QLatin1Char('\n')));
        else if (diagnostics.isEmpty() && !raw.isEmpty())
            report.complaints.append(heading + raw);
    }
    // All diagnostics go on the sections, so "info" lines show up there even in a check that
    // passed.
    report.hunks = toolOutput::enrichDartHunks(hunks, diagnostics);
    return report;
}

CheckReport judgeTypeScript(const ProcessOutput &prettier, const ProcessOutput &tsc,
                            const QList<DiffHunk> &hunks)
{
    CheckReport report;
    // Tested before the exit codes, because npx's refusal is also a non-zero exit and could
    // otherwise be read as unformatted files.
    if (npxPackageMissing(prettier)) {
        report.complaints.append(
            missingNpxPackage(QStringLiteral("prettier"), QStringLiteral("prettier")));
    } else if (prettier.exitCode == 1) {
        // Newer prettier lists the unformatted files on standard error.
        const QString listing = joinedNonEmpty({prettier.standardOutput, prettier.standardError});
        // Exit code 1 of "prettier --check" means that files need formatting. Higher codes are
        // failures of the tool itself and leave this flag alone.
        report.formatIssues = true;
        report.complaints.append(listing.isEmpty()
                                     ? QStringLiteral("prettier: Formatierungsfehler gefunden.")
                                     : QStringLiteral("prettier — nicht formatierte Dateien:\n") +
                                           listing);
    } else if (prettier.exitCode > 1 && !prettier.standardError.trimmed().isEmpty()) {
        report.complaints.append(QStringLiteral("prettier:\n") + prettier.standardError.trimmed());
    }

    // tsc prints its findings on standard output. Standard error only stands in for the complaint
    // text when that is empty, and it is never parsed for the sections.
    const QString findings = tsc.standardOutput.trimmed();
    if (npxPackageMissing(tsc)) {
        report.complaints.append(
            missingNpxPackage(QStringLiteral("tsc"), QStringLiteral("typescript")));
    } else if (tsc.exitCode != 0) {
        const QString text = !findings.isEmpty() ? findings : tsc.standardError.trimmed();
        if (!text.isEmpty())
            report.complaints.append(QStringLiteral("tsc:\n") + text);
    }
    report.hunks = toolOutput::enrichTsHunks(hunks, findings);
    return report;
}

CheckReport judgePython(const ProcessOutput &format, const ProcessOutput &check,
                        const QList<DiffHunk> &hunks)
{
    CheckReport report;
    // Both ruff commands use 1 for a negative verdict and higher codes for a failure to run. Only
    // the verdict counts as a formatting issue; a failure is reported with its standard error.
    if (format.exitCode == 1) {
        report.formatIssues = true;
        report.complaints.append(QStringLiteral("ruff format: Formatierungsfehler gefunden."));
    } else if (format.exitCode > 1 && !format.standardError.trimmed().isEmpty()) {
        report.complaints.append(QStringLiteral("ruff format:\n") + format.standardError.trimmed());
    }
    // Concise output has one finding per line, which is the layout enrichPyHunks expects.
    const QString findings = check.standardOutput.trimmed();
    if (check.exitCode == 1 && !findings.isEmpty())
        report.complaints.append(QStringLiteral("ruff check:\n") + findings);
    else if (check.exitCode > 1 && !check.standardError.trimmed().isEmpty())
        report.complaints.append(QStringLiteral("ruff:\n") + check.standardError.trimmed());
    report.hunks = toolOutput::enrichPyHunks(hunks, findings);
    return report;
}

// Each check runs its formatter and linter at the same time (tasks start eagerly).
QCoro::Task<CheckReport> checkLanguage(QString path, DetectedLanguage language,
                                       QList<DiffHunk> hunks)
{
    switch (language) {
    case DetectedLanguage::go: {
        // Both tasks are created before the first wait, and that is what makes them overlap.
        // Awaiting the first call directly would run the tools one after the other.
        auto format = runTool(path, "gofmt", argumentList("-l", "."));
        auto vet = runTool(path, "go", argumentList("vet", "./..."));
        const ProcessOutput formatOutput = co_await format;
        co_return judgeGo(formatOutput, co_await vet, hunks);
    }
    case DetectedLanguage::dart: {
        // The same answer picks the analyzer program and the heading of its complaint, so it is
        // worked out once and passed on to judgeDart.
        const bool flutter = isFlutterProject(path);
        auto format = runTool(
            path, "dart", argumentList("format", "--output=none", "--set-exit-if-changed", "."));
        auto analyze = flutter ? runTool(path, "flutter", argumentList("analyze"))
                               : runTool(path, "dart", argumentList("analyze"));
        const ProcessOutput formatOutput = co_await format;
        co_return judgeDart(formatOutput, co_await analyze, flutter, hunks);
    }
    case DetectedLanguage::typescript: {
        // Each tool has its own marker: a JavaScript project with package.json but no
        // tsconfig.json is checked by prettier alone.
        auto prettier = runNpxIfPresent(path, "package.json", npxCommand("prettier", "--check ."));
        auto tsc = runNpxIfPresent(path, "tsconfig.json", npxCommand("tsc", "--noEmit"));
        const ProcessOutput prettierOutput = co_await prettier;
        co_return judgeTypeScript(prettierOutput, co_await tsc, hunks);
    }
    case DetectedLanguage::python: {
        auto format = runTool(path, "ruff", argumentList("format", "--check", "."));
        // Newer ruff prints a multi-line layout unless asked for one line per finding.
        auto check = runTool(path, "ruff", argumentList("check", "--output-format=concise", "."));
        const ProcessOutput formatOutput = co_await format;
        co_return judgePython(formatOutput, co_await check, hunks);
    }
    case DetectedLanguage::unknown:
        break;
    }
    // With no known language no tool runs. The sections are handed back without complaints, so the
    // check passes.
    co_return CheckReport{{}, hunks, false};
}

} // namespace

DetectedLanguage ValidatorService::detectLanguage(const QStringList &files)
{
    return toolOutput::detectLanguage(files);
}

QCoro::Task<ValidationOutcome> ValidatorService::validate(QString path)
{
    const QStringList changed = co_await GitService::getChangedFiles(path);
    // Without changed files no tool is started, and the result is a success with no sections.
    if (changed.isEmpty())
        co_return ValidationOutcome{ValidationResult::ok({}), DetectedLanguage::unknown};
    // One language is chosen for the whole change, in the order of toolOutput::detectLanguage. A
    // change to Go and Python files runs only the Go tools.
    const DetectedLanguage language = detectLanguage(changed);
    const std::optional<QString> diff = co_await GitService::getDiff(path);
    // When git gives no diff the tools still run: complaints are reported, there are just no
    // sections to place findings on.
    const QList<DiffHunk> hunks = diff ? toolOutput::parseDiff(*diff) : QList<DiffHunk>{};
    const CheckReport report = co_await checkLanguage(path, language, hunks);
    co_return ValidationOutcome{buildResult(report), language};
}

// Works on the whole directory, not only on the changed files. The language is passed in, usually
// the one validate returned, and is not detected again.
QCoro::Task<void> ValidatorService::fixFormatting(QString path, DetectedLanguage language)
{
    switch (language) {
    case DetectedLanguage::go:
        co_await runTool(path, "gofmt", argumentList("-w", "."));
        break;
    case DetectedLanguage::dart:
        co_await runTool(path, "dart", argumentList("format", "."));
        break;
    case DetectedLanguage::typescript:
        co_await ProcessRunner::runShell(npxCommand("prettier", "--write ."), path, toolTimeout);
        break;
    case DetectedLanguage::python:
        co_await runTool(path, "ruff", argumentList("format", "."));
        break;
    case DetectedLanguage::unknown:
        // Without a known language there is no formatter to run, so no file is touched.
        break;
    }
}

} // namespace quillbay
