// The administrative workspace of the analysis program: the workgroup file "vozorura.mdw" of the
// program folder, opened with the installation's administrative account (WorkgroupSettings,
// shared with the serialization library), and the user's own copy of the program database
// "programdb.mdb", made from the program folder's on first use.
#pragma once

#include <filesystem>
#include <memory>

namespace dao {
class Database;
class Workspace;
} // namespace dao

struct AdminWorkspace {
    static constexpr const char* WorkgroupFileName = "vozorura.mdw";
    static constexpr const char* ProgramDatabaseName = "programdb.mdb";

    // Sets the engine's workgroup file, creates the workspace and opens the program database into
    // database. A failure shows its message ("... Application aborting.") and gives null: the
    // program must end.
    static std::shared_ptr<dao::Workspace> Open(const std::filesystem::path& programFolder,
                                                std::shared_ptr<dao::Database>& database);
};
