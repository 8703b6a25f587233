// Which project databases a run of the launcher's program worked on, so that the launcher acts
// only on the requests that name one of them (a request of another program's run, or one left in
// the registry by anyone else, stays where it is): the databases named by the launcher's
// arguments, and those the program recorded as opened in the most-recent list of the user's
// program database during the run, with the entry that was newest when the run began (a program
// that opens it again records no new entry).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace launcher {

// The most-recent list as the run began: the number and path of its newest entry.
struct RunRecord {
    std::optional<int32_t> newest;
    std::string newestPath;
};

RunRecord RecordBeforeRun(const std::filesystem::path& programDatabase);

// The databases of the run that began with that record.
std::vector<std::string> DatabasesOfRun(const RunRecord& before,
                                        const std::filesystem::path& programDatabase,
                                        const std::vector<std::string>& arguments);

// Whether two paths name one file: by the file's identity when both exist, else by their
// absolute, normalised paths.
bool SameFile(const std::string& a, const std::string& b);

} // namespace launcher
