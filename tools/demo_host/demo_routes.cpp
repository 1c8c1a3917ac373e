/*
 * Imitates a set of GitLab and GitHub web API endpoints with answers built from the demo data. The
 * DemoRoutes constructor registers the handlers on the HTTP server; a typical handler checks the
 * token header, finds the request by project and number, turns it into the host's JSON shape and
 * sends it through reply(). The demo data stays read-only. What clients send is kept in two
 * members under m_mutex: the recorded posts, which /demo/reviews returns, and the viewed-file
 * marks, which the GraphQL handler uses. Handlers capture this, so the object has to outlive the
 * server's use of them.
 */
#include "demo_routes.h"

#include "demo_blueprint.h"
#include "demo_data.h"
#include "unified_diff.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <ctime>

namespace quillbay::demo {

namespace {

using Json = nlohmann::ordered_json;

// Ages are relative to the moment of the call, so the sample data stays equally old however long
// the host runs, and two calls for the same request can differ.
std::string timestamp(int ageMinutes)
{
    // The cast comes before the multiplication so that the seconds are computed in time_t rather
    // than int; an age of 40 gives 2400 seconds.
    const std::time_t now = std::time(nullptr) - std::time_t(ageMinutes) * 60;
    std::tm utc{};
    // gmtime_r writes into the local struct, whereas gmtime shares one static buffer between the
    // threads that may be serving requests at the same time.
    gmtime_r(&now, &utc);
    // The format yields 20 characters for a four-digit year, which fits with its terminating NUL.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// A text field of a posted JSON body, or empty.
std::string textField(const Json &body, const char *key)
{
    // The checks run from left to right and each one needs the one before: indexing a const object
    // with a missing key is not allowed, and a body that failed to parse is not an object. A value
    // of another type, such as a number, also counts as empty.
    return body.is_object() && body.contains(key) && body[key].is_string()
               ? body[key].get<std::string>()
               : std::string();
}

// Returns void, so a handler can write "return reply(...)" to answer and leave in one step. Json
// is the ordered variant, so keys go out in the order the code lists them. dump() expects UTF-8
// text, which is why file bytes are passed in as Base64.
void reply(httplib::Response &response, const Json &body, int status = 200)
{
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

// Compares the full GitLab path, so acme/payments/gateway matches and its shortened GitHub form
// does not. The pointer refers to the static demo data and stays valid; nullptr means there is no
// such request.
const DemoRequest *findRequest(const std::string &project, int number)
{
    for (const DemoRequest &request : demoRequests())
        if (request.number == number && request.project == project)
            return &request;
    return nullptr;
}

// GitHub names have two parts: the owner and the repository.
std::string gitHubRepo(const std::string &project)
{
    // Joins the text before the first slash with the text from the last slash on:
    // acme/payments/gateway becomes acme/gateway, and acme/web stays as it is because both slashes
    // are the same. The name must contain a slash, since substr() throws when rfind() finds none.
    return project.substr(0, project.find('/')) + project.substr(project.rfind('/'));
}

// The counterpart of findRequest() for GitHub routes: it shortens the stored project name and
// compares that, so request 42 is found under acme/gateway.
const DemoRequest *findGitHubRequest(const std::string &repo, int number)
{
    for (const DemoRequest &request : demoRequests())
        if (request.number == number && gitHubRepo(request.project) == repo)
            return &request;
    return nullptr;
}

// Cuts one page out of a JSON array using the per_page and page parameters, with defaults of 20
// and 1. Throws if a given value does not start with a number.
Json page(const Json &all, const httplib::Request &request)
{
    const size_t perPage =
        request.has_param("per_page") ? std::stoul(request.get_param_value("per_page")) : 20;
    const size_t number =
        request.has_param("page") ? std::stoul(request.get_param_value("page")) : 1;
    Json slice = Json::array();
    // Pages count from 1: page 2 of 20 covers indices 20 to 39. The check against all.size()
    // shortens the last page, so page 18 of 341 entries holds index 340 alone, and a page past the
    // end gives an empty array.
    for (size_t i = (number - 1) * perPage; i < all.size() && i < number * perPage; ++i)
        slice.push_back(all[i]);
    return slice;
}

std::string base64(const std::string &bytes)
{
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Writing i + 2 < size() instead of i < size() - 2 matters for short input, where the unsigned
    // subtraction would wrap around.
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts to unsigned char keep bytes from 0x80 upwards from being sign-extended over
        // their neighbours. The three bytes form a 24-bit number that is read back as four 6-bit
        // indices: "mod" is 0x6D6F64, giving 27, 22, 61 and 36, hence "bW9k".
        const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 |
                           (unsigned char)bytes[i + 2];
        out += {table[v >> 18], table[v >> 12 & 63], table[v >> 6 & 63], table[v & 63]};
        // A full line is 60 characters plus its line feed, 61 in all, so the remainder is 60 just
        // when a line fills up: at size 60, then at 121. That is 45 input bytes per line, and
        // input of exactly 45 bytes ends with a line feed.
        if (out.size() % 61 == 60)
            out += '\n'; // the hosts wrap Base64 content at 60 characters
    }
    // At most two bytes are left. One byte gives two characters and two padding signs, so "a"
    // becomes "YQ=="; two bytes give three and one. When the length is a multiple of three,
    // neither branch runs, and empty input gives empty output.
    if (i + 1 == bytes.size()) {
        const unsigned v = (unsigned char)bytes[i] << 16;
        out += {table[v >> 18], table[v >> 12 & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
        out += {table[v >> 18], table[v >> 12 & 63], table[v >> 6 & 63], '='};
    }
    return out;
}

// Looks for the path a file has after the request: a renamed file is found under its new path
// only, and a removed one, whose new text is empty, is skipped.
const DemoFile *findFile(const DemoRequest &request, const std::string &path)
{
    for (const DemoFile &file : request.files)
        if (file.newPath == path && !file.newText.empty())
            return &file;
    return nullptr;
}

// A file's text in a demo project: the blueprint's, or the newest a request gives it.
const std::string *findFileText(const std::string &project, const std::string &path)
{
    // The blueprint is settled here in full: a path it lacks gives nullptr without a search
    // through the requests.
    if (project == blueprintProject)
        return blueprintFile(path);
    // Both hosts share this search, so the project may come in its full GitLab form or its
    // two-part GitHub form. The first request in list order that has the path supplies the text;
    // no commit or branch plays a part.
    for (const DemoRequest &request : demoRequests())
        if (request.project == project || gitHubRepo(request.project) == project)
            if (const DemoFile *file = findFile(request, path))
                return &file->newText;
    return nullptr;
}

// Counts the lines that begin with the given character. For a patch of "@@ -1 +1 @@", "-a" and
// "+b" it finds one '+' and one '-', because the hunk header begins with '@'.
int lineCount(const std::string &patch, char prefix)
{
    int count = 0;
    for (size_t at = 0; at < patch.size(); at = patch.find('\n', at) + 1) {
        count += patch[at] == prefix;
        // Needed for a last line without a line feed: find() would return npos there, adding 1
        // would wrap to 0, and the loop would start over without end.
        if (patch.find('\n', at) == std::string::npos)
            break;
    }
    return count;
}

// ---- GitLab shapes ----

Json gitLabMergeRequest(const DemoRequest &request, const std::string &webBase)
{
    Json labels = request.labels;
    // The ids are computed from the data so that they stay the same between calls: request 42 has
    // id 10042, and acme/web, 8 characters long, has project_id 108. The routes look requests up
    // by project path and iid, not by these ids. Halving the age puts the update after the
    // creation: 40 minutes old means updated 20 minutes ago.
    return {{"id", 10000 + request.number},
            {"iid", request.number},
            {"project_id", 100 + int(request.project.size())},
            {"title", request.title},
            {"description", ""},
            {"state", "opened"},
            {"created_at", timestamp(request.ageMinutes)},
            {"updated_at", timestamp(request.ageMinutes / 2)},
            {"author", {{"id", 7}, {"username", request.author}, {"name", request.author}}},
            {"labels", labels},
            {"draft", request.draft},
            {"upvotes", int(request.approvedBy.size())},
            {"sha", request.headSha},
            {"web_url", webBase + "/" + request.project + "/-/merge_requests/" +
                            std::to_string(request.number)},
            {"references",
             {{"short", "!" + std::to_string(request.number)},
              {"full", request.project + "!" + std::to_string(request.number)}}}};
}

Json gitLabApprovals(const DemoRequest &request)
{
    // Starting from an explicit array makes a request without approvals send [] instead of null.
    // The other lists in these routes start the same way.
    Json approvedBy = Json::array();
    for (const std::string &user : request.approvedBy)
        approvedBy.push_back({{"user", {{"id", 7}, {"username", user}, {"name", user}}}});
    // A single approval is enough for "approved"; there is no required number.
    return {{"iid", request.number},
            {"approved", !request.approvedBy.empty()},
            {"approved_by", approvedBy}};
}

// The kind of change follows from the file's fields: an empty old text means new, an empty new
// text deleted, and differing paths renamed. deploy/legacy-backup.sh therefore gets b_mode "0" and
// deleted_file true. A binary file keeps the "diff" key with an empty string, unlike the GitHub
// shape, which drops its patch.
Json gitLabChange(const DemoFile &file)
{
    return {{"old_path", file.oldPath},
            {"new_path", file.newPath},
            {"a_mode", file.oldText.empty() ? "0" : "100644"},
            {"b_mode", file.newText.empty() ? "0" : "100644"},
            {"new_file", file.oldText.empty()},
            {"renamed_file", file.oldPath != file.newPath},
            {"deleted_file", file.newText.empty()},
            {"diff", file.binary ? "" : unifiedDiff(file.oldText, file.newText)}};
}

Json diffRefs(const DemoRequest &request)
{
    // The demo data knows one base commit per request, so it serves as the start commit too.
    return {{"base_sha", request.baseSha},
            {"head_sha", request.headSha},
            {"start_sha", request.baseSha}};
}

// ---- GitHub shapes ----

std::string checkRunStatus(const std::string &pipeline)
{
    // The statuses success, failed and manual all end up as "completed"; what tells them apart is
    // the conclusion that the check-runs route adds.
    if (pipeline == "running")
        return "in_progress";
    if (pipeline == "pending")
        return "queued";
    return "completed";
}

// Builds the pull request node shared by the review search and the project board. Approvals become
// reviews in state APPROVED. The search asks for the commit ids, the board does not.
Json gitHubPullRequestNode(const DemoRequest &request, const std::string &webBase, bool withShas)
{
    Json reviews = Json::array();
    for (const std::string &login : request.approvedBy)
        reviews.push_back({{"state", "APPROVED"}, {"author", {{"login", login}}}});
    Json labels = Json::array();
    for (const std::string &label : request.labels)
        labels.push_back({{"name", label}});
    const std::string repo = gitHubRepo(request.project);
    Json node = {{"number", request.number},
                 {"title", request.title},
                 {"url", webBase + "/" + repo + "/pull/" + std::to_string(request.number)}};
    // Added at this point rather than at the end because the ordered JSON keeps insertion order,
    // which places the ids right after the url.
    if (withShas) {
        node["headRefOid"] = request.headSha;
        node["baseRefOid"] = request.baseSha;
    }
    node["repository"] = {{"nameWithOwner", repo}};
    node["author"] = {{"login", request.author}};
    node["createdAt"] = timestamp(request.ageMinutes);
    node["updatedAt"] = timestamp(request.ageMinutes / 2);
    node["isDraft"] = request.draft;
    node["latestReviews"] = {{"nodes", reviews}};
    node["labels"] = {{"nodes", labels}};
    return node;
}

// Used both to assign board items and to list the status options, so the two agree on the names.
// The assignment takes the index modulo 3, which has to change along with the number of columns.
const char *const boardColumns[] = {"Todo", "In review", "Done"};

Json boardItems(const std::string &webBase)
{
    // Returns ten items: six requests, three issues and one draft. Their contents carry different
    // keys, so a reader has to go by __typename.
    Json nodes = Json::array();
    int index = 0;
    for (const DemoRequest &request : demoRequests()) {
        Json content = gitHubPullRequestNode(request, webBase, false);
        content["state"] = "OPEN";
        content["__typename"] = "PullRequest";
        const std::string column = boardColumns[index++ % 3];
        // The empty object ahead of the status stands for a field value the query selects nothing
        // from, so a client has to search the nodes for the one whose field is "Status" instead of
        // taking the first.
        nodes.push_back(
            {{"content", content},
             {"fieldValues",
              {{"nodes", {Json::object(), {{"name", column}, {"field", {{"name", "Status"}}}}}}}}});
    }
    for (const DemoIssue &issue : demoIssues()) {
        const std::string repo = gitHubRepo(issue.project);
        nodes.push_back(
            {{"content",
              {{"number", issue.number},
               {"title", issue.title},
               {"url", webBase + "/" + repo + "/issues/" + std::to_string(issue.number)},
               {"repository", {{"nameWithOwner", repo}}},
               {"__typename", "Issue"}}},
             {"fieldValues", {{"nodes", {{{"name", "Todo"}, {"field", {{"name", "Status"}}}}}}}}});
    }
    // A draft has no number, url or repository, and its empty field values put it in no column,
    // which covers the case of an item without a status.
    nodes.push_back({{"content", {{"title", "Collect ideas for Q3"}, {"__typename", "DraftIssue"}}},
                     {"fieldValues", {{"nodes", Json::array()}}}});
    return nodes;
}

// Finds the operation by text search, without parsing GraphQL. From "query PendingReviews($first:
// Int!) {" it takes what lies between the keyword and the next bracket, space or brace, hence
// "PendingReviews". An unnamed operation gives an empty string, which the caller answers as
// unknown. "query " is tried first, so a mutation document must not contain that text.
std::string operationName(const std::string &document)
{
    for (const char *keyword : {"query ", "mutation "}) {
        const size_t at = document.find(keyword);
        if (at != std::string::npos) {
            const size_t start = at + std::string(keyword).size();
            const size_t end = document.find_first_of("( {", start);
            return document.substr(start, end - start);
        }
    }
    return {};
}

} // namespace

// Returns a copy made under the lock, so callers can walk the list while other threads go on
// recording.
std::vector<DemoRoutes::Post> DemoRoutes::posts() const
{
    std::lock_guard lock(m_mutex);
    return m_posts;
}

// Stores the body as it arrived, along with the status the client is about to get. Callers run it
// for refused posts too, but after the token check and the look-up, so posts answered with 401 or
// 404 do not appear.
void DemoRoutes::record(const std::string &path, const std::string &body, int status)
{
    std::lock_guard lock(m_mutex);
    m_posts.push_back({path, body, status});
}

DemoRoutes::DemoRoutes(httplib::Server &server, std::string webBase)
    : m_webBase(std::move(webBase))
{
    addGitLab(server);
    addGitHub(server);
    server.Get("/demo/reviews", [this](const httplib::Request &, httplib::Response &response) {
        Json list = Json::array();
        for (const Post &post : posts()) {
            // With exceptions turned off, a body that is not JSON comes back as discarded and is
            // listed as a plain string. This includes the empty body an approval may have.
            const Json body = Json::parse(post.body, nullptr, false);
            list.push_back({{"path", post.path},
                            {"status", post.status},
                            {"body", body.is_discarded() ? Json(post.body) : body}});
        }
        reply(response, list);
    });
}

void DemoRoutes::addGitLab(httplib::Server &server)
{
    // Any non-empty token will do. On failure the 401 has already been written, so a handler has
    // to return without touching the response again. The handlers capture this lambda by value
    // because it is a local that is gone once the routes are registered.
    const auto authorised = [](const httplib::Request &request, httplib::Response &response) {
        if (!request.get_header_value("PRIVATE-TOKEN").empty())
            return true;
        reply(response, {{"message", "401 Unauthorized"}}, 401);
        return false;
    };
    // The project group may contain slashes and ends before /merge_requests/, so
    // .../projects/acme/payments/gateway/merge_requests/42 yields "acme/payments/gateway" and
    // "42". The second group admits digits only, which std::stoi relies on.
    const std::string mr = R"(/api/v4/projects/(.+?)/merge_requests/(\d+))";

    server.Get("/api/v4/user", [=, this](const httplib::Request &request,
                                         httplib::Response &response) {
        if (authorised(request, response))
            reply(
                response,
                {{"id", 1}, {"username", "demo"}, {"name", "Demo Reviewer"}, {"state", "active"}});
    });
    server.Get("/api/v4/merge_requests",
               [=, this](const httplib::Request &request, httplib::Response &response) {
                   if (!authorised(request, response))
                       return;
                   // Lists all demo requests; of the query parameters only page and per_page have
                   // an effect.
                   Json all = Json::array();
                   for (const DemoRequest &demo : demoRequests())
                       all.push_back(gitLabMergeRequest(demo, m_webBase));
                   reply(response, page(all, request));
               });
    server.Get("/api/v4/issues",
               [=, this](const httplib::Request &request, httplib::Response &response) {
                   if (!authorised(request, response))
                       return;
                   Json all = Json::array();
                   for (const DemoIssue &issue : demoIssues())
                       all.push_back({{"id", 5000 + issue.number},
                                      {"iid", issue.number},
                                      {"title", issue.title},
                                      {"state", "opened"},
                                      {"updated_at", timestamp(issue.ageMinutes)},
                                      {"web_url", m_webBase + "/" + issue.project + "/-/issues/" +
                                                      std::to_string(issue.number)}});
                   reply(response, page(all, request));
               });
    // One route serves five views. The optional last group is empty for the plain merge request,
    // and otherwise its text selects the answer.
    server.Get(mr + "(/changes|/diffs|/pipelines|/approvals)?", [=, this](
                                                                    const httplib::Request &request,
                                                                    httplib::Response &response) {
        if (!authorised(request, response))
            return;
        const DemoRequest *demo = findRequest(request.matches[1], std::stoi(request.matches[2]));
        if (!demo)
            return reply(response, {{"message", "404 Not found"}}, 404);
        const std::string part = request.matches[3];
        if (part == "/approvals")
            return reply(response, gitLabApprovals(*demo));
        if (part == "/pipelines") {
            // The list holds one pipeline, whose id derives from the request number: 942 for
            // request 42.
            return reply(
                response,
                Json::array({{{"id", 900 + demo->number},
                              {"iid", 12},
                              {"sha", demo->headSha},
                              {"ref", "feature"},
                              {"status", demo->pipelineStatus},
                              {"web_url", m_webBase + "/" + demo->project + "/-/pipelines/" +
                                              std::to_string(900 + demo->number)}}}));
        }
        Json changes = Json::array();
        for (const DemoFile &file : demo->files)
            changes.push_back(gitLabChange(file));
        // /diffs is paged while /changes below sends the whole list, so request 512 gives 20
        // entries on the first page here and 341 there.
        if (part == "/diffs")
            return reply(response, page(changes, request));
        Json body = gitLabMergeRequest(*demo, m_webBase);
        body["diff_refs"] = diffRefs(*demo);
        if (part == "/changes")
            body["changes"] = changes;
        reply(response, body);
    });
    server.Get(R"(/api/v4/projects/(.+?)/repository/files/(.+))",
               [=, this](const httplib::Request &request, httplib::Response &response) {
                   if (!authorised(request, response))
                       return;
                   const std::string path = request.matches[2];
                   const std::string *text = findFileText(request.matches[1], path);
                   if (!text)
                       return reply(response, {{"message", "404 File Not Found"}}, 404);
                   // Without a slash rfind() returns npos, and adding 1 wraps to 0, so "go.mod" is
                   // kept whole while "deploy/backup-job.yaml" becomes "backup-job.yaml". The size
                   // counts the bytes before encoding. The ref is echoed and does not influence
                   // the text.
                   reply(response, {{"file_name", path.substr(path.rfind('/') + 1)},
                                    {"file_path", path},
                                    {"size", text->size()},
                                    {"encoding", "base64"},
                                    {"content", base64(*text)},
                                    {"ref", request.get_param_value("ref")}});
               });
    server.Post(mr + "/(approve|notes|discussions)",
                [=, this](const httplib::Request &request, httplib::Response &response) {
                    if (!authorised(request, response))
                        return;
                    const DemoRequest *demo =
                        findRequest(request.matches[1], std::stoi(request.matches[2]));
                    if (!demo)
                        return reply(response, {{"message", "404 Not found"}}, 404);
                    // The status is fixed before recording so that the log and the answer agree.
                    // An approval is only logged: the approvals view keeps showing the names from
                    // the demo data.
                    const int status = demo->locked ? 403 : 201;
                    record(request.path, request.body, status);
                    if (demo->locked)
                        return reply(response, {{"message", "403 Forbidden"}}, 403);
                    // The id is the number of posts recorded so far, this one and refused ones
                    // included. record() has released the mutex by now, so posts() can take it
                    // again.
                    reply(response, {{"id", int(posts().size())}}, 201);
                });
}

void DemoRoutes::addGitHub(httplib::Server &server)
{
    const auto authorised = [](const httplib::Request &request, httplib::Response &response) {
        // rfind() with position 0 can match only at the start, which makes this a prefix test.
        if (request.get_header_value("Authorization").rfind("Bearer ", 0) == 0)
            return true;
        reply(response, {{"message", "Requires authentication"}}, 401);
        return false;
    };
    // Exactly two path parts, as in acme/gateway, so look-ups go through findGitHubRequest().
    const std::string pull = R"(/repos/([^/]+/[^/]+)/pulls/(\d+))";

    server.Get("/user", [=, this](const httplib::Request &request, httplib::Response &response) {
        if (authorised(request, response))
            reply(response, {{"login", "demo"}, {"id", 1}, {"type", "User"}});
    });
    server.Get("/search/issues", [=, this](const httplib::Request &request,
                                           httplib::Response &response) {
        if (!authorised(request, response))
            return;
        Json items = Json::array();
        for (const DemoIssue &issue : demoIssues()) {
            const std::string repo = gitHubRepo(issue.project);
            items.push_back(
                {{"url", "/repos/" + repo + "/issues/" + std::to_string(issue.number)},
                 {"repository_url", m_webBase + "/repos/" + repo},
                 {"html_url", m_webBase + "/" + repo + "/issues/" + std::to_string(issue.number)},
                 {"number", issue.number},
                 {"title", issue.title},
                 {"state", "open"},
                 {"updated_at", timestamp(issue.ageMinutes)}});
        }
        // total_count covers the whole list while items holds the requested page, so a client can
        // tell whether more pages follow. The search text itself is not evaluated.
        reply(response, {{"total_count", items.size()},
                         {"incomplete_results", false},
                         {"items", page(items, request)}});
    });
    server.Get(pull + "(/files)?", [=, this](const httplib::Request &request,
                                             httplib::Response &response) {
        if (!authorised(request, response))
            return;
        const DemoRequest *demo =
            findGitHubRequest(request.matches[1], std::stoi(request.matches[2]));
        if (!demo)
            return reply(response, {{"message", "Not Found"}}, 404);
        // Without /files the answer is cut down to the number and the two commit ids.
        if (std::string(request.matches[3]).empty())
            return reply(response, {{"number", demo->number},
                                    {"head", {{"sha", demo->headSha}}},
                                    {"base", {{"sha", demo->baseSha}}}});
        Json files = Json::array();
        for (const DemoFile &file : demo->files) {
            // A binary file gets an empty patch, so both of its counts come out as 0.
            const std::string patch = file.binary ? "" : unifiedDiff(file.oldText, file.newText);
            const int additions = lineCount(patch, '+'), deletions = lineCount(patch, '-');
            // The order of the tests decides: added and removed come before renamed, and a rename
            // with edits stays "renamed". jobs/nightly_backup.py is such a case and carries both a
            // patch and its previous name.
            Json entry = {{"filename", file.newPath},
                          {"status", file.oldText.empty()           ? "added"
                                     : file.newText.empty()         ? "removed"
                                     : file.oldPath != file.newPath ? "renamed"
                                                                    : "modified"},
                          {"additions", additions},
                          {"deletions", deletions},
                          {"changes", additions + deletions}};
            if (!file.binary)
                entry["patch"] = patch;
            if (file.oldPath != file.newPath)
                entry["previous_filename"] = file.oldPath;
            files.push_back(entry);
        }
        reply(response, page(files, request));
    });
    server.Get(R"(/repos/([^/]+/[^/]+)/contents/(.+))",
               [=, this](const httplib::Request &request, httplib::Response &response) {
                   if (!authorised(request, response))
                       return;
                   const std::string *text = findFileText(request.matches[1], request.matches[2]);
                   if (!text)
                       return reply(response, {{"message", "Not Found"}}, 404);
                   reply(response, {{"type", "file"},
                                    {"encoding", "base64"},
                                    {"size", text->size()},
                                    {"path", request.matches[2]},
                                    {"content", base64(*text)}});
               });
    server.Get(
        R"(/repos/([^/]+/[^/]+)/commits/([0-9a-f]+)/check-runs)",
        [=, this](const httplib::Request &request, httplib::Response &response) {
            if (!authorised(request, response))
                return;
            // The commit id alone selects the request; the repository in the path is not compared.
            // An unknown commit is answered with an empty list, not with 404.
            Json runs = Json::array();
            for (const DemoRequest &demo : demoRequests())
                if (demo.headSha == std::string(request.matches[2]))
                    for (const char *name : {"build", "test", "lint"}) {
                        const std::string status = checkRunStatus(demo.pipelineStatus);
                        // The conclusion stays null while a run is queued or in progress. For a
                        // failed pipeline only "test" fails while "build" and "lint" succeed; a
                        // manual one gives action_required for all three.
                        Json conclusion = nullptr;
                        if (status == "completed")
                            conclusion =
                                demo.pipelineStatus == "failed" && std::string(name) == "test"
                                    ? "failure"
                                : demo.pipelineStatus == "manual" ? "action_required"
                                                                  : "success";
                        runs.push_back(
                            {{"name", name}, {"status", status}, {"conclusion", conclusion}});
                    }
            reply(response, {{"total_count", runs.size()}, {"check_runs", runs}});
        });
    // The demo's CI reports through check runs only; GitHub answers such a commit's
    // combined status with no statuses.
    server.Get(R"(/repos/([^/]+/[^/]+)/commits/([0-9a-f]+)/status)",
               [=](const httplib::Request &request, httplib::Response &response) {
                   if (!authorised(request, response))
                       return;
                   reply(response, {{"state", "pending"},
                                    {"sha", std::string(request.matches[2])},
                                    {"total_count", 0},
                                    {"statuses", Json::array()}});
               });
    server.Post(pull + "/(reviews|comments)", [=, this](const httplib::Request &request,
                                                        httplib::Response &response) {
        if (!authorised(request, response))
            return;
        const DemoRequest *demo =
            findGitHubRequest(request.matches[1], std::stoi(request.matches[2]));
        if (!demo)
            return reply(response, {{"message", "Not Found"}}, 404);
        // The two routes share this handler but differ in required fields, success status and
        // answer.
        const bool review = std::string(request.matches[3]) == "reviews";
        const Json body = Json::parse(request.body, nullptr, false);
        const auto text = [&](const char *key) { return textField(body, key); };
        std::string problem;
        // The object test comes first because contains() below it is meant for an object. An
        // approval may have no body, while any other event, a missing one included, needs one. For
        // a comment, "line" has to be present but its type is not checked.
        if (!body.is_object())
            problem = "Problems parsing JSON";
        else if (review && text("event") != "APPROVE" && text("body").empty())
            problem = "Body is required for the event " + text("event");
        else if (!review && (text("body").empty() || text("path").empty() ||
                             text("commit_id").empty() || !body.contains("line")))
            problem = "body, path, line and commit_id are required";
        // A lock outranks a validation problem, and the replies below test in the same order, so
        // the recorded status matches the one sent. An invalid comment on locked request 311 is
        // thus logged and answered as 403, not 422.
        const int status = demo->locked ? 403 : !problem.empty() ? 422 : review ? 200 : 201;
        record(request.path, request.body, status);
        if (demo->locked)
            return reply(response, {{"message", "Unable to create comment because issue is locked."}},
                         403);
        if (!problem.empty())
            return reply(response, {{"message", "Unprocessable Entity"}, {"errors", Json::array({problem})}},
                         422);
        Json answer = {{"id", int(posts().size())}, {"body", text("body")}};
        // A review answers with the state its event leads to, where anything but APPROVE and
        // REQUEST_CHANGES counts as a comment; a line comment answers with its path.
        if (review)
            answer["state"] = text("event") == "APPROVE"           ? "APPROVED"
                              : text("event") == "REQUEST_CHANGES" ? "CHANGES_REQUESTED"
                                                                   : "COMMENTED";
        else
            answer["path"] = text("path");
        reply(response, answer, status);
    });
    server.Post("/graphql", [this, authorised](const httplib::Request &request,
                                               httplib::Response &response) {
        if (!authorised(request, response))
            return;
        const Json body = Json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("query") || !body["query"].is_string())
            return reply(response, {{"message", "Problems parsing JSON"}}, 400);
        const std::string operation = operationName(body["query"].get<std::string>());
        // Missing variables become an empty object, so the value() calls below fall back to their
        // defaults.
        const Json variables = body.value("variables", Json::object());
        // Names the key under "data" that holds the project, following whichever flag the client
        // set: with "viewer" true the board arrives as data.viewer.projectV2. The branches for the
        // board and its status options use it.
        const std::string owner = variables.value("viewer", false) ? "viewer"
                                  : variables.value("user", false) ? "user"
                                                                   : "organization";
        if (operation == "PendingReviews") {
            Json nodes = Json::array();
            for (const DemoRequest &demo : demoRequests())
                nodes.push_back(gitHubPullRequestNode(demo, m_webBase, true));
            // All requests go out in one page, so hasNextPage is false and no cursor is needed.
            return reply(response,
                         {{"data",
                           {{"search",
                             {{"nodes", nodes},
                              {"pageInfo", {{"hasNextPage", false}, {"endCursor", nullptr}}}}}}}});
        }
        if (operation == "ProjectItems" || operation == "ProjectBoardPullRequests") {
            Json items = {{"nodes", boardItems(m_webBase)},
                          {"pageInfo", {{"hasNextPage", false}, {"endCursor", "MTA"}}}};
            return reply(response, {{"data", {{owner, {{"projectV2", {{"items", items}}}}}}}});
        }
        if (operation == "ProjectStatusOptions") {
            Json options = Json::array();
            for (const char *column : boardColumns)
                options.push_back({{"name", column}});
            return reply(
                response,
                {{"data", {{owner, {{"projectV2", {{"field", {{"options", options}}}}}}}}}});
        }
        // The branches above return without touching shared state and stay outside the lock. It is
        // held to the end of the handler because the rest reads or changes m_viewed; posts() and
        // record() take the same mutex and must not be called from here on.
        std::lock_guard lock(m_mutex);
        if (operation == "FileViewedStates") {
            const std::string repo =
                variables.value("owner", "") + "/" + variables.value("repo", "");
            const int number = variables.value("number", 0);
            const DemoRequest *demo = findGitHubRequest(repo, number);
            if (!demo)
                return reply(response, {{"data", {{"repository", nullptr}}}});
            // Together with the file path this forms the entry in m_viewed, such as
            // "acme/web#118:docs/ORDERS.md". The pull request id below is the same key with "PR_"
            // in front, so the mutations can rebuild the entry from the id a client sends back.
            const std::string key = repo + "#" + std::to_string(number);
            Json files = Json::array();
            for (const DemoFile &file : demo->files)
                files.push_back(
                    {{"path", file.newPath},
                     {"viewerViewedState",
                      m_viewed.count(key + ":" + file.newPath) ? "VIEWED" : "UNVIEWED"}});
            return reply(
                response,
                {{"data",
                  {{"repository",
                    {{"pullRequest",
                      {{"id", "PR_" + key},
                       {"files",
                        {{"nodes", files},
                         {"pageInfo", {{"hasNextPage", false}, {"endCursor", nullptr}}}}}}}}}}}});
        }
        if (operation == "MarkFileViewed" || operation == "UnmarkFileViewed") {
            std::string id = variables.value("pullRequestId", "");
            // Has to give the same text as the look-up in FileViewedStates: "PR_acme/web#118"
            // loses its prefix and gains ":" and the path. An id without the prefix is used as it
            // is. The path is not compared with the request's files.
            const std::string entry =
                (id.rfind("PR_", 0) == 0 ? id.substr(3) : id) + ":" + variables.value("path", "");
            if (operation == "MarkFileViewed")
                m_viewed.insert(entry);
            else
                m_viewed.erase(entry);
            return reply(response,
                         {{"data", {{"markFileAsViewed", {{"pullRequest", {{"id", id}}}}}}}});
        }
        // As usual in GraphQL, the failure is reported in an "errors" list under HTTP status 200.
        // Unnamed operations end up here too, with nothing after the message.
        reply(response, {{"errors", {{{"message", "Unknown operation " + operation}}}}});
    });
}

} // namespace quillbay::demo
