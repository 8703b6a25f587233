/*
 * Simulates a multi-axis motion controller that takes text commands and answers with text replies
 * and a binary status record. Bytes enter through receive, which cuts them into lines per channel;
 * executeLine splits a line at colons, parses each piece into a Command, and execute picks a
 * handler by mnemonic. Handlers change the shared m_axes, whose motion profiles are evaluated for
 * the time passed in as now, in seconds, instead of being stepped. Stored programs take the same
 * path through m_programChannel, fed by advance, which has to be called again as time passes;
 * fastStatus does so before filling its record. The control method is a separate entry for test
 * setups: it injects faults, moves limit switches and reads back counters.
 */
#include "sim/sixk/Controller.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace sim6k {

namespace fs = sixk::fastStatus;
namespace bit = sixk::axisBit;

namespace {

// The cast to unsigned char matters: toupper has undefined behaviour for negative values, which a
// plain char can hold for bytes above 127.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Strips spaces and tabs only; text made of nothing else comes back empty, which executeLine uses
// to skip blank pieces.
std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// Empty fields are kept, because a field's position names its axis: "1,,3" gives three parts with
// the middle one empty. Empty text gives one empty part, so the result has at least one element.
std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(separator, start);
        parts.emplace_back(text.substr(start, at == std::string_view::npos ? at : at - start));
        if (at == std::string_view::npos)
            return parts;
        start = at + 1;
    }
}

// A whole number or decimal, nothing else.
std::optional<double> number(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    std::size_t used = 0;
    try {
        const double value = std::stod(text, &used);
        // stod stops at the first character it can't use, so "12ab" is refused by comparing the
        // used length; infinities and NaN parse but are refused too. Text with no number, or one
        // out of range, throws and ends in the catch.
        if (used != text.size() || !std::isfinite(value))
            return std::nullopt;
        return value;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<int64_t> integer(const std::string& text) {
    const auto value = number(text);
    // The value passes through a double, so "5.0" counts as 5 while "5.5" is refused. The bound
    // keeps results within plus or minus 2147483647.
    if (!value || *value != std::floor(*value) || std::fabs(*value) > 2147483647.0)
        return std::nullopt;
    return int64_t(*value);
}

std::string format(const char* pattern, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

// The characters of a BOT/EOT/EOL/ERROK/ERRBAD setting: decimal codes, a 0 ends them.
std::optional<std::string> codes(const std::string& args, std::size_t most) {
    std::string out;
    const auto fields = split(args, ',');
    // The limit counts fields as written, including those at or after the terminating 0. An empty
    // setting splits into one empty field, which fails in the loop, so these settings can't be
    // queried or left blank.
    if (fields.size() > most)
        return std::nullopt;
    bool ended = false;
    for (const auto& field : fields) {
        const auto code = integer(trim(field));
        if (!code || *code < 0 || *code > 255)
            return std::nullopt;
        // Fields after a 0 are still checked for range but no longer added: "13,10,0" gives
        // carriage return and line feed, and "0" alone gives an empty string.
        if (*code == 0)
            ended = true;
        if (!ended)
            out.push_back(char(*code));
    }
    return out;
}

// Bits 1..32 of a status word, left to right, in groups of four.
std::string bitText(uint32_t word) {
    // The lowest bit is printed first, the reverse of usual binary notation: the word 5 begins
    // "1010_0000". The text is 32 digits plus 7 separators.
    std::string text;
    for (int i = 0; i < 32; ++i) {
        if (i && i % 4 == 0)
            text.push_back('_');
        text.push_back(word & (1u << i) ? '1' : '0');
    }
    return text;
}

constexpr uint32_t mask(unsigned b) {
    return 1u << b;
}

} // namespace

// One colon-separated piece of a line after parsing. executeLine fills it, and the handlers read
// it without changing it.
struct Controller::Command {
    std::string text; // as received
    bool immediate = false;
    bool all = false; // "@"
    // Stays -1 when no axis is named, and handlers then read the arguments as a list or pattern
    // with one position per axis.
    int axis = -1;    // a leading axis number, 0-based
    std::string name; // the mnemonic, upper case
    std::string args; // what follows it, trimmed
    std::string raw;  // what follows it, as written (program names keep their case)
};

// What a handler hands back to executeLine. Responses are bare texts here; the framing characters
// and the prompt are added there, so handlers must not add them.
struct Controller::Outcome {
    bool ok = true;
    std::vector<std::string> responses;
    std::string error;
    // Bit 0 stands for axis 1. The bit is set for each axis a GO selects, even if go() left that
    // axis standing because of a fault or a limit.
    unsigned started = 0; // axes a GO started

    static Outcome fail(std::string message) {
        Outcome o;
        o.ok = false;
        o.error = std::move(message);
        return o;
    }
};

Controller::Controller(ControllerOptions options) : m_options(options) {
    for (int i = 0; i < AxisCount; ++i) {
        m_axes[i].switches = options.switches[i];
        m_axes[i].driveOn = options.drivesEnabled;
    }
}

// ---- Input and lines ----------------------------------------------------------------------------

std::string Controller::receive(Channel& channel, std::string_view bytes, double now) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (channel.echo)
            out.push_back(c);
        // A carriage return followed by a line feed ends one line, not two. The flag lives in the
        // channel, so the pair is recognised even when its two bytes arrive in separate calls.
        const bool lineFeedAfterReturn = c == '\n' && channel.afterCarriageReturn;
        channel.afterCarriageReturn = c == '\r';
        if (lineFeedAfterReturn)
            continue;
        // A colon ends a line only as the last byte of a call on a channel that isn't serial.
        // Elsewhere it is kept in the pending text, and executeLine splits there: "V1:GO1"
        // followed by a return is one line with two commands.
        if (c == '\r' || c == '\n' || (c == ':' && i + 1 == bytes.size() && !channel.serial)) {
            std::string line;
            // Swapping hands over the text and empties the pending buffer before the line runs, so
            // the next line starts clean.
            line.swap(channel.pending);
            if (c == ':')
                line.push_back(':');
            // Lines fed by a running program stay out of the history, which thus holds only what
            // came in from outside.
            if (&channel != &m_programChannel)
                m_history.push_back(line);
            // An empty line is executed as well and is answered with the channel's OK prompt.
            out += executeLine(channel, line, now);
            continue;
        }
        channel.pending.push_back(c);
    }
    return out;
}

