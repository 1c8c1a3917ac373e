/*
 * Shows the diff rows and hosts the comment forms laid over them. A mouse position becomes a row
 * and side through hitTest, then a line through commentLineAt, and toggleComment opens or closes
 * the form there; keyboard actions join at the same toggle. The model keeps a row for an open
 * form, formHeight supplies its height, and placeForms moves the widget over it after row changes,
 * scrolling and layout. m_forms and the model's comment lines are both keyed by file index and
 * have to change together.
 */
#include "ui/reviews/diff_list_view.h"

#include "ui/reviews/diff_list_model.h"
#include "ui/reviews/diff_navigation.h"
#include "ui/reviews/diff_row_delegate.h"
#include "ui/widgets/theme.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>

namespace quillbay {

namespace {
// Rows laid out before the first paint; the rest follow a batch per turn of the event loop,
// so a 100,000-line request shows at once and the scroll bar grows to its length within
// a few frames.
constexpr int layoutBatchRows = 2000;
} // namespace

DiffListView::DiffListView(QWidget *parent)
    : QListView(parent)
    , m_model(new DiffListModel(this))
    , m_lines(*m_model)
    , m_delegate(new DiffRowDelegate(m_paint, this))
{
    m_paint.lines = &m_lines;
    m_paint.formHeight = [this](int file) {
        return formHeight(file);
    };
    setModel(m_model);
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Forms are much taller than code lines, and scrolling by whole rows would jump over them.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(false);
    setLayoutMode(QListView::Batched);
    setBatchSize(layoutBatchRows);
    // Hover and the pointer shape need move events while no button is held.
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    // Reachable by Tab: the focused row is where the review keys act.
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(diffgeom::lineHeight * 3);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, theme::color::pageBackground);
    setPalette(palette);
    // The model's rows change when forms open; the forms follow.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &DiffListView::placeForms);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &DiffListView::placeForms);
}

DiffListView::~DiffListView()
{
    // The forms go while m_forms still exists; left to the base destructor, they would be
    // destroyed after this class's own members.
    dropForms();
}

void DiffListView::setFiles(QList<PrFile> files, const QSet<QString> &collapsedPaths)
{
    // Forms are keyed by index in the old file list, so they cannot outlive it.
    dropForms();
    m_lines.reset(files);
    m_paint.hoveredRow = -1;
    // Must come before the move below, which takes the list away; the reset above reads it too.
    const QSet<int> marked = markedFiles(files);
    m_model->setFiles(std::move(files), collapsedPaths, marked);
}

QSet<int> DiffListView::markedFiles(const QList<PrFile> &files) const
{
    QSet<int> marked;
    if (!m_paint.marks)
        return marked;
    for (int i = 0; i < files.size(); ++i)
        if (m_paint.marks(files[i].filename()))
            marked.insert(i);
    return marked;
}

void DiffListView::refreshFileMarks()
{
    // The model only touches files that gained or lost a mark; the repaint also covers a mark
    // whose text or kind changed.
    m_model->setMarked(markedFiles(m_model->files()));
    viewport()->update();
}

void DiffListView::setSplit(bool split)
{
    m_paint.hoveredRow = -1;
    m_model->setSplit(split);
    // A model reset sends neither rowsInserted nor rowsRemoved, so the forms are moved from here.
    placeForms();
}

void DiffListView::setTexts(Texts texts)
{
    m_paint.texts = std::move(texts);
    viewport()->update();
}

void DiffListView::setViewedLookup(std::function<bool(const QString &)> lookup)
{
    m_paint.viewed = std::move(lookup);
}

void DiffListView::setFileMarks(FileMarkLookup lookup)
{
    m_paint.marks = std::move(lookup);
    refreshFileMarks();
}

void DiffListView::setFormFactory(FormFactory factory)
{
    m_formFactory = std::move(factory);
}

int DiffListView::formHeight(int file) const
{
    const QWidget *form = m_forms.value(file);
    // The 12 pixels match the margins of 6 above and below in placeForms: a form 90 high gets a
    // row of 102.
    return form ? form->sizeHint().height() + 12 : 0;
}

