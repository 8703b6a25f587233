/*
 * Supplies numeric routines for spectra (filter weights, filtering, resampling, a peak kernel) and
 * small text routines for dates, names and numbers. Smoothing takes two calls: GenerateSVG_Vector
 * makes the weights and ApplySymmetricKernel runs them over the counts. A failure in the
 * mathematical library becomes an Exception carrying its last error, while the text routines
 * answer bad input with false, 0 or an empty string. A timestamp passes from tokens to date fields
 * to an OLE date, and the calendar limits are checked in that last step.
 */
#include "DataRed/numeric/functions.h"

#include "common/Exception.h"
#include "common/Rounding.h"
#include "platform/com/CaseInsensitive.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace numeric {

namespace {

// The server runs the library with both switches off from the moment this module is loaded.
struct LibrarySwitchesOff {
    LibrarySwitchesOff() {
        setMathErrorPrint(false);
        setMathErrorExit(false);
    }
};
const LibrarySwitchesOff switchesOffOnLoad;

constexpr const char* MonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

constexpr const char* OrbitalNames[] = {
    "",    "a",   "1s",  "2s",  "2p",  "2p1", "2p3", "3s",  "3p",  "3p1", "3p3", "3d",
    "3d3", "3d5", "4s",  "4p",  "4p1", "4p3", "4d",  "4d3", "4d5", "4f",  "4f5", "4f7",
    "5s",  "5p",  "5p1", "5p3", "5d",  "5d3", "5d5", "6s",  "6p",  "6p1", "6p3",
};

// Index 91 holds "Xx" in place of protactinium, as the data files expect.
constexpr const char* ElementSymbols[] = {
    "",   "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si", "P",
    "S",  "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga",
    "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag",
    "Cd", "In", "Sn", "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu",
    "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au",
    "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac", "Th", "Xx", "U",
};
// Position is the lookup key in both tables, so a lost or doubled entry would shift the later
// names; the size checks catch that at compile time.
static_assert(std::size(OrbitalNames) == 35);
static_assert(std::size(ElementSymbols) == 93);

// N is deduced from the array, so the bound follows the table. An index outside it gives an empty
// string, never a null pointer.
template <std::size_t N> const char* tableEntry(const char* const (&table)[N], int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= N)
        return "";
    return table[index];
}

// Reads the library's last error at the moment of the call, so build this directly after the call
// that failed.
Exception libraryFailure(const std::string& prefix) {
    return Exception(prefix + mathErrorMessage(mathLastError()));
}

// The sum of two 32-bit integers as 32-bit arithmetic gives it (wrapping on overflow).
int32_t sum32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Splits a text into tokens the way strtok does: runs of delimiters before a token are skipped
// and the one delimiter that ends a token is consumed with it.
class Tokenizer {
public:
    explicit Tokenizer(std::string text) : m_text(std::move(text)) {}

    // The delimiters may differ from call to call: on "02:03:55 1980", two calls with " :" give
    // "02" and "03", then two with " " give "55" and "1980". Once the text is used up, further
    // calls keep returning nullopt.
    std::optional<std::string> next(std::string_view delimiters) {
        const std::size_t begin = m_text.find_first_not_of(delimiters, m_position);
        if (begin == std::string::npos) {
            m_position = m_text.size();
            return std::nullopt;
        }
        const std::size_t end = m_text.find_first_of(delimiters, begin);
        m_position = end == std::string::npos ? m_text.size() : end + 1;
        return m_text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    }

private:
    std::string m_text;
    std::size_t m_position = 0;
};

// One "%hd" field: optional white space and sign, then digits. Values beyond a 16-bit integer
// are refused rather than wrapped.
bool scanShort(const char*& p, int& value) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise refuse a good number.
    errno = 0;
    const long v = std::strtol(p, &end, 10);
    if (end == p || errno == ERANGE || v < std::numeric_limits<int16_t>::min() ||
        v > std::numeric_limits<int16_t>::max())
        return false;
    value = static_cast<int>(v);
    // The cursor moves only on success, to the first character after the digits, where the caller
    // looks for its separator.
    p = end;
    return true;
}