// Runs the pieces of a line from left to right and returns their responses followed by one prompt.
// The first failing piece ends the line, so later pieces don't run, while the effects of earlier
// ones remain.
std::string Controller::executeLine(Channel& channel, const std::string& line, double now) {
    if (channel.defining) {
        // While a definition is open, lines are stored unparsed, and only a line consisting of END
        // alone closes it. "V1:END" would become part of the program.
        if (upper(trim(line)) == "END") {
            // The name is copied first because the reset below destroys the original. A program of
            // the same name, ignoring case, is replaced.
            const std::string name = *channel.defining;
            std::erase_if(m_stored, [&](const auto& p) { return upper(p.first) == upper(name); });
            m_stored.emplace_back(name, channel.definition);
            channel.defining.reset();
            channel.definition.clear();
        } else {
            channel.definition.push_back(line);
        }
        return channel.errok;
    }
    std::string out;
    for (const std::string& piece : split(line, ':')) {
        const std::string token = trim(piece);
        if (token.empty())
            continue;
        Command command;
        command.text = token;
        std::size_t at = 0;
        if (at < token.size() && token[at] == '!') {
            command.immediate = true;
            ++at;
        }
        if (at < token.size() && token[at] == '@') {
            command.all = true;
            // A digit counts as an axis prefix only when a letter follows: "2D4000" sets axis
            // index 1 and leaves "D4000" for the mnemonic. The optional "!" must come before the
            // "@" or the digit.
            ++at;
        } else if (at + 1 < token.size() && std::isdigit(static_cast<unsigned char>(token[at])) &&
                   std::isalpha(static_cast<unsigned char>(token[at + 1]))) {
            command.axis = token[at] - '1';
            ++at;
        }
        const std::size_t nameStart = at;
        while (at < token.size() && std::isalpha(static_cast<unsigned char>(token[at])))
            ++at;
        command.name = upper(token.substr(nameStart, at - nameStart));
        // An axis pattern may begin with X right after the mnemonic (GOX1XX, SXX1X).
        for (const char* patterned : {"GO", "S", "K", "DRIVE"}) {
            const std::string mnemonic = patterned;
            // The letter scan above swallows leading Xs of a pattern: "GOX1XX" yields the name
            // "GOX". Here the remainder after "GO" is all X, so the position moves back by one and
            // the arguments become "X1XX". "SCALE" is untouched because its remainder holds other
            // letters.
            if (command.name.size() > mnemonic.size() && command.name.starts_with(mnemonic) &&
                command.name.find_first_not_of('X', mnemonic.size()) == std::string::npos) {
                at -= command.name.size() - mnemonic.size();
                command.name = mnemonic;
            }
        }
        command.raw = trim(token.substr(at));
        command.args = upper(command.raw);
        Outcome outcome;
        // The refusal list is compared with the whole piece, prefixes and arguments included,
        // ignoring case: refusing "GO1" rejects "go1" but not "GO11". It comes before execution,
        // so a refused command changes nothing.
        if (std::find(m_refused.begin(), m_refused.end(), upper(token)) != m_refused.end())
            outcome = Outcome::fail("REFUSED");
        else if (command.axis >= AxisCount || (command.axis < 0 && command.axis != -1))
            outcome = Outcome::fail("INVALID AXIS");
        else
            outcome = execute(channel, command, now);
        for (const auto& response : outcome.responses)
            out += channel.bot + "*" + response + channel.eot;
        // Only a GO issued by the running program makes that program wait. The second test is
        // needed because the command just executed may have ended the program.
        if (&channel == &m_programChannel && m_program)
            m_program->waitAxes |= outcome.started;
        if (!outcome.ok) {
            // Only the first failure is remembered; later ones leave it in place until TCMDER
            // reads and clears it.
            if (!m_commandError) {
                m_commandError = true;
                m_firstCommandError = token;
            }
            // The error text is sent only from error level 4 up; the error prompt follows at each
            // level.
            if (m_errorLevel >= 4)
                out += channel.bot + "*" + outcome.error + channel.eot;
            return out + channel.errbad;
        }
        if (channel.defining)
            break; // the rest of the line after DEF is not executed
    }
    return out + channel.errok;
}

