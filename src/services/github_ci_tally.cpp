/*
 * Sorts check runs and commit statuses into four shared counters and reduces these to one
 * CiStatus. Entries are added first, in any order and from either source; status() then reads the
 * counters without changing them. A failure outranks running, running outranks pending, and
 * pending outranks success.
 */
#include "services/github_ci_tally.h"

#include <QStringList>

namespace quillbay {

void CiTally::addCheckRun(hostjson::Value run)
{
    static const QStringList pendingStates = {QStringLiteral("queued"), QStringLiteral("waiting"),
                                              QStringLiteral("requested"),
                                              QStringLiteral("pending")};
    static const QStringList failedConclusions = {
        QStringLiteral("failure"), QStringLiteral("action_required"), QStringLiteral("timed_out")};
    static const QStringList passedConclusions = {
        QStringLiteral("success"), QStringLiteral("neutral"), QStringLiteral("skipped"),
        QStringLiteral("stale")};
    QString status;
    QString conclusion;
    hostjson::forEachField(run, [&](std::string_view key, hostjson::Value value) {
        if (key == "status")
            status = hostjson::optString(value).value_or(QString());
        else if (key == "conclusion")
            conclusion = hostjson::optString(value).value_or(QString());
    });
    // The status is tested before the conclusion, so a run that is queued or in progress counts as
    // such whatever conclusion it carries. A run that matches no list, such as one concluded
    // "cancelled", raises no counter.
    if (status == QLatin1String("in_progress"))
        ++m_running;
    else if (pendingStates.contains(status))
        ++m_pending;
    else if (failedConclusions.contains(conclusion))
        ++m_failed;
    else if (passedConclusions.contains(conclusion))
        ++m_passed;
}

void CiTally::addCommitStatus(hostjson::Value status)
{
    QString state;
    hostjson::forEachField(status, [&](std::string_view key, hostjson::Value value) {
        if (key == "state")
            state = hostjson::optString(value).value_or(QString());
    });
    if (state == QLatin1String("failure") || state == QLatin1String("error"))
        ++m_failed;
    else if (state == QLatin1String("pending"))
        ++m_pending;
    else if (state == QLatin1String("success"))
        ++m_passed;
}

CiStatus CiTally::status(qint64 total, std::optional<QString> webUrl) const
{
    if (total <= 0)
        return CiStatus::unknownStatus();
    if (m_failed > 0)
        return CiStatus(CiState::failure, total, m_failed, std::move(webUrl));
    // Two passed checks beside one in progress give running. When nothing failed, runs, waits or
    // passed, as when the checks were all cancelled, the result is cancelled and not success.
    CiState state = CiState::success;
    if (m_running > 0)
        state = CiState::running;
    else if (m_pending > 0)
        state = CiState::pending;
    else if (m_passed == 0)
        state = CiState::cancelled;
    return CiStatus(state, total, 0, std::move(webUrl));
}

} // namespace quillbay
