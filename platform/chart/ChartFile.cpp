/*
 * Turns a chart into ini text and back. Saving reads the properties in one pass, tags each value
 * with a letter for its kind and gives every series a section for its points. Loading rebuilds all
 * of this on a copy, where whatever does not read ends in damaged(), which throws; the caller's
 * chart is touched only after the copy has accepted everything. Series must exist before the
 * properties are set, because the property list also holds their Series<n> paths.
 */
#include "platform/chart/ChartFile.h"

#include "platform/ini/IniFile.h"

#include <charconv>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace chart {

namespace {

// Format 2 numbers the series kinds as the control does; format 1 files are still read.
constexpr int32_t format = 2;
constexpr int32_t formatWithOwnKinds = 1;

// A series kind of a format 1 file: line 0, fast line 1, point 2, area 3.
int32_t kindOfFormat1(int32_t kind) {
    // The numbers cannot be passed on as they are: 1 was the fast line, but is scBar in
    // ESeriesClass. 0 and unknown numbers become lines.
    switch (kind) {
    case 1:
        return scFastLine;
    case 2:
        return scPoint;
    case 3:
        return scArea;
    default:
        return scLine;
    }
}

// Keeps a text on one ini line. The backslash is doubled too, so that a backslash followed by the
// letter n comes back as those two characters and not as a line feed.
std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::string unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        // Stepping past the escaped character stops the second half of a doubled backslash from
        // starting an escape of its own.
        const char next = text[++i];
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

std::string number(double value) {
    // The longest shortest-form double has 24 characters, as in -2.2250738585072014e-308, so 32
    // are enough. to_chars ignores the locale, so the decimal separator is a point everywhere.
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, ec == std::errc() ? end : buffer);
}

std::string encoded(const com::Variant& value) {
    switch (value.vt) {
    case VT_BOOL:
        // VARIANT_TRUE is -1, hence the comparison with VARIANT_FALSE and not with 1.
        return std::string("b:") + (value.boolVal != VARIANT_FALSE ? "1" : "0");
    case VT_I2:
    case VT_I4:
        return "i:" + std::to_string(value.toLong());
    case VT_R4:
    case VT_R8:
        return "d:" + number(value.toDouble());
    default:
        return "s:" + escaped(value.toString());
    }
}

[[noreturn]] void damaged(const std::string& fileName, const std::string& what) {
    throw std::runtime_error("The chart file " + fileName + " is damaged: " + what);
}

com::Variant decoded(const std::string& text, const std::string& fileName) {
    // Two characters are the least a value can have: "s:" is an empty text, while an empty entry
    // is refused.
    if (text.size() < 2 || text[1] != ':')
        damaged(fileName, "a value without its kind");
    const std::string body = text.substr(2);
    const char* first = body.data();
    const char* last = body.data() + body.size();
    switch (text[0]) {
    case 'b':
        if (body != "0" && body != "1")
            damaged(fileName, "a boolean that is neither 0 nor 1");
        return com::Variant(body == "1");
    case 'i': {
        int32_t v = 0;
        const auto [end, ec] = std::from_chars(first, last, v);
        // Comparing end with last refuses trailing characters, as in "12px", where reading stops
        // after 12. A number beyond 32 bits, such as 3000000000, sets ec.
        if (ec != std::errc() || end != last || body.empty())
            damaged(fileName, "an integer that does not read");
        return com::Variant(LONG{v});
    }
    case 'd': {
        double v = 0;
        const auto [end, ec] = std::from_chars(first, last, v);
        if (ec != std::errc() || end != last || body.empty())
            damaged(fileName, "a number that does not read");
        return com::Variant(v);
    }
    case 's':
        return com::Variant(unescaped(body));
    default:
        damaged(fileName, "a value of an unknown kind");
    }
}

std::string joined(const std::vector<double>& values) {
    std::string out;
    for (const double v : values)
        out += (out.empty() ? "" : " ") + number(v);
    return out;
}

