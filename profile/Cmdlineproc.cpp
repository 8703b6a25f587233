#include "profile/Cmdlineproc.h"

#include "platform/ui/MessageService.h"

#include <cstdlib>

namespace profile {

TWindowsCommandLine::TWindowsCommandLine(const std::string& message, char delimiter,
                                         const std::string& version)
    : TCLAP::CmdLine(message, delimiter, version, true) {
    setExceptionHandling(false);
}

void TWindowsCommandLine::parse(const std::vector<std::string>& argv) {
    try {
        std::vector<std::string> args(argv.begin() + (argv.empty() ? 0 : 1), argv.end());
        _progName = argv.empty() ? std::string() : argv.front();
        int required = 0;
        for (int i = 0; static_cast<std::size_t>(i) < args.size(); ++i) {
            bool matched = false;
            for (TCLAP::Arg* arg : _argList) {
                if (arg->processArg(&i, args)) {
                    if (arg->isRequired())
                        ++required;
                    matched = true;
                    break;
                }
            }
            if (!matched && !_emptyCombined(args[static_cast<std::size_t>(i)]) &&
                !TCLAP::Arg::ignoreRest())
                throw TCLAP::CmdLineParseException("Couldn't find match for argument",
                                                   args[static_cast<std::size_t>(i)]);
        }
        if (required < _numRequired)
            throw TCLAP::CmdLineParseException("One or more required arguments missing!");
        if (required > _numRequired)
            throw TCLAP::CmdLineParseException("Too many arguments!");
    } catch (const TCLAP::ExitException& e) {
        std::exit(e.getExitStatus()); // help or version printed
    }
}

std::string TOpenSpec::ErrorText(const TCLAP::ArgException& e) {
    return e.what(); // the argument (or "undefined"), " -- " and the reason
}

bool TOpenSpec::Parse(const std::vector<std::string>& argv) {
    if (argv.size() < 2)
        return false;
    TWindowsCommandLine cmd("Command Line Arguments specify which profile to load", '=', "none");
    TCLAP::ValueArg<std::string> fileArg("f", "file", "path to mdb file to open", true, "",
                                         "string", cmd);
    TCLAP::ValueArg<bool> rawArg("r", "isRaw", "data in rawdata vs reduced", true, false, "boolean",
                                 cmd);
    TCLAP::ValueArg<long> idArg("n", "IdNumber", "document ID", true, 0, "integer", cmd);
    try {
        cmd.parse(argv);
    } catch (const TCLAP::ArgException& e) {
        ui::Question box;
        box.text = ErrorText(e);
        box.buttons = ui::Buttons::Ok;
        box.icon = ui::Icon::Error;
        ui::service()->ask(box);
        return false;
    }
    file = fileArg.getValue();
    isRaw = rawArg.getValue();
    IdNumber = static_cast<int32_t>(idArg.getValue());
    return true;
}

std::optional<TOpenRequest> TOpenSpec::Read(const std::vector<std::string>& argv) {
    TOpenSpec spec;
    if (!spec.Parse(argv))
        return std::nullopt;
    return TOpenRequest{spec.file, spec.isRaw, spec.IdNumber};
}

} // namespace profile
