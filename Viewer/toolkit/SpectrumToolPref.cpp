#include "Viewer/toolkit/SpectrumToolPref.h"

#include "DataRed/MemberHelpers.h"
#include "platform/com/Bstr.h"
#include "platform/registry/RegistryComponent.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#include <array>
#include <span>
#include <string>
#include <vector>

namespace viewer {

namespace {

using mirl::getValue;
using mirl::putValue;

constexpr const char* VeltroPath = "SOFTWARE\\Norvane\\Veltro";
constexpr const char* PrefsKey = "AnalyPrefs";
constexpr const char* PrefsPath = "SOFTWARE\\Norvane\\Veltro\\AnalyPrefs";
constexpr const char* SatSubToolGroup = "SatSub";
constexpr const char* SmoothToolGroup = "Smooth";

// A registry value of a group and the text written when it is missing or empty; a null default
// stands for the tool identifier.
struct ToolValue {
    const char* name;
    const char* fallback;
};

constexpr std::array<ToolValue, 5> ToolValues{{{"OldNameP", "0"},
                                               {"OldNameS", "1"},
                                               {"RemoveP", "0"},
                                               {"RemoveS", "0"},
                                               {"RegName", nullptr}}};
constexpr std::array<ToolValue, 4> SatSubValues{
    {{"UseCaptVal", "1"}, {"FilterOn", "0"}, {"TrnNear", "1.0"}, {"TrnFar", "1.0"}}};
constexpr std::array<ToolValue, 2> SmoothValues{{{"SmoothMode", "0"}, {"NbrPoints", "8"}}};

// Opens AnalyPrefs\<key>, creating AnalyPrefs and the key when they are missing.
void openGroup(reg::RegistryObject& registry, const std::string& key) {
    registry.OpenKey(HKEY_LOCAL_MACHINE, VeltroPath);
    registry.CreateSubKey(PrefsKey);
    registry.OpenKey(HKEY_LOCAL_MACHINE, PrefsPath);
    registry.CreateSubKey(key);
    registry.OpenKey(HKEY_LOCAL_MACHINE, std::string(PrefsPath) + "\\" + key);
}

// The texts of the group's values in its order; a missing or empty value gets its default
// written at once and reads as it.
std::vector<std::string> readGroup(const std::string& key, std::span<const ToolValue> values) {
    reg::RegistryObject registry;
    openGroup(registry, key);
    std::vector<std::string> texts;
    for (const ToolValue& value : values) {
        std::string text = registry.ReadValue(value.name);
        if (text.empty()) {
            text = value.fallback ? value.fallback : key;
            registry.WriteValue(text, value.name);
        }
        texts.push_back(std::move(text));
    }
    return texts;
}

void writeGroup(const std::string& key, std::span<const ToolValue> values,
                const std::vector<std::string>& texts) {
    reg::RegistryObject registry;
    openGroup(registry, key);
    for (std::size_t i = 0; i < values.size(); ++i)
        registry.WriteValue(texts.at(i), values[i].name);
}

// Converts a stored text, naming the value when it does not convert.
template <typename Convert>
auto converted(const std::string& key, const ToolValue& value, const std::string& text,
               Convert convert) {
    try {
        return convert(com::Variant(text));
    } catch (const vb::Error& e) {
        throw vb::Error(e.number(),
                        "The tool preference \"" + std::string(value.name) + "\" of \"" + key +
                            "\" holds \"" + text + "\", which is " +
                            (e.number() == vb::errOverflow ? "out of range" : "no number") + " (" +
                            e.description() + ")");
    }
}

int16_t toShort(const std::string& key, const ToolValue& value, const std::string& text) {
    return converted(key, value, text, [](const VARIANT& v) { return vb::CInt(v); });
}
int32_t toLong(const std::string& key, const ToolValue& value, const std::string& text) {
    return converted(key, value, text, [](const VARIANT& v) { return vb::CLng(v); });
}
double toDouble(const std::string& key, const ToolValue& value, const std::string& text) {
    return converted(key, value, text, [](const VARIANT& v) { return vb::CDbl(v); });
}

std::string textOf(int32_t value) {
    return std::to_string(value);
}
std::string textOf(double value) {
    return vb::CStr(value);
}

HRESULT getText(BSTR* out, const std::string& value) {
    return mirl::getText(out, com::Bstr(value));
}

// A tool identifier passed by reference.
std::string toolIdOf(const BSTR* toolId) {
    if (!toolId)
        throw com::Error(E_POINTER, "No tool identifier");
    return com::toUtf8(com::view(*toolId));
}

} // namespace

void SpectrumToolPref::uploadFromRegistry(const std::string& toolId) {
    const std::vector<std::string> tool = readGroup(toolId, ToolValues);
    OldNameP = toShort(toolId, ToolValues[0], tool[0]);
    OldNameS = toShort(toolId, ToolValues[1], tool[1]);
    RemovePri = toShort(toolId, ToolValues[2], tool[2]);
    RemoveSec = toShort(toolId, ToolValues[3], tool[3]);
    RegionName = tool[4];
    if (toolId == SatSubToolGroup) {
        const std::vector<std::string> sat = readGroup(SatSubToolGroup, SatSubValues);
        UseCapturePram = toShort(SatSubToolGroup, SatSubValues[0], sat[0]);
        FilterOn = toShort(SatSubToolGroup, SatSubValues[1], sat[1]);
        TranNear = toDouble(SatSubToolGroup, SatSubValues[2], sat[2]);
        TranFar = toDouble(SatSubToolGroup, SatSubValues[3], sat[3]);
    }
    if (toolId == SmoothToolGroup) {
        const std::vector<std::string> smooth = readGroup(SmoothToolGroup, SmoothValues);
        SmoothMode = toShort(SmoothToolGroup, SmoothValues[0], smooth[0]);
        NbrPoints = toLong(SmoothToolGroup, SmoothValues[1], smooth[1]);
    }
}

void SpectrumToolPref::updateRegistry(const std::string& toolId) {
    writeGroup(
        toolId, ToolValues,
        {textOf(OldNameP), textOf(OldNameS), textOf(RemovePri), textOf(RemoveSec), RegionName});
    if (toolId == SatSubToolGroup)
        writeGroup(SatSubToolGroup, SatSubValues,
                   {textOf(UseCapturePram), textOf(FilterOn), textOf(TranNear), textOf(TranFar)});
    if (toolId == SmoothToolGroup)
        writeGroup(SmoothToolGroup, SmoothValues, {textOf(SmoothMode), textOf(NbrPoints)});
}

HRESULT SpectrumToolPref::get_OldNameP(SHORT* pVal) {
    return getValue(pVal, OldNameP);
}
HRESULT SpectrumToolPref::put_OldNameP(SHORT newVal) {
    return putValue(OldNameP, newVal);
}
HRESULT SpectrumToolPref::get_OldNameS(SHORT* pVal) {
    return getValue(pVal, OldNameS);
}
HRESULT SpectrumToolPref::put_OldNameS(SHORT newVal) {
    return putValue(OldNameS, newVal);
}
HRESULT SpectrumToolPref::get_OldNameC(SHORT* pVal) {
    return getValue(pVal, OldNameP);
}
HRESULT SpectrumToolPref::put_OldNameC(SHORT newVal) {
    return putValue(OldNameP, newVal);
}
HRESULT SpectrumToolPref::get_RemoveSec(SHORT* pVal) {
    return getValue(pVal, RemoveSec);
}
HRESULT SpectrumToolPref::put_RemoveSec(SHORT newVal) {
    return putValue(RemoveSec, newVal);
}
HRESULT SpectrumToolPref::get_RemovePri(SHORT* pVal) {
    return getValue(pVal, RemovePri);
}
HRESULT SpectrumToolPref::put_RemovePri(SHORT newVal) {
    return putValue(RemovePri, newVal);
}
HRESULT SpectrumToolPref::get_RemoveCur(SHORT* pVal) {
    return getValue(pVal, RemovePri);
}
HRESULT SpectrumToolPref::put_RemoveCur(SHORT newVal) {
    return putValue(RemovePri, newVal);
}
HRESULT SpectrumToolPref::get_RegionName(BSTR* pVal) {
    return getText(pVal, RegionName);
}
HRESULT SpectrumToolPref::put_RegionName(BSTR newVal) {
    RegionName = com::toUtf8(com::view(newVal));
    return S_OK;
}
HRESULT SpectrumToolPref::get_TranNear(double* pVal) {
    return getValue(pVal, TranNear);
}
HRESULT SpectrumToolPref::put_TranNear(double newVal) {
    return putValue(TranNear, newVal);
}
HRESULT SpectrumToolPref::get_TranFar(double* pVal) {
    return getValue(pVal, TranFar);
}
HRESULT SpectrumToolPref::put_TranFar(double newVal) {
    return putValue(TranFar, newVal);
}
HRESULT SpectrumToolPref::get_UseCapturePram(SHORT* pVal) {
    return getValue(pVal, UseCapturePram);
}
HRESULT SpectrumToolPref::put_UseCapturePram(SHORT newVal) {
    return putValue(UseCapturePram, newVal);
}
HRESULT SpectrumToolPref::get_FilterOn(SHORT* pVal) {
    return getValue(pVal, FilterOn);
}
HRESULT SpectrumToolPref::put_FilterOn(SHORT newVal) {
    return putValue(FilterOn, newVal);
}
HRESULT SpectrumToolPref::get_SmoothMode(SHORT* pVal) {
    return getValue(pVal, SmoothMode);
}
HRESULT SpectrumToolPref::put_SmoothMode(SHORT newVal) {
    return putValue(SmoothMode, newVal);
}
HRESULT SpectrumToolPref::get_NbrPoints(LONG* pVal) {
    return getValue(pVal, NbrPoints);
}
HRESULT SpectrumToolPref::put_NbrPoints(LONG newVal) {
    return putValue(NbrPoints, newVal);
}
HRESULT SpectrumToolPref::UpdateRegistry(BSTR* ToolId, VARIANT_BOOL* pVal) {
    return guarded([&] {
        updateRegistry(toolIdOf(ToolId));
        if (pVal)
            *pVal = VARIANT_TRUE;
        return S_OK;
    });
}
HRESULT SpectrumToolPref::UploadFromRegistry(BSTR* ToolId, VARIANT_BOOL* pVal) {
    return guarded([&] {
        uploadFromRegistry(toolIdOf(ToolId));
        if (pVal)
            *pVal = VARIANT_TRUE;
        return S_OK;
    });
}
com::ComPtr<IDispatch> CreateSpectrumToolPrefObject() {
    return com::ComObject<SpectrumToolPref>::create();
}

} // namespace viewer
