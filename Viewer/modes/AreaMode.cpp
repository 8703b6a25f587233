#include "Viewer/modes/AreaMode.h"

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "Viewer/ViewLateBound.h"
#include "Viewer/ViewerState.h"
#include "Viewer/graph/GraphObjects.h"
#include "Viewer/modes/ElementList.h"
#include "platform/vb/Collection.h"

#include <array>
#include <exception>

namespace viewer {

namespace {

using viewctl::Object;

} // namespace

AreaMode::AreaMode() : MarkingModeObject(AreaMarking), m_MarkerCol(vb::NewCollection()) {}

HRESULT AreaMode::get_MarkerCol(IDispatch** pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = m_MarkerCol.copy();
    return S_OK;
}

HRESULT AreaMode::putref_MarkerCol(IDispatch* newVal) {
    m_MarkerCol = newVal;
    return S_OK;
}

HRESULT AreaMode::SetArea() {
    return run([&] { enter(); });
}

HRESULT AreaMode::UnSetArea() {
    return run([&] { leave(); });
}

// The list shown and bound to the mode, the depth-profile viewer bound, the link taken; nothing
// without a document.
void AreaMode::enter() {
    MarkingMode& mode = m_mode;
    if (!mode.takeDocument())
        return;
    elementList().Show();
    mode.bindList();
    mode.placeList();
    mode.launchList();
    mode.openList();
    if (const auto& bindDepthView = viewerState().bindDepthView)
        bindDepthView(static_cast<_AreaMode*>(this), mode.chartControl().get(), mode.view().get());
    if (!mode.link())
        mode.takeLink(true, false);
}

// Every step passes over its failures. The unmeasured end marks at the link's ends go before the
// link is reset, so that none is left behind.
void AreaMode::leave() {
    MarkingMode& mode = m_mode;
    viewctl::skipFailure([&] { removeMarkers(); });
    viewctl::skipFailure([&] { stopPeakMarkers(); });
    viewctl::skipFailure([&] { mode.stopActiveMarkers(); });
    viewctl::skipFailure([&] {
        if (const Object marks = viewerState().SharedEndMarks)
            viewctl::call(marks.get(), "Remove", false);
    });
    viewctl::skipFailure([&] { mode.resetLink(); });
    mode.unbindList();
}

void AreaMode::removeMarkers() {
    const LONG count = viewctl::countOf(m_MarkerCol.get());
    for (LONG i = count; i >= 1; --i) {
        viewctl::skipFailure(
            [&] { viewctl::putNothing(viewctl::itemAt(m_MarkerCol.get(), i).get(), "GSControl"); });
        viewctl::skipFailure([&] { viewctl::call(m_MarkerCol.get(), "Remove", i); });
    }
}

// The marker sets that peaks of the document hold in "AtomMarkers" stop drawing; a peak without
// the property gets it, holding nothing.
void AreaMode::stopPeakMarkers() {
    const Object doc(m_mode.document().get());
    std::vector<Object> spectra;
    viewctl::skipFailure([&] { spectra = viewctl::itemsOf(doc.get(), "Datasets"); });
    for (const Object& spectrum : spectra) {
        std::vector<Object> groups;
        viewctl::skipFailure(
            [&] { groups = viewctl::itemsOf(spectrum.get(), "CompositionGroups"); });
        for (const Object& group : groups) {
            std::vector<Object> peaks;
            viewctl::skipFailure([&] { peaks = viewctl::itemsOf(group.get(), "Peaks"); });
            for (const Object& peak : peaks) {
                Object properties;
                viewctl::skipFailure(
                    [&] { properties = viewctl::member(peak.get(), "Properties"); });
                com::Variant held;
                bool found = false;
                viewctl::skipFailure([&] {
                    const std::array<com::Variant, 1> name{com::Variant("AtomMarkers")};
                    held = com::getProperty(properties.get(), "Item", name);
                    found = true;
                });
                if (!found) {
                    viewctl::skipFailure([&] {
                        viewctl::call(properties.get(), "Add", "AtomMarkers",
                                      static_cast<IDispatch*>(nullptr));
                    });
                    continue;
                }
                const Object markers = viewctl::objectOf(held);
                if (!markers)
                    continue;
                for (const char* member : {"GSControl", "cdoc", "MarkCol"})
                    viewctl::skipFailure([&] { viewctl::putNothing(markers.get(), member); });
            }
        }
    }
}

com::ComPtr<IDispatch> CreateAreaModeObject() {
    return com::ComObject<AreaMode>::create();
}

} // namespace viewer