void DiffListView::toggleComment(int file, int line)
{
    // Checked before the gate, so an open form can be closed even where new comments are refused.
    if (m_model->commentLine(file) == line) {
        closeComment(file);
        return;
    }
    if (!m_formFactory || gatedCommentLine(file, line) < 0)
        return;
    // The new form is made first: if the factory returns null, a form open on another line of this
    // file stays.
    QWidget *form = m_formFactory(file, line, viewport());
    if (!form)
        return;
    if (QWidget *old = m_forms.take(file))
        old->deleteLater();
    form->installEventFilter(this);
    // The form is registered before the model adds its row, because the row signals run placeForms
    // and the row's height comes from m_forms.
    m_forms.insert(file, form);
    m_model->setCommentLine(file, line);
    form->show();
    // Moving a form within a file can leave the row count equal, in which case no row signal
    // places it.
    placeForms();
    form->setFocus();
}

void DiffListView::closeComment(int file)
{
    // Saved now, since the model forgets the line below and the focus may have to return to it.
    const int line = m_model->commentLine(file);
    QWidget *form = m_forms.take(file);
    // Closing a form the user was typing in returns them to its line.
    const bool hadFocus = form && form->isAncestorOf(QApplication::focusWidget());
    // Deletion waits for the event loop, so the form may itself be the source of this call.
    if (form)
        form->deleteLater();
    m_model->setCommentLine(file, -1);
    if (hadFocus)
        focusLine(file, line);
}

bool DiffListView::moveToChangedBlock(int direction)
{
    int from = currentIndex().row();
    if (!currentIndex().isValid() || !hasFocus()) {
        // Without a focused current row the search starts just above the view: with row 40 on top,
        // from is 39, so row 40 still counts as ahead.
        const QModelIndex top = indexAt(QPoint(4, 1));
        from = top.isValid() ? top.row() - 1 : -1;
    }
    const int target = changedBlockRow(*m_model, from, direction);
    if (target < 0)
        return false;
    const QModelIndex index = m_model->index(target);
    // Current first, focus second: the focus change announces the new row once.
    setCurrentIndex(index);
    scrollTo(index, QAbstractItemView::PositionAtCenter);
    setFocus(Qt::ShortcutFocusReason);
    return true;
}

bool DiffListView::commentOnCurrentLine()
{
    if (!hasFocus() || !currentIndex().isValid())
        return false;
    const int row = currentIndex().row();
    // A row that takes no comment, or is refused by the gate, gives -1, and the false result tells
    // the caller that no form was toggled.
    const int line = gatedCommentLine(m_model->row(row).file, commentLineOfRow(*m_model, row));
    if (line < 0)
        return false;
    toggleComment(m_model->row(row).file, line);
    return true;
}

void DiffListView::focusLine(int file, int line)
{
    const int row = rowOfLine(*m_model, file, line);
    if (row < 0)
        return;
    const QModelIndex index = m_model->index(row);
    setCurrentIndex(index);
    scrollTo(index);
    setFocus(Qt::OtherFocusReason);
}

void DiffListView::pressRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // A copy, because the toggles below change the row list that a reference would point into.
    const DiffRow diffRow = m_model->row(row);
    if (diffRow.kind == DiffRowKind::fileHeader) {
        toggleCollapsed(diffRow.file);
        return;
    }
    const int line = gatedCommentLine(diffRow.file, commentLineOfRow(*m_model, row));
    if (line >= 0)
        toggleComment(diffRow.file, line);
}

void DiffListView::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
        event->modifiers() == Qt::NoModifier && currentIndex().isValid()) {
        pressRow(currentIndex().row());
        return;
    }
    QListView::keyPressEvent(event);
}

void DiffListView::dropForms()
{
    for (QWidget *form : std::as_const(m_forms))
        delete form;
    m_forms.clear();
}

void DiffListView::toggleCollapsed(int file)
{
    const bool collapsed = !m_model->isCollapsed(file);
    m_model->setCollapsed(file, collapsed);
    Q_EMIT collapsedToggled(m_model->files()[file].filename(), collapsed);
}