// Looks the mnemonic up in four fixed lists. Whatever is in none of them goes to programs, which
// also tries the command as the name of a stored program. A program named like a listed command
// therefore can't be started by its bare name, only with RUN.
Controller::Outcome Controller::execute(Channel& channel, const Command& c, double now) {
    static const std::vector<std::string> perAxisNames = {"V",    "A",  "AD", "D",
                                                          "DRES", "LH", "MA", "MC"};
    static const std::vector<std::string> motionNames = {"GO", "S", "K", "DRIVE", "PSET", "PESET"};
    static const std::vector<std::string> settingNames = {
        "SCALE", "ERRLVL", "COMEXC", "ECHO", "PORT",  "NTFEN",  "AXSDEF",
        "DRFEN", "BOT",    "EOT",    "EOL",  "ERROK", "ERRBAD", "NTADDR"};
    static const std::vector<std::string> reportNames = {"TNTMAC", "TVER", "TAS",
                                                         "TSS",    "TER",  "TCMDER"};
    const auto in = [&](const std::vector<std::string>& names) {
        return std::find(names.begin(), names.end(), c.name) != names.end();
    };
    if (in(perAxisNames))
        return perAxisValue(c, now);
    if (in(motionNames))
        return motion(channel, c, now);
    if (in(settingNames))
        return settings(channel, c);
    if (in(reportNames))
        return reports(c, now);
    return programs(channel, c, now);
}

// ---- Values per axis
// ------------------------------------------------------------------------------

Controller::Outcome Controller::perAxisValue(const Command& c, double now) {
    const bool pattern = c.name == "MA" || c.name == "MC";
    const bool decimal = c.name == "V" || c.name == "A" || c.name == "AD";
    auto get = [&](const Axis& a) -> std::string {
        if (c.name == "V")
            return format("%.4f", a.velocity);
        if (c.name == "A")
            return format("%.4f", a.accel);
        // A deceleration of 0 means "same as acceleration", so the query reports the value in
        // effect. go and stop apply the same fallback.
        if (c.name == "AD")
            return format("%.4f", a.decel > 0 ? a.decel : a.accel);
        if (c.name == "D")
            return std::to_string(a.distance);
        if (c.name == "DRES")
            return std::to_string(a.dres);
        if (c.name == "LH")
            return std::to_string(a.limitEnable);
        if (c.name == "MA")
            return a.absolute ? "1" : "0";
        return a.continuous ? "1" : "0";
    };
    // Validates and stores one value for one axis. The outcome depends on the text alone, not on
    // the axis, which the "@" branch below relies on.
    auto set = [&](Axis& a, const std::string& text) -> bool {
        if (decimal) {
            const auto value = number(text);
            if (!value || *value < 0)
                return false;
            (c.name == "V" ? a.velocity : c.name == "A" ? a.accel : a.decel) = *value;
            return true;
        }
        const auto value = integer(text);
        if (!value)
            return false;
        if (c.name == "D") {
            a.distance = *value;
        } else if (c.name == "DRES") {
            if (*value < 200 || *value > 1024000)
                return false;
            a.dres = int(*value);
        } else if (c.name == "LH") {
            if (*value < 0 || *value > 3)
                return false;
            a.limitEnable = int(*value);
        } else {
            if (*value != 0 && *value != 1)
                return false;
            (c.name == "MA" ? a.absolute : a.continuous) = *value == 1;
        }
        return true;
    };
    (void)now;
    Outcome o;
    if (c.args.empty()) { // a query
        // With an axis prefix the answer repeats it, as in "2D4000". Without one the values of all
        // axes follow the name, separated by commas, or run together for the one-digit MA and MC.
        if (c.axis >= 0) {
            o.responses.push_back(std::to_string(c.axis + 1) + c.name + get(m_axes[c.axis]));
            return o;
        }
        std::string text = c.name;
        for (int i = 0; i < AxisCount; ++i)
            text += (pattern || i == 0 ? "" : ",") + get(m_axes[i]);
        o.responses.push_back(text);
        return o;
    }
    if (c.axis >= 0)
        return set(m_axes[c.axis], c.args) ? o : Outcome::fail("INVALID DATA");
    if (c.all) {
        // The same text goes to each axis, so a bad value is already refused at the first one and
        // no axis is left changed.
        for (auto& a : m_axes)
            if (!set(a, c.args))
                return Outcome::fail("INVALID DATA");
        return o;
    }
    std::vector<std::string> fields;
    if (pattern) {
        for (char ch : c.args)
            fields.emplace_back(1, ch);
    } else {
        fields = split(c.args, ',');
    }
    if (fields.size() > std::size_t(AxisCount))
        return Outcome::fail("INVALID DATA");
    auto copy = m_axes; // all fields or none
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string field = trim(fields[i]);
        // An empty field or an X leaves its axis as it was, and missing trailing fields do the
        // same: "D4000,,-2000" sets axes 1 and 3 only.
        if (field.empty() || field == "X")
            continue;
        if (!set(copy[i], field))
            return Outcome::fail("INVALID DATA");
    }
    m_axes = copy;
    return o;
}

