#pragma once

#include <QString>

#include <array>
#include <chrono>

namespace quillbay {

// "1d 5h", "2h 10m" or "45m".
QString averageAgeLabel(std::chrono::minutes age);
// The flexible widths of the workload bar's two segments: round(100 × count ÷ pending).
std::array<int, 2> workloadFlex(qint64 toReview, qint64 approved, qint64 pending);

} // namespace quillbay