struct DateFields {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// "%hd/%hd/%hd": month/day/year.
bool scanNumericDate(const std::string& token, DateFields& date) {
    const char* p = token.c_str();
    // A slash is tested only after its number was read, so a token that ends early fails on its
    // terminating zero. Text after the year is ignored.
    if (!scanShort(p, date.month) || *p++ != '/')
        return false;
    if (!scanShort(p, date.day) || *p++ != '/')
        return false;
    return scanShort(p, date.year);
}

bool isLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must already be known to lie in 1 to 12, because it indexes the table.
int daysInMonth(int year, int month) {
    static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : Days[month - 1];
}

// Days from 1 January 1970 to the given date of the proleptic Gregorian calendar.
long daysFromCivil(int year, int month, int day) {
    // The year is counted from March, which puts the leap day last, so month lengths before it do
    // not depend on the year. For 30 December 1899: era 4, year of era 299, day of year 304, day
    // of era 109511, giving 584388 + 109511 - 719468 = -25569.
    const int y = month <= 2 ? year - 1 : year;
    // Subtracting 399 makes the division round down for negative years: -1 gives era -1, not 0.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return static_cast<long>(era) * 146097 + dayOfEra - 719468;
}

// The OLE date of the fields: whole days since 30 December 1899 with the time of day as the
// fraction (before that day the fraction counts away from zero, as OLE dates do). False for
// dates and times that do not exist and for years outside 100 to 9999.
bool toOleDate(const DateFields& d, double& value) {
    // The order of these tests matters: the month is checked before daysInMonth uses it.
    if (d.year < 100 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1 ||
        d.day > daysInMonth(d.year, d.month))
        return false;
    if (d.hour < 0 || d.hour > 23 || d.minute < 0 || d.minute > 59 || d.second < 0 || d.second > 59)
        return false;
    static const long OleEpoch = daysFromCivil(1899, 12, 30);
    const double days = static_cast<double>(daysFromCivil(d.year, d.month, d.day) - OleEpoch);
    const double time = (d.hour * 3600.0 + d.minute * 60.0 + d.second) / 86400.0;
    // 06:00 on 29 December 1899 is day -1 with time 0.25, stored as -1.25.
    value = days >= 0 ? days + time : days - time;
    return true;
}

// "Jan 02 02:03:55 1980" after the day of the week; the month token has been read.
bool scanNamedDate(Tokenizer& tokens, const std::string& monthToken, DateFields& date) {
    date.month = MonthFromName(monthToken.c_str());
    if (date.month == 0)
        return false;
    const auto day = tokens.next(" ");
    if (!day)
        return false;
    // atol returns 0 for text without a number, and no day is 0, so zero serves as the failure
    // sign here and for the year. Zero is a valid hour, minute or second, so for those only a
    // missing token is refused.
    date.day = atol(day->c_str());
    if (date.day == 0)
        return false;
    const auto hour = tokens.next(" :");
    const auto minute = tokens.next(" :");
    const auto second = tokens.next(" ");
    if (!hour || !minute || !second)
        return false;
    date.hour = atol(hour->c_str());
    date.minute = atol(minute->c_str());
    date.second = atol(second->c_str());
    const auto year = tokens.next(" ");
    if (!year)
        return false;
    date.year = atol(year->c_str());
    return date.year != 0;
}

} // namespace

// ---- Spectrum routines ----

void GenerateSVG_Vector(int m, int order, std::vector<double>& weights) {
    // Fits a polynomial by least squares to the 2m + 1 points around a channel and keeps its value
    // at the centre as one weight per point. For m = 2 and order 2 the weights are -3, 12, 17, 12,
    // -3, each over 35; they sum to 1, so a flat stretch keeps its level.
    if (m < order || order < 2)
        throw Exception("GenerateSVG_Vector: invalid arguments");
    const int size = order + 1;
    const Matrix normal(mxalloc(nullptr, size, size));
    if (!normal)
        throw libraryFailure("GenerateSVG_Vector: ");
    for (int i = 0; i < size; ++i) {
        // Entry (i, j) depends only on i + j, so half the matrix is computed and mirrored.
        for (int j = 0; j <= i; ++j)
            normal[i][j] = normal[j][i] = SumOfPowers(m, i + j);
    }
    const Matrix inverse = mxinv(normal.get(), size);
    if (!inverse)
        throw libraryFailure("GenerateSVG_Vector: ");
    // At k = 0 the polynomial equals its constant term, so only row 0 of the inverse is needed.
    const double* c = inverse[0];
    weights.clear();
    // A 64-bit counter still ends when m is the largest int, where an int counter would overflow.
    for (int64_t k = -int64_t(m); k <= m; ++k) {
        double w = 0.0;
        for (int p = 0; p <= order; ++p)
            w += c[p] * std::pow(static_cast<double>(k), p);
        weights.push_back(w);
    }
}

