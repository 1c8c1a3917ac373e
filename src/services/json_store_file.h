#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace quillbay {

// One JSON object file the app owns (settings, caches, marks): read only from a regular
// file, nesting bounded, a corrupt file moved aside before it is replaced, every write
// whole or not at all.
class JsonStoreFile
{
public:
    using Json = nlohmann::ordered_json;

    enum class State {
        missing,
        readable,   // a JSON object, or blank
        corrupt,    // holds text that is no JSON object: moved aside before the next write
        unreadable, // not a regular file, or it could not be read: never written over
    };

    struct Contents
    {
        State state = State::missing;
        Json object = Json::object();
    };

    explicit JsonStoreFile(QString path)
        : m_path(std::move(path))
    {}

    const QString &path() const { return m_path; }

    // Never blocks on a pipe or a device: only a regular file is opened.
    Contents read() const;

    // Renames the file to <path>.corrupt-<time>, keeping what it held.
    void moveAside() const;

    // Moves a corrupt file aside, then replaces the file by object whole or not at all and
    // reports the outcome to WriteFailures ("{failureLead}: {path} ({reason})"). Whether the
    // file now holds object.
    bool write(const Json &object, State previous, const QString &failureLead) const;

private:
    QString m_path;
};

// Changes whose write has not landed yet, kept for the file they were meant for: another
// file (another home) starts without any.
template<typename Changes> class PendingChanges
{
public:
    explicit PendingChanges(Changes none = Changes())
        : m_none(none)
        , m_changes(std::move(none))
    {}

    Changes &forFile(const QString &path)
    {
        if (m_madeFor != path) {
            m_madeFor = path;
            m_changes = m_none;
        }
        return m_changes;
    }

private:
    const Changes m_none;
    QString m_madeFor;
    Changes m_changes;
};

} // namespace quillbay
