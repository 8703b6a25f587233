// The simulated four-axis 6K controller: its axes (drive resolution, velocity, acceleration,
// distance, modes, limits, drive state, faults) moving over simulated time, its communication
// settings per channel (prompts, end-of-transmission characters, echo), its network addresses,
// its stored programs, the command language the motion programs send, and the fast-status record.
// Time is the simulator's clock in seconds, handed in by the caller; nothing here waits.
#pragma once

#include "platform/sixk/FastStatusRecord.h"
#include "sim/sixk/Motion.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim6k {

inline constexpr int AxisCount = 4;

// One way into the controller (a TCP connection, the serial port, a running program): the
// settings that shape what the controller sends back on it.
struct Channel {
    explicit Channel(bool isSerial = false) : serial(isSerial), echo(isSerial) {}

    bool serial;
    bool echo;
    std::string bot;              // before each response
    std::string eot = "\r";       // after each response
    std::string eol = "\r\n";     // between the lines of a response
    std::string errok = "\r\n> "; // after a line that ran
    std::string errbad = "\r\n? ";
    // Input not yet ended by a line terminator.
    std::string pending;
    bool afterCarriageReturn = false;
    // The program being defined on this channel (DEF .. END), with its lines so far.
    std::optional<std::string> defining;
    std::vector<std::string> definition;
};

// Limit and home switches of one axis, in steps of the axis's physical travel.
struct AxisSwitches {
    std::optional<double> negative;
    std::optional<double> positive;
    double home = 0;
};

struct ControllerOptions {
    std::array<uint8_t, 4> ip{127, 0, 0, 1};
    std::array<uint8_t, 6> mac{0x00, 0x90, 0x55, 0x00, 0x1a, 0x2b};
    bool drivesEnabled = true;
    std::array<AxisSwitches, AxisCount> switches{};
};

class Controller {
public:
    explicit Controller(ControllerOptions options = {});

    // Bytes that arrived on a channel; returns what the controller sends back on it.
    std::string receive(Channel& channel, std::string_view bytes, double now);
    // The fast-status record at time `now`.
    sixk::FastStatusBytes fastStatus(double now);
    // Runs the stored program that is running (if any) as far as it can at `now`.
    void advance(double now);
    bool programRunning() const { return m_program.has_value(); }
    // When a running program next needs `advance` (never when none runs).
    double nextProgramStep(double now) const;

    // Control lines of the simulator (see README): faults, switches, inputs and inspection.
    // Returns the answer ("ok", a value, or "error: ...").
    std::string control(const std::string& line, double now);
    // The command lines received on outside channels, in order (control "history").
    const std::vector<std::string>& history() const { return m_history; }

private:
    struct Axis {
        AxisProfile profile; // physical steps
        double origin = 0;   // physical position of commanded position 0
        int64_t encoderOffset = 0;
        int dres = 25000;
        double velocity = 1;  // rev/s
        double accel = 10;    // rev/s²
        double decel = 0;     // rev/s², 0: as accel
        int64_t distance = 0; // steps
        bool continuous = false;
        bool absolute = false;
        int limitEnable = 3; // bit 0 negative, bit 1 positive
        bool driveOn = true;
        bool stall = false;
        bool fault = false;
        bool runaway = false;               // the drive no longer obeys stop and kill commands
        std::optional<double> presetTarget; // physical target of the last preset move
        AxisSwitches switches;
        const Channel* startedBy = nullptr; // the channel whose GO started the motion
    };
    struct Program {
        std::string name;
        std::vector<std::string> lines;
        std::size_t next = 0;
        double waitUntil = 0;
        unsigned waitAxes = 0;
    };
    struct Command;
    struct Outcome;

    std::string executeLine(Channel& channel, const std::string& line, double now);
    Outcome execute(Channel& channel, const Command& command, double now);
    Outcome perAxisValue(const Command& command, double now);
    Outcome motion(Channel& channel, const Command& command, double now);
    Outcome settings(Channel& channel, const Command& command);
    Outcome reports(const Command& command, double now);
    Outcome programs(Channel& channel, const Command& command, double now);

    void go(int axis, double now, const Channel* from);
    void stop(int axis, double now);
    void killAxis(int axis, double now);
    void applyLimits(Axis& axis, double now);
    bool limitActive(const Axis& axis, bool positive, double now) const;
    double commanded(const Axis& axis, double now) const;
    uint32_t axisStatus(const Axis& axis, double now) const;
    uint32_t limitWord(double now) const;
    void haltProgram() { m_program.reset(); }

    std::array<Axis, AxisCount> m_axes;
    ControllerOptions m_options;
    bool m_scale = false;
    int m_errorLevel = 4;
    bool m_continuousExecution = false;
    std::string m_firstCommandError;
    bool m_commandError = false;
    uint32_t m_inputs = 0;
    uint32_t m_sequence = 0;
    std::vector<std::pair<std::string, std::vector<std::string>>> m_stored;
    std::optional<Program> m_program;
    Channel m_programChannel;
    std::vector<std::string> m_history;
    std::vector<std::string> m_refused;
    int m_conflicts = 0; // GOs on an axis that another channel's motion was moving // commands
                         // answered with an error (control "refuse")
};

} // namespace sim6k
