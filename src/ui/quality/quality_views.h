#pragma once

#include <QWidget>

class QLabel;
class QScrollArea;
class QStackedWidget;

namespace quillbay {

class AppState;
class BranchStatsRow;
class CommitList;
class HunkCardList;
class ErrorSummary;
class FileChangeList;
class LocaleState;
class QualitySection;
class StateContext;
class StatusBlock;
class StatusIndicatorWidget;

// After a failed check: a divider, the error summary (when there is a message) and the
// diff block (when there are sections).
class QualityErrorBlocks : public QWidget
{
    Q_OBJECT
public:
    QualityErrorBlocks(AppState &state, LocaleState &locale, QWidget *parent = nullptr);
    void refresh();
    ErrorSummary *summary() const { return m_summary; }
    HunkCardList *hunkCardList() const { return m_diff; }

private:
    AppState &m_state;
    LocaleState &m_locale;
    ErrorSummary *m_summary;
    HunkCardList *m_diff;
};

// An icon above a centred muted text, for pages without content.
QWidget *createEmptyState(char16_t icon, QLabel **text, QWidget *parent);

// The quality page: empty state until a working copy is watched, then the status, branch,
// changed files and recent commits. The normal form shows the full status block and the
// error blocks; the full-mode left pane shows the indicator alone.
class QualityPage : public QWidget
{
    Q_OBJECT
public:
    enum class Form { normal, fullModeList };
    QualityPage(StateContext &context, Form form, QWidget *parent = nullptr);

    bool showsEmptyState() const;
    StatusBlock *statusBlock() const { return m_statusBlock; }
    BranchStatsRow *branchRow() const { return m_branchRow; }
    QualitySection *changedFilesSection() const { return m_filesSection; }
    FileChangeList *fileList() const { return m_files; }
    QualitySection *commitsSection() const { return m_commitsSection; }
    QualityErrorBlocks *errorBlocks() const { return m_errorBlocks; }

private:
    void refresh();

    AppState &m_state;
    LocaleState &m_locale;
    QStackedWidget *m_stack;
    QLabel *m_emptyText = nullptr;
    StatusBlock *m_statusBlock;
    BranchStatsRow *m_branchRow;
    QWidget *m_filesDivider;
    FileChangeList *m_files;
    QualitySection *m_filesSection;
    QWidget *m_commitsDivider;
    CommitList *m_commits;
    QualitySection *m_commitsSection;
    QualityErrorBlocks *m_errorBlocks = nullptr;
};

// The right pane of full mode: the failed check with its blocks, or the status and
// "No issues found".
class QualityDetailPane : public QWidget
{
    Q_OBJECT
public:
    QualityDetailPane(StateContext &context, QWidget *parent = nullptr);
    bool showsErrors() const;
    QLabel *noIssuesLabel() const { return m_noIssues; }
    StatusBlock *statusBlock() const;
    QualityErrorBlocks *errorBlocks() const { return m_errorBlocks; }

private:
    void refresh();

    AppState &m_state;
    LocaleState &m_locale;
    QStackedWidget *m_stack;
    StatusBlock *m_errorStatus;
    QualityErrorBlocks *m_errorBlocks;
    StatusBlock *m_quietStatus;
    QLabel *m_noIssues;
};

// The full-mode quality page: a 300 px list pane and the detail pane.
class FullQualityLayout : public QWidget
{
    Q_OBJECT
public:
    FullQualityLayout(StateContext &context, QWidget *parent = nullptr);
    QualityPage *listPane() const { return m_list; }
    QualityDetailPane *detailPane() const { return m_detail; }
    bool showsDetail() const;
    QLabel *repoNameLabel() const { return m_repoName; }

private:
    void refresh();

    AppState &m_state;
    LocaleState &m_locale;
    QLabel *m_header;
    QLabel *m_repoName;
    QualityPage *m_list;
    QStackedWidget *m_right;
    QualityDetailPane *m_detail;
    QLabel *m_noRepoText = nullptr;
};

// Compact mode's one-line summary: dot, status word, branch, change count, check time.
class QualityCompact : public QWidget
{
    Q_OBJECT
public:
    QualityCompact(StateContext &context, QWidget *parent = nullptr);
    // The texts of the row from left to right, for tests and accessibility.
    QStringList parts() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppState &m_state;
    LocaleState &m_locale;
};

// A full-width light red bar with the working copy's error, hidden without one.
class QualityErrorBanner : public QWidget
{
    Q_OBJECT
public:
    QualityErrorBanner(StateContext &context, QWidget *parent = nullptr);
    QString text() const;

private:
    void refresh();

    AppState &m_state;
    QLabel *m_label;
};

// "Quillbay", or "Quillbay · {repository}" while a working copy is active.
QString qualityWindowTitle(const AppState &state);

} // namespace quillbay