std::vector<double> split(const std::string& text, int32_t count, const std::string& fileName) {
    std::vector<double> values;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        double v = 0;
        const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
        if (ec != std::errc() || end != word.data() + word.size())
            damaged(fileName, "a point that does not read");
        values.push_back(v);
    }
    // A missing Points entry arrives here as -1, which no list length equals; 0 with an empty text
    // is a valid series without points.
    if (static_cast<int32_t>(values.size()) != count)
        damaged(fileName, "a series whose points do not match their count");
    return values;
}

} // namespace

void SaveChartFile(const Chart& chart, const std::string& fileName) {
    // Read before the file is opened, so that a failed read leaves an earlier file alone.
    Chart::PropertyValues values;
    if (FAILED(chart.readProperties("", values)))
        throw std::runtime_error("The chart's properties cannot be read");
    IniFile ini(fileName);
    // Entries of an earlier, larger chart must not survive: a leftover Series4 property would name
    // no series on loading and make the file count as damaged.
    ini.Clear();
    ini.WriteInteger("Chart", "Format", format);
    ini.WriteInteger("Chart", "Series", static_cast<int32_t>(chart.SeriesList.size()));
    for (const auto& [path, value] : values)
        ini.WriteString("Properties", path, encoded(value));
    int32_t n = 0;
    for (const Series& s : chart.SeriesList) {
        const std::string section = "Series" + std::to_string(n++);
        ini.WriteInteger(section, "Kind", s.Kind);
        // Count() is the length of YValues, and split() holds both lists to it on loading, so
        // XValues must be just as long.
        ini.WriteInteger(section, "Points", s.Count());
        ini.WriteString(section, "X", joined(s.XValues));
        ini.WriteString(section, "Y", joined(s.YValues));
    }
    ini.UpdateFile();
}

void LoadChartFile(Chart& chart, const std::string& fileName) {
    if (!std::filesystem::exists(fileName))
        throw std::runtime_error("The chart file " + fileName + " does not exist");
    const IniFile ini(fileName);
    // The default 0 is neither format, so an ini file without this entry is refused.
    const int32_t fileFormat = ini.ReadInteger("Chart", "Format", 0);
    if (fileFormat != format && fileFormat != formatWithOwnKinds)
        throw std::runtime_error("The file " + fileName + " is no chart file of this format");
    // Built on a copy, so that a damaged file leaves the chart as it was.
    Chart loaded = chart;
    // The file's series must start at index 0 for the Series<n> paths to reach the right ones.
    loaded.RemoveAllSeries();
    const int32_t seriesCount = ini.ReadInteger("Chart", "Series", -1);
    if (seriesCount < 0)
        damaged(fileName, "no series count");
    for (int32_t n = 0; n < seriesCount; ++n) {
        const std::string section = "Series" + std::to_string(n);
        if (!ini.SectionExists(section))
            damaged(fileName, "a missing series");
        const int32_t kind = ini.ReadInteger(section, "Kind", scLine);
        Series& s = loaded.AddSeries(fileFormat == format ? kind : kindOfFormat1(kind));
        const int32_t points = ini.ReadInteger(section, "Points", -1);
        s.XValues = split(ini.ReadString(section, "X", ""), points, fileName);
        s.YValues = split(ini.ReadString(section, "Y", ""), points, fileName);
    }
    Chart::PropertyValues values;
    for (const auto& path : ini.ReadSection("Properties"))
        values.emplace_back(path, decoded(ini.ReadString("Properties", path, ""), fileName));
    std::string failed;
    if (FAILED(loaded.setProperties(values, &failed)))
        damaged(fileName, "the property " + failed + " cannot be set");
    // The file is whole: the chart takes it, keeping its own handlers.
    chart.SeriesList = std::move(loaded.SeriesList);
    // Set after the series have moved in, since the list includes their paths. State that is not
    // saved, such as ZoomEnable, keeps its value.
    chart.setProperties(values);
}

} // namespace chart
