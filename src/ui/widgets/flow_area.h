#pragma once

#include <QWidget>

namespace quillbay {

// Lays its children out in rows, wrapping onto further lines.
class FlowArea : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override { return {width(), place(width(), false)}; }
    // Places the children again after some were added, removed or resized.
    void relayout();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int place(int width, bool apply) const;
};

} // namespace quillbay
