#include "demo_blueprint.h"

#include <map>

namespace quillbay::demo {

const std::vector<std::string> &blueprintPatterns()
{
    static const std::vector<std::string> patterns = {"deploy/**", "**/Makefile", "go.mod",
                                                      ".gitlab-ci.yml"};
    return patterns;
}

const std::string *blueprintFile(const std::string &path)
{
    static const std::map<std::string, std::string> files = {
        // The approved job: the request for the new cluster deviates from it.
        {"deploy/backup-job.yaml",
         "name: backup\nschedule: \"0 2 * * *\"\ncommand: python backup/run.py\n"},
        // Identical to the request's Makefile except for its line endings.
        {"Makefile", "build:\n\tgo build ./...\n\ntest:\n\tgo test ./...\n"},
        // Already carries the dependency the currency request adds.
        {"go.mod", "module acme/payments/gateway\n\ngo 1.21\n\nrequire golang.org/x/text "
                   "v0.14.0\n"},
        {".gitlab-ci.yml", "stages: [test, build]\n"},
    };
    const auto found = files.find(path);
    return found == files.end() ? nullptr : &found->second;
}

} // namespace quillbay::demo
