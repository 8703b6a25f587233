#include "capture/globals/TimeConvFunc.h"

#include "platform/com/Rounding.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

std::vector<std::string> colonParts(const std::string& text) {
    std::vector<std::string> parts(1);
    for (const char c : text) {
        if (c == ':')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// A part as a whole number of seconds, minutes or hours: CLng of the text.
int64_t wholePart(const std::string& part) {
    return vb::CLng(com::Variant(part));
}

int32_t checked32(int64_t value) {
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        throw vb::Error(vb::errOverflow);
    return int32_t(value);
}

double numberOfText(const std::string& text) {
    return vb::CDbl(com::Variant(text));
}

} // namespace

namespace TimeConvFunc {

int32_t TimeToSeconds(const std::string& text) {
    if (text.empty())
        return 0;
    const std::vector<std::string> parts = colonParts(text);
    switch (parts.size()) {
    case 1:
        return checked32(wholePart(parts[0]));
    case 2:
        return checked32(60 * wholePart(parts[0]) + wholePart(parts[1]));
    case 3:
        return checked32(3600 * wholePart(parts[0]) + 60 * wholePart(parts[1]) +
                         wholePart(parts[2]));
    default:
        return 0;
    }
}

std::string SecondsToTime(int32_t seconds) {
    const int64_t total = seconds;
    const int64_t hours = total >= 0 ? total / 3600 : -((-total + 3599) / 3600);
    const int64_t rest = total - 3600 * hours;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(hours),
                  static_cast<long long>(rest / 60), static_cast<long long>(rest % 60));
    return text;
}

} // namespace TimeConvFunc

namespace capture {

bool IsNumberText(const std::string& text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    const auto blanks = [&] {
        while (i < n && (text[i] == ' ' || text[i] == '\t'))
            ++i;
    };
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < n && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i;
        return i - start;
    };
    blanks();
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t mantissa = digits();
    if (i < n && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    blanks();
    return i == n;
}

namespace {

// Completes the missing parts of a colon text in place; false when what follows a double colon
// is no number.
bool completeColonText(std::string& time) {
    if (time.front() == ':')
        time.insert(time.begin(), '0');
    const std::size_t p = time.find(':');
    if (p + 1 == time.size()) {
        time += '0';
    } else if (time[p + 1] == ':') {
        const std::string rest = time.substr(p + 2);
        if (rest.empty())
            time = time.substr(0, p) + ":0:0";
        else if (IsNumberText(rest))
            time.insert(p + 1, "0");
        else
            return false;
    } else if (time.back() == ':') {
        time += '0';
    }
    return true;
}

} // namespace

double Time_Sec_Convert(std::string& time, bool& error, std::string& message) {
    const auto fail = [&](const char* why) {
        error = true;
        message = why;
        return 0.0;
    };
    error = false;
    message.clear();
    if (time.empty())
        return fail(TimeNotConvertedMessage);
    if (IsNumberText(time))
        return numberOfText(time);
    if (time.find(':') == std::string::npos)
        return fail(TimeNotConvertedMessage);
    if (!completeColonText(time))
        return fail(TimeExtraCharactersMessage);
    const std::vector<std::string> fields = colonParts(time);
    if (fields.size() > 3)
        return fail(TimeNotConvertedMessage);
    double seconds = 0;
    for (const std::string& field : fields) {
        if (field.empty() || field.size() > 2 || !IsNumberText(field))
            return fail(TimeNotConvertedMessage);
        seconds = seconds * 60 + numberOfText(field);
    }
    return seconds;
}

DATE SecondsToDate(double secs) {
    const double h = secs / 3600;
    const double hours = std::floor(h);
    const double minutes = std::floor((h - hours) * 60);
    const double seconds = com::roundHalfEven(((h - hours) * 60 - minutes) * 60);
    return hours / 24 + minutes / 1440 + seconds / 86400;
}

} // namespace capture
