/*
 * Keeps lists of viewed file paths by key in a JSON file. Reads go through load, which lays lists
 * from failed writes over the file's content. setViewed changes one list, notes it as unsaved,
 * writes the whole object and clears the notes only once the write has succeeded.
 */
#include "services/viewed_marks_store.h"

#include "models/json_util.h"
#include "services/json_store_file.h"

#include <QDir>

namespace quillbay {

namespace {

using Json = JsonStoreFile::Json;

// Lists whose write failed, by key: read as if written, and written again by the next mark.
Json &unsavedLists()
{
    static PendingChanges lists(Json::object());
    return lists.forFile(ViewedMarksStore::filePath());
}

JsonStoreFile::Contents load()
{
    JsonStoreFile::Contents loaded = JsonStoreFile(ViewedMarksStore::filePath()).read();
    // An unsaved list replaces the file's list for its key as a whole.
    for (const auto &[key, list] : unsavedLists().items())
        loaded.object[key] = list;
    return loaded;
}

// The file holds marks now; false (and the failure reported) when it could not be written.
bool save(const JsonStoreFile::Contents &loaded)
{
    return JsonStoreFile(ViewedMarksStore::filePath())
        .write(loaded.object, loaded.state,
               QStringLiteral("Gesehen-Markierungen konnten nicht gespeichert werden"));
}

QStringList pathsIn(const Json &marks, const QString &key)
{
    QStringList paths;
    // Entries that are not text are skipped, and a key without a list gives an empty result.
    if (const Json *list = json::optArray(marks, key.toStdString()))
        for (const Json &entry : *list)
            if (entry.is_string())
                paths.append(json::toQString(entry.get_ref<const std::string &>()));
    return paths;
}

} // namespace

QString ViewedMarksStore::filePath()
{
    QString home = qEnvironmentVariable("HOME");
    // A variable that is set but empty is treated like a missing one.
    if (home.isEmpty())
        home = qEnvironmentVariable("USERPROFILE");
    if (home.isEmpty())
        home = QDir::currentPath();
    return home + QStringLiteral("/.qel/viewed_files.json");
}

QStringList ViewedMarksStore::viewedPaths(const QString &key)
{
    return pathsIn(load().object, key);
}

bool ViewedMarksStore::setViewed(const QString &key, const QString &path, bool viewed)
{
    JsonStoreFile::Contents loaded = load();
    // Stops before anything is noted or written: the stored lists are unknown, and a write would
    // replace them.
    if (loaded.state == JsonStoreFile::State::unreadable)
        return false;
    QStringList paths = pathsIn(loaded.object, key);
    if (viewed && !paths.contains(path))
        paths.append(path);
    else if (!viewed)
        paths.removeAll(path);

    Json list = Json::array();
    for (const QString &entry : std::as_const(paths))
        list.push_back(entry.toStdString());
    loaded.object[key.toStdString()] = list;
    // Noted before the write, so that a failed save leaves the list for load to pick up.
    unsavedLists()[key.toStdString()] = std::move(list);
    if (!save(loaded))
        return false;
    // The object just written held every unsaved list, so all of them can be dropped, not only
    // this key's.
    unsavedLists() = Json::object();
    return true;
}

} // namespace quillbay
