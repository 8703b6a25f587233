#include "profile/Preferences.h"

#include "common/Exception.h"
#include "common/UserDataFolder.h"
#include "platform/chart/ChartFile.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageService.h"

#include <exception>
#include <filesystem>

namespace profile {

namespace {

constexpr const char* Section = "ChartLineColors";

bool exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

} // namespace

std::string PreferenceFolder() {
    const std::filesystem::path folder = common::UserDataFolder();
    std::error_code ignored; // a folder that cannot be made fails the write that needs it
    std::filesystem::create_directories(folder, ignored);
    std::string text = folder.string();
    if (text.empty() || text.back() != std::filesystem::path::preferred_separator)
        text += std::filesystem::path::preferred_separator;
    return text;
}

std::string PreferenceFilePath(const char* fileName) {
    return PreferenceFolder() + fileName;
}

int32_t StrToInt(const std::string& text) {
    const auto invalid = [&] { return Exception("'" + text + "' is not a valid integer value"); };
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative || (!text.empty() && text[0] == '+'))
        i = 1;
    const bool hex = i < text.size() && text[i] == '$';
    if (hex)
        ++i;
    if (i >= text.size())
        throw invalid();
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            throw invalid();
        value = value * (hex ? 16 : 10) + digit;
        if (value > 0xFFFFFFFFll)
            throw invalid();
    }
    if (hex)
        return static_cast<int32_t>(static_cast<uint32_t>(negative ? -value : value));
    value = negative ? -value : value;
    if (value > INT32_MAX || value < INT32_MIN)
        throw invalid();
    return static_cast<int32_t>(value);
}

void LoadPreferences(chart::Chart& chart,
                     const std::function<void(const TSeriesColors&)>& setColors) {
    try {
        const std::string chartFile = PreferenceFilePath(ChartPrefFile);
        if (exists(chartFile)) {
            chart::LoadChartFile(chart, chartFile);
            chart.RemoveAllSeries();
        }
        const std::string colorFile = PreferenceFilePath(ChartLinesFile);
        if (exists(colorFile)) {
            const IniFile ini(colorFile);
            const auto value = [&](const char* key) { return ini.ReadString(Section, key, ""); };
            TSeriesColors colors;
            colors.Composite = StrToInt(value("Composite"));
            colors.Peak = StrToInt(value("Peak"));
            colors.Background = StrToInt(value("Background"));
            colors.Data = StrToInt(value("Data"));
            setColors(colors);
        }
    } catch (const std::exception& e) {
        MessageBox(std::string("Failure loading chart preference file: ") + e.what(), "",
                   MB_OK | MB_ICONINFORMATION);
    }
}

void SavePreferences(chart::Chart& chart, const TSeriesColors& colors) {
    try {
        chart.RemoveAllSeries();
        chart::SaveChartFile(chart, PreferenceFilePath(ChartPrefFile));
        IniFile ini(PreferenceFilePath(ChartLinesFile));
        ini.WriteInteger(Section, "Background", colors.Background);
        ini.WriteInteger(Section, "Data", colors.Data);
        ini.WriteInteger(Section, "Peak", colors.Peak);
        ini.WriteInteger(Section, "Composite", colors.Composite);
        ini.UpdateFile();
    } catch (const std::exception& e) {
        MessageBox(std::string("Failure saving chart preference file: ") + e.what(), "",
                   MB_OK | MB_ICONINFORMATION);
    }
}

} // namespace profile
