// The library's program folder and its administrative workspace: the folder that holds the
// workgroup file "vozorura.mdw" and the program database "programdb.mdb", found from the folder
// the library was loaded from, and the routine that logs on to the workgroup and opens the
// program database. Failures are reported by message boxes, never raised.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Variant.h"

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

// A modal message box with an OK button.
void ShowMessage(const std::string& text);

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

namespace Defaults {

// The first when it is less than the second, else the second (a tie or a Null gives the second),
// compared
// as the run time's text comparison mode does: numbers as numbers, texts without regard to case.
com::Variant MinOf(const VARIANT& first, const VARIANT& second);

// The annotation text (its Gtext) under the mouse at pixel (x, y) within the hot spot
// (GHotspot), searching the document's texts, then those of its visible spectra and their peaks;
// hf gets 1 for a text point and 0 for an anchor. Null when nothing is hit (hf unchanged).
com::ComPtr<IDispatch> HitTestAnnotation(IEDoc* doc, int16_t x, int16_t y, int16_t& hf);

// Takes a spectrum off the view's chart and out of its document: its graph object, its
// annotations, the peaks of its groups with their annotations, then the spectrum itself. A
// failure shows its message and ends the routine.
void PurgeSpectrum(ISpectrumDataset* spec, IDispatch* view);

// Removes every composition group of a spectrum with its peaks, their annotations and their
// series on the chart; the third argument is not used.
void PurgeCompositionGroups(IDispatch* chart, ISpectrumDataset* spec, const VARIANT& unused = {});

} // namespace Defaults