int DiffListView::topFile() const
{
    const QModelIndex top = indexAt(QPoint(4, 1));
    if (top.isValid())
        return m_model->fileAt(top.row());
    // Files exist but no row lies under the point, so the first file stands in.
    return m_model->files().isEmpty() ? -1 : 0;
}

void DiffListView::scrollToFile(int direction)
{
    const int count = m_model->files().size();
    if (count == 0)
        return;
    const int top = topFile();
    int target = top + direction;
    // From inside a file, "previous" first returns to that file's own header.
    if (direction < 0) {
        const QModelIndex topIndex = indexAt(QPoint(4, 1));
        // With file 2 on top and its header scrolled out, -1 leads to file 2; once that header is
        // at the top edge, the next -1 leads to file 1.
        if (topIndex.isValid() && visualRect(m_model->index(m_model->fileRow(top))).top() < 0)
            target = top;
    }
    target = qBound(0, target, count - 1);
    scrollTo(m_model->index(m_model->fileRow(target)), QAbstractItemView::PositionAtTop);
}

DiffListView::Hit DiffListView::hitTest(const QPoint &pos) const
{
    Hit hit;
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return hit;
    hit.row = index.row();
    const QRect rect = visualRect(index);
    const DiffRow &row = m_model->row(hit.row);
    if (row.kind == DiffRowKind::fileHeader) {
        hit.onViewedBox = diffgeom::viewedBox(rect).adjusted(-4, -4, 4, 4).contains(pos);
        return hit;
    }
    if (row.kind == DiffRowKind::line) {
        hit.onCommentButton = diffgeom::commentButton(rect, diffgeom::unifiedCommentSpace)
                                  .adjusted(-3, -3, 3, 3)
                                  .contains(pos);
    } else if (row.kind == DiffRowKind::splitLine) {
        hit.side = diffgeom::splitCell(rect, 1).left() <= pos.x() ? 1 : 0;
        hit.onCommentButton =
            diffgeom::commentButton(diffgeom::splitCell(rect, hit.side),
                                    diffgeom::splitCommentSpace)
                .adjusted(-3, -3, 3, 3)
                .contains(pos);
    }
    return hit;
}

int DiffListView::commentLineAt(const Hit &hit, bool gated) const
{
    if (hit.row < 0)
        return -1;
    const DiffRow &row = m_model->row(hit.row);
    const PrDiffLines &lines = m_model->files()[row.file].lines();
    int line = -1;
    if (row.kind == DiffRowKind::line) {
        line = canCommentOn(lines, row.a) ? row.a : -1;
    } else if (row.kind == DiffRowKind::splitLine) {
        const SplitRow pair{row.a, row.b};
        line = hit.side == 0 ? leftCommentLine(lines, pair) : rightCommentLine(lines, pair);
    }
    // Ungated, the result tells a line the gate refuses from one that can take no comment at all,
    // which the tooltip needs.
    return gated ? gatedCommentLine(row.file, line) : line;
}

void DiffListView::setCommentGate(std::function<bool(int file, int line)> gate, QString refusal)
{
    m_paint.commentGate = std::move(gate);
    m_commentRefusal = std::move(refusal);
    viewport()->update();
}

void DiffListView::setHover(int row, int side)
{
    if (row == m_paint.hoveredRow && side == m_paint.hoveredSide)
        return;
    const int previous = m_paint.hoveredRow;
    m_paint.hoveredRow = row;
    m_paint.hoveredSide = side;
    // The previous row may be gone after a collapse or a closed form, so its index is checked
    // first.
    if (previous >= 0 && previous < m_model->rowCount())
        viewport()->update(visualRect(m_model->index(previous)));
    if (row >= 0)
        viewport()->update(visualRect(m_model->index(row)));
}

