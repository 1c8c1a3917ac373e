#pragma once

#include <QString>

#include <optional>

namespace quillbay {

// The texts a screen reader says for controls without a visible label and for the painted
// lists, one constant instance per interface language (the same four as AppStrings).
struct AccessibleTexts
{
    QString languageCode;

    // Controls shown as icons only.
    QString back;
    QString clearSearch;
    QString aiSwitch;
    QString showAiPanel;
    QString hideAiPanel;
    QString clearAnalysis;
    QString analysisLanguage;
    QString modelChoice;
    QString reviewComment;
    QString clearResults;
    QString maxPrs;
    QString sortOrder;
    QString ciDetails;
    QString collapsed;
    QString expanded;

    // The lists.
    QString diffList;
    QString diffListHelp;
    QString inboxList;
    QString batchList;

    // Diff rows.
    QString lineAdded;
    QString lineRemoved;
    QString lineUnchanged;
    QString hunk;
    QString leftSide;
    QString rightSide;
    QString emptyCell;
    QString fileAdded;
    QString fileRemoved;
    QString fileRenamed;
    QString fileModified;
    QString fileViewed;
    QString fileNotViewed;

    // Inbox tiles.
    QString draft;
    QString ciPassed;
    QString ciFailed;
    QString ciPending;
    QString ciRunning;
    QString ciCancelled;
    QString selected;

    // The instance for code; German for any other code.
    static const AccessibleTexts &forCode(const QString &code);

    // "Zeile 42, hinzugefügt: text" (the line label comes from the interface texts).
    QString lineEntry(const QString &lineLabel, std::optional<qint64> number, const QString &kind,
                      const QString &text) const;
    // "3 hinzugefügt, 1 entfernt"
    QString lineCounts(qint64 additions, qint64 deletions) const;
    // "von @name"
    QString byAuthor(const QString &author) const;
    // "freigegeben von @name", or "freigegeben" without a name.
    QString approvedBy(const std::optional<QString> &name) const;
    // "vor 3 Tagen": whole minutes under an hour, hours under a day, then days.
    QString age(qint64 milliseconds) const;
};

} // namespace quillbay
