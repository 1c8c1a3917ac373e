#pragma once

#include <QRect>
#include <QStyledItemDelegate>

namespace quillbay {

class DiffListModel;
class PrDiffLines;
class PrFile;
struct DiffPaintContext;

// Sizes of the diff rows, shared by painting and by hit tests.
namespace diffgeom {
inline constexpr int lineHeight = 22; // 13 px code at a line height of 1.7
inline constexpr int headerHeight = 36;
inline constexpr int noDataHeight = 32;
inline constexpr int markStripHeight = 26;
inline constexpr int unifiedGutter = 80;
inline constexpr int splitGutter = 34;
inline constexpr int unifiedCommentSpace = 28;
inline constexpr int splitCommentSpace = 24;
inline constexpr int splitPlainSpace = 4;

// The comment button at the right end of a cell, in the free space reserved for it.
QRect commentButton(const QRect &cell, int space);
// Left (side 0) or right (side 1) cell of a split row; the rule between them is 1 px.
QRect splitCell(const QRect &row, int side);
QRect viewedBox(const QRect &header);
QRect markIcon(const QRect &header);
} // namespace diffgeom

// Paints the rows of a DiffListModel: file headers, hunk banners, unified and split lines.
// What is not the model's (hover, lookups, shaped lines) comes from the paint context.
class DiffRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // The context must outlive the delegate.
    explicit DiffRowDelegate(const DiffPaintContext &context, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Tells the view a form row changed its height.
    void formResized(const QModelIndex &index) { Q_EMIT sizeHintChanged(index); }

private:
    struct Cell;
    void paintHeader(QPainter &painter, const QRect &rect, const DiffListModel &model,
                     int file) const;
    void paintMarkStrip(QPainter &painter, const QRect &rect, const PrFile &file) const;
    void paintNoData(QPainter &painter, const QRect &rect, const PrFile &file) const;
    void paintHunk(QPainter &painter, const QRect &rect, const PrDiffLines &lines, int line) const;
    void paintCell(QPainter &painter, const Cell &cell) const;

    const DiffPaintContext &m_context;
};

} // namespace quillbay
