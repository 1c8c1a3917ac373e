#pragma once

#include <QWidget>

namespace quillbay {

class ReviewState;
class StatsSections;

// The statistics page of the normal window mode: one scrolling column.
class StatsDashboard : public QWidget
{
    Q_OBJECT
public:
    explicit StatsDashboard(ReviewState &state, QWidget *parent = nullptr);
    const StatsSections &sections() const { return *m_sections; }

private:
    StatsSections *m_sections;
};

// The statistics page of the full window mode: two columns that scroll on their own.
class FullStatsLayout : public QWidget
{
    Q_OBJECT
public:
    explicit FullStatsLayout(ReviewState &state, QWidget *parent = nullptr);
    const StatsSections &sections() const { return *m_sections; }

private:
    StatsSections *m_sections;
};

} // namespace quillbay
