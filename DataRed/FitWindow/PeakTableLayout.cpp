/*
 * Maps table columns to engine parameter codes and back, and formats the numbers shown in the
 * cells. The lookups are fixed arrays that must stay in step with each other and with the header
 * texts; indices out of range give a neutral value instead of failing.
 */
#include "DataRed/FitWindow/PeakTableLayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace PeakTable {

const char* HeaderText(int column) {
    static constexpr std::array<const char*, ColumnCount> headers{
        "Peak",   "ID", "",           "Center", "",       "Width", "",
        "Height", "",   "%Asymmetry", "",       "%Gauss", "Area"};
    if (column < 0 || column >= ColumnCount)
        return "";
    return headers[static_cast<std::size_t>(column)];
}

bool IsStateColumn(int column) {
    // The upper limit matters: column 12 is even too, but it holds the area.
    return column >= 2 && column <= 10 && column % 2 == 0;
}

int WidthOfColumn(int column, int headerWidth) {
    if (IsStateColumn(column))
        return StateColumnWidth;
    return std::max(ColumnWidth, headerWidth);
}

int CodeOfColumn(int column) {
    static constexpr std::array<int, ColumnCount> codes{0, 6, 1, 1, 3, 3, 2, 2, 5, 5, 4, 4, 0};
    if (column < 0 || column >= ColumnCount)
        return 0;
    return codes[static_cast<std::size_t>(column)];
}

int ValueColumnOfCode(int code) {
    // Element 0 is a filler so that a code can be used directly as the index.
    static constexpr std::array<int, 7> columns{-1, 3, 7, 5, 11, 9, 1};
    if (code < 1 || code > NameCode)
        return -1;
    return columns[static_cast<std::size_t>(code)];
}

int StateColumnOfCode(int code) {
    // The limit is 5, not NameCode, because the name column has no state column beside it.
    if (code < 1 || code > 5)
        return -1;
    return ValueColumnOfCode(code) - 1;
}

const char* StateText(int constraintState) {
    switch (constraintState) {
    case 1:
        return "#";
    case 2:
        return "<-";
    default:
        return "";
    }
}

std::string FloatToStrFGeneral(double value, int precision) {
    if (!std::isfinite(value))
        return std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF");
    char text[64];
    std::snprintf(text, sizeof text, "%.*G", precision, value);
    return text;
}

std::string FloatToStrFFixed(double value, int precision, int digits) {
    if (!std::isfinite(value))
        return FloatToStrFGeneral(value, precision);
    // Zero is kept out because its logarithm is not finite.
    if (value != 0.0) {
        const int integerDigits = static_cast<int>(std::floor(std::log10(std::fabs(value)))) + 1;
        if (integerDigits > precision)
            return FloatToStrFGeneral(value, precision);
        // Round to the precision's significant digits first, then show the decimals.
        const int decimals = precision - integerDigits;
        // With precision 5 and 2 digits, 1234.56 has 4 integer digits and so 1 significant
        // decimal; it is rounded to 1234.6 and shown as "1234.60".
        if (decimals < digits) {
            const double scale = std::pow(10.0, decimals);
            value = std::round(value * scale) / scale;
        }
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    std::string result = text;
    if (result.size() > 1 && result[0] == '-' &&
        result.find_first_not_of("-0.") == std::string::npos)
        result.erase(0, 1); // no "-0.00"
    return result;
}

} // namespace PeakTable
