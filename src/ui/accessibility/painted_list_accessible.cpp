/*
 * Makes the rows of an item view available as accessible children, although no widget exists for
 * them. A child stores only its list and its row number and asks describeRow anew for each query,
 * so it holds no text that could go stale. The list creates children on demand, keeps their ids
 * and deletes them in its destructor, as they point back to it. Separately, ListAnnouncer listens
 * to the model and reports when the selected row changes.
 */
#include "ui/accessibility/painted_list_accessible.h"

#include <QAbstractItemView>

namespace quillbay {

namespace {

// One painted row. Owned by the list's interface, which removes it before it goes.
class PaintedRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    PaintedRowAccessible(PaintedListAccessible *list, int row)
        : m_list(list)
        , m_row(row)
    {}

    int row() const { return m_row; }
    const PaintedListAccessible *list() const { return m_list; }

    // A child stays registered when the model shrinks. After going from 10 rows to 6, the child
    // for row 7 is invalid, and it becomes valid again if the list grows past it.
    bool isValid() const override { return m_list->view() && m_row < m_list->rowCount(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_list->window(); }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return m_list; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override { return isValid() ? m_list->rowRect(m_row) : QRect(); }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        const PaintedRow row = m_list->describeRow(m_row);
        if (t == QAccessible::Name)
            return row.name;
        if (t == QAccessible::Description)
            return row.description;
        return {};
    }

    QAccessible::Role role() const override
    {
        return isValid() ? m_list->describeRow(m_row).role : QAccessible::NoRole;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        // This assignment replaces all flags, so the focus and visibility flags have to be set
        // after it.
        state = m_list->describeRow(m_row).state;
        QAbstractItemView *view = m_list->view();
        state.focusable = true;
        // Rows can't hold the focus themselves; the view has it, and its current row counts as
        // focused.
        state.focused = view->hasFocus() && view->currentIndex().row() == m_row;
        const QRect shown = view->visualRect(view->model()->index(m_row, 0));
        state.offscreen = !shown.intersects(view->viewport()->rect());
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast picks the action base before the type is lost in the void pointer. With two
        // base classes, their addresses within the object can differ.
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    QStringList actionNames() const override
    {
        if (!isValid())
            return {};
        QStringList names{setFocusAction()};
        // Press goes in front of the focus action, so the row's main action is listed first.
        if (m_list->canPressRow(m_row))
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &action) override
    {
        if (!isValid())
            return;
        if (action == setFocusAction())
            m_list->focusRow(m_row);
        else if (action == pressAction() && m_list->canPressRow(m_row))
            m_list->pressRow(m_row);
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    PaintedListAccessible *m_list;
    int m_row;
};

} // namespace

PaintedListAccessible::PaintedListAccessible(QAbstractItemView *view, QAccessible::Role role)
    : QAccessibleWidget(view, role)
{
    // Qt may create an interface for the same view more than once, while the announcer belongs to
    // the view and must stay single.
    ListAnnouncer::ensureFor(view);
}

PaintedListAccessible::~PaintedListAccessible()
{
    // The rows have no QObject whose end would make Qt drop their interfaces, so the list has to
    // delete them by id.
    for (const QAccessible::Id id : std::as_const(m_rowIds))
        QAccessible::deleteAccessibleInterface(id);
}

bool PaintedListAccessible::canPressRow(int) const
{
    return false;
}

void PaintedListAccessible::pressRow(int) {}

int PaintedListAccessible::rowOfWidget(const QWidget *) const
{
    return -1;
}

QAbstractItemView *PaintedListAccessible::view() const
{
    return qobject_cast<QAbstractItemView *>(object());
}

int PaintedListAccessible::rowCount() const
{
    QAbstractItemView *list = view();
    // A destroyed view or a missing model counts as zero rows, which also makes every child
    // invalid.
    return list && list->model() ? list->model()->rowCount() : 0;
}

QRect PaintedListAccessible::rowRect(int row) const
{
    QAbstractItemView *list = view();
    if (!list)
        return {};
    const QRect shown = list->visualRect(list->model()->index(row, 0));
    if (!shown.isValid())
        return {};
    // visualRect is relative to the viewport, so the viewport does the mapping; the list's own
    // origin would be off by its frame.
    return QRect(list->viewport()->mapToGlobal(shown.topLeft()), shown.size());
}

void PaintedListAccessible::focusRow(int row)
{
    QAbstractItemView *list = view();
    if (!list || row < 0 || row >= rowCount())
        return;
    const QModelIndex index = list->model()->index(row, 0);
    // Focus comes first, because an item view without a current row may pick one on receiving
    // focus, and the next call then overrides that. FocusRing treats this reason as a keyboard
    // move.
    list->setFocus(Qt::OtherFocusReason);
    list->setCurrentIndex(index);
    list->scrollTo(index);
}

int PaintedListAccessible::childCount() const
{
    return rowCount();
}

QAccessibleInterface *PaintedListAccessible::child(int index) const
{
    if (index < 0 || index >= rowCount())
        return nullptr;
    // Checked before the stored ids, so a row that was painted earlier and now holds a form yields
    // the form.
    if (QWidget *widget = describeRow(index).widget)
        return QAccessible::queryAccessibleInterface(widget);
    // The key is the position, not the content. After an insertion at the top, the child for row 3
    // describes what used to be row 2.
    if (const auto found = m_rowIds.constFind(index); found != m_rowIds.cend())
        return QAccessible::accessibleInterface(*found);
    // Qt asks for children through a const method, but a row needs a mutable list to move the
    // focus or press.
    auto *row = new PaintedRowAccessible(const_cast<PaintedListAccessible *>(this), index);
    m_rowIds.insert(index, QAccessible::registerAccessibleInterface(row));
    return row;
}

int PaintedListAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child)
        return -1;
    // Painted rows have no object and are recognised by type. A row of another list, or one past
    // the end, is no child of this one.
    if (const auto *row = dynamic_cast<const PaintedRowAccessible *>(child))
        return row->list() == this && row->isValid() ? row->row() : -1;
    if (const auto *widget = qobject_cast<const QWidget *>(child->object()))
        return rowOfWidget(widget);
    return -1;
}

