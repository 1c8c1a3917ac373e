#include "services/github_ci_tally.h"

#include "models/json_util.h"

#include <QStringList>

namespace quillbay {

void CiTally::addCheckRun(const Json &run)
{
    static const QStringList pendingStates = {QStringLiteral("queued"), QStringLiteral("waiting"),
                                              QStringLiteral("requested"),
                                              QStringLiteral("pending")};
    static const QStringList failedConclusions = {
        QStringLiteral("failure"), QStringLiteral("action_required"), QStringLiteral("timed_out")};
    static const QStringList passedConclusions = {
        QStringLiteral("success"), QStringLiteral("neutral"), QStringLiteral("skipped"),
        QStringLiteral("stale")};
    const QString status = json::stringOr(run, "status");
    const QString conclusion = json::stringOr(run, "conclusion");
    if (status == QLatin1String("in_progress"))
        ++m_running;
    else if (pendingStates.contains(status))
        ++m_pending;
    else if (failedConclusions.contains(conclusion))
        ++m_failed;
    else if (passedConclusions.contains(conclusion))
        ++m_passed;
}

void CiTally::addCommitStatus(const Json &status)
{
    const QString state = json::stringOr(status, "state");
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
