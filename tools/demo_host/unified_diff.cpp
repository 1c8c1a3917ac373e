/*
 * Turns two texts into unified diff hunks in three passes: both texts are split into lines, an
 * edit script orders them as kept, removed and added lines, and a scan groups the changes into
 * hunks. The hunk scan reads line text back through the indexes stored in the script, so script
 * and line lists must stay in step. Texts with equal lines give an empty string.
 */
#include "unified_diff.h"

#include <sstream>
#include <vector>

namespace quillbay::demo {

namespace {

constexpr size_t contextLines = 3;

// Empty text gives no lines, and a newline at the very end adds no empty line after it.
std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// Both indexes hold the position reached on each side, even on the side the edit does not touch;
// hunk headers take their start from them.
struct Edit
{
    char kind; // ' ', '-', '+'
    size_t oldIndex;
    size_t newIndex;
};

// Longest common subsequence edit script; the demo texts are small.
std::vector<Edit> editScript(const std::vector<std::string> &a, const std::vector<std::string> &b)
{
    // Cell [i][j] is the longest common length of the tails from a[i] and b[j]. The extra zero row
    // and column stand for an empty tail, so it fills from the end.
    std::vector<std::vector<size_t>> common(a.size() + 1, std::vector<size_t>(b.size() + 1, 0));
    for (size_t i = a.size(); i-- > 0;)
        for (size_t j = b.size(); j-- > 0;)
            common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1
                                        : std::max(common[i + 1][j], common[i][j + 1]);
    std::vector<Edit> edits;
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        // Ties go to removal, so replacing x by y gives "-x" then "+y".
        if (i < a.size() && j < b.size() && a[i] == b[j])
            edits.push_back({' ', i++, j++});
        else if (i < a.size() && (j == b.size() || common[i + 1][j] >= common[i][j + 1]))
            edits.push_back({'-', i++, j});
        else
            edits.push_back({'+', i, j++});
    }
    return edits;
}

std::string range(size_t start, size_t count)
{
    // An empty side names the line before it, as diff does.
    return std::to_string(count == 0 ? start : start + 1) + "," + std::to_string(count);
}

} // namespace

std::string unifiedDiff(const std::string &oldText, const std::string &newText)
{
    const auto a = splitLines(oldText);
    const auto b = splitLines(newText);
    const auto edits = editScript(a, b);
    std::string out;
    size_t index = 0;
    while (index < edits.size()) {
        if (edits[index].kind == ' ') {
            ++index;
            continue;
        }
        // A hunk: from contextLines before this change to contextLines after the last
        // change that lies within 2 * contextLines of the previous one.
        size_t begin = index >= contextLines ? index - contextLines : 0;
        while (begin < index && edits[begin].kind != ' ')
            ++begin;
        size_t end = index;
        size_t quiet = 0;
        while (end < edits.size() && quiet <= 2 * contextLines) {
            quiet = edits[end].kind == ' ' ? quiet + 1 : 0;
            ++end;
        }
        // With 7 quiet lines, 4 are given back and 3 stay as trailing context.
        end -= quiet > contextLines ? quiet - contextLines : 0;

        size_t oldCount = 0, newCount = 0;
        std::string body;
        for (size_t k = begin; k < end; ++k) {
            const Edit &edit = edits[k];
            oldCount += edit.kind != '+';
            newCount += edit.kind != '-';
            body += edit.kind;
            body += edit.kind == '+' ? b[edit.newIndex] : a[edit.oldIndex];
            body += '\n';
        }
        out += "@@ -" + range(edits[begin].oldIndex, oldCount) + " +" +
               range(edits[begin].newIndex, newCount) + " @@\n" + body;
        index = end;
    }
    return out;
}

} // namespace quillbay::demo
