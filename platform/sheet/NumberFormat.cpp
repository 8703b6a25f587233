#include "platform/sheet/NumberFormat.h"

#include "platform/sheet/Value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <strings.h>

namespace sheet {

namespace {

// Decimals shown at most; more places in a format show as this many.
constexpr int MaxDecimals = 30;

struct Pattern {
    std::string prefix;
    std::string suffix;
    int intZeros = 0;
    int fracZeros = 0;
    int fracHashes = 0;
    bool point = false;
    bool thousands = false;
    bool percent = false;
};

bool isPlace(char c) {
    return c == '#' || c == '0';
}

// Splits the format into literal text before the digits, the digit places and text after them.
Pattern parse(std::string_view format) {
    Pattern p;
    bool inDigits = false;
    bool afterDigits = false;
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        std::string literal;
        if (c == '"') {
            const size_t end = format.find('"', i + 1);
            literal = std::string(
                format.substr(i + 1, end == std::string_view::npos ? end : end - i - 1));
            i = end == std::string_view::npos ? format.size() : end;
        } else if (c == '\\' && i + 1 < format.size()) {
            literal = std::string(1, format[++i]);
        } else if (!afterDigits &&
                   (isPlace(c) || (c == '.' && !p.point) || (c == ',' && inDigits))) {
            inDigits = true;
            if (c == '.') {
                p.point = true;
            } else if (c == ',') {
                p.thousands = !p.point;
            } else if (p.point) {
                (c == '0' ? p.fracZeros : p.fracHashes) += 1;
            } else if (c == '0') {
                ++p.intZeros;
            }
            continue;
        } else {
            p.percent = p.percent || c == '%';
            literal = std::string(1, c);
        }
        afterDigits = afterDigits || inDigits;
        (afterDigits ? p.suffix : p.prefix) += literal;
    }
    return p;
}

std::string groupThousands(const std::string& digits) {
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[i];
    }
    return grouped;
}

} // namespace

std::string FormatNumber(double number, std::string_view format) {
    if (format.empty() || (format.size() == 7 && strncasecmp(format.data(), "General", 7) == 0)) {
        return GeneralText(number);
    }
    const Pattern p = parse(format);
    if (!std::isfinite(number)) {
        return ErrorText(CellError::Num);
    }
    const double scaled = std::fabs(p.percent ? number * 100 : number);
    if (!std::isfinite(scaled)) {
        return ErrorText(CellError::Num);
    }
    const int fracZeros = std::min(p.fracZeros, MaxDecimals);
    const int decimals = std::min(p.fracZeros + p.fracHashes, MaxDecimals);
    // The largest double has 309 digits before the point.
    char buffer[320 + MaxDecimals];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, scaled, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) {
        return ErrorText(CellError::Num);
    }
    const std::string fixed(buffer, result.ptr);
    const size_t dot = fixed.find('.');
    std::string whole = fixed.substr(0, dot);
    std::string fraction = dot == std::string::npos ? std::string() : fixed.substr(dot + 1);
    while (static_cast<int>(fraction.size()) > fracZeros && fraction.back() == '0') {
        fraction.pop_back();
    }
    const bool zero = whole.find_first_not_of('0') == std::string::npos &&
                      fraction.find_first_not_of('0') == std::string::npos;
    if (whole == "0") {
        whole.clear();
    }
    if (static_cast<int>(whole.size()) < p.intZeros) {
        whole.insert(0, p.intZeros - whole.size(), '0');
    }
    if (p.thousands) {
        whole = groupThousands(whole);
    }
    std::string text = (number < 0 && !zero ? "-" : "") + p.prefix + whole;
    if (p.point) {
        text += "." + fraction;
    }
    return text + p.suffix;
}

} // namespace sheet
