#pragma once

#include "ui/accessibility/painted_list_accessible.h"

namespace quillbay {

class InboxListView;

// An inbox list as a screen reader meets it: each request tile an item named by its
// title and described by repository, number, author, age, CI state and draft mark; the
// issue and board sections with their items.
class InboxListAccessible : public PaintedListAccessible
{
public:
    explicit InboxListAccessible(InboxListView *list);

    QString text(QAccessible::Text t) const override;
    PaintedRow describeRow(int row) const override;
    bool canPressRow(int row) const override;
    void pressRow(int row) override;
    int selectedRow() const override;

private:
    InboxListView *list() const;
};

} // namespace quillbay