// ---- Motion
// ---------------------------------------------------------------------------------------

double Controller::commanded(const Axis& a, double now) const {
    // Profiles count in a fixed frame, and origin is the point in it that clients see as zero.
    // PSET moves the origin, not the profile.
    return a.profile.at(now).position - a.origin;
}

// True when the axis stands at or beyond a fitted switch whose enable bit is set: 2 for the
// positive side, 1 for the negative. Switch positions are in the profile's frame, so PSET doesn't
// shift them. The 1e-6 slack covers rounding for an axis resting on the switch.
bool Controller::limitActive(const Axis& a, bool positive, double now) const {
    const double p = a.profile.at(now).position;
    if (positive)
        return (a.limitEnable & 2) && a.switches.positive && p >= *a.switches.positive - 1e-6;
    return (a.limitEnable & 1) && a.switches.negative && p <= *a.switches.negative + 1e-6;
}

// Has to follow each newly planned motion: it looks ahead from now for the point where the profile
// meets an enabled switch and ends the profile there. The LH and limits commands only store
// values, so they don't cut a move already planned.
void Controller::applyLimits(Axis& a, double now) {
    if ((a.limitEnable & 2) && a.switches.positive) {
        const double t = a.profile.firstCrossing(now, *a.switches.positive, true);
        if (t != AxisProfile::Forever)
            a.profile.haltAt(t, *a.switches.positive);
    }
    if ((a.limitEnable & 1) && a.switches.negative) {
        const double t = a.profile.firstCrossing(now, *a.switches.negative, false);
        if (t != AxisProfile::Forever)
            a.profile.haltAt(t, *a.switches.negative);
    }
}

// Plans a move from the axis's current settings. With the drive off, a stall or a fault, or when
// the move would press further into an active limit, it returns without an error, so the GO
// command still succeeds.
void Controller::go(int index, double now, const Channel* from) {
    Axis& a = m_axes[index];
    if (!a.driveOn || a.stall || a.fault)
        return;
    if (a.profile.movingAt(now) && a.startedBy && a.startedBy != from)
        ++m_conflicts; // two ways into the controller drive one axis at once
    // Recorded before the limit checks, so the channel counts as the last starter even if the move
    // is then refused. The pointer is only compared with others.
    a.startedBy = from;
    // Speeds and accelerations are held per revolution and turned into steps here: a velocity of 2
    // at 4000 steps per revolution plans 8000 steps per second.
    const double stepsPerRev = a.dres;
    const double accel = a.accel * stepsPerRev;
    const double decel = (a.decel > 0 ? a.decel : a.accel) * stepsPerRev;
    const double here = a.profile.at(now).position;
    if (a.continuous) {
        // A continuous move has no target, so the distance lends only its sign; a distance of 0
        // runs in the positive direction.
        const double velocity = (a.distance < 0 ? -1 : 1) * a.velocity * stepsPerRev;
        // Only motion towards the active limit is blocked, so an axis standing on a switch can
        // still be driven off it.
        if ((velocity > 0 && limitActive(a, true, now)) ||
            (velocity < 0 && limitActive(a, false, now)))
            return;
        // Without this, the status could report the target zone of an earlier preset move after
        // the continuous one stops.
        a.presetTarget.reset();
        a.profile.planContinuous(now, velocity, accel);
    } else {
        // Targets are in the profile's frame. With the origin at 1000 and the axis at 1500, a
        // distance of 200 gives 1200 in absolute mode and 500 + 200 + 1000 = 1700 in incremental
        // mode.
        const double target =
            (a.absolute ? double(a.distance) : commanded(a, now) + a.distance) + a.origin;
        if ((target > here && limitActive(a, true, now)) ||
            (target < here && limitActive(a, false, now)))
            return;
        a.presetTarget = target;
        a.profile.planPreset(now, target, a.velocity * stepsPerRev, accel, decel);
    }
    applyLimits(a, now);
}

// The axis still travels while it slows down, so the limits are applied to the new profile too.
// The preset target is kept, and the axis counts as in its zone only if it comes to rest there.
void Controller::stop(int index, double now) {
    Axis& a = m_axes[index];
    a.profile.planStop(now, (a.decel > 0 ? a.decel : a.accel) * a.dres);
    applyLimits(a, now);
}

void Controller::killAxis(int index, double now) {
    m_axes[index].profile.kill(now);
}

