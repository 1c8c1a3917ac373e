#pragma once

#include "ui/reviews/diff_file_marks.h"

#include <QString>

#include <functional>
#include <optional>

namespace quillbay {

class DiffLineCache;

// The diff viewer's own words: on rows without a diff, on the comment button and on the
// viewed box.
struct DiffViewTexts
{
    QString noDiffData;
    QString commentOnLine;
    QString markReviewed;
    QString markUnreviewed;
};

// What the diff rows show beside the model's data: the viewer's hover, texts, lookups and
// shaped lines. The viewer owns it and keeps it current; the row delegate only reads it.
struct DiffPaintContext
{
    DiffViewTexts texts;
    int hoveredRow = -1;
    // 0: the left cell of a split row (or a unified row), 1: the right cell.
    int hoveredSide = 0;
    std::function<bool(const QString &path)> viewed;
    FileMarkLookup marks;
    // Which numbered lines may take a comment; all when unset.
    std::function<bool(int file, int line)> commentGate;
    // The height of a file's open comment form row.
    std::function<int(int file)> formHeight;
    const DiffLineCache *lines = nullptr;

    bool isViewed(const QString &path) const { return viewed && viewed(path); }
    std::optional<FileMark> fileMark(const QString &path) const
    {
        return marks ? marks(path) : std::nullopt;
    }
    // The line when a comment may be opened on it, else -1.
    int gatedCommentLine(int file, int line) const
    {
        return line >= 0 && (!commentGate || commentGate(file, line)) ? line : -1;
    }
};

} // namespace quillbay
