/*
 * Registers routes on the embedded server that imitate a small REST and GraphQL host. REST answers
 * go through conditional(), which tags the body and chooses between 200 and 304, and then through
 * quota, which adds the rate-limit headers. GraphQL answers are built from the pending list and
 * are charged on each request. Handlers run on the server's side while a test calls setPending()
 * or reads the counters, so the list sits behind a mutex and the counters are atomic.
 */
#include "support/etag_github_host.h"

#include <functional>
#include <sstream>

namespace quillbay::test {

using Json = nlohmann::ordered_json;

// An empty prefix gives "" and "/graphql"; "/api" gives "/api/v3" and "/api/graphql".
EtagGitHubHost::EtagGitHubHost(const std::string &prefix)
    : m_rest(prefix.empty() ? std::string() : prefix + "/v3")
    , m_graphQL(prefix + "/graphql")
{
    // The figures are constants, so a client sees 4900 remaining however much it has been charged;
    // charged() holds the real count. Handlers capture this lambda by copy because it is a local
    // of the constructor and they outlive it.
    const auto quota = [](FakeResponse response, const std::string &resource) {
        response.headers.push_back({"x-ratelimit-limit", "5000"});
        response.headers.push_back({"x-ratelimit-remaining", "4900"});
        response.headers.push_back({"x-ratelimit-reset", "4102444800"});
        response.headers.push_back({"x-ratelimit-resource", resource});
        return response;
    };
    server.on("GET", m_rest + "/user", [this, quota](const RecordedRequest &request) {
        return quota(conditional(request, R"({"login":"octocat","id":1})"), "core");
    });
    server.on("POST", m_graphQL, [this, quota](const RecordedRequest &) {
        ++m_charged;
        Json nodes = Json::array();
        {
            // The lock covers only the copying; the answer is built and serialised after it is
            // released, so setPending() is not held up by that.
            const std::lock_guard lock(m_mutex);
            for (const Json &node : m_pending)
                nodes.push_back(node);
        }
        const Json body = {{"data",
                            {{"search",
                              {{"nodes", nodes},
                               {"pageInfo", {{"hasNextPage", false}, {"endCursor", nullptr}}}}}}}};
        return quota(FakeResponse::json(body.dump()), "graphql");
    });
    server.on("GET", m_rest + "/search/issues", [this, quota](const RecordedRequest &request) {
        return quota(
            conditional(request, R"({"total_count":0,"incomplete_results":false,"items":[]})"),
            "search");
    });
    // Any commit gets the same body, but the path goes into the tag, so a tag obtained for one
    // commit does not yield a 304 for another.
    server.on("GET", m_rest + "/repos/acme/api/commits/[^/]+/check-runs",
              [this, quota](const RecordedRequest &request) {
                  return quota(conditional(request,
                                           R"({"total_count":1,"check_runs":[)"
                                           R"({"status":"in_progress","conclusion":null}]})"),
                               "core");
              });
    server.on("GET", m_rest + "/repos/acme/api/commits/[^/]+/status",
              [this, quota](const RecordedRequest &request) {
                  return quota(
                      conditional(request, R"({"state":"pending","statuses":[],"total_count":0})"),
                      "core");
              });
    server.on("GET", m_rest + "/repos/acme/api/pulls/[0-9]+/files",
              [this, quota](const RecordedRequest &request) {
                  // The counts agree with the patch: one context line and one added line make "-1
                  // +1,2", with 1 addition and 0 deletions. Keep them in step when editing either.
                  const Json files = Json::array({{{"filename", "src/app.cpp"},
                                                   {"status", "modified"},
                                                   {"additions", 1},
                                                   {"deletions", 0},
                                                   {"changes", 1},
                                                   {"patch", "@@ -1 +1,2 @@\n a\n+b"}}});
                  return quota(conditional(request, files.dump()), "core");
              });
}

QString EtagGitHubHost::apiBase() const
{
    return server.baseUrl() + QString::fromStdString(m_rest);
}

void EtagGitHubHost::setPending(std::vector<Json> nodes)
{
    const std::lock_guard lock(m_mutex);
    m_pending = std::move(nodes);
}

// Only number, title and head vary; the timestamps are fixed, so a changed head does not move
// updatedAt. The requested reviewer is the login that the user route reports.
Json EtagGitHubHost::pullRequest(int number, const std::string &title, const std::string &head)
{
    return {{"number", number},
            {"title", title},
            {"url", "https://github.com/acme/api/pull/" + std::to_string(number)},
            {"headRefOid", head},
            {"baseRefOid", "base"},
            {"repository", {{"nameWithOwner", "acme/api"}}},
            {"author", {{"login", "hubot"}}},
            {"createdAt", "2024-05-01T10:00:00Z"},
            {"updatedAt", "2024-05-02T10:00:00Z"},
            {"isDraft", false},
            {"latestReviews", {{"nodes", Json::array()}}},
            {"labels", {{"nodes", Json::array()}}},
            {"reviewRequests",
             {{"nodes", Json::array({{{"requestedReviewer",
                                       {{"__typename", "User"}, {"login", "octocat"}}}}})}}}};
}

void EtagGitHubHost::resetCounts()
{
    m_charged = 0;
    m_notModified = 0;
}

FakeResponse EtagGitHubHost::conditional(const RecordedRequest &request, const std::string &body)
{
    std::ostringstream tag;
    // The same path and body hash to the same tag within a run, so a repeated request can match,
    // while a changed body gets a new tag. The quotes belong to the ETag syntax and take part in
    // the comparison. The query is not hashed.
    tag << '"' << std::hex << std::hash<std::string>{}(request.path + body) << '"';
    if (request.header("if-none-match") == tag.str()) {
        ++m_notModified;
        FakeResponse response;
        response.status = 304;
        // A 304 has no body, so the default JSON content type is dropped; the tag is still
        // repeated.
        response.contentType.clear();
        response.headers.push_back({"ETag", tag.str()});
        return response;
    }
    ++m_charged;
    FakeResponse response = FakeResponse::json(body);
    response.headers.push_back({"ETag", tag.str()});
    return response;
}

} // namespace quillbay::test