Controller::Outcome Controller::motion(Channel& channel, const Command& c, double now) {
    // Which axes a command names: an axis number, "@", a pattern of 1s, or (none) all of them.
    auto selected = [&](const std::string& patternText, unsigned* chosen) -> bool {
        if (c.axis >= 0) {
            *chosen = 1u << c.axis;
            return true;
        }
        if (c.all || patternText.empty()) {
            *chosen = (1u << AxisCount) - 1;
            return true;
        }
        if (patternText.size() > std::size_t(AxisCount))
            return false;
        *chosen = 0;
        // Position in the pattern is the axis: "1X1" gives bits 0 and 2, the value 5. A shorter
        // pattern leaves the remaining axes out.
        for (std::size_t i = 0; i < patternText.size(); ++i) {
            const char ch = patternText[i];
            if (ch == '1')
                *chosen |= 1u << i;
            else if (ch != '0' && ch != 'X')
                return false;
        }
        return true;
    };
    Outcome o;
    unsigned axes = 0;
    if (c.name == "GO" || c.name == "S" || c.name == "K") {
        if (!selected(c.args, &axes))
            return Outcome::fail("INVALID DATA");
        for (int i = 0; i < AxisCount; ++i) {
            if (!(axes & (1u << i)))
                continue;
            if (c.name == "GO") {
                go(i, now, &channel);
                o.started |= 1u << i;
            } else if (m_axes[i].runaway) {
                continue; // the command is taken, the axis runs on
            } else if (c.name == "S") {
                stop(i, now);
            } else {
                killAxis(i, now);
            }
        }
        // Only a K for all axes also ends the running program; "1K" or a pattern such as "K1"
        // stops axes and lets the program go on.
        if (c.name == "K" && (c.all || c.args.empty()) && c.axis < 0)
            haltProgram();
        return o;
    }
    if (c.name == "DRIVE") {
        if (c.args.empty()) {
            std::string text = "DRIVE";
            for (const auto& a : m_axes)
                text += a.driveOn ? "1" : "0";
            o.responses.push_back(text);
            return o;
        }
        // Holds on, off or no change per axis. The whole argument is parsed into it before a drive
        // is touched, so a bad pattern changes nothing.
        std::vector<std::optional<bool>> wanted(AxisCount);
        if (c.axis >= 0 || c.all) {
            if (c.args != "0" && c.args != "1")
                return Outcome::fail("INVALID DATA");
            for (int i = 0; i < AxisCount; ++i)
                if (c.all || i == c.axis)
                    wanted[i] = c.args == "1";
        } else {
            if (c.args.size() > std::size_t(AxisCount))
                return Outcome::fail("INVALID DATA");
            for (std::size_t i = 0; i < c.args.size(); ++i) {
                if (c.args[i] == '0' || c.args[i] == '1')
                    wanted[i] = c.args[i] == '1';
                else if (c.args[i] != 'X')
                    return Outcome::fail("INVALID DATA");
            }
        }
        for (int i = 0; i < AxisCount; ++i) {
            if (!wanted[i])
                continue;
            Axis& a = m_axes[i];
            if (*wanted[i]) {
                a.driveOn = true;
                // Switching a drive on is also how a client resets a stall or a fault; go refuses
                // the axis until then. The runaway state is not reset here.
                a.fault = a.stall = false;
            } else {
                // The profile is ended first, since switching the flag off alone would leave the
                // axis moving. This applies to a runaway axis too, which S and K skip.
                killAxis(i, now);
                a.driveOn = false;
            }
        }
        return o;
    }
    // PSET and PESET: a list of positions, an empty field leaves its axis alone.
    std::vector<std::string> fields = c.axis >= 0 ? std::vector<std::string>{} : split(c.args, ',');
    if (c.axis >= 0) {
        fields.assign(AxisCount, "");
        fields[c.axis] = c.args;
    }
    if (fields.size() > std::size_t(AxisCount))
        return Outcome::fail("INVALID DATA");
    // Parsed completely before the loop below applies them, so one bad field leaves the positions
    // of all axes unchanged.
    std::vector<std::optional<int64_t>> values(AxisCount);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string field = trim(fields[i]);
        if (field.empty())
            continue;
        values[i] = integer(field);
        if (!values[i])
            return Outcome::fail("INVALID DATA");
    }
    for (int i = 0; i < AxisCount; ++i) {
        if (!values[i])
            continue;
        Axis& a = m_axes[i];
        if (c.name == "PSET") {
            // The axis doesn't move, its zero does: at profile position 1500, PSET200 sets the
            // origin to 1300, and the axis then reads 200.
            a.origin = a.profile.at(now).position - double(*values[i]);
        } else {
            // The encoder reading is the commanded position plus this offset: with 500 commanded,
            // PESET480 stores -20. A later PSET therefore shifts the encoder reading as well.
            a.encoderOffset = *values[i] - std::llround(commanded(a, now));
        }
    }
    return o;
}

// ---- Settings
// -------------------------------------------------------------------------------------

