#pragma once

#include <QWidget>

namespace quillbay {

// Lays its children out in rows, wrapping onto further lines. Right-aligned, it offers
// one row as its preferred size and its widest child as its least, so a row of buttons
// wraps instead of pushing its neighbours out of the window.
class FlowArea : public QWidget
{
    Q_OBJECT
public:
    explicit FlowArea(QWidget *parent = nullptr, Qt::Alignment alignment = Qt::AlignLeft);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Places the children again after some were added, removed or resized.
    void relayout();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<QWidget *> shownChildren() const;
    int place(int width, bool apply) const;

    Qt::Alignment m_alignment;
};

} // namespace quillbay
