#include "Viewer/modes/ModeSupport.h"

#include "Viewer/ViewLateBound.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Error.h"

#include <array>
#include <string>

namespace viewer {

namespace {

// A view of the caller's value: nothing to free.
template <typename T> com::Variant byReference(T& value) {
    com::Variant ref;
    ref.vt = static_cast<VARTYPE>(VT_BYREF | com::disp::valueVt<T>());
    ref.byref = &value;
    return ref;
}

} // namespace

com::ComPtr<IDispatch> BarTool(IDispatch* bar, const char* band, const char* tool) {
    if (!bar)
        throw vb::Error(vb::errObjectNotSet);
    const std::array<com::Variant, 1> bandName{com::Variant(band)};
    const auto found = viewctl::objectOf(com::getProperty(bar, "Bands", bandName));
    const std::array<com::Variant, 1> toolName{com::Variant(tool)};
    return viewctl::objectOf(com::getProperty(found.get(), "Tools", toolName));
}

com::ComPtr<IDispatch> LiveView(const com::WeakRef<IDispatch>& view) {
    com::ComPtr<IDispatch> owner = view.get();
    if (!owner)
        throw vb::Error(vb::errObjectNotSet);
    return owner;
}

com::Variant ByRef(int16_t& value) {
    return byReference(value);
}

com::Variant ByRef(double& value) {
    return byReference(value);
}

com::Variant ByRef(VARIANT_BOOL& value) {
    return byReference(value);
}

void CallKeyMember(IDispatch* object, const char* name, int16_t& keycode, int16_t& shift) {
    const std::array<com::Variant, 2> args{ByRef(keycode), ByRef(shift)};
    com::callMethod(object, name, args);
}

void ReportUntrapped(const std::exception& error) noexcept {
    try {
        const auto* failure = dynamic_cast<const com::Error*>(&error);
        const int32_t number =
            failure ? failure->number() : com::numberFromHresult(DISP_E_EXCEPTION);
        MessageBox("Run-time error '" + std::to_string(number) + "':\n\n" + error.what(), "",
                   MB_OK);
    } catch (...) {
        // nothing is left to tell a failure of the report to
    }
}

} // namespace viewer