Controller::Outcome Controller::settings(Channel& channel, const Command& c) {
    Outcome o;
    // Handles an on/off setting: no argument reports it, "0" or "1" sets it, and other text is
    // refused without a change.
    auto flag = [&](bool* target) -> Outcome {
        if (c.args.empty()) {
            o.responses.push_back(c.name + (*target ? "1" : "0"));
            return o;
        }
        if (c.args != "0" && c.args != "1")
            return Outcome::fail("INVALID DATA");
        *target = c.args == "1";
        return o;
    };
    if (c.name == "SCALE")
        return flag(&m_scale);
    if (c.name == "COMEXC")
        return flag(&m_continuousExecution);
    // Echo belongs to the channel that sent the command, as do the framing and prompt settings
    // below; the other settings are shared by all channels.
    if (c.name == "ECHO")
        return flag(&channel.echo);
    if (c.name == "ERRLVL") {
        const auto level = integer(c.args);
        if (!level || *level < 0 || *level > 4)
            return Outcome::fail("INVALID DATA");
        m_errorLevel = int(*level);
        return o;
    }
    if (c.name == "PORT" || c.name == "NTFEN" || c.name == "AXSDEF" || c.name == "DRFEN") {
        if (!c.args.empty() && !integer(c.args))
            return Outcome::fail("INVALID DATA");
        return o; // accepted; the simulator has one kind of drive and its ports are fixed
    }
    if (c.name == "NTADDR") {
        if (c.args.empty()) {
            const auto& ip = m_options.ip;
            o.responses.push_back("NTADDR" + std::to_string(ip[0]) + "," + std::to_string(ip[1]) +
                                  "," + std::to_string(ip[2]) + "," + std::to_string(ip[3]));
            return o;
        }
        const auto fields = split(c.args, ',');
        if (fields.size() != 4)
            return Outcome::fail("INVALID DATA");
        // Filled apart from the stored address, which is replaced only once all four numbers have
        // proved to lie between 0 and 255.
        std::array<uint8_t, 4> ip{};
        for (int i = 0; i < 4; ++i) {
            const auto value = integer(trim(fields[i]));
            if (!value || *value < 0 || *value > 255)
                return Outcome::fail("INVALID DATA");
            ip[i] = uint8_t(*value);
        }
        m_options.ip = ip;
        return o;
    }
    const bool prompt = c.name == "ERROK" || c.name == "ERRBAD";
    // Prompts may have up to four codes, the other framing texts three. The new text applies at
    // once: executeLine reads the prompt after the command has run, so "ERROK62,0" is itself
    // answered with ">".
    const auto text = codes(c.args, prompt ? 4 : 3);
    if (!text)
        return Outcome::fail("INVALID DATA");
    (c.name == "BOT"     ? channel.bot
     : c.name == "EOT"   ? channel.eot
     : c.name == "EOL"   ? channel.eol
     : c.name == "ERROK" ? channel.errok
                         : channel.errbad) = *text;
    return o;
}

// ---- Reports
// --------------------------------------------------------------------------------------

Controller::Outcome Controller::reports(const Command& c, double now) {
    Outcome o;
    if (c.name == "TNTMAC") {
        std::string text = "TNTMAC";
        for (std::size_t i = 0; i < m_options.mac.size(); ++i)
            text += (i ? "," : "") + std::to_string(m_options.mac[i]);
        o.responses.push_back(text);
    } else if (c.name == "TVER") {
        o.responses.push_back("TVER6K4 veltro-sim-6k 1.0");
    } else if (c.name == "TAS") {
        std::string text = "TAS";
        for (int i = 0; i < AxisCount; ++i) {
            if (c.axis >= 0 && i != c.axis)
                continue;
            // The bare prefix "TAS" is 3 characters long, so the comma is left out before the
            // first word, whichever axis that belongs to.
            text += (text.size() > 3 ? "," : "") + bitText(axisStatus(m_axes[i], now));
        }
        o.responses.push_back(text);
    } else if (c.name == "TSS" || c.name == "TER") {
        // Read from a freshly built status record, so the text reply and the binary record agree.
        // Building it uses up a sequence number and first lets a waiting program advance.
        const auto record = fastStatus(now);
        o.responses.push_back(
            c.name +
            bitText(sixk::readWord(record, c.name == "TSS" ? fs::SystemStatus : fs::ErrorStatus)));
    } else { // TCMDER
        // Reading the error also clears it, along with the error bit in the status record, and the
        // next failing command is then kept as the first. With no error stored, the response is
        // empty.
        o.responses.push_back(m_firstCommandError);
        m_firstCommandError.clear();
        m_commandError = false;
    }
    return o;
}

// ---- Programs
// -------------------------------------------------------------------------------------

Controller::Outcome Controller::programs(Channel& channel, const Command& c, double now) {
    Outcome o;
    const auto find = [&](const std::string& name) {
        return std::find_if(m_stored.begin(), m_stored.end(),
                            [&](const auto& p) { return upper(p.first) == upper(name); });
    };
    if (c.name == "DEF") {
        if (c.raw.empty())
            return Outcome::fail("INVALID DATA");
        // From here on executeLine stores this channel's lines instead of running them. The raw
        // text keeps the name as typed, although lookups ignore case.
        channel.defining = c.raw;
        channel.definition.clear();
        return o;
    }
    if (c.name == "END")
        return o;
    if (c.name == "DEL") {
        // Deleting a name that isn't stored still counts as success.
        if (auto p = find(c.raw); p != m_stored.end())
            m_stored.erase(p);
        return o;
    }
    if (c.name == "HALT") {
        haltProgram();
        return o;
    }
    if (c.name == "T") { // a time delay: waits only inside a program
        const auto seconds = number(c.args);
        if (!seconds || *seconds < 0)
            return Outcome::fail("INVALID DATA");
        // Only the end time is noted; advance holds the program back until then. On other channels
        // a valid delay is accepted without effect.
        if (&channel == &m_programChannel && m_program)
            m_program->waitUntil = now + *seconds;
        return o;
    }
    // A bare program name is taken from the whole piece, because parsing would have cut "MOVE1"
    // into the mnemonic "MOVE" and the argument "1". The text still carries a leading "!", which
    // is removed below.
    std::string name = c.name == "RUN" ? c.raw : trim(c.text);
    if (!name.empty() && name[0] == '!')
        name.erase(0, 1);
    const auto p = find(name);
    if (p == m_stored.end())
        return Outcome::fail(c.name == "RUN" ? "NO SUCH PROGRAM" : "INVALID COMMAND");
    // A program line can't start another program: replacing m_program here would pull it from
    // under advance, which is working through it.
    if (&channel == &m_programChannel)
        return Outcome::fail("NESTED PROGRAM");
    // The lines are copied, so deleting or redefining the stored program doesn't affect the run. A
    // program already running is replaced.
    m_program = Program{p->first, p->second};
    // A new run begins with default prompts, no echo left over and no half-received line from the
    // previous run.
    m_programChannel = Channel{};
    // The lines up to the first wait run at once, before the command that started the program is
    // answered.
    advance(now);
    return o;
}

