#include "MotorControlIP/CaptureRestoreState.h"

#include "MotorControlIP/CFormat.h"
#include "MotorControlIP/CompumotorRegistry.h"
#include "MotorControlIP/IpMotorControl.h"
#include "platform/registry/TRegistry.h"
#include "platform/thread/Clock.h"
#include "platform/trace/Trace.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vmc {

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <typename T>
int cscanfFour(const std::string& reply, const std::string& format, std::array<T, 4>& v) {
    return cscanf(reply.c_str(), format.c_str(), &v[0], &v[1], &v[2], &v[3]);
}
#pragma GCC diagnostic pop

} // namespace

TQueryController::TQueryController(NetPtr connection, std::string format, std::string command)
    : m_connection(std::move(connection)), m_format(std::move(format)),
      m_command(std::move(command)) {}

std::string TQueryController::query() {
    std::string reply;
    if (Send6KCommand(m_connection, "Capture Motor State, cmd=" + m_command, m_command, reply))
        throw Exception("Capture Motor State -- command " + m_command + " failed: " + reply);
    return reply;
}

void TQueryController::ExecuteInts(std::array<int, 4>& v) {
    const std::string reply = query();
    if (cscanfFour(reply, m_format, v) < 4)
        throw Exception("Capture Motor State -- invalid status string received in response to "
                        "command '" +
                        m_command + "': " + reply);
}

void TQueryController::ExecuteDoubles(std::array<double, 4>& v) {
    const std::string reply = query();
    if (cscanfFour(reply, m_format, v) < 4)
        throw Exception("Capture Motor State -- invalid status string received in response to "
                        "command '" +
                        m_command + "': " + reply);
}

TCaptureRestoreState::TCaptureRestoreState(TIpMotorControl& engine, bool& ok, std::string& message)
    : m_engine(engine), m_ok(ok), m_message(message) {
    m_ok = true;
    m_message.clear();
    auto c = std::make_unique<TCapturedSettings>();
    const NetPtr& net = engine.Connection();
    TQueryController(net, "MC%1d%1d%1d%1d", "!MC\n").ExecuteInts(c->MC);
    TQueryController(net, "MA%1d%1d%1d%1d", "!MA\n").ExecuteInts(c->MA);
    TQueryController(net, "LH%d,%d,%d,%d", "!LH\n").ExecuteInts(c->LH);
    TQueryController(net, "DRES%d,%d,%d,%d", "!DRES\n").ExecuteInts(c->DRES);
    TQueryController(net, "V%lf,%lf,%lf,%lf", "!V\n").ExecuteDoubles(c->V);
    TQueryController(net, "A%lf,%lf,%lf,%lf", "!A\n").ExecuteDoubles(c->A);
    for (int i = 0; i < 4; ++i) {
        TMotor* axis = engine.Axis(i);
        c->V[std::size_t(i)] = axis ? axis->Velocity() : 0;
        c->A[std::size_t(i)] = axis ? axis->Acceleration() : 0;
    }
    std::string reply;
    if (Send6KCommand(net, "Capture Motor State -- SCALE query", "SCALE\n", reply))
        throw Exception("Capture Motor State -- command SCALE failed: response = " + reply);
    c->scaling = reply == "SCALE1";
    c->joystickEnabled = !engine.Contention().PositionHasControl();
    m_captured = std::move(c);
}

TCaptureRestoreState::~TCaptureRestoreState() {
    try {
        const NetPtr& net = m_engine.Connection();
        std::string reply;
        Send6KCommand(net, "Restore Motor State", "ERRLVL4\r\n", reply, true);
        Send6KCommand(net, "Restore Motor State", "COMEXC0\r\n", reply, true);
        Send6KCommand(
            net, "Restore Motor State",
            "BOT0,0,0\r\nEOL13,10,0\r\nEOT13,0,0\r\nERROK13,10,62,32\r\nERRBAD13,10,63,32\r\n",
            reply, true);
        Send6KCommand(net, "Restore Motor State -- Stopping Motors", "!S\r\n", reply);
        const std::string command = RestoreCommand(*m_captured);
        if (Send6KCommand(net, "Restore Motor State, cmd=" + command, command, reply)) {
            m_ok = false;
            m_message = "Error restoring state of IPMotors. Command " + command +
                        " returned message " + reply;
        }
    } catch (const std::exception& e) {
        m_ok = false;
        m_message =
            std::string("Error restoring state of IPMotors. Exception message is ") + e.what();
    }
    try {
        m_engine.EnableJoystick(m_captured->joystickEnabled);
    } catch (const std::exception& e) {
        OutputDebugString(std::string("Restore Motor State: ") + e.what() + "\n");
    }
}

