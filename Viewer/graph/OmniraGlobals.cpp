#include "Viewer/graph/OmniraGlobals.h"

#include "Viewer/ViewerState.h"
#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"
#include "platform/vb/Conversions.h"

#include <array>

namespace OmniraGlobals {

namespace {

constexpr std::array<const char*, 16> colorNames = {
    "Black",     "Blue",          "Green",        "Cyan",       "Red",         "Magenta",
    "Yellow",    "White",         "Gray",         "Light Blue", "Light Green", "Light Cyan",
    "Light Red", "Light Magenta", "Light Yellow", "Light White"};

bool isEmptyText(const VARIANT& value) {
    return value.vt == VT_EMPTY || (value.vt == VT_BSTR && SysStringLen(value.bstrVal) == 0);
}

} // namespace

std::string ColorNameOf(int16_t index) {
    if (index < 1 || index >= static_cast<int16_t>(colorNames.size()))
        return colorNames[0];
    return colorNames[static_cast<std::size_t>(index)];
}

int16_t ColorIndexOf(const std::string& name) {
    for (std::size_t i = 0; i < colorNames.size(); ++i) {
        if (name == colorNames[i])
            return static_cast<int16_t>(i);
    }
    return 0;
}

std::string DefaultIfEmpty(const VARIANT& given, const VARIANT& fallback) {
    const VARIANT& value = com::disp::deref(given);
    return vb::CStr(isEmptyText(value) ? com::disp::deref(fallback) : value);
}

bool SetProperty(IPropertyList* list, const VARIANT& givenKey, const VARIANT& value) {
    const VARIANT& key = com::disp::deref(givenKey);
    if (!list || key.vt == VT_NULL || isEmptyText(key))
        return false;
    try {
        com::Variant existing;
        if (SUCCEEDED(list->get_Item(key, existing.out())))
            return SUCCEEDED(list->put_Item(key, value));
        return SUCCEEDED(list->Add(com::Bstr(vb::CStr(key)).get(), value));
    } catch (const std::exception&) {
        return false; // a key that does not convert to a name
    }
}

com::ComPtr<IDispatch> SharedDlink() {
    auto& link = viewer::viewerState().sharedDlink;
    if (!link)
        link = viewer::NewGraphObject("Dlink");
    return link;
}

} // namespace OmniraGlobals