// Gives the earliest time at which advance could run another line: the latest of now, the end of a
// T delay and the end of the moves being waited for. It executes nothing, and returns Forever when
// no program runs.
double Controller::nextProgramStep(double now) const {
    if (!m_program)
        return AxisProfile::Forever;
    double next = std::max(now, m_program->waitUntil);
    for (int i = 0; i < AxisCount; ++i)
        if (m_program->waitAxes & (1u << i))
            next = std::max(next, m_axes[i].profile.endTime());
    return next;
}

// Runs program lines until one has to wait or the program ends. A wait is a T delay not yet over
// or a started axis still moving, so a later call with a larger now picks up where this one
// stopped.
void Controller::advance(double now) {
    while (m_program) {
        Program& program = *m_program;
        if (program.waitUntil > now)
            return;
        for (int i = 0; i < AxisCount; ++i) {
            if ((program.waitAxes & (1u << i)) && m_axes[i].profile.movingAt(now))
                return;
        }
        // Cleared before the next line runs, so that line's own GO commands can set the axes to
        // wait for.
        program.waitAxes = 0;
        if (program.next >= program.lines.size()) {
            m_program.reset();
            return;
        }
        // The line is copied and the counter moved on before receive runs it, because the line may
        // halt the program; the loop then tests m_program again. The replies are dropped, and
        // after a failed line the program goes on with the next.
        const std::string line = program.lines[program.next++] + "\n";
        receive(m_programChannel, line, now);
    }
}

// ---- Status
// ---------------------------------------------------------------------------------------

uint32_t Controller::axisStatus(const Axis& a, double now) const {
    const MotionState s = a.profile.at(now);
    uint32_t word = 0;
    if (s.moving) {
        word |= mask(bit::Moving);
        // A non-zero acceleration of either sign sets the accelerating bit, so it also shows while
        // the axis slows down.
        word |= mask(s.accel != 0 ? bit::Accelerating : bit::AtVelocity);
    }
    // At zero velocity the sign of the acceleration decides, so a move in the negative direction
    // shows its direction from its first instant.
    if (s.velocity < 0 || (s.velocity == 0 && s.accel < 0))
        word |= mask(bit::NegativeDirection);
    if (a.absolute)
        word |= mask(bit::Absolute);
    if (a.continuous)
        word |= mask(bit::Continuous);
    if (a.stall)
        word |= mask(bit::Stall);
    if (!a.driveOn)
        word |= mask(bit::DriveShutdown);
    if (a.fault)
        word |= mask(bit::DriveFault);
    if (limitActive(a, true, now))
        word |= mask(bit::PositiveLimit);
    if (limitActive(a, false, now))
        word |= mask(bit::NegativeLimit);
    // Set only at rest, within half a step of the last preset target. Both positions are in the
    // profile's frame, so a PSET after the move doesn't disturb it.
    if (!s.moving && a.presetTarget && std::fabs(s.position - *a.presetTarget) < 0.5)
        word |= mask(bit::InTargetZone);
    return word;
}

// Each axis has three bits: positive switch, negative switch and home, so axis 2 uses bits 3, 4
// and 5. Unlike limitActive, this shows the switches themselves, whether or not LH enables them.
uint32_t Controller::limitWord(double now) const {
    uint32_t word = 0;
    for (int i = 0; i < AxisCount; ++i) {
        const Axis& a = m_axes[i];
        const double p = a.profile.at(now).position;
        if (a.switches.positive && p >= *a.switches.positive - 1e-6)
            word |= 1u << (3 * i);
        if (a.switches.negative && p <= *a.switches.negative + 1e-6)
            word |= 1u << (3 * i + 1);
        if (std::fabs(p - a.switches.home) < 0.5)
            word |= 1u << (3 * i + 2);
    }
    return word;
}

