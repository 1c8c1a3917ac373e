#pragma once

#include <QString>
#include <QStringList>

namespace quillbay {

// The local viewed marks of GitLab merge requests: ".qel/viewed_files.json" in the home
// directory, one JSON object from "{repo}#{iid}" to the list of viewed file paths,
// shared by all GitLab accounts. Access is synchronous, so on the one UI thread two
// marks never interleave their read-modify-write.
class ViewedMarksStore
{
public:
    static QString filePath();

    // The paths listed under key; empty when the file is missing, unreadable or invalid.
    static QStringList viewedPaths(const QString &key);
    // Adds (once) or removes path under key and rewrites the file whole or not at all. A
    // file that cannot be parsed is kept aside as viewed_files.json.corrupt-<time> first.
    // Returns false when the file could not be written: the mark then holds for this run,
    // the next mark writes it again, and the failure is reported to WriteFailures.
    static bool setViewed(const QString &key, const QString &path, bool viewed);
};

} // namespace quillbay
