/*
 * Answers model and chat requests from a map of models and fixed review texts; no model is run.
 * For a chat, the message contents are joined into a prompt, which decides the file name and
 * language of the answer. The answer is split into words, each word becomes one JSON line, and the
 * joined lines go out in small delayed pieces. The handlers share m_models under m_mutex, so a
 * model stored by the create route is found by the chat, tags and show routes from then on.
 */
#include "ollama_routes.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <random>
#include <regex>
#include <thread>
#include <vector>

namespace quillbay::demo {

namespace {

using Json = nlohmann::ordered_json;

constexpr auto pieceDelay = std::chrono::milliseconds(12);
const char *const timestamp = "2025-05-01T10:00:00.000000Z";

std::string notFound(const std::string &name)
{
    return Json{{"error", "model \"" + name + "\" not found, try pulling it first"}}.dump();
}

// Builds a 64-character hex string by repeating one 16-digit hash four times. It has the length of
// a SHA-256 digest but is none; equal texts give equal digests within a run.
std::string digestOf(const std::string &text)
{
    const size_t hash = std::hash<std::string>{}(text);
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016zx", hash);
    return std::string(buffer) + std::string(buffer) + std::string(buffer) + std::string(buffer);
}

// The first file named in the prompt's headers ("─── path [status] ───").
std::string firstFile(const std::string &prompt)
{
    // The lazy group stops at the first bracketed lower-case status, so "─── src/a.cpp [modified]
    // ───" yields "src/a.cpp". A dot does not match a line break, so the header must sit on one
    // line.
    static const std::regex header("─── (.+?) \\[[a-z]+\\] ───");
    std::smatch match;
    if (std::regex_search(prompt, match, header))
        return match[1].str();
    return "main.go";
}

std::string reviewAnswer(const std::string &prompt)
{
    const std::string file = firstFile(prompt);
    // The prompt holds the contents of all messages, so the instruction is found whichever message
    // carries it. It must match to the letter; otherwise the English answer is sent.
    if (prompt.find("Antworte ausschließlich auf Deutsch") != std::string::npos)
        return "`" + file +
               "` — Eingabe wird ungeprüft übernommen 🔴\n"
               "  `token := r.URL.Query().Get(\"token\")`\n\n"
               "`" +
               file +
               "` — Fehler wird ignoriert 🟡\n"
               "  `_ = db.Close()`\n\n"
               "Empfehlung: Den Token nicht aus der URL lesen, sondern aus dem "
               "Authorization-Header.\nVERDICT:REJECT";
    return "`" + file +
           "` — input taken without validation 🔴\n"
           "  `token := r.URL.Query().Get(\"token\")`\n\n"
           "`" +
           file +
           "` — error ignored 🟡\n"
           "  `_ = db.Close()`\n\n"
           "Recommendation: Read the token from the Authorization header, not from the URL.\n"
           "VERDICT:REJECT";
}

// Splits the answer into token-like pieces: words with their following blanks.
std::vector<std::string> tokens(const std::string &text)
{
    std::vector<std::string> pieces;
    std::string current;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\n';
        // A piece ends only when a non-blank follows a blank, so runs of blanks stay with the word
        // before them: "a  b\nc" gives "a  ", "b\n" and "c". Joined again, the pieces equal the
        // text. Cutting beside ASCII blanks also never splits a UTF-8 character, which matters
        // because dump() throws on invalid UTF-8.
        if (!blank && !current.empty() && (current.back() == ' ' || current.back() == '\n')) {
            pieces.push_back(current);
            current.clear();
        }
        current += c;
    }
    if (!current.empty())
        pieces.push_back(current);
    return pieces;
}

// Builds the whole newline-delimited body up front: one line with "done" false for each piece,
// then a closing line with empty content, "done" true and the number of pieces as "eval_count".
std::string chatStream(const std::string &model, const std::string &answer)
{
    std::string body;
    int count = 0;
    for (const std::string &piece : tokens(answer)) {
        body += Json{{"model", model},
                     {"created_at", timestamp},
                     {"message", {{"role", "assistant"}, {"content", piece}}},
                     {"done", false}}
                    .dump() +
                "\n";
        ++count;
    }
    body += Json{{"model", model},
                 {"created_at", timestamp},
                 {"message", {{"role", "assistant"}, {"content", ""}}},
                 {"done_reason", "stop"},
                 {"done", true},
                 {"total_duration", 4883583458LL},
                 {"load_duration", 1019500LL},
                 {"prompt_eval_count", 1024},
                 {"prompt_eval_duration", 342546000LL},
                 {"eval_count", count},
                 {"eval_duration", 4535599000LL}}
                .dump() +
            "\n";
    return body;
}

// Sends the body in pieces cut at random byte positions (inside lines and characters).
void streamInPieces(httplib::Response &response, std::string body)
{
    // The provider runs after the route handler has returned, so it shares ownership of the body
    // instead of referring to a local. The fixed seed gives the same sequence of cuts for every
    // response.
    auto data = std::make_shared<std::string>(std::move(body));
    response.set_chunked_content_provider(
        "application/x-ndjson", [data, sent = size_t(0), random = std::minstd_rand(42)](
                                    size_t, httplib::DataSink &sink) mutable {
            // Reached once everything is sent, or on the first call for an empty body; done() ends
            // the chunked response.
            if (sent >= data->size()) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(pieceDelay);
            // The remainder is 0 to 89, so a piece has 1 to 90 bytes and sending always advances;
            // the minimum keeps the last piece inside the body.
            const size_t length = std::min(data->size() - sent, size_t(1 + random() % 90));
            if (!sink.write(data->data() + sent, length))
                return false;
            sent += length;
            return true;
        });
}

void answerJson(httplib::Response &response, int status, const std::string &body)
{
    response.status = status;
    response.set_content(body, "application/json; charset=utf-8");
}

} // namespace

