#include "capture/panel/XrayConf.h"

#include "DataRed/interfaces/MirlReduce.h"
#include "capture/globals/RegistryAccess.h"
#include "capture/globals/RunState.h"
#include "capture/panel/PanelNumbers.h"
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/CallFault.h"
#include "platform/com/Error.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"

#include <array>
#include <functional>

namespace XrayConf {

namespace {

using capture::panel::roundDecimals;
using capture::panel::textOf;

constexpr const char* DataReductionEngineProgId = "MirlReduce.DataReductionEngine";

com::ComPtr<IDataReductionEngine> engine() {
    return com::createInstance<IDataReductionEngine>(std::string(DataReductionEngineProgId));
}

capture::RegKey table() {
    return capture::OpenMachineKey(XRaysKey);
}

com::ComPtr<IXRaySatelliteGroup> groupOf(const std::string& text) {
    com::ComPtr<IXRaySatelliteGroup> group;
    com::check(engine()->CreateSatelliteGroupFromString(com::Bstr(text).get(), group.put()));
    return group;
}

std::string serialized(IXRaySatelliteGroup& group) {
    com::Bstr text;
    com::check(group.Serialize(&text));
    return text.str();
}

LONG countOf(IXRaySatelliteGroup& group) {
    LONG n = 0;
    com::check(group.get_Count(&n));
    return n;
}

com::ComPtr<IXraySatellite> satellite(IXRaySatelliteGroup& group, LONG index) {
    com::ComPtr<IXraySatellite> item;
    com::check(group.get_Item(com::Variant(index), item.put()));
    return item;
}

double separationOf(IXRaySatelliteGroup& group, LONG index) {
    double s = 0;
    com::check(satellite(group, index)->get_Separation(&s));
    return s;
}

// A property read that counts as 0 when it fails.
template <typename F> double orZero(F read) {
    double value = 0;
    com::passOverFailure([&] { value = read(); });
    return value;
}

double clampedFraction(double value) {
    if (value > 1)
        return 1;
    if (value <= 0)
        return 0;
    return value;
}

// The built-in sources after aluminium, in the reduction server's order, by table value name.
constexpr std::array<std::pair<EnumXraySources, const char*>, 8> OtherSources{{
    {SrcMg, "Mg"},
    {SrcAg, "Ag"},
    {SrcMo, "Mo"},
    {SrcSi, "Si"},
    {SrcTi, "Ti"},
    {SrcZr, "Zr"},
    {SrcHeI, "HeI"},
    {SrcHeII, "HeII"},
}};

} // namespace

void InitSourceTable() {
    capture::RegKey key = table();
    if (key.Text("SourceType").empty()) {
        key.WriteValue(com::Variant(LONG(1)), "SpotType");
        key.WriteValue(com::Variant("Al"), "SourceType");
        const auto reduction = engine();
        com::ComPtr<IXRaySatelliteGroup> aluminium;
        com::check(reduction->CreateBuiltinSatelliteGroup(SrcAl, aluminium.put()));
        com::check(aluminium->put_filterMode(FilterModeMono));
        key.WriteValue(com::Variant(serialized(*aluminium)), "Al");
        for (const auto& [source, name] : OtherSources) {
            com::ComPtr<IXRaySatelliteGroup> group;
            com::check(reduction->CreateBuiltinSatelliteGroup(source, group.put()));
            key.WriteValue(com::Variant(serialized(*group)), name);
        }
    }
    capture::glb_SpotType() = 1;
}

std::string SpotSizeName(int32_t spotType, int32_t index) {
    static const std::array<std::vector<const char*>, 5> sizes{{
        {"Other", "Other", "Other", "Other", "Other", "Other", "Other", "Other", "Other"},
        {"OFF", "150", "300", "600", "800"},
        {"OFF", "150", "300", "250X800", "450X1200"},
        {"OFF", "100", "250", "500", "800"},
        {"OFF", "100", "250", "500", "800", "50", "100X400", "250X800", "450X1200"},
    }};
    if (spotType == 0)
        return index >= 0 ? "Other" : "";
    if (spotType < 0 || spotType > 4 || index < 0)
        return {};
    const auto& row = sizes[std::size_t(spotType)];
    return std::size_t(index) < row.size() ? row[std::size_t(index)] : "";
}

bool GetSourceFilter(std::string& source, double& energy, int16_t& filterIndex,
                     double& nearFraction, double& farFraction) {
    const capture::RegKey key = table();
    if (source.empty())
        return false;
    const std::string text = key.Text(source);
    if (text.empty()) {
        const std::string stored = key.Text("SourceType");
        MsgBox(source + " not defined in source table.  Returning to Source = " + stored);
        source = stored;
        return false;
    }
    const auto group = groupOf(text);
    bool computed = false;
    double e = 0;
    com::passOverFailure([&] {
        com::check(group->get_SourceEnergy(&e));
        energy = e;
    });
    if (e == 0) {
        MsgBox("Source Energy was not available");
        return false;
    }
    const LONG n = static_cast<LONG>(orZero([&] { return double(countOf(*group)); }));
    if (n != 0) {
        const double m = orZero([&] {
            double v = 0;
            com::check(group->get_FilterCoefm(&v));
            return v;
        });
        const double b = orZero([&] {
            double v = 0;
            com::check(group->get_FilterCoefb(&v));
            return v;
        });
        const double first = orZero([&] { return separationOf(*group, 1); });
        const double last = orZero([&] { return separationOf(*group, n); });
        nearFraction = clampedFraction(first * m + b);
        farFraction = clampedFraction(last * m + b);
        computed = true;
    }
    filterIndex = 1;
    if (n > 0)
        com::passOverFailure([&] {
            EnumSatelliteFilterMode mode{};
            com::check(group->get_filterMode(&mode));
            filterIndex = static_cast<int16_t>(mode);
        });
    return computed;
}

bool ListSatellites(const std::string& source, std::string& names, std::string& offsets,
                    std::string& amplitudes) {
    const std::string text = table().Text(source);
    if (text.empty()) {
        MsgBox(source + " is not in source table.");
        return false;
    }
    const auto group = groupOf(text);
    const LONG n = countOf(*group);
    names.clear();
    offsets.clear();
    amplitudes.clear();
    if (n == 0)
        return false;
    for (LONG i = 1; i <= n; ++i) {
        const int indent = i == 1 ? 0 : 1;
        std::string name;
        double separation = 0, intensity = 0;
        com::passOverFailure([&] {
            com::Bstr b;
            com::check(satellite(*group, i)->get_Name(&b));
            name = b.str();
        });
        if (name.empty())
            return false;
        com::passOverFailure(
            [&] { com::check(satellite(*group, i)->get_Separation(&separation)); });
        com::passOverFailure(
            [&] { com::check(satellite(*group, i)->get_IntensityPct(&intensity)); });
        names += vb::Trim(name) + "\r\n";
        offsets += std::string(std::size_t(indent + (separation >= 10 ? 5 : 7)), ' ') +
                   textOf(separation) + "\r\n";
        amplitudes +=
            std::string(std::size_t(indent + 9), ' ') + vb::Trim(textOf(intensity)) + "\r\n";
    }
    return true;
}

std::string SetSourceFilter(const std::string& source, int16_t filterIndex, double nearFraction,
                            double farFraction) {
    const capture::RegKey key = table();
    if (source.empty())
        return {};
    std::string text = key.Text(source);
    const auto group = groupOf(text);
    const LONG n = countOf(*group);
    const auto second = text.find(';', text.find(';') + 1);
    const auto third = second == std::string::npos ? second : text.find(';', second + 1);
    if (third == std::string::npos)
        throw std::runtime_error("The satellite text of " + source + " has no filter mode field");
    text = text.substr(0, second + 1) + "FilterMode=" + std::to_string(filterIndex) +
           text.substr(third);
    if (n == 0)
        return text;
    double m = 0, b = 0;
    FilterLine(nearFraction, farFraction, separationOf(*group, n), separationOf(*group, 1), m, b);
    text =
        text.substr(0, text.rfind('}') + 1) + ";Coef_m=" + textOf(m) + ";Coef_b=" + textOf(b) + ";";
    return text;
}

void FilterLine(double nearFraction, double farFraction, double farSeparation,
                double nearSeparation, double& coefM, double& coefB) {
    if (farSeparation - nearSeparation == 0) {
        // One separation: the transmission there is the operator's, flat across the satellites.
        coefM = 0;
        coefB = roundDecimals(nearFraction, 6);
        return;
    }
    coefM = roundDecimals((farFraction - nearFraction) / (farSeparation - nearSeparation), 6);
    coefB = roundDecimals(farFraction - farSeparation * coefM, 6);
}

int16_t XraySourceCode(const std::string& source, int16_t filterIndex) {
    if (source == "Al")
        return filterIndex == 0 ? 0 : 2;
    if (source == "Mg")
        return 3;
    if (source == "Zr")
        return 4;
    if (source == "Ag")
        return 5;
    return 0;
}

int16_t SupplyIndex(int16_t supplyType, int16_t supplyRange) {
    if (supplyType != 2)
        return 0;
    if (supplyRange >= 0 && supplyRange <= 2)
        return static_cast<int16_t>(supplyRange + 1);
    return 0;
}

bool SupplyFromIndex(int16_t index, int16_t& supplyType, int16_t& supplyRange) {
    switch (index) {
    case 0:
        supplyType = 0;
        supplyRange = 1;
        break;
    case 1:
    case 2:
    case 3:
        supplyType = 2;
        supplyRange = static_cast<int16_t>(index - 1);
        break;
    default:
        break;
    }
    return true;
}

} // namespace XrayConf
