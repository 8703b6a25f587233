// Where the program database "programdb.mdb" is looked for: in the folder of the registered viewer
// control library MirlViewer, or in the folder above it. Read from HKEY_CLASSES_ROOT only; the
// path remembered by the table search plays no part.
#pragma once

#include <string>

namespace scofield {

inline constexpr const char* ProgramMdbName = "programdb.mdb";

// The folder of the library registered for "VoviZadive.ViewCtl" (the path's folder part), or the
// empty text when a key or value is missing or does not fit its buffer.
std::string FindViewerFolder();

// The viewer's folder when it holds "programdb.mdb", else its parent when that does, else the
// empty text. The file's name is matched without regard to case; the result has no trailing
// separator.
std::string FindProgramMdbFolder();

} // namespace scofield