// ---- Run6KProgram
// ---------------------------------------------------------------------------------

namespace {

namespace fs = std::filesystem;

// The folder 6K program files must lie in: the value "ProgramFolder" beside the link's settings,
// else the user's data folder's "veltro/6K programs".
fs::path programFolder() {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (registry.OpenKeyReadOnly(ControllerKey) && registry.ValueExists("ProgramFolder")) {
        const std::string folder = registry.ReadString("ProgramFolder");
        if (!folder.empty())
            return folder;
    }
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    const fs::path base =
        data && *data == '/' ? fs::path(data) : fs::path(home ? home : "/") / ".local" / "share";
    return base / "veltro" / "6K programs";
}

// Seconds a program may run: "ProgramTimeout" beside the link's settings, else 600.
int programTimeoutSeconds() {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (registry.OpenKeyReadOnly(ControllerKey) && registry.ValueExists("ProgramTimeout")) {
        const int seconds = std::atoi(registry.ReadString("ProgramTimeout").c_str());
        if (seconds > 0)
            return seconds;
    }
    return 600;
}

// The program file, refused unless it lies (links resolved) inside the program folder.
fs::path checkedProgramPath(const std::string& path) {
    std::error_code error;
    const fs::path folder = fs::weakly_canonical(programFolder(), error);
    const fs::path file = fs::weakly_canonical(fs::path(path), error);
    const auto [end, _] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
    if (error || path.empty() || end != folder.end() || file == folder)
        throw Exception("The 6K program " + path + " is not in the program folder " +
                        folder.string());
    return file;
}

std::vector<std::string> loadLines(const fs::path& file) {
    std::ifstream in(file);
    if (!in)
        throw Exception("Cannot open file \"" + file.string() + "\". No such file or directory");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

} // namespace

void TIpMotorControl::Run6KProgram(const std::string& path, bool runOn6K) {
    OutputDebugString("Run6KProgram: " + path + (runOn6K ? " (on the 6K)\n" : "\n"));
    try {
        bool ok = true;
        std::string message;
        {
            TCaptureRestoreState state(*this, ok, message);
            std::vector<std::string> lines = loadLines(checkedProgramPath(path));
            EnableJoystick(false);
            std::string reply;
            if (runOn6K) {
                lines.insert(lines.begin(), "DEL TempPr\r\nDEF TempPr");
                lines.push_back("END");
                std::string text;
                for (const auto& line : lines)
                    text += line + "\r\n";
                OutputDebugString("Run6KProgram sends: " + text);
                Send6KCommand(m_connection, "Loading 6K Program onboard 6K", text, reply, true);
                Send6KCommand(m_connection, "Running 6K Program onboard 6K", "Run TempPr\r\n",
                              reply, true);
            } else {
                std::string text;
                for (const auto& line : lines)
                    text += line + "\r\n";
                OutputDebugString("Run6KProgram sends: " + text);
                if (Send6KCommand(m_connection, "Running 6K Program for file", text, reply))
                    throw Exception("Run6KProgram method encountered error with response '" +
                                    reply + "'.");
            }
            const auto clock = thread::clock();
            const auto deadline = clock->now() + std::chrono::seconds(programTimeoutSeconds());
            FastStatusStruct status;
            do {
                thread::sleep(200);
                // A record asked for after the program was started: the last one the controller
                // sent by itself may be older than the start and say that no program runs.
                GetFastStatus(status, true);
                if ((status.SystemStatus() & 4) && clock->now() >= deadline) {
                    // Never leave a program (and its motion) running: kill, then report.
                    std::string ignored;
                    Send6KCommand(m_connection, "Run6KProgram time-out", "!K\n", ignored);
                    throw Exception("The 6K program did not end within " +
                                    std::to_string(programTimeoutSeconds()) + " s and was stopped");
                }
            } while (status.SystemStatus() & 4);
        }
        if (!ok)
            throw Exception(message);
    } catch (const std::exception& e) {
        throw Exception(std::string("Run6KProgram method threw exception: ") + e.what());
    }
}

} // namespace vmc
