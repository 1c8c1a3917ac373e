/*
 * Lays out the statistics page in its two forms, as one scrolling column or as two with a divider
 * between them. Both build their columns with scrollingColumn() and hand the inner widgets and
 * layouts to StatsSections, which fills them and keeps them up to date.
 */
#include "ui/stats/stats_dashboard.h"
#include "ui/widgets/divider.h"

#include "ui/stats/stats_sections.h"
#include "ui/widgets/widget_kit.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quillbay {

namespace {

// A column that scrolls by itself; its layout takes the sections.
QVBoxLayout *scrollingColumn(QWidget *parent, QBoxLayout *into, QWidget **inner)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The inner widget is resized to the viewport's width, so the sections must fit or elide their
    // text.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    *inner = new QWidget;
    scroll->setWidget(*inner);
    scroll->viewport()->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(*inner);
    layout->setContentsMargins(12, 4, 12, 12);
    layout->setSpacing(0);
    into->addWidget(scroll, 1);
    return layout;
}

} // namespace

StatsDashboard::StatsDashboard(ReviewState &state, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget *inner = nullptr;
    QVBoxLayout *column = scrollingColumn(this, layout, &inner);
    // Null for the right side puts all sections into this column, with at most 8 repositories and
    // the issues pill.
    m_sections = new StatsSections(state, inner, column, nullptr, nullptr, 8, true);
}

FullStatsLayout::FullStatsLayout(ReviewState &state, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QWidget *leftInner = nullptr;
    // Both columns are added with stretch 1 and so share the width, while the divider keeps its
    // own.
    QVBoxLayout *left = scrollingColumn(this, row, &leftInner);
    row->addWidget(makeDivider(this, Qt::Vertical));
    QWidget *rightInner = nullptr;
    QVBoxLayout *right = scrollingColumn(this, row, &rightInner);
    m_sections = new StatsSections(state, leftInner, left, rightInner, right, 12, false);
}

} // namespace quillbay