// Lets the program advance first, so the record already shows moves that are due by now. Each call
// takes a new sequence number, even if nothing else changed.
sixk::FastStatusBytes Controller::fastStatus(double now) {
    advance(now);
    sixk::FastStatusBytes record{};
    sixk::writeWord(record, fs::Sequence, ++m_sequence);
    for (int i = 0; i < AxisCount; ++i) {
        const Axis& a = m_axes[i];
        const MotionState s = a.profile.at(now);
        const int64_t position = std::llround(s.position - a.origin);
        // Rounded to whole steps and stored as a 32-bit two's complement word: -5 is written as
        // 0xFFFFFFFB, and the reader has to convert it back to signed.
        sixk::writeWord(record, fs::commandedPosition(i), uint32_t(int32_t(position)));
        sixk::writeWord(record, fs::encoderPosition(i),
                        uint32_t(int32_t(position + a.encoderOffset)));
        // Only the speed is stored; the direction is in the axis status word.
        sixk::writeWord(record, fs::velocity(i), uint32_t(std::llround(std::fabs(s.velocity))));
        sixk::writeWord(record, fs::axisStatus(i), axisStatus(a, now));
    }
    uint32_t system = mask(sixk::systemBit::Ready);
    if (m_program)
        system |= mask(sixk::systemBit::ProgramRunning);
    sixk::writeWord(record, fs::SystemStatus, system);
    sixk::writeWord(record, fs::ErrorStatus,
                    m_commandError ? mask(sixk::errorBit::CommandError) : 0);
    sixk::writeWord(record, fs::LimitStatus, limitWord(now));
    sixk::writeWord(record, fs::Inputs, m_inputs);
    return record;
}

// ---- Control lines
// --------------------------------------------------------------------------------

std::string Controller::control(const std::string& line, double now) {
    // Words are separated by blanks, and verbs must be in lower case. Replies are "ok", a value or
    // a text beginning with "error:", with none of the prompts used on command channels.
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    auto axisArgument = [&](int* index) -> bool {
        int n = 0;
        if (!(in >> n) || n < 1 || n > AxisCount)
            return false;
        *index = n - 1;
        return true;
    };
    int axis = 0;
    if (verb == "stall" || verb == "fault" || verb == "clear" || verb == "runaway") {
        if (!axisArgument(&axis))
            return "error: axis 1 to 4 expected";
        Axis& a = m_axes[axis];
        if (verb == "clear") {
            a.stall = a.fault = a.runaway = false;
        } else if (verb == "runaway") {
            // From now on S and K are accepted for this axis but don't stop it. Only the clear
            // verb ends the state; switching the drive off still stops the motion.
            a.runaway = true;
        } else {
            // The motion ends before the flag is set, and go then refuses the axis until clear or
            // a DRIVE command that switches it on.
            killAxis(axis, now);
            (verb == "stall" ? a.stall : a.fault) = true;
        }
        return "ok";
    }
    if (verb == "limits") {
        std::string negative, positive;
        if (!axisArgument(&axis) || !(in >> negative >> positive))
            return "error: limits AXIS NEG|none POS|none";
        // The outer optional tells whether the text could be read, the inner one whether there is
        // a switch: "none" is a valid answer without a position, while "abc" is an error.
        const auto parse = [](const std::string& text) -> std::optional<std::optional<double>> {
            if (text == "none")
                return std::optional<double>{};
            if (const auto value = number(text))
                return std::optional<double>{*value};
            return std::nullopt;
        };
        const auto n = parse(negative);
        const auto p = parse(positive);
        if (!n || !p)
            return "error: limits AXIS NEG|none POS|none";
        // Both sides are checked before either is stored. The positions are in the profile's
        // frame, not relative to the zero set by PSET.
        m_axes[axis].switches.negative = *n;
        m_axes[axis].switches.positive = *p;
        return "ok";
    }
    if (verb == "inputs") {
        uint32_t word = 0;
        if (!(in >> word))
            return "error: inputs WORD";
        m_inputs = word;
        return "ok";
    }
    if (verb == "axis") {
        if (!axisArgument(&axis))
            return "error: axis 1 to 4 expected";
        const Axis& a = m_axes[axis];
        const MotionState s = a.profile.at(now);
        std::ostringstream out;
        // The velocity keeps its sign here, unlike in the status record.
        out << "commanded " << std::llround(s.position - a.origin) << " encoder "
            << std::llround(s.position - a.origin) + a.encoderOffset << " velocity "
            << std::llround(s.velocity) << " status " << bitText(axisStatus(a, now));
        return out.str();
    }
    if (verb == "history") {
        std::string word;
        if (in >> word) {
            if (word != "clear")
                return "error: history [clear]";
            m_history.clear();
            return "ok";
        }
        std::string text;
        for (const auto& entry : m_history)
            text += entry + "\n";
        return text;
    }
    if (verb == "refuse") {
        std::string command;
        if (!(in >> command))
            return "error: refuse COMMAND|clear";
        if (command == "clear")
            m_refused.clear();
        else
            m_refused.push_back(upper(command));
        // Refusals add up until "refuse clear" empties the list. The command is read up to the
        // next blank, so one containing a space can't be listed.
        return "ok";
    }
    if (verb == "conflicts") {
        return std::to_string(m_conflicts);
    }
    if (verb == "time") {
        // The clock is in seconds, and the answer is in whole milliseconds: 1.5 gives 1500.
        return std::to_string(std::llround(now * 1000));
    }
    return "error: unknown control '" + verb + "'";
}

} // namespace sim6k