void DiffListView::mouseMoveEvent(QMouseEvent *event)
{
    const Hit hit = hitTest(event->pos());
    setHover(hit.row, hit.side);
    // A header is clickable over its whole width, a code row only on a comment button whose line
    // passes the gate.
    const bool clickable = hit.onViewedBox
                           || (hit.row >= 0
                               && m_model->row(hit.row).kind == DiffRowKind::fileHeader)
                           || (hit.onCommentButton && commentLineAt(hit) >= 0);
    viewport()->setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void DiffListView::mousePressEvent(QMouseEvent *event)
{
    // Rows are not selectable; clicks act on release.
    event->accept();
}

void DiffListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second release still reaches mouseReleaseEvent, so a double click on a header toggles
    // its section twice.
    event->accept();
}

void DiffListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const Hit hit = hitTest(event->pos());
    if (hit.row < 0)
        return;
    const DiffRow row = m_model->row(hit.row);
    if (row.kind == DiffRowKind::fileHeader) {
        if (hit.onViewedBox)
            Q_EMIT viewedToggled(m_model->files()[row.file].filename());
        else
            toggleCollapsed(row.file);
        viewport()->update(visualRect(m_model->index(hit.row)));
        return;
    }
    if (hit.onCommentButton) {
        const int line = commentLineAt(hit);
        if (line >= 0)
            toggleComment(row.file, line);
    }
}

void DiffListView::leaveEvent(QEvent *event)
{
    setHover(-1, 0);
    QListView::leaveEvent(event);
}

bool DiffListView::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QListView::viewportEvent(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const Hit hit = hitTest(help->pos());
    // The cases run from small spots to the whole cell: the refusal text shows wherever the line
    // could take a comment but the gate says no.
    QString tip;
    if (hit.row >= 0) {
        const DiffRow &row = m_model->row(hit.row);
        const QString &path = m_model->files()[row.file].filename();
        const QRect rect = visualRect(m_model->index(hit.row));
        if (hit.onViewedBox)
            tip = isViewed(path) ? m_paint.texts.markUnreviewed : m_paint.texts.markReviewed;
        else if (row.kind == DiffRowKind::fileHeader
                 && diffgeom::markIcon(rect).contains(help->pos()))
            tip = fileMark(path).value_or(FileMark{}).text;
        else if (hit.onCommentButton && commentLineAt(hit) >= 0)
            tip = m_paint.texts.commentOnLine;
        else if (commentLineAt(hit, false) >= 0 && commentLineAt(hit) < 0)
            tip = m_commentRefusal;
    }
    // Tooltips guess whether a text is rich text, so the plain text is converted first and a < in
    // it shows as typed.
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(tip), viewport());
    return true;
}

void DiffListView::updateGeometries()
{
    // The base class goes first, since form positions follow from the geometry it sets.
    QListView::updateGeometries();
    placeForms();
}

void DiffListView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    placeForms();
}

void DiffListView::placeForms()
{
    for (auto it = m_forms.cbegin(); it != m_forms.cend(); ++it) {
        const int row = m_model->formRow(it.key());
        QWidget *form = it.value();
        // The file's rows hold no form row at the moment; the widget stays in m_forms, with its
        // text, for when the row returns.
        if (row < 0) {
            form->hide();
            continue;
        }
        const QRect rect = visualRect(m_model->index(row));
        if (!rect.isValid() || !rect.intersects(viewport()->rect())) {
            // Hidden forms keep their text; only the focus moves on.
            form->setGeometry(rect.isValid() ? rect.adjusted(12, 6, -12, -6) : QRect());
            form->hide();
            continue;
        }
        form->setGeometry(rect.adjusted(12, 6, -12, -6));
        form->show();
    }
}

bool DiffListView::eventFilter(QObject *watched, QEvent *event)
{
    // Qt sends LayoutRequest to a form when its layout needs redoing, for example after a child's
    // size hint changed; the delegate is then told that the row's height may be out of date.
    if (event->type() == QEvent::LayoutRequest) {
        for (auto it = m_forms.cbegin(); it != m_forms.cend(); ++it)
            if (it.value() == watched) {
                const int row = m_model->formRow(it.key());
                if (row >= 0)
                    m_delegate->formResized(m_model->index(row));
            }
    }
    return QListView::eventFilter(watched, event);
}

} // namespace quillbay
