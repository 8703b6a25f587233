#include "common/TextConversions.h"

#include "common/Exception.h"

#include <charconv>
#include <cmath>
#include <string>

namespace common {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool isRealCharacter(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

} // namespace

int32_t StrToInt(std::string_view text) {
    std::string_view digits = trimmed(text);
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-')
        digits.remove_prefix(1);
    int32_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
    if (digits.empty() || ec != std::errc() || ptr != end)
        throw Exception("'" + std::string(text) + "' is not a valid integer value");
    return value;
}

std::optional<double> TryStrToFloat(std::string_view text) {
    // The texts are written with a decimal point, whatever the locale of the reader.
    std::string_view number = trimmed(text);
    bool plain = !number.empty();
    for (const char c : number)
        plain = plain && isRealCharacter(c);
    if (plain && number.size() > 1 && number.front() == '+' && number[1] != '-')
        number.remove_prefix(1);
    double value = 0;
    const char* end = number.data() + number.size();
    const auto [ptr, ec] = std::from_chars(number.data(), end, value);
    if (!plain || number.empty() || ec != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double StrToFloat(std::string_view text) {
    const std::optional<double> value = TryStrToFloat(text);
    if (!value)
        throw Exception("'" + std::string(text) + "' is not a valid floating point value");
    return *value;
}

} // namespace common
