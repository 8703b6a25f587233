// The capture program's backup request ("&Backup Now" of frmBackup, whose load and browse are the
// analysis program's): after the user's confirmation the path of the open project database and
// the target are left in the registry for the launcher, which copies the file once the program
// has ended. The target is compared with the project by file identity; an existing target is
// replaced only by the launcher's copy, never deleted here, and keeping it writes no request.
#pragma once

#include <string>

namespace capture::maintenance {

// Whether two paths name one file: the same existing file, or the same path once made absolute
// and normal when either does not exist.
bool SameFile(const std::string& a, const std::string& b);

// True when the request was written and the program is to end (the caller closes the dialog and
// the main window); false when the user stopped or a refusal was shown, the dialog staying open.
bool BackupNow(const std::string& currentProject, const std::string& destination);

} // namespace capture::maintenance
