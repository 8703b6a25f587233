// The form's chart call check: a chart read (or AddXY) that fails shows the "HRCHECK: " box with
// the check's report ("'%s': %s @ %s/%d"); Yes raises com::Error whose message is the report,
// whose code is the failed one and whose source is the file of the call; No and Cancel go on
// with the value the read left.
#pragma once

#include "common/Assert.h"
#include "common/HrCheck.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Error.h"

#include <string>
#include <type_traits>

namespace PH_PropSettings {

inline HRESULT checkChartCall(HRESULT hr, const char* callText, const char* file, int line) {
    if (SUCCEEDED(hr))
        return hr;
    return common::hrCheckOrRaise(hr, callText, file, line, common::sourceName(file));
}

// A property read through the check: a text as com::Bstr, an object as a counted reference,
// anything else as its value.
template <typename Object, typename Out>
auto checkedRead(Object& object, HRESULT (Object::*get)(Out*), const char* callText,
                 const char* file, int line) {
    if constexpr (std::is_same_v<Out, BSTR>) {
        com::Bstr value;
        checkChartCall((object.*get)(&value), callText, file, line);
        return value;
    } else if constexpr (std::is_pointer_v<Out>) {
        com::ComPtr<std::remove_pointer_t<Out>> value;
        checkChartCall((object.*get)(value.put()), callText, file, line);
        // A failed read answered No leaves no object: nothing is called through it.
        if (!value)
            throw com::Error(E_POINTER, "intf != 0 @ " + common::sourceName(file) + "/" +
                                            std::to_string(line));
        return value;
    } else {
        Out value{};
        checkChartCall((object.*get)(&value), callText, file, line);
        return value;
    }
}

} // namespace PH_PropSettings

#define CHART_CHECK(call) ::PH_PropSettings::checkChartCall((call), #call, __FILE__, __LINE__)
// The property Member of the object of interface Intf that a pointer shows, read through the
// check.
#define CHART_READ(Intf, pointer, Member)                                                          \
    ::PH_PropSettings::checkedRead<Intf>(*(pointer), &Intf::get_##Member,                          \
                                         #pointer "->get_" #Member "(&Value)", __FILE__, __LINE__)