// The models are filled in before any route is added, so this needs no lock. The handlers capture
// this object, which must therefore outlive the serving.
OllamaRoutes::OllamaRoutes(httplib::Server &server)
{
    m_models["codellama:7b"] = {"llama", "7B", {}};
    m_models["deepseek-coder:6.7b"] = {"llama", "7B", {}};
    m_models["qwen2.5-coder:7b"] = {"qwen2", "7.6B", {}};
    add(server);
}

// Takes the mutex itself, and std::mutex is not recursive, so callers must not hold it already.
bool OllamaRoutes::knows(const std::string &name)
{
    std::lock_guard lock(m_mutex);
    return m_models.count(name) > 0;
}

void OllamaRoutes::add(httplib::Server &server)
{
    server.Get("/api/version", [](const httplib::Request &, httplib::Response &response) {
        answerJson(response, 200, R"({"version":"0.6.5"})");
    });

    server.Get("/api/tags", [this](const httplib::Request &, httplib::Response &response) {
        Json models = Json::array();
        std::lock_guard lock(m_mutex);
        // The map is sorted by name, so the listing order does not depend on when a model was
        // created.
        for (const auto &[name, model] : m_models)
            models.push_back({{"name", name},
                              {"model", name},
                              {"modified_at", "2025-04-28T09:12:44.5158Z"},
                              {"size", 3825819519LL},
                              {"digest", digestOf(name)},
                              {"details",
                               {{"parent_model", ""},
                                {"format", "gguf"},
                                {"family", model.family},
                                {"families", {model.family}},
                                {"parameter_size", model.parameterSize},
                                {"quantization_level", "Q4_0"}}}});
        answerJson(response, 200, Json{{"models", models}}.dump());
    });

    server.Post("/api/chat", [this](const httplib::Request &request, httplib::Response &response) {
        // With exceptions switched off, malformed JSON gives a discarded value that is not an
        // object, so it ends in the 400 below.
        const Json body = Json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("model") || !body["model"].is_string() ||
            !body.contains("messages") || !body["messages"].is_array()) {
            answerJson(response, 400, R"({"error":"invalid request body"})");
            return;
        }
        const std::string model = body["model"].get<std::string>();
        if (!knows(model)) {
            answerJson(response, 404, notFound(model));
            return;
        }
        std::string prompt;
        for (const Json &message : body["messages"])
            if (message.is_object() && message.contains("content") &&
                message["content"].is_string())
                prompt += message["content"].get<std::string>();
        streamInPieces(response, chatStream(model, reviewAnswer(prompt)));
    });

    server.Post("/api/create", [this](const httplib::Request &request,
                                      httplib::Response &response) {
        const Json body = Json::parse(request.body, nullptr, false);
        // Gives an empty string for a missing key, a value that is not a string or an unparsable
        // body, so all of these fail the name check below in the same way.
        const auto text = [&](const char *key) {
            return body.is_object() && body.contains(key) && body[key].is_string()
                       ? body[key].get<std::string>()
                       : std::string();
        };
        const std::string name = text("model");
        const std::string from = text("from");
        if (name.empty()) {
            answerJson(response, 400, R"({"error":"model name is required"})");
            return;
        }
        // Has to come before the locked block, since knows() locks too. It also ensures that
        // m_models[from] below finds an entry rather than inserting an empty one.
        if (!knows(from)) {
            answerJson(response, 404, notFound(from));
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            // A copy, so the new model keeps the family and parameter size of its base. System and
            // license are always overwritten: if the request omits them they become empty, not
            // inherited. An existing name is replaced.
            Model model = m_models[from];
            model.system = text("system");
            model.license = text("license");
            m_models[name] = model;
        }
        std::string stream;
        // All elements must be std::string for the braced list to have one type, hence the
        // explicit conversions of the two literals.
        for (const std::string &status : {"using existing layer sha256:" + digestOf(from),
                                          "creating new layer sha256:" + digestOf(text("system")),
                                          std::string("writing manifest"), std::string("success")})
            stream += Json{{"status", status}}.dump() + "\n";
        streamInPieces(response, stream);
    });

    server.Post("/api/show", [this](const httplib::Request &request, httplib::Response &response) {
        const Json body = Json::parse(request.body, nullptr, false);
        std::string name;
        // "model" wins over "name", which is read only if the first is missing, empty or not a
        // string.
        for (const char *key : {"model", "name"})
            if (name.empty() && body.is_object() && body.contains(key) && body[key].is_string())
                name = body[key].get<std::string>();
        Model model;
        {
            std::lock_guard lock(m_mutex);
            const auto it = m_models.find(name);
            if (it == m_models.end()) {
                answerJson(response, 404, Json{{"error", "model '" + name + "' not found"}}.dump());
                return;
            }
            // Copied out so that the reply is built without holding the lock.
            model = it->second;
        }
        Json shown = {{"modelfile", "FROM " + name + "\n"},
                      {"parameters",
                       "num_ctx                        8192\ntemperature                    0.2"},
                      {"template", "{{ .System }}\n{{ .Prompt }}"}};
        // An empty system or license is left out of the reply rather than sent as an empty string.
        if (!model.system.empty())
            shown["system"] = model.system;
        if (!model.license.empty())
            shown["license"] = model.license;
        shown["details"] = {{"parent_model", ""},
                            {"format", "gguf"},
                            {"family", model.family},
                            {"families", {model.family}},
                            {"parameter_size", model.parameterSize},
                            {"quantization_level", "Q4_0"}};
        shown["modified_at"] = "2025-04-28T09:12:44.5158Z";
        answerJson(response, 200, shown.dump());
    });
}

} // namespace quillbay::demo
