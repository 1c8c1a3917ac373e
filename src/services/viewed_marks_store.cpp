#include "services/viewed_marks_store.h"

#include "models/json_util.h"
#include "services/atomic_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quillbay {

namespace {

using Json = nlohmann::ordered_json;

struct LoadedFile
{
    Json marks = Json::object();
    bool corrupt = false;    // present and not empty, but no JSON object
    bool unreadable = false; // present but not a regular file: never written over
};

// Lists whose write failed, by key: read as if written, and written again by the next mark.
// They belong to the file they were meant for.
Json &unsavedLists()
{
    static Json lists = Json::object();
    static QString madeFor;
    if (madeFor != ViewedMarksStore::filePath()) {
        madeFor = ViewedMarksStore::filePath();
        lists = Json::object();
    }
    return lists;
}

LoadedFile loadFile()
{
    LoadedFile loaded;
    QFile file(ViewedMarksStore::filePath());
    // Opening a pipe or a device would block until someone writes to it.
    if (file.exists() && !QFileInfo(file).isFile()) {
        loaded.unreadable = true;
        return loaded;
    }
    if (!file.open(QIODevice::ReadOnly))
        return loaded;
    const QByteArray content = file.readAll();
    auto parsed = json::parse(content);
    if (parsed && parsed->is_object())
        loaded.marks = std::move(*parsed);
    else
        loaded.corrupt = !content.trimmed().isEmpty();
    return loaded;
}

LoadedFile load()
{
    LoadedFile loaded = loadFile();
    for (const auto &[key, list] : unsavedLists().items())
        loaded.marks[key] = list;
    return loaded;
}

// The file holds marks now; false (and the failure reported) when it could not be written.
bool save(const LoadedFile &loaded)
{
    const QString target = ViewedMarksStore::filePath();
    if (loaded.corrupt)
        QFile::rename(target, target + QStringLiteral(".corrupt-") +
                                  QDateTime::currentDateTime().toString(
                                      QStringLiteral("yyyyMMdd-HHmmss-zzz")));
    return replaceFileReported(
        target, json::dumpPretty(loaded.marks),
        QStringLiteral("Gesehen-Markierungen konnten nicht gespeichert werden"));
}

QStringList pathsIn(const Json &marks, const QString &key)
{
    QStringList paths;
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
    if (home.isEmpty())
        home = qEnvironmentVariable("USERPROFILE");
    if (home.isEmpty())
        home = QDir::currentPath();
    return home + QStringLiteral("/.qel/viewed_files.json");
}

QStringList ViewedMarksStore::viewedPaths(const QString &key)
{
    return pathsIn(load().marks, key);
}

bool ViewedMarksStore::setViewed(const QString &key, const QString &path, bool viewed)
{
    LoadedFile loaded = load();
    if (loaded.unreadable)
        return false;
    QStringList paths = pathsIn(loaded.marks, key);
    if (viewed && !paths.contains(path))
        paths.append(path);
    else if (!viewed)
        paths.removeAll(path);

    Json list = Json::array();
    for (const QString &entry : std::as_const(paths))
        list.push_back(entry.toStdString());
    loaded.marks[key.toStdString()] = list;
    unsavedLists()[key.toStdString()] = std::move(list);
    if (!save(loaded))
        return false;
    unsavedLists() = Json::object();
    return true;
}

} // namespace quillbay
