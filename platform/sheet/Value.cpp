#include "platform/sheet/Value.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace sheet {

const char* ErrorText(CellError error) {
    switch (error) {
    case CellError::Div0:
        return "#DIV/0!";
    case CellError::Ref:
        return "#REF!";
    case CellError::Name:
        return "#NAME?";
    case CellError::Value:
        return "#VALUE!";
    case CellError::Num:
        return "#NUM!";
    }
    return "#VALUE!";
}

namespace {

std::string toChars(double number, std::chars_format format, int precision) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number, format, precision);
    return {buffer, result.ptr};
}

// Drops the zeros after the decimal point of a mantissa, and the point when nothing follows it.
std::string trimFraction(std::string text) {
    if (text.find('.') == std::string::npos) {
        return text;
    }
    while (text.back() == '0') {
        text.pop_back();
    }
    if (text.back() == '.') {
        text.pop_back();
    }
    return text;
}

} // namespace

std::string GeneralText(double number) {
    if (number == 0.0) {
        return "0";
    }
    if (!std::isfinite(number)) {
        return ErrorText(CellError::Num);
    }
    const double magnitude = std::fabs(number);
    if (magnitude >= 1e-9 && magnitude < 1e15) {
        std::string text = toChars(number, std::chars_format::general, 15);
        if (text.find('e') == std::string::npos) {
            return text;
        }
        const int digits = 15 - static_cast<int>(std::floor(std::log10(magnitude))) - 1;
        return trimFraction(toChars(number, std::chars_format::fixed, digits));
    }
    const std::string text = toChars(number, std::chars_format::scientific, 14);
    const auto e = text.find('e');
    std::string exponent = text.substr(e + 1);
    return trimFraction(text.substr(0, e)) + "E" + exponent;
}

std::size_t TextLength(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string ValueText(const Value& value) {
    struct Visitor {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(double number) const { return GeneralText(number); }
        std::string operator()(const std::string& text) const { return text; }
        std::string operator()(bool logical) const { return logical ? "TRUE" : "FALSE"; }
        std::string operator()(CellError error) const { return ErrorText(error); }
    };
    return std::visit(Visitor{}, value);
}

} // namespace sheet
