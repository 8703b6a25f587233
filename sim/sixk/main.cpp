// veltro-sim-6k: a four-axis 6K motion controller on the loopback ports of its Ethernet
// interface and on a pseudo-terminal. README.md beside this file describes the protocol, the
// command language, the control lines and the options.
#include "sim/sixk/Server.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace {

constexpr const char* Usage = R"(Usage: veltro-sim-6k [options]
A simulated four-axis 6K motion controller for the stage motion programs, on loopback.

  --base-port B     the control port; the controller's ports are B+1 (variables and status,
                    TCP), B+2 (commands, TCP), B+3 (status stream, UDP) and B+4 (watchdog,
                    TCP); default 5000, so 5001 to 5004; 0 picks five free ports in a row
  --port N          the same set by its command port (N = B+2; 0 picks a free set)
  --no-serial       no pseudo-terminal for the serial dialogue
  --time-scale X    simulated time runs X times faster than real time (default 1)
  --ip A.B.C.D      the controller's own address, as NTADDR reports it (default 127.0.0.1)
  --mac HEX-...     its Ethernet address, six bytes (default 00-90-55-00-1a-2b)
  --drives-off      start with every drive shut down (DRIVE0)
  --travel STEPS    limit switches at -STEPS and +STEPS on axes 1 to 3 (default 1250000)
  --limits N:NEG:POS  limit switches of axis N (1..4) at NEG and POS steps; "none" for either
  --no-stdin        ignore standard input (control lines are read there otherwise)
  --help            this text

Once listening it prints one line:
  veltro-sim-6k ready tcp=127.0.0.1:COMMANDPORT control=127.0.0.1:B serial=/dev/pts/N
Control lines (standard input, or the control port: a line in, the answer's lines and a line
"." back): stall N, fault N, runaway N, clear N, limits N NEG POS, inputs WORD, axis N,
history [clear], refuse COMMAND|clear, conflicts, time, drop, silence [on|off],
late MS [COUNT], short-status [COUNT], connections, help.
)";

[[noreturn]] void usageError(const std::string& message) {
    std::fprintf(stderr, "veltro-sim-6k: %s\n%s", message.c_str(), Usage);
    std::exit(2);
}

double toNumber(const std::string& option, const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end)
        usageError(option + " expects a number, not '" + text + "'");
    return value;
}

std::optional<double> switchPosition(const std::string& text) {
    if (text == "none")
        return std::nullopt;
    return toNumber("--limits", text);
}

sim6k::ServerOptions parse(int argc, char** argv) {
    sim6k::ServerOptions options;
    for (int i = 1; i < 4; ++i)
        options.controller.switches[i - 1] = {-1250000.0, 1250000.0, 0};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usageError(arg + " expects a value");
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(Usage, stdout);
            std::exit(0);
        } else if (arg == "--base-port") {
            const double port = toNumber(arg, value());
            if (port < 0 || port > 65531 || port != int(port))
                usageError("--base-port expects 0 to 65531");
            options.basePort = uint16_t(port);
        } else if (arg == "--port") {
            const double port = toNumber(arg, value());
            if (port != 0 && (port < 3 || port > 65533 || port != int(port)))
                usageError("--port expects 0, or 3 to 65533");
            options.basePort = port == 0 ? 0 : uint16_t(port - 2);
        } else if (arg == "--no-serial") {
            options.serial = false;
        } else if (arg == "--no-stdin") {
            options.controlFromStdin = false;
        } else if (arg == "--time-scale") {
            options.timeScale = toNumber(arg, value());
            if (options.timeScale <= 0 || options.timeScale > 10000)
                usageError("--time-scale expects a number above 0 and up to 10000");
        } else if (arg == "--ip") {
            const std::string text = value();
            in_addr address{};
            if (inet_pton(AF_INET, text.c_str(), &address) != 1)
                usageError("--ip expects a dotted address, not '" + text + "'");
            const auto* bytes = reinterpret_cast<const uint8_t*>(&address.s_addr);
            for (int b = 0; b < 4; ++b)
                options.controller.ip[b] = bytes[b];
        } else if (arg == "--mac") {
            const std::string text = value();
            unsigned b[6];
            char tail = 0;
            if (std::sscanf(text.c_str(), "%2x-%2x-%2x-%2x-%2x-%2x%c", &b[0], &b[1], &b[2], &b[3],
                            &b[4], &b[5], &tail) != 6)
                usageError("--mac expects six hexadecimal bytes joined by '-'");
            for (int k = 0; k < 6; ++k)
                options.controller.mac[k] = uint8_t(b[k]);
        } else if (arg == "--drives-off") {
            options.controller.drivesEnabled = false;
        } else if (arg == "--travel") {
            const double steps = toNumber(arg, value());
            for (int a = 0; a < 3; ++a)
                options.controller.switches[a] = {-steps, steps, 0};
        } else if (arg == "--limits") {
            std::istringstream in(value());
            std::string axis, negative, positive;
            if (!std::getline(in, axis, ':') || !std::getline(in, negative, ':') ||
                !std::getline(in, positive))
                usageError("--limits expects N:NEG:POS");
            const double n = toNumber(arg, axis);
            if (n < 1 || n > sim6k::AxisCount || n != int(n))
                usageError("--limits: axis 1 to 4");
            options.controller.switches[int(n) - 1].negative = switchPosition(negative);
            options.controller.switches[int(n) - 1].positive = switchPosition(positive);
        } else {
            usageError("unknown option '" + arg + "'");
        }
    }
    return options;
}

} // namespace

int main(int argc, char** argv) {
    const sim6k::ServerOptions options = parse(argc, argv);
    try {
        sim6k::Server server(options);
        std::printf("veltro-sim-6k ready tcp=127.0.0.1:%u control=127.0.0.1:%u serial=%s\n",
                    unsigned(server.commandPort()), unsigned(server.controlPort()),
                    server.serialDevice().empty() ? "none" : server.serialDevice().c_str());
        std::fflush(stdout);
        server.run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "veltro-sim-6k: %s\n", e.what());
        return 1;
    }
    return 0;
}
