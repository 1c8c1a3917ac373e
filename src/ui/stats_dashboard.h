#pragma once

#include <QWidget>

#include <array>
#include <chrono>

namespace quillbay {

class ReviewState;
class StatsSections;

// "1d 5h", "2h 10m" or "45m".
QString averageAgeLabel(std::chrono::minutes age);
// The flexible widths of the workload bar's two segments: round(100 × count ÷ pending).
std::array<int, 2> workloadFlex(qint64 toReview, qint64 approved, qint64 pending);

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
