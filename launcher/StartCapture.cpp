// MirlStartCapture: MirlCapture run with the launcher's arguments, then its requests.
#include "launcher/LauncherMain.h"

int main(int argc, char** argv) {
    return launcher::LauncherMain(argc, argv, "MirlStartCapture", "MirlCapture");
}
