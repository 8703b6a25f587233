#include "capture/globals/TimeConvFunc.h"

#include "platform/vb/Conversions.h"

#include <cstdio>
#include <vector>

namespace {

std::vector<std::string> partsOf(const std::string& text) {
    std::vector<std::string> parts(1);
    for (const char c : text) {
        if (c == ':')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

double numberOf(const std::string& part) {
    return vb::CDbl(com::Variant(part));
}

} // namespace

namespace TimeConvFunc {

int32_t TimeToSeconds(const std::string& text) {
    const std::vector<std::string> parts = partsOf(text);
    double seconds = 0;
    switch (parts.size()) {
    case 1:
        seconds = numberOf(parts[0]);
        break;
    case 2:
        seconds = 60 * numberOf(parts[0]) + numberOf(parts[1]);
        break;
    case 3:
        seconds = 3600 * numberOf(parts[0]) + 60 * numberOf(parts[1]) + numberOf(parts[2]);
        break;
    default:
        return 0;
    }
    return vb::CLng(seconds);
}

std::string SecondsToTime(int32_t seconds) {
    const int64_t total = seconds;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(total / 3600),
                  static_cast<long long>(total % 3600 / 60), static_cast<long long>(total % 60));
    return text;
}

} // namespace TimeConvFunc

namespace capture {

double Time_Sec_Convert(std::string& time, bool& error, std::string& message) {
    const auto refuse = [&] {
        error = true;
        message = TimeNotConvertedMessage;
        return 0.0;
    };
    if (time.empty())
        return refuse();
    if (time.front() == ':')
        time.insert(time.begin(), '0');
    if (time.back() == ':')
        time.push_back('0');
    try {
        const std::vector<std::string> parts = partsOf(time);
        if (parts.size() > 3)
            return refuse();
        double seconds = 0;
        for (const std::string& part : parts)
            seconds = seconds * 60 + numberOf(part);
        return seconds;
    } catch (const std::exception&) {
        return refuse();
    }
}

} // namespace capture
