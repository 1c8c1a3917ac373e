#pragma once

#include "models/analysis_verdict.h"
#include "models/hosting_records.h"
#include "models/pr_diff_models.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

namespace quillbay {

// The review prompt sent to the model and the reading of its answer.
class AnalysisPrompt
{
public:
    // Diff characters for the whole prompt.
    static constexpr int diffBudget = 2500;
    // File-context characters per file, plus markers.
    static constexpr int contextPerFile = 2000;
    // File-context characters for the whole prompt: with the diff and the texts this keeps
    // the prompt inside the 8,192-token context the request sets.
    static constexpr int contextBudget = 16000;

    // One stretch of a file's diff lines [first, end) in a pass, with its file context.
    struct PassPart
    {
        int file = 0;
        int first = 0;
        int end = 0;
        QString context;
    };

    // In the AI language's texts; an unknown code gives German.
    static QString build(const ReviewRequest &pr, const QList<PrFile> &files,
                         const QHash<QString, QString> &contents, const QString &language);
    // The same prompt without the diff and context bounds, for a request planned to fit.
    static QString buildWhole(const ReviewRequest &pr, const QList<PrFile> &files,
                              const QHash<QString, QString> &contents, const QString &language);
    // One pass of a review in passes (pass counts from 1): the request, the pass's files
    // and their diff stretches, and format rules that ask for findings with lines only.
    static QString buildPass(const ReviewRequest &pr, const QList<PrFile> &files,
                             const QList<PassPart> &parts, const QString &language, int pass,
                             int passes);
    // The last pass: the findings of all passes, merged into one review with a verdict.
    static QString buildMerge(const ReviewRequest &pr, const QList<PrFile> &files,
                              const QString &findings, const QString &language, int passes);

    // The pieces the prompts are made of, for measuring them before they are built.
    static QString requestHeader(const ReviewRequest &pr, const QList<PrFile> &all,
                                 const QList<PrFile> &listed, const QString &language);
    static QString requestLines(const ReviewRequest &pr, qint64 additions, qint64 deletions);
    static QString fileHeader(const PrFile &file);
    static QString fileListEntry(const PrFile &file);
    static QString diffOpening(const QString &language);
    static QString diffClosing();
    // A diff line as the prompt writes it, with its line break; empty for a note line.
    static QString diffLine(const PrDiffLine &line);
    static QString contextSection(const QString &context, const QString &language);
    static QString contextOf(const PrFile &file, const QString &content);
    static QString formatRules(const QString &language);
    static QString passRules(const QString &language, int pass, int passes);
    static QString mergeFrame(const QString &language, int passes);

    // What the model is told before the diff of the changes since an earlier head: that
    // only those are shown, and the earlier analysis's findings (none when empty).
    static QString sinceSection(const QString &language, const QString &fromHead,
                                const QString &findings);
    // The prompt with the section after its opening paragraph; unchanged for none.
    static QString withPreface(const QString &prompt, const QString &section);

    // A window of at most about 2000 characters around the changed lines (zero-based).
    static QString extractFileContext(const QString &content, const QList<int> &changedLines);

    // The verdict the answer names. A line naming more than one marker (an echo of the
    // format line) does not count; otherwise approval wins over rejection over review.
    static AnalysisVerdict extractVerdict(const QString &text);
    // Whether a line of the text names a critical finding (🔴). A line naming more than one
    // of the marks 🔴/🟡/🟢 is an echo of the format line and does not count.
    static bool namesCriticalFinding(QStringView text);
    // The answer without its verdict markers, trimmed.
    static QString removeVerdictMarkers(const QString &text);

private:
    static QString compose(const ReviewRequest &pr, const QList<PrFile> &files,
                           const QHash<QString, QString> &contents, const QString &language,
                           qsizetype diffLimit, qsizetype contextLimit);
};

} // namespace quillbay
