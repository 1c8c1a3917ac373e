#pragma once

#include "support/fake_http_server.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace quillbay::test {

// A GitHub-shaped host for one user ("octocat") whose REST answers carry an ETag and
// honour If-None-Match with 304, and which counts what GitHub would charge against the
// primary rate limit: every answer but a 304. Its pending list can change while a client
// polls it. GraphQL at "/graphql" (github.com) or, with an "/api" prefix, the Enterprise
// layout ("/api/v3/…", "/api/graphql").
class EtagGitHubHost
{
public:
    explicit EtagGitHubHost(const std::string &prefix = {});

    // The REST base to give a client ("http://127.0.0.1:N" or "…/api/v3").
    QString apiBase() const;
    QString instanceBase() const { return server.baseUrl(); }

    // Pending pull requests (GraphQL nodes); the heads' CI keeps running, so its status
    // is asked again on every poll.
    void setPending(std::vector<nlohmann::ordered_json> nodes);
    static nlohmann::ordered_json pullRequest(int number, const std::string &title,
                                              const std::string &head);

    int charged() const { return m_charged; }
    int notModified() const { return m_notModified; }
    void resetCounts();

    FakeHttpServer server;

private:
    FakeResponse conditional(const RecordedRequest &request, const std::string &body);

    std::string m_rest;
    std::string m_graphQL;
    mutable std::mutex m_mutex;
    std::vector<nlohmann::ordered_json> m_pending;
    std::atomic<int> m_charged{0};
    std::atomic<int> m_notModified{0};
};

} // namespace quillbay::test
