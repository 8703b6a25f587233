#include "profile/Cmdlineproc.h"

#include "platform/ui/MessageService.h"

#include <algorithm>

namespace profile {

TWindowsCommandLine::TWindowsCommandLine(const std::string& message, char delimiter,
                                         const std::string& version)
    : TCLAP::CmdLine(message, delimiter, version, true) {
    setExceptionHandling(false);
}

void TWindowsCommandLine::parse(const std::vector<std::string>& argv) {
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
}

std::string TOpenSpec::ErrorText(const TCLAP::ArgException& e) {
    return e.what(); // the argument (or "undefined"), " -- " and the reason
}

namespace {

// The profile's parser: the command line and its three value arguments.
struct ProfileParser {
    TWindowsCommandLine cmd{"Command Line Arguments specify which profile to load", '=', "none"};
    TCLAP::ValueArg<std::string> fileArg{"f",      "file", "path to mdb file to open", true, "",
                                         "string", cmd};
    TCLAP::ValueArg<bool> rawArg{"r",       "isRaw", "data in rawdata vs reduced", true, false,
                                 "boolean", cmd};
    TCLAP::ValueArg<long> idArg{"n", "IdNumber", "document ID", true, 0, "integer", cmd};
};

} // namespace

bool TOpenSpec::Parse(const std::vector<std::string>& argv) {
    if (argv.size() < 2)
        return false;
    ProfileParser parser;
    try {
        parser.cmd.parse(argv);
    } catch (const TCLAP::ExitException&) {
        return false; // help or version written; the program ends before its window
    } catch (const TCLAP::ArgException& e) {
        ui::Question box;
        box.text = ErrorText(e);
        box.buttons = ui::Buttons::Ok;
        box.icon = ui::Icon::Error;
        ui::service()->ask(box);
        return false;
    }
    file = parser.fileArg.getValue();
    isRaw = parser.rawArg.getValue();
    IdNumber = static_cast<int32_t>(parser.idArg.getValue());
    return true;
}

std::optional<int> TOpenSpec::HelpOrVersion(const std::vector<std::string>& argv) {
    // Only a command line that holds the switches is parsed here: the parser's ignore-rest state
    // lasts for the process, and the window's parse comes later.
    const auto rest = std::find(argv.begin() + (argv.empty() ? 0 : 1), argv.end(), "--");
    const auto asks = [](const std::string& a) {
        return a == "-h" || a == "--help" || a == "--version";
    };
    if (std::none_of(argv.begin() + (argv.empty() ? 0 : 1), rest, asks))
        return std::nullopt;
    ProfileParser parser;
    try {
        parser.cmd.parse(argv);
    } catch (const TCLAP::ExitException& e) {
        return e.getExitStatus();
    } catch (const TCLAP::ArgException&) {
        // Bad arguments are the window's to report.
    }
    return std::nullopt;
}

std::optional<TOpenRequest> TOpenSpec::Read(const std::vector<std::string>& argv) {
    TOpenSpec spec;
    if (!spec.Parse(argv))
        return std::nullopt;
    return TOpenRequest{spec.file, spec.isRaw, spec.IdNumber};
}

} // namespace profile
