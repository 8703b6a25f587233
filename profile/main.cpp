// MirlProfile, the depth profile viewer, a program and a local automation server:
//   MirlProfile [-f=<project database> -r=<1 raw, 0 analysis> -n=<document number>]
// clang-format off
//   MirlProfile /REGSERVER | /UNREGSERVER       registers or removes the type library "MirlProfile"
//                                               (exit code 1 when a registration is not written)
//   MirlProfile /AUTOMATION | /EMBEDDING        started for a client
//   MirlProfile --help | --version              the parser's usage or version text, exit code 0
// clang-format on
// An ordinary start registers the type library as well. The servers it creates (MirlReduce,
// MirlSerialize, the viewer for the workgroup file's folder) must be registered (./run does).
// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "profile/forms/Main.h"

#include "Scofield/SearchForm/QtScofileSearchForm.h"
#include "platform/com/Activation.h"
#include "platform/program/ProgramStart.h"
#include "platform/ui/MessageService.h"
#include "profile/Cmdlineproc.h"
#include "profile/MirlProfileObj.h"
#include "profile/ProfileStore.h"
#include "profile/forms/ChartFmtDialog.h"

#include <QApplication>
#include <QTimer>
#include <cctype>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

enum class Switch { None, RegServer, UnregServer, Automation, Embedding };

// The module switches: "/" or "-" and the name in any letter case.
Switch moduleSwitch(const std::vector<std::string>& args) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() < 2 || (a[0] != '/' && a[0] != '-'))
            continue;
        std::string name;
        for (const char c : a.substr(1))
            name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (name == "REGSERVER")
            return Switch::RegServer;
        if (name == "UNREGSERVER")
            return Switch::UnregServer;
        if (name == "AUTOMATION")
            return Switch::Automation;
        if (name == "EMBEDDING")
            return Switch::Embedding;
    }
    return Switch::None;
}

std::string programPath() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

HRESULT registerTypeLibrary() {
    return com::registerTypeLib(LIBID_MirlProfile, LIBINFO_MirlProfile.major,
                                LIBINFO_MirlProfile.minor, LIBINFO_MirlProfile.name, programPath());
}

void showException(const std::exception& e) {
    ui::Question box;
    box.caption = "MirlProfile";
    box.text = e.what();
    box.icon = ui::Icon::Error;
    box.buttons = ui::Buttons::Ok;
    ui::service()->ask(box);
}

} // namespace

int main(int argc, char** argv) {
    CoInitialize(nullptr);
    const std::vector<std::string> args(argv, argv + argc);
    const Switch module = moduleSwitch(args);
    if (module == Switch::RegServer) {
        const HRESULT hr = registerTypeLibrary();
        CoUninitialize();
        return SUCCEEDED(hr) ? 0 : 1;
    }
    if (module == Switch::UnregServer) {
        static_cast<void>(com::unregisterTypeLib(LIBID_MirlProfile, LIBINFO_MirlProfile.major,
                                                 LIBINFO_MirlProfile.minor));
        CoUninitialize();
        return 0;
    }
    // The parser's help and version switches write their text and end the program, windowless.
    if (const auto code = profile::TOpenSpec::HelpOrVersion(args)) {
        CoUninitialize();
        return *code;
    }
    if (module == Switch::None)
        static_cast<void>(registerTypeLibrary()); // a failed registration does not stop the start

    int code = 0;
    {
        const program::WindowedApplication app(argc, argv, "MirlProfile");
        scofield::installQtScofileSearchForm();
        // Started for a client: the program ends when the client lets go of the last object.
        if (module == Switch::Automation)
            profile::setProfileObjectReleasedHandler([] {
                QTimer::singleShot(0, [] {
                    if (profile::mirlProfileLock().count() == 0)
                        QApplication::quit();
                });
            });
        try {
            profile::TMainForm window(args, &profile::TOpenSpec::Read);
            const profile::TChartFmtDlg formatDialog(nullptr, nullptr); // made at start, hidden
            program::showOnWholeScreen(window);
            code = QApplication::exec();
        } catch (const std::exception& e) {
            showException(e);
            code = 0;
        }
        profile::ReleaseSharedWorkspace();
    }
    CoUninitialize();
    return code;
}
