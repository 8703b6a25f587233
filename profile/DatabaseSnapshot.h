// A look at a project database that never writes to it: a consistent copy of the file in a
// private folder (taken through the engine's backup, so writes of other programs that are not yet
// folded into the file are in it), on which the project index may run its upgrade and repair, and
// the comparison that tells whether that pass changed anything. Used by the open dialog's project
// tree (it shows the copy) and before a profile is opened (the user is asked before a database is
// upgraded or repaired).
#pragma once

#include <filesystem>
#include <string>

namespace profile {

// A private folder (mode 0700) removed with everything in it when the object goes.
class TSnapshotFolder {
public:
    TSnapshotFolder();
    TSnapshotFolder(const TSnapshotFolder&) = delete;
    TSnapshotFolder& operator=(const TSnapshotFolder&) = delete;
    ~TSnapshotFolder();

    // A consistent copy of the database, under a new name in the folder; the original is only
    // read. Throws std::runtime_error naming the file when it cannot be read or copied.
    std::filesystem::path Snapshot(const std::string& database);

private:
    std::filesystem::path m_path;
    int m_copies = 0;
};

// Whether two database files hold the same tables, indexes and rows (both only read).
bool SameContent(const std::string& first, const std::string& second);

// Whether the project index's upgrade and repair pass would change the database: the pass is run
// on a copy and the copy compared with the file. Throws what the copy or the pass throws.
bool ScanWouldChange(const std::string& database);

// The question asked before such a database is opened (the index's own text).
std::string UpdateQuestion(const std::string& database);

} // namespace profile
