#pragma once

#include "ui/accessibility/painted_list_accessible.h"

namespace quillbay {

class DiffListView;

// The diff as a screen reader meets it: one item per file header, hunk banner and line
// ("Zeile 42, hinzugefügt: …"; both sides in the split view), the open comment forms in
// their places.
class DiffListAccessible : public PaintedListAccessible
{
public:
    explicit DiffListAccessible(DiffListView *list);

    QString text(QAccessible::Text t) const override;
    PaintedRow describeRow(int row) const override;
    bool canPressRow(int row) const override;
    void pressRow(int row) override;
    int rowOfWidget(const QWidget *widget) const override;

private:
    DiffListView *list() const;
};

} // namespace quillbay
