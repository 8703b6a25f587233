// The launchers' program: the boxes on the desktop, the event log in the system log, the user's
// program database; both programs are this with their own names.
#pragma once

namespace launcher {

// Runs the launcher called launcherName that starts targetName of its own folder.
int LauncherMain(int argc, char** argv, const char* launcherName, const char* targetName);

} // namespace launcher
