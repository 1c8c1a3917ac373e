#pragma once

#include "models/pr_diff_models.h"
#include "ui/reviews/diff_file_marks.h"

#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;

namespace quillbay {

class DiffListView;
class DiffScopeBar;
class GlyphButton;
class LocaleState;
class Placeholder;
class PrHeaderBar;
class ReviewComposerWidget;
class ReviewState;

// The reading view of the selected request: a hint while nothing is selected, a spinner
// while its files load, the load error, or the header bar, the unified/split switch, the
// file sections and the review composer. It follows the review state's narrow signals,
// so an inbox poll or another request's CI status leaves it alone.
class DiffViewerWidget : public QWidget
{
    Q_OBJECT
public:
    // With onBack the header shows a back arrow that runs it.
    DiffViewerWidget(ReviewState &state, LocaleState &locale, std::function<void()> onBack = {},
                     QWidget *parent = nullptr);

    // Marks shown on file headers (the blueprint deviations); call refreshFileMarks when
    // they change.
    void setFileMarks(FileMarkLookup lookup);
    void refreshFileMarks();

    enum class Page { hint, loading, error, content };
    Page page() const;
    QString pageText() const;

    bool isSplit() const { return m_split; }
    void setSplit(bool split);
    // Keyboard actions.
    void scrollToFile(int direction);
    void toggleViewedAtTop();
    // Closes every open comment form; false when none was open.
    bool closeCommentForms();
    // Scrolls to a line of a file (new-side number, else old-side), or to the file's header
    // without a line; false when the file is not shown.
    bool revealLine(const QString &path, std::optional<int> line);
    // Opens the inline comment form on that line with the text to edit; nothing is sent.
    bool openCommentAt(const QString &path, int line, const QString &text);

    DiffListView *listView() const { return m_list; }
    PrHeaderBar *header() const { return m_header; }
    ReviewComposerWidget *composer() const { return m_composer; }
    GlyphButton *viewSwitch() const { return m_switch; }
    DiffScopeBar *scopeBar() const { return m_scopeBar; }
    // The list shows the changes since the last review instead of the whole diff.
    bool showsChangesSinceReview() const { return m_showsSince; }

private:
    void showFiles();
    // The files the list is to show: the whole diff, or the changes since the last review.
    const QList<PrFile> &filesToShow() const;
    void retranslate();
    void refreshSwitch();
    int fileIndexOf(const QString &path) const;
    int lineIndexOf(int file, int number) const;

    ReviewState &m_state;
    LocaleState &m_locale;
    QStackedLayout *m_stack;
    Placeholder *m_hint;
    Placeholder *m_loading;
    Placeholder *m_error;
    QWidget *m_content;
    PrHeaderBar *m_header;
    GlyphButton *m_switch;
    DiffScopeBar *m_scopeBar;
    DiffListView *m_list;
    ReviewComposerWidget *m_composer;
    QSet<QString> m_collapsed;
    bool m_split = false;
    bool m_showsSince = false;
};

} // namespace quillbay
