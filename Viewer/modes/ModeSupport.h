// What every interaction mode does with the tool bar, the view, the keys and the events it
// handles.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"
#include "platform/com/WeakRef.h"

#include <cstdint>
#include <exception>

namespace viewer {

// The buttons of the chart's mouse events.
inline constexpr int32_t buttonLeft = 1;
inline constexpr int32_t buttonRight = 2;

// A tool of a band of a tool bar's automation object (Bands(band).Tools(tool)); "Object variable
// or With block variable not set" (91) without a bar.
com::ComPtr<IDispatch> BarTool(IDispatch* bar, const char* band, const char* tool);

// The view a mode or the dispatcher works for, while it lives; "Object variable or With block
// variable not set" (91) once it has gone.
com::ComPtr<IDispatch> LiveView(const com::WeakRef<IDispatch>& view);

// A by-reference argument of a late-bound call: what the member writes reaches the value, which
// must outlive the call.
com::Variant ByRef(int16_t& value);
com::Variant ByRef(double& value);
com::Variant ByRef(VARIANT_BOOL& value);

// Calls a key member (Keydown, KeyUp, Scanlist_KeyDown) late-bound with the key code and the
// shift state by reference, so that what the member writes there comes back.
void CallKeyMember(IDispatch* object, const char* name, int16_t& keycode, int16_t& shift);

// Shows an error that a handler of a chart or tool bar event did not trap, as the run time shows
// an untrapped error; the event's source goes on.
void ReportUntrapped(const std::exception& error) noexcept;

template <typename F> void RunEventHandler(F&& handler) noexcept {
    try {
        handler();
    } catch (const std::exception& e) {
        ReportUntrapped(e);
    }
}

} // namespace viewer
