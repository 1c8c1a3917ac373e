#pragma once

#include "models/hosting_records.h"

#include "models/host_json.h"

#include <optional>

namespace quillbay {

// The checks of one head commit counted by outcome. GitHub reports CI two ways: check
// runs (GitHub Actions and other apps) and commit statuses (the older statuses API,
// still used by many external CI services); a commit may carry either or both.
class CiTally
{
public:
    // One element of "check_runs", judged by its "status" and "conclusion".
    void addCheckRun(hostjson::Value run);
    // One element of a combined status's "statuses", judged by its "state".
    void addCommitStatus(hostjson::Value status);

    // The aggregated status over `total` checks (the hosts' own counts, which may exceed
    // the checks read); unknown when there are none.
    CiStatus status(qint64 total, std::optional<QString> webUrl) const;

private:
    qint64 m_failed = 0;
    qint64 m_running = 0;
    qint64 m_pending = 0;
    qint64 m_passed = 0;
};

} // namespace quillbay
