#pragma once

#include "models/hosting_records.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <array>

namespace quillbay {

enum class PrSortField { created, updated };

// Figures over a pending list. "Actionable" means nobody has approved the request yet;
// ages run from createdAt to `now` and are cut to whole units.
namespace inbox {

bool isActionable(const ReviewRequest &request);
qint64 ageInWholeDays(const ReviewRequest &request, const QDateTime &now);

// Whether the hide flags keep the request: not approved while hideApproved is set, asked
// of the user in person while directOnly is set.
bool passesHideFilters(const ReviewRequest &request, bool hideApproved, bool directOnly);
// The list a request view shows: what the hide flags keep, then the search (title, number,
// repository short name; case-insensitive), then sorted.
QList<ReviewRequest> filterAndSort(const QList<ReviewRequest> &pending, bool hideApproved,
                                   const QString &query, PrSortField field, bool descending,
                                   bool directOnly = false);
bool matchesSearch(const ReviewRequest &request, const QString &lowerQuery);

qint64 approvedCount(const QList<ReviewRequest> &pending);
qint64 needsFirstReviewCount(const QList<ReviewRequest> &pending);
// Actionable requests older than two whole days.
qint64 urgentCount(const QList<ReviewRequest> &pending, const QDateTime &now);
qint64 boardOnlyCount(const QList<ReviewRequest> &pending);

// Actionable requests by whole days: 0 (or negative), 1–2, 3–6, 7 or more.
std::array<qint64, 4> actionableAgeBuckets(const QList<ReviewRequest> &pending,
                                           const QDateTime &now);
// Mean age of the actionable requests in whole minutes (0 without any).
qint64 averageActionableAgeMinutes(const QList<ReviewRequest> &pending, const QDateTime &now);
// Actionable requests per repository, largest count first (ties in order of appearance).
QList<QPair<QString, qint64>> actionableByRepo(const QList<ReviewRequest> &pending);

} // namespace inbox

} // namespace quillbay
