/*
 * Turns a set of property bags into text and back, and moves that text to and from disk. Writing
 * goes from save through text to valueText, which chooses the form by the variant's type; reading
 * goes from load through parse to parseValue, which chooses the parser by the type's name. The two
 * directions must stay in step: a type added to one needs its name in typeNames and a branch in
 * the other. Errors found while parsing go through badLine with the line number, which is why the
 * parsers take it as a parameter.
 */
#include "platform/ui/PropertyFile.h"

#include "platform/com/CaseInsensitive.h"
#include "platform/text/Quoted.h"
#include "platform/vb/Error.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <sstream>

namespace ui {

namespace {

constexpr int32_t errFileNotFound = 53;
constexpr int32_t errPathFileAccess = 75;
constexpr int32_t errInvalidFileFormat = 321;

struct TypeName {
    VARTYPE type;
    const char* name;
};

constexpr std::array<TypeName, 10> typeNames{{
    {VT_BOOL, "Boolean"},
    {VT_I2, "Integer"},
    {VT_I4, "Long"},
    {VT_UI1, "Byte"},
    {VT_R4, "Single"},
    {VT_R8, "Double"},
    {VT_CY, "Currency"},
    {VT_DATE, "Date"},
    {VT_BSTR, "String"},
    {VT_NULL, "Null"},
}};

const char* nameOf(VARTYPE type) {
    for (const auto& entry : typeNames) {
        if (entry.type == type)
            return entry.name;
    }
    return "";
}

// Without a precision, to_chars writes the shortest text that reads back as the same float or
// double, and it ignores the locale, so the decimal sign is a point everywhere. The 64 characters
// are ample for that form.
template <typename T> std::string numberText(T value) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

// Currency is a count of ten-thousandths: written as a decimal with four places.
std::string currencyText(int64_t scaled) {
    const bool negative = scaled < 0;
    // Negating in unsigned arithmetic gives the right magnitude even for the lowest int64_t, whose
    // signed negation would overflow.
    const uint64_t magnitude = negative ? 0 - uint64_t(scaled) : uint64_t(scaled);
    std::string fraction = std::to_string(magnitude % 10000);
    // Pads on the left, since the remainder loses its leading zeros: 10005 gives whole 1 and
    // remainder "5", which becomes "0005", so the text is "1.0005".
    fraction.insert(0, 4 - fraction.size(), '0');
    return (negative ? "-" : "") + std::to_string(magnitude / 10000) + "." + fraction;
}

using text::Quoted;

std::string valueText(const VARIANT& v) {
    switch (v.vt) {
    case VT_BOOL:
        return v.boolVal ? "True" : "False";
    case VT_I2:
        return std::to_string(v.iVal);
    case VT_I4:
        return std::to_string(v.lVal);
    case VT_UI1:
        return std::to_string(v.bVal);
    case VT_R4:
        return numberText(v.fltVal);
    case VT_R8:
        return numberText(v.dblVal);
    case VT_CY:
        return currencyText(v.cyVal.int64);
    case VT_DATE:
        return numberText(v.date);
    case VT_BSTR:
        return Quoted(com::Variant(v).toString());
    default:
        return {};
    }
}

// Removing "\r" lets parse, which splits at "\n" alone, read files with Windows line ends too.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Being noreturn, it can stand where a value would have to be returned, as at the end of
// parseValue.
[[noreturn]] void badLine(std::size_t line) {
    throw vb::Error(errInvalidFileFormat,
                    "Invalid file format (line " + std::to_string(line) + ")");
}

template <typename T> T parseNumber(std::string_view text, std::size_t line) {
    T value{};
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The second test rejects trailing characters: from_chars reads "12x" as 12 and stops at the x
    // without an error. Empty text and numbers out of range for T fail through ec.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        badLine(line);
    return value;
}

int64_t parseCurrency(std::string_view text, std::size_t line) {
    // The sign is taken off first and applied to the finished sum. In "-0.5" the whole part is 0
    // and could not carry it.
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    const auto dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    std::string fraction(dot == std::string_view::npos ? "" : text.substr(dot + 1));
    if (whole.empty() || fraction.size() > 4)
        badLine(line);
    // Pads on the right, as the digits are decimal places: "1.5" gives "5000", so the result is 1
    // * 10000 + 5000 = 15000. With no point or no digits after it the fraction becomes "0000".
    fraction.append(4 - fraction.size(), '0');
    const int64_t scaled =
        parseNumber<int64_t>(whole, line) * 10000 + parseNumber<int64_t>(fraction, line);
    return negative ? -scaled : scaled;
}

std::string unquoted(std::string_view text, std::size_t line) {
    // The length test matters for a lone quote, which is both first and last character and would
    // otherwise pass.
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        badLine(line);
    text = text.substr(1, text.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escaped quote is consumed together with its backslash below, so a quote met here is a
        // bare one inside the text.
        if (text[i] == '"')
            badLine(line);
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // Steps to the escaped character. Running out here means the closing quote was itself
        // escaped, as in "abc\".
        if (++i == text.size())
            badLine(line);
        switch (text[i]) {
        case '"':
        case '\\':
            out += text[i];
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        default:
            badLine(line);
        }
    }
    return out;
}

// Type names must match in case, while True and False need not. A Null with text after it matches
// no branch and ends in badLine.
com::Variant parseValue(std::string_view type, std::string_view text, std::size_t line) {
    if (type == "Boolean") {
        if (com::equalsNoCase(text, "True"))
            return com::Variant(true);
        if (com::equalsNoCase(text, "False"))
            return com::Variant(false);
        badLine(line);
    }
    if (type == "Integer")
        return com::Variant(SHORT(parseNumber<int16_t>(text, line)));
    if (type == "Long")
        return com::Variant(LONG(parseNumber<int32_t>(text, line)));
    if (type == "Single")
        return com::Variant(parseNumber<float>(text, line));
    if (type == "Double")
        return com::Variant(parseNumber<double>(text, line));
    if (type == "Date")
        return com::Variant(DATE(parseNumber<double>(text, line)));
    if (type == "String")
        return com::Variant(std::string_view(unquoted(text, line)));
    if (type == "Null" && text.empty())
        return com::Variant::null();
    com::Variant v;
    if (type == "Byte") {
        v.vt = VT_UI1;
        v.bVal = parseNumber<uint8_t>(text, line);
        return v;
    }
    if (type == "Currency") {
        v.vt = VT_CY;
        v.cyVal.int64 = parseCurrency(text, line);
        return v;
    }
    badLine(line);
}

} // namespace

PropertyBag& PropertyFile::bag(std::string_view control) {
    for (auto& [name, bag] : m_bags) {
        if (com::equalsNoCase(name, control))
            return bag;
    }
    // Adding a bag can move the others in the vector, so references and pointers to bags from
    // earlier calls may no longer hold. parse therefore takes a new pointer at each header.
    return m_bags.emplace_back(std::string(control), PropertyBag()).second;
}

const PropertyBag* PropertyFile::find(std::string_view control) const {
    for (const auto& [name, bag] : m_bags) {
        if (com::equalsNoCase(name, control))
            return &bag;
    }
    return nullptr;
}

std::string PropertyFile::text() const {
    std::string out;
    for (const auto& [control, bag] : m_bags) {
        if (!out.empty())
            out += "\n";
        out += "[" + control + "]\n";
        for (const auto& [name, value] : bag.values()) {
            out += name + " = " + nameOf(value.vt);
            // Null has no value text, so its line ends right after the type name, as parseValue
            // requires.
            if (value.vt != VT_NULL)
                out += " " + valueText(value);
            out += "\n";
        }
    }
    return out;
}

// Works line by line, with current pointing at the bag of the last header. Lines are split before
// texts are unquoted, so a line break inside a text has to be written as \n.
PropertyFile PropertyFile::parse(std::string_view text) {
    PropertyFile file;
    PropertyBag* current = nullptr;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            if (line.back() != ']' || line.size() < 3)
                badLine(lineNumber);
            // A header that repeats a control's name returns to its existing bag and adds to it.
            current = &file.bag(trimmed(line.substr(1, line.size() - 2)));
            continue;
        }
        // Splits at the first "=", so a text value may contain more of them.
        const auto equals = line.find('=');
        if (!current || equals == std::string_view::npos)
            badLine(lineNumber);
        const std::string_view name = trimmed(line.substr(0, equals));
        const std::string_view rest = trimmed(line.substr(equals + 1));
        // Only the first space separates type from value; later ones belong to the value, as in
        // String "a b".
        const auto blank = rest.find(' ');
        const std::string_view type = rest.substr(0, blank);
        const std::string_view value =
            blank == std::string_view::npos ? std::string_view() : trimmed(rest.substr(blank));
        if (name.empty())
            badLine(lineNumber);
        // No default is passed, so the value is stored whatever it is; a repeated name replaces
        // the earlier value.
        current->WriteProperty(name, parseValue(type, value, lineNumber));
    }
    return file;
}

PropertyFile PropertyFile::load(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw vb::Error(errFileNotFound, "File not found: " + path.string());
    std::ostringstream content;
    // For an empty file this sets failbit on content, but str() is still empty and parse answers a
    // file without bags.
    content << in.rdbuf();
    return parse(content.str());
}

void PropertyFile::save(const std::filesystem::path& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text();
    // Closing flushes the buffer, so a write that fails only at that point is still seen by the
    // test below. The old content is gone by then, as opening truncated the file.
    out.close();
    if (!out)
        throw vb::Error(errPathFileAccess, "Path/File access error: " + path.string());
}

} // namespace ui
