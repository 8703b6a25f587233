#include "Viewer/modes/PeakMode.h"

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "Viewer/ViewLateBound.h"
#include "Viewer/graph/GraphObjects.h"
#include "Viewer/modes/ElementList.h"

#include <array>
#include <exception>

namespace viewer {

namespace {

using viewctl::Object;

} // namespace

PeakMode::PeakMode() : MarkingModeObject(PeakMarking) {}

HRESULT PeakMode::UnSetPeak() {
    return run([&] { leave(); });
}

HRESULT PeakMode::SetPeak() {
    return run([&] { enter(); });
}

// The list shown and bound to the mode and the view, the link taken and typed from the list;
// nothing without a document.
void PeakMode::enter() {
    MarkingMode& mode = m_mode;
    if (!mode.takeDocument())
        return;
    ElementList& list = elementList();
    list.Show();
    list.BGckEnabled[0] = false; // "None": a fit needs a background
    list.changed();
    mode.launchList();
    list.gsw.reset(mode.view().get());
    mode.openList();
    mode.placeList();
    mode.bindList();
    if (!mode.link())
        mode.takeLink(true, true);
}

// Every step passes over its failures.
void PeakMode::leave() {
    MarkingMode& mode = m_mode;
    viewctl::skipFailure([&] {
        const std::array<com::Variant, 1> name{com::Variant(PopUpBand)};
        const Object band =
            viewctl::objectOf(com::getProperty(mode.toolBar().get(), "Bands", name));
        viewctl::put(band.get(), "Visible", com::Variant(false));
    });
    viewctl::skipFailure([&] { mode.resetLink(); });
    viewctl::skipFailure(
        [&] { viewctl::put(mode.chartControl().get(), "Hot", com::Variant(LONG(1))); });
    ElementList& list = elementList();
    list.BGckEnabled[0] = true;
    list.changed();
    viewctl::skipFailure([&] { mode.stopActiveMarkers(); });
    mode.unbindList();
}

com::ComPtr<IDispatch> CreatePeakModeObject() {
    return com::ComObject<PeakMode>::create();
}

} // namespace viewer