QAccessibleInterface *PaintedListAccessible::childAt(int x, int y) const
{
    QAbstractItemView *list = view();
    if (!list)
        return nullptr;
    const QModelIndex index = list->indexAt(list->viewport()->mapFromGlobal(QPoint(x, y)));
    return index.isValid() ? child(index.row()) : nullptr;
}

QAccessibleInterface *PaintedListAccessible::focusChild() const
{
    QAbstractItemView *list = view();
    // The view itself must have the focus; while the focus is inside an embedded form, there is no
    // focused row to report.
    if (!list || !list->hasFocus() || !list->currentIndex().isValid())
        return nullptr;
    return child(list->currentIndex().row());
}

ListAnnouncer::ListAnnouncer(QAbstractItemView *view)
    : QObject(view)
    , m_view(view)
{
    // The view must already have its model here, as the signals are connected once, to that model.
    QAbstractItemModel *model = view->model();
    connect(model, &QAbstractItemModel::modelReset, this, &ListAnnouncer::followSelection);
    connect(model, &QAbstractItemModel::dataChanged, this, &ListAnnouncer::followSelection);
    connect(model, &QAbstractItemModel::rowsInserted, this, &ListAnnouncer::followSelection);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ListAnnouncer::followSelection);
}

void ListAnnouncer::ensureFor(QAbstractItemView *view)
{
    if (!view->findChild<ListAnnouncer *>(QString(), Qt::FindDirectChildrenOnly))
        new ListAnnouncer(view);
}

void ListAnnouncer::followSelection()
{
    // The interface is looked up on each signal and not stored, since Qt can delete it while the
    // announcer lives on with the view.
    auto *list =
        dynamic_cast<PaintedListAccessible *>(QAccessible::queryAccessibleInterface(m_view));
    const int selected = list ? list->selectedRow() : -1;
    // Model signals arrive for many reasons, so an unchanged row stays silent. Going from row 2 to
    // none is only recorded, and a return to row 2 is then announced again.
    if (selected == m_selected)
        return;
    m_selected = selected;
    if (selected < 0)
        return;
    QAccessibleEvent event(m_view, QAccessible::Selection);
    event.setChild(selected);
    QAccessible::updateAccessibility(&event);
}

} // namespace quillbay
