/*
 * Works out which databases belong to a run by comparing the most-recent list before and after it.
 * RecordBeforeRun has to be called before the program starts; DatabasesOfRun then reads the list
 * again and adds the entries numbered above the recorded newest one. An unreadable list counts as
 * an empty one, so neither function reports an error about it.
 */
#include "launcher/RunDatabases.h"

#include "platform/dao/Dao.h"

#include <system_error>
#include <utility>

namespace launcher {

namespace fs = std::filesystem;

namespace {

// The entries of the most-recent list, newest first; none when it cannot be read.
std::vector<std::pair<int32_t, std::string>> mostRecent(const fs::path& programDatabase) {
    std::vector<std::pair<int32_t, std::string>> entries;
    std::error_code error;
    if (programDatabase.empty() || !fs::is_regular_file(programDatabase, error))
        return entries;
    try {
        const auto db =
            dao::DBEngine::instance().OpenDatabase(programDatabase.string(), false, true);
        const auto rows = db->OpenRecordset(
            "SELECT ProjectName, nbrsort FROM tblMostRecent ORDER BY nbrsort DESC",
            dao::dbOpenSnapshot);
        for (; !rows->Eof(); rows->MoveNext()) {
            const com::Variant name = rows->Fields()("ProjectName")->Value();
            const com::Variant number = rows->Fields()("nbrsort")->Value();
            if (!name.isNull() && !number.isNull())
                entries.emplace_back(number.toLong(), name.toString());
        }
        db->Close();
    } catch (const std::exception&) { // no list: no database is known from it
        // Entries read before the error are dropped too, so a half-read list is never used.
        entries.clear();
    }
    return entries;
}

} // namespace

RunRecord RecordBeforeRun(const fs::path& programDatabase) {
    RunRecord record;
    const auto entries = mostRecent(programDatabase);
    if (!entries.empty()) {
        record.newest = entries.front().first;
        record.newestPath = entries.front().second;
    }
    return record;
}

std::vector<std::string> DatabasesOfRun(const RunRecord& before, const fs::path& programDatabase,
                                        const std::vector<std::string>& arguments) {
    std::vector<std::string> databases;
    for (const std::string& argument : arguments) {
        std::error_code error;
        if (!argument.empty() && fs::is_regular_file(argument, error))
            databases.push_back(argument);
    }
    if (before.newest)
        databases.push_back(before.newestPath);
    // With 5 as the recorded newest number, entries 6 and 7 belong to the run, while 5 and below
    // are not added here; with no record, the whole list is. An argument the program also recorded
    // comes out twice, which a search through the list does not mind.
    for (const auto& [number, path] : mostRecent(programDatabase))
        if (!before.newest || number > *before.newest)
            databases.push_back(path);
    return databases;
}

bool SameFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty())
        return false;
    std::error_code error;
    if (fs::exists(a, error) && fs::exists(b, error)) {
        const bool same = fs::equivalent(a, b, error);
        return !error && same;
    }
    // Here at least one file is missing or cannot be looked up, so only the spelling is compared:
    // x/../A.mdb and A.mdb normalise to the same path.
    const fs::path first = fs::absolute(a, error).lexically_normal();
    const fs::path second = fs::absolute(b, error).lexically_normal();
    return first == second;
}

} // namespace launcher
