#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace httplib {
class Server;
}

namespace quillbay::demo {

// Speaks the Ollama endpoints the app uses: /api/version, /api/tags, /api/chat (a
// streamed review answer cut into pieces at arbitrary byte positions), /api/create and
// /api/show. Models built through /api/create are listed and shown afterwards.
class OllamaRoutes
{
public:
    explicit OllamaRoutes(httplib::Server &server);

private:
    struct Model
    {
        std::string family;
        std::string parameterSize;
        std::string system; // empty for a pulled model
        std::string license{};
    };

    void add(httplib::Server &server);
    bool knows(const std::string &name);

    std::mutex m_mutex;
    std::map<std::string, Model> m_models;
};

} // namespace quillbay::demo
