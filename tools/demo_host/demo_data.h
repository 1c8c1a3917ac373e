#pragma once

#include <string>
#include <vector>

namespace quillbay::demo {

struct DemoFile
{
    std::string oldPath;
    std::string newPath;
    std::string oldText; // empty for an added file
    std::string newText; // empty for a removed file
    bool binary = false; // the hosts send no patch for it
};

// One merge request (GitLab) / pull request (GitHub) of the demo inbox.
struct DemoRequest
{
    int number;
    std::string project; // "group/sub/project" or "owner/name"
    std::string title;
    std::string author;
    int ageMinutes;
    std::vector<std::string> labels;
    bool draft;
    std::vector<std::string> approvedBy;
    std::string pipelineStatus; // GitLab pipeline status; GitHub check runs derive from it
    std::vector<DemoFile> files;
    std::string headSha;
    std::string baseSha;
    bool locked = false; // the conversation is locked: comments and reviews are refused
};

struct DemoIssue
{
    int number;
    std::string project;
    std::string title;
    int ageMinutes;
};

// Realistic sample data: requests of different ages, approvals and CI states with
// multi-file diffs in several languages, and assigned issues.
const std::vector<DemoRequest> &demoRequests();
const std::vector<DemoIssue> &demoIssues();

} // namespace quillbay::demo
