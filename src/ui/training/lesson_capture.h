#pragma once

#include "models/hosting_records.h"
#include "models/pr_diff_models.h"
#include "models/team_profile.h"

#include <QList>
#include <QString>

#include <optional>

namespace quillbay {

// The request's changes condensed for a lesson: "### file" headers with the added and
// removed lines, at most 500 characters (cut ones end in "...").
QString extractDiffContext(const QList<PrFile> &files);

// The lesson for a reviewer's explanation of the request; nothing for a blank text.
std::optional<ReviewLesson> lessonFrom(const QString &text, const ReviewRequest &request,
                                       const QList<PrFile> &files);

} // namespace quillbay
