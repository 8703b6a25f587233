// The library's program folder and its administrative workspace: the folder that holds the
// workgroup file "vozorura.mdw" and the program database "programdb.mdb", found from the folder
// the library was loaded from, and the routine that logs on to the workgroup and opens the
// program database. Failures are reported by message boxes, never raised.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace dao {
class Database;
class Workspace;
} // namespace dao

namespace viewer {

// The description of a failure as the run time gives it.
std::string ErrorDescription(const std::exception& e);

inline constexpr const char* WorkgroupFileName = "vozorura.mdw";
inline constexpr const char* ProgramDatabaseName = "programdb.mdb";
inline constexpr const char* AdministrativeWorkspaceName = "VB";

// The library-wide program folder (the view control's AppDir).
std::string AppDir();
void SetAppDir(std::string folder);

// The folder of the file this code was loaded from, without a trailing separator.
std::string LibraryFolder();

// The program folder of a library folder: the folder itself when it holds the program database
// (the build puts the library beside it), otherwise the folder less its last seven characters
// (the library in a six-letter sub-folder of the program folder). A folder shorter than seven
// characters raises "Invalid procedure call or argument" (5).
std::string ProgramFolderOf(const std::string& libraryFolder);

// What OpenAdministrativeDatabase takes from its caller, the view control: the folder the
// library was loaded from and the routine that unloads the library's forms.
struct AdministrativeContext {
    std::string libraryFolder = LibraryFolder();
    std::function<void()> unloadAllForms;
};

// Unloads every loaded form through the context's routine, ignoring its failures.
void UnloadAllForms(const AdministrativeContext& context);

// Sets the engine's workgroup file and the library's program folder, creates the workspace "VB"
// with the installation's administrative account and opens the user's program database (made
// from the program folder's on first use) through the engine's default workspace into database
// (left as it was when that fails). Each failure shows its message box and unloads the forms; the
// result is the workspace, or null.
std::shared_ptr<dao::Workspace>
OpenAdministrativeDatabase(std::shared_ptr<dao::Database>& database,
                           const AdministrativeContext& context = {});

} // namespace viewer
