#pragma once

#include "models/pr_diff_models.h"
#include "ui/reviews/diff_file_marks.h"
#include "ui/widgets/syntax_highlighter.h"

#include <QCache>
#include <QHash>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QTextLayout>
#include <QVector>

#include <functional>

namespace quillbay {

class DiffListModel;
class DiffRowDelegate;

// The scrolling list of a request's file sections. Rows are painted, never widgets; a
// line is coloured when it is first painted and its colours are kept for later frames.
// The only widgets inside are the open comment forms, at most one per file.
class DiffListView : public QListView
{
    Q_OBJECT
public:
    struct Texts
    {
        QString noDiffData;
        QString commentOnLine;
        QString markReviewed;
        QString markUnreviewed;
    };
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
    int gatedCommentLine(int file, int line) const;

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
    const Texts &texts() const { return m_texts; }
    int hoveredRow() const { return m_hoverRow; }
    int hoveredSide() const { return m_hoverSide; }
    bool isViewed(const QString &path) const { return m_viewed && m_viewed(path); }
    std::optional<FileMark> fileMark(const QString &path) const;
    int formHeight(int file) const;
    // The colour runs of a line, highlighted on first use.
    const QList<StyledSpan> &spans(int file, int line) const;
    // Lines coloured so far and still kept.
    int cachedLineCount() const { return m_spanCache.count(); }
    // The line's code as drawn (tabs as four blanks, coloured, in the code font), shaped
    // once when first painted and kept for the next frames.
    const QTextLayout &lineLayout(int file, int line) const;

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
    QSet<int> markedFiles(const QList<PrFile> &files) const;
    void placeForms();
    void dropForms();
    // The line a comment opens on from that cell; unless gated, before the comment gate.
    int commentLineAt(const Hit &hit, bool gated = true) const;

    DiffListModel *m_model;
    DiffRowDelegate *m_delegate;
    Texts m_texts;
    std::function<bool(const QString &)> m_viewed;
    FileMarkLookup m_marks;
    FormFactory m_formFactory;
    std::function<bool(int file, int line)> m_commentGate;
    QString m_commentRefusal;
    QHash<int, QWidget *> m_forms;
    QVector<std::optional<QString>> m_languages;
    mutable QCache<quint64, QList<StyledSpan>> m_spanCache;
    mutable QCache<quint64, QTextLayout> m_layoutCache;
    int m_hoverRow = -1;
    int m_hoverSide = 0;
};

} // namespace quillbay
