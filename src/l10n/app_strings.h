#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillbay {

// All interface texts of one language. There are exactly four instances, built in.
struct AppStrings
{
    QString languageCode;
    QString languageName;
    QString alwaysOnTopOn;
    QString alwaysOnTopOff;
    QString compactView;
    QString fullView;
    QString reviewMode;
    QString exitReviewMode;
    QString settings;
    QString minimize;
    QString close;
    QString appLanguage;
    QString tabQuality;
    QString tabReviews;
    QString tabStats;
    QString tabAiTraining;
    QString tabBlueprint;
    QString statusValid;
    QString statusError;
    QString statusChecking;
    QString statusReady;
    QString lastCheck;
    QString changed;
    QString toReview;
    QString approved;
    QString done;
    QString urgent;
    QString noAccountConnected;
    QString selectRepoToStart;
    QString noRepoActive;
    QString noIssuesFound;
    QString repositoryHeader;
    QString autoFixFormatting;
    QString fix;
    QString lineLabel;
    QString connectAccount;
    QString connectAccountToSeeReviews;
    QString noOpenReviewsOrIssues;
    QString loading;
    QString cancel;
    QString openInBrowser;
    QString search;
    QString noReviews;
    QString pendingReviews;
    QString noApproval;
    QString assignedIssues;
    QString withoutApprovalOver3Days;
    QString titleOrNumberHint;
    QString noPrsFor;
    QString hideList;
    QString showList;
    QString sortCreated;
    QString sortUpdated;
    QString sortCreatedNewest;
    QString sortCreatedOldest;
    QString sortUpdatedNewest;
    QString sortUpdatedOldest;
    QString selectPrToViewDiff;
    QString markReviewed;
    QString markUnreviewed;
    QString noDiffData;
    QString commentOnLine;
    QString enterComment;
    QString commentAction;
    QString commentNoun;
    QString reviewCommentHint;
    QString abortOnCriticalHint;
    QString partialReview;
    QString fullReview;
    QString partialReviewNeedsComment;
    QString createModelFirst;
    QString aiLearn;
    QString aiLearnSubtitle;
    QString learn;
    QString fullyReviewedApproved;
    QString aiAnalysisHeader;
    QString connect;
    QString reconnect;
    QString ollamaNotFound;
    QString startOllama;
    QString selectPrAndAnalyze;
    QString loadingFileContext;
    QString buildingPrompt;
    QString modelGenerating;
    QString criticalFinding;
    QString criticalFindingQuestion;
    QString continueAnalysis;
    QString cachedResultUnchanged;
    QString reanalyze;
    QString analyze;
    QString aiShort;
    QString batchAnalysisHeader;
    QString loadPrs;
    QString reload;
    QString ciPassed;
    QString batchLoadHint;
    QString selectAllLabel;
    QString selectNoneLabel;
    QString batchAnalyzing;
    QString batchCommenting;
    QString commentSent;
    QString batchSkipped;
    QString commented;
    QString errors;
    QString aiUnreachable;
    QString aiDisabled;
    QString ensureOllamaRunning;
    QString showMissingFiles;
    QString hideMissingFiles;
    QString showInDiff;

    // "de", "en", "fr", "es" in menu order.
    static const QStringList &supportedCodes();
    // The language's own name ("Deutsch", "English", …).
    static QString displayName(const QString &code);
    // The instance for code; German for any other code.
    static const AppStrings &forCode(const QString &code);

    QString commentLineTitle(std::optional<qint64> line) const;
    QString noResultsFor(const QString &query) const;
    QString batchSelectedOf(qint64 selected, qint64 total) const;
    QString batchAnalyzePrs(qint64 count) const;
    QString fileCount(qint64 count) const;
    // The notice for a "Comment" review sent without text (the hosts refuse it).
    QString commentReviewNeedsText() const;
    // Beside the composer's buttons: the account a review is posted under.
    QString postingAs(const QString &account) const;
    QString loadFileCtxFull(qint64 done, qint64 total) const;
    QString urgentNoApproval(qint64 count) const;

    // Review requests reaching the reviewer.
    // The action of a request's desktop notification.
    QString openAction() const;
    // The switch of desktop notifications in the accounts area.
    QString notifyNewRequests() const;
    // The chip of a request asked of one of the user's teams, not of the user.
    QString teamChip() const;
    // The list filter that keeps only requests asked of the user in person.
    QString directOnly() const;
    // "GitHub-Kontingent: 312/5.000, erneuert um 14:05" (numbers and time in the
    // language's own form).
    QString quotaLow(qint64 remaining, qint64 limit, const QDateTime &resetsAt) const;
    // Shown instead of the project board on servers without Projects v2.
    QString boardUnsupported() const;
};

} // namespace quillbay
