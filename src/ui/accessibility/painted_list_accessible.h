#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

class QAbstractItemView;

namespace quillbay {

// What a screen reader learns of one painted row.
struct PaintedRow
{
    QAccessible::Role role = QAccessible::ListItem;
    QString name;
    QString description;
    // Flags beyond focus and visibility (selected, expanded, checked, …).
    QAccessible::State state;
    // A real widget shown in the row's place (an open comment form) speaks for itself.
    QWidget *widget = nullptr;
};

// A list view whose rows are painted by a delegate: each model row becomes a child a
// screen reader can read and act on. Subclasses say what a row is.
class PaintedListAccessible : public QAccessibleWidget
{
public:
    explicit PaintedListAccessible(QAbstractItemView *view,
                                   QAccessible::Role role = QAccessible::List);
    ~PaintedListAccessible() override;

    virtual PaintedRow describeRow(int row) const = 0;
    // The row's default action (open, select, fold); false when it has none.
    virtual bool canPressRow(int row) const;
    virtual void pressRow(int row);
    // The row that stands for the current selection, -1 without one.
    virtual int selectedRow() const { return -1; }
    // The row a real widget stands in, -1 when it is none of them.
    virtual int rowOfWidget(const QWidget *widget) const;

    QAbstractItemView *view() const;
    int rowCount() const;
    // The row on screen, in global coordinates (empty when not laid out).
    QRect rowRect(int row) const;
    // Moves the view's current row there and gives the view the focus.
    void focusRow(int row);

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;

private:
    mutable QHash<int, QAccessible::Id> m_rowIds;
};

// Tells assistive technology which row of the list is selected. The list view reports its
// focused (current) row itself; the selection of our lists lives in the state objects, so
// the view knows nothing of it.
class ListAnnouncer : public QObject
{
    Q_OBJECT
public:
    explicit ListAnnouncer(QAbstractItemView *view);

    static void ensureFor(QAbstractItemView *view);

private:
    void followSelection();

    QAbstractItemView *m_view;
    int m_selected = -1;
};

} // namespace quillbay
