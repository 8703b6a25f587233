#include "profilereport/ReportOptions.h"

#include "platform/registry/TRegistry.h"
#include "platform/ui/MessageService.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace profilereport {

namespace {

constexpr const char* Application = "MirlProfileReport";
constexpr const char* Section = "Parameters";

std::string keyOf(const std::string& section) {
    return std::string("Software\\VB and VBA Program Settings\\") + Application + "\\" + section;
}

// The text as a number, blanks around it allowed; none when it is no number.
std::optional<double> numberOf(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::nullopt;
    const auto last = text.find_last_not_of(" \t");
    double value = 0;
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::string GetSetting(const std::string& section, const std::string& key,
                       const std::string& defaultValue) {
    try {
        TRegistry registry;
        registry.SetRootKey(HKEY_CURRENT_USER);
        if (!registry.OpenKeyReadOnly(keyOf(section)) || !registry.ValueExists(key))
            return defaultValue;
        return registry.ReadString(key);
    } catch (const std::exception&) {
        return defaultValue;
    }
}

void SaveSetting(const std::string& section, const std::string& key, const std::string& value) {
    TRegistry registry;
    registry.SetRootKey(HKEY_CURRENT_USER);
    if (registry.OpenKey(keyOf(section), true))
        registry.WriteString(key, value);
}

ChartOptionsForm::ChartOptionsForm()
    : etchRateText(GetSetting(Section, "EtchRate", "0.0")),
      titleText(GetSetting(Section, "ChartTitle", "")),
      footerText(GetSetting(Section, "ChartFooter", "")) {
    const auto axisValue = numberOf(GetSetting(Section, "ChartHorizAxisParam", "0"));
    SetAxisOption(axisValue ? static_cast<int>(std::lround(*axisValue)) : 0);
}

void ChartOptionsForm::SetAxisOption(int value) {
    axis = value == 2 ? DpCycle : value == 1 ? DpEtchTime : DpDepth;
}

bool ChartOptionsForm::ValidEtchRate() const {
    const auto rate = numberOf(etchRateText);
    return rate && *rate >= 0;
}

bool ChartOptionsForm::QueryClose() {
    if (!ValidEtchRate()) {
        ui::Question q;
        q.text = "Invalid etch rate";
        q.icon = ui::Icon::Exclamation;
        ui::service()->ask(q);
        return false;
    }
    SaveSetting(Section, "EtchRate", etchRateText);
    SaveSetting(Section, "ChartTitle", titleText);
    SaveSetting(Section, "ChartFooter", footerText);
    SaveSetting(Section, "ChartHorizAxisParam", std::to_string(static_cast<int>(axis)));
    return true;
}

double ChartOptionsForm::EtchRate() const {
    return numberOf(etchRateText).value_or(0.0);
}

} // namespace profilereport