double SumOfPowers(int m, int p) {
    // The loop below skips b = 0, which adds nothing for p > 0 but counts as 1 for p = 0; hence 2m
    // + 1 here. For odd p the pairs cancel to 0.
    if (p == 0)
        return 2.0 * m + 1.0;
    double sum = 0.0;
    for (int b = 1; b <= m; ++b)
        sum += std::pow(static_cast<double>(b), p) + std::pow(static_cast<double>(-b), p);
    return sum;
}

// The weights must be symmetric and odd in number, since only the centre and upper half are read.
// src and dst must not overlap: channels left of i are read after their results have been written.
// A neighbour beyond either end is replaced by the centre value.
void ApplySymmetricKernel(const int32_t* src, int32_t* dst, int n,
                          const std::vector<double>& weights) {
    if (weights.empty() || n < 0 || (n > 0 && (src == nullptr || dst == nullptr)))
        throw Exception("ApplySymmetricKernel: invalid arguments");
    const int half = static_cast<int>((weights.size() - 1) / 2);
    for (int i = 0; i < n; ++i) {
        double acc = weights[static_cast<std::size_t>(half)] * src[i];
        for (int k = half; k >= 1; --k) {
            const int32_t right = k < n - i ? src[i + k] : src[i]; // no i + k beyond int
            const int32_t left = k <= i ? src[i - k] : src[i];
            acc += weights[static_cast<std::size_t>(half + k)] * sum32(right, left);
        }
        dst[i] = common::truncToInt32(acc);
    }
}

void SplineResample(const double* xa, const double* ya, int n, double x0, double dx, int count,
                    int32_t* out, double scale) {
    // These switches are global to the library and may have been turned on since load, so they are
    // cleared again before it is called.
    setMathErrorPrint(false);
    setMathErrorExit(false);
    if (count > 0 && out == nullptr)
        throw Exception("SplineResample: invalid arguments");
    // Computed once for the whole curve and reused by each evaluation below.
    const Vector y2 = _slope(xa, ya, n);
    if (!y2)
        throw libraryFailure("Error interpolating spectrum: ");
    for (int i = 0; i < count; ++i) {
        const double x = x0 + i * dx;
        const double v = spline_eval(x, xa, ya, n, y2.get());
        // Rising x fills falling indices, to match channel order: with count = 3, x0 goes to
        // out[2] and x0 + 2 * dx to out[0].
        out[count - 1 - i] = common::roundHalfUpTrunc(v * scale);
    }
}

// Reads y from i - 6 to i + 6, so the caller must keep i at least six elements from both ends. The
// weights sum to 2 * (3 + 1 + 6 + 5 - 9) - 12 = 0 and are symmetric, so a flat or evenly sloping
// stretch gives 0, while a lone value of 10 at i gives -120. Offsets of two channels have no
// weight.
float PeakSearchKernel(const float* y, int i) {
    using Extended = long double;
    const auto at = [y, i](int offset) { return static_cast<Extended>(y[i + offset]); };
    const Extended value = 3 * (at(-5) + at(5)) + (at(-6) + at(6)) + 6 * (at(-4) + at(4)) +
                           5 * (at(-3) + at(3)) - 9 * (at(-1) + at(1)) - 12 * at(0);
    return static_cast<float>(value);
}

// ---- Text routines ----

bool ParseTimestamp(const char* text, DATE* out) {
    if (text == nullptr || out == nullptr)
        return false;
    Tokenizer tokens{std::string(text)};
    if (!tokens.next(" ")) // the day of the week
        return false;
    const auto second = tokens.next(" ");
    if (!second)
        return false;
    DateFields date;
    // A leading digit selects month/day/year, which reads no time and so means midnight. The cast
    // is needed because isdigit is undefined for negative char values.
    const bool numeric = std::isdigit(static_cast<unsigned char>(second->front())) != 0;
    if (numeric ? !scanNumericDate(*second, date) : !scanNamedDate(tokens, *second, date))
        return false;
    double value = 0.0;
    if (!toOleDate(date, value))
        return false;
    *out = DATE(value);
    return true;
}

int MonthFromName(const char* text) {
    if (text == nullptr)
        return 0;
    for (int month = 1; month <= 12; ++month) {
        if (com::equalsNoCase(text, MonthNames[month - 1]))
            return month;
    }
    return 0;
}

const char* OrbitalName(int index) {
    return tableEntry(OrbitalNames, index);
}

const char* ElementSymbol(int atomicNumber) {
    return tableEntry(ElementSymbols, atomicNumber);
}

int32_t atol(const char* text) {
    if (text == nullptr)
        return 0;
    // strtoll stops at its own 64-bit limits, so even longer numbers reach the tests below with
    // the right sign: "3000000000" gives 2147483647.
    const long long value = std::strtoll(text, nullptr, 10);
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

} // namespace numeric
