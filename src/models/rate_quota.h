#pragma once

#include <QDateTime>
#include <QString>

namespace quillbay {

// What a host's rate-limit headers said about one of its quotas (GitHub: "core",
// "graphql", "search"), as of the last answer that carried them.
struct RateQuota
{
    QString resource;
    qint64 limit = 0;
    qint64 remaining = 0;
    QDateTime resetsAt;

    // The share of the quota left, 0..1; 1 for a quota without a limit.
    double remainingShare() const { return limit > 0 ? double(remaining) / double(limit) : 1.0; }
    bool operator==(const RateQuota &other) const = default;
};

} // namespace quillbay
