/*
 * Builds merge request lists in memory as JSON, so that a benchmark's loopback host can answer
 * like GitLab with a size, head commits and labels chosen by its caller.
 */
#pragma once

#include <QString>

#include <nlohmann/json.hpp>

// GitLab merge requests 1..count as the host lists them; heads are "h{i}{headSuffix}".
inline nlohmann::json gitLabMergeRequests(int count, const QString &headSuffix,
                                          const nlohmann::json &labels)
{
    // An explicit array, since a default-constructed json is null: with a count of 0 the result is
    // [].
    nlohmann::json list = nlohmann::json::array();
    for (int i = 1; i <= count; ++i)
        list.push_back(
            {{"id", i},
             {"iid", i},
             {"title", QStringLiteral("Change %1").arg(i).toStdString()},
             {"created_at", "2024-05-01T10:00:00Z"},
             {"updated_at", "2024-05-02T10:00:00Z"},
             {"author", {{"username", "jdoe"}}},
             {"labels", labels},
             {"draft", false},
             {"sha", (QStringLiteral("h%1").arg(i) + headSuffix).toStdString()},
             {"web_url",
              QStringLiteral("https://g.test/team/app/-/merge_requests/%1").arg(i).toStdString()}});
    return list;
}
