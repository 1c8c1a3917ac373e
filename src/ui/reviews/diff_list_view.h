#pragma once

#include "models/pr_diff_models.h"
#include "ui/reviews/diff_line_cache.h"
#include "ui/reviews/diff_paint_context.h"

#include <QHash>
#include <QListView>
#include <QSet>

#include <functional>

namespace quillbay {

class DiffListModel;
class DiffRowDelegate;

// The scrolling list of a request's file sections. Rows are painted by a DiffRowDelegate
// from the model and the view's paint context, never widgets; the only widgets inside are
// the open comment forms, at most one per file.
class DiffListView : public QListView
{
    Q_OBJECT
public:
    using Texts = DiffViewTexts;
    // Makes the comment form for a line of a file.
    using FormFactory = std::function<QWidget *(int file, int line, QWidget *parent)>;

    explicit DiffListView(QWidget *parent = nullptr);
    ~DiffListView() override;

    void setFiles(QList<PrFile> files, const QSet<QString> &collapsedPaths);
    void setSplit(bool split);
    void setTexts(Texts texts);
    void setViewedLookup(std::function<bool(const QString &)> lookup);
    void setFileMarks(FileMarkLookup lookup);
    // Looks the marks up again (after the blueprint check ended): the strips under the
    // marked headers come and go with them.
    void refreshFileMarks();
    void setFormFactory(FormFactory factory);
    // Which numbered lines may take a comment (all when unset), and what the tooltip of a
    // line that may not says.
    void setCommentGate(std::function<bool(int file, int line)> gate, QString refusal = {});
    // The line when a comment may be opened on it, else -1.
    int gatedCommentLine(int file, int line) const { return m_paint.gatedCommentLine(file, line); }

    // Opens the form under a line, or closes it when it is open there already.
    void toggleComment(int file, int line);
    void closeComment(int file);
    QWidget *commentForm(int file) const { return m_forms.value(file); }
    void toggleCollapsed(int file);

    // The file whose section is at the top of the viewport, -1 without files.
    int topFile() const;
    // Keyboard review: moves the focused row to the first line of the next (+1) or
    // previous (-1) changed block; toggles the form on the focused line; puts the focus on
    // the row of a line.
    bool moveToChangedBlock(int direction);
    bool commentOnCurrentLine();
    void focusLine(int file, int line);
    // What Enter does on a row: folds a file section or toggles the line's form.
    void pressRow(int row);
    // Scrolls the next (+1) or previous (-1) file header to the top.
    void scrollToFile(int direction);

    DiffListModel *diffModel() const { return m_model; }
    const Texts &texts() const { return m_paint.texts; }
    bool isViewed(const QString &path) const { return m_paint.isViewed(path); }
    std::optional<FileMark> fileMark(const QString &path) const { return m_paint.fileMark(path); }

    // The cell under a point: the row and side (0 left or unified, 1 right), and whether
    // the point is on that cell's comment button.
    struct Hit
    {
        int row = -1;
        int side = 0;
        bool onCommentButton = false;
        bool onViewedBox = false;
    };
    Hit hitTest(const QPoint &viewportPos) const;

Q_SIGNALS:
    void viewedToggled(const QString &path);
    void collapsedToggled(const QString &path, bool collapsed);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Typed letters are the review page's keys, not a search of the rows.
    void keyboardSearch(const QString &) override {}
    void leaveEvent(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setHover(int row, int side);
    int formHeight(int file) const;
    QSet<int> markedFiles(const QList<PrFile> &files) const;
    void placeForms();
    void dropForms();
    // The line a comment opens on from that cell; unless gated, before the comment gate.
    int commentLineAt(const Hit &hit, bool gated = true) const;

    DiffListModel *m_model;
    DiffLineCache m_lines;
    // What the delegate reads besides the model; declared before it.
    DiffPaintContext m_paint;
    DiffRowDelegate *m_delegate;
    FormFactory m_formFactory;
    QString m_commentRefusal;
    QHash<int, QWidget *> m_forms;
};

} // namespace quillbay
