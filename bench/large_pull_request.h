#pragma once

// The largest request GitHub allows: 3,000 changed files with 100,000 patch lines in all,
// as entries of GitHub's "files" list.

#include <nlohmann/json.hpp>

#include <string>

namespace quillbay::bench {

constexpr int fileCount = 3000;
constexpr int totalLines = 100000;

// How many patch lines file `index` has: the lines spread evenly.
inline int linesOfFile(int index)
{
    return totalLines / fileCount + (index < totalLines % fileCount ? 1 : 0);
}

// One file's patch of about `lines` lines: hunks of context, removals and additions
// with code-like content of typical width.
inline std::string makePatch(int fileIndex, int lines)
{
    std::string patch;
    int written = 0;
    int oldLine = 1 + fileIndex % 50;
    while (written < lines) {
        patch += "@@ -" + std::to_string(oldLine) + ",7 +" + std::to_string(oldLine) +
                 ",8 @@ void process" + std::to_string(fileIndex) + "(Request &request)\n";
        ++written;
        for (int i = 0; i < 9 && written < lines; ++i, ++written) {
            patch += i % 3 == 0 ? ' ' : (i % 3 == 1 ? '-' : '+');
            patch += "    const auto value" + std::to_string(i) + " = compute(request.field" +
                     std::to_string(written) + ", \"limit\", max * " + std::to_string(i) + ");";
            if (written + 1 < lines)
                patch += '\n';
        }
        oldLine += 40;
    }
    return patch;
}

// File `index` as an entry of the "files" list.
inline nlohmann::ordered_json fileEntry(int index, const std::string &patch)
{
    const int lines = linesOfFile(index);
    const std::string name =
        "src/module" + std::to_string(index % 40) + "/file" + std::to_string(index) + ".cpp";
    return {{"sha", "bbcd538c8e72b8c175046e27cc8f907076331401"},
            {"filename", name},
            {"status", "modified"},
            {"additions", lines / 3},
            {"deletions", lines / 3},
            {"changes", 2 * lines / 3},
            {"blob_url",
             "https://github.com/acme/api/blob/bbcd538c8e72b8c175046e27cc8f907076331401/" + name},
            {"patch", patch}};
}

} // namespace quillbay::bench
