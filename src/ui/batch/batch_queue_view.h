#pragma once

#include <QTimer>
#include <QWidget>

namespace quillbay {

class BatchReviewState;
class LocaleState;

// The batch queue, one painted row per entry: check box (while idle), repository, number,
// title, status text and status mark. A click toggles the entry's selection while idle.
class BatchQueueView : public QWidget
{
    Q_OBJECT
public:
    // A row with a two-line status text is one status line higher.
    static constexpr int rowHeight = 58;

    BatchQueueView(BatchReviewState &batch, LocaleState &locale, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    // The entry under a point of this widget, or -1.
    int entryAt(const QPoint &point) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void follow();
    void placeRows();
    void paintRow(QPainter &painter, int index, const QRect &rect) const;

    BatchReviewState &m_batch;
    LocaleState &m_locale;
    // Turns the rings of the entries in progress.
    QTimer m_spin;
    int m_angle = 0;
    // Where each row starts, and the end of the last one.
    QList<int> m_rowTops;
};

} // namespace quillbay
