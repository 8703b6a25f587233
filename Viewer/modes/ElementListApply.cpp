// Apply and Undo of the element list. Apply writes the element line markers on show into the
// spectrum's annotations: a marker inside a composition group adds its line to the caption of
// the group's nearest peak, one outside every group becomes a text of the spectrum. Undo takes
// the selected area or fitted group back, with its peaks, annotations and graph objects. Neither
// shows a message; Apply skips every failing step.
#include "Viewer/ViewLateBound.h"
#include "Viewer/ViewerState.h"
#include "Viewer/modes/ElementList.h"
#include "Viewer/modes/ViewerPrivate.h"
#include "Viewer/store/basDeclares.h"
#include "platform/com/Bstr.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"
#include "serialize/store/PropertyAccess.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace viewer {

namespace {

using viewctl::Object;
using viewctl::skipFailure;

// The atomic number that the peak's "AtomID" ("atom:energy") starts with; 0 when it has none.
int16_t assignedAtom(IDispatch* peak) {
    const auto properties = viewctl::member(peak, "Properties").query<IPropertyList>();
    com::Variant atomId;
    if (!PropertyAccess::TryGetProperty(properties.get(), com::Variant("AtomID"), atomId))
        return 0;
    const std::string text = vb::CStr(atomId);
    try {
        return vb::CInt(basDeclares::Val(text.substr(0, text.find(':'))));
    } catch (const vb::Error&) {
        return 0; // beyond a 16-bit number
    }
}

} // namespace

struct ElementListApply {
    struct Marker {
        double Be = 0.0;
        std::string Chemid;
        int16_t Atom = 0;
    };

    ElementListApply(ElementList& owner, com::ComPtr<ISpectrumDataset> formSpectrum)
        : form(owner), spectrum(std::move(formSpectrum)) {}

    ElementList& form;
    com::ComPtr<ISpectrumDataset> spectrum; // the form's
    Object viewer;
    Object chart;  // the view's
    Object series; // the form spectrum's
    double shift = 0.0;
    LONG points = 0;

    void apply(IDispatch* markers);
    void applyMarker(const Marker& marker);
    bool writeToGroups(const Marker& marker);
    bool holds(IDispatch* group, double be) const;
    Object nearestPeak(IDispatch* group, double be) const;
    void annotate(const Marker& marker);
    void redraw();
};

void ElementListApply::apply(IDispatch* markers) {
    viewer = form.gsw.get();
    skipFailure([&] { chart = viewctl::member(viewer.get(), "miGSControl"); });
    skipFailure(
        [&] { series = viewctl::member(viewctl::graphOf(spectrum.get()).get(), "lseries"); });
    skipFailure([&] { com::check(spectrum->get_BEShift(&shift)); });
    skipFailure([&] { com::check(spectrum->get_Npts(&points)); });
    std::vector<Object> marks;
    skipFailure([&] { marks = viewctl::itemsOf(markers, "MarkCol"); });
    for (const Object& mark : marks)
        skipFailure([&] {
            applyMarker({viewctl::get(mark.get(), "Be").toDouble(),
                         vb::CStr(viewctl::get(mark.get(), "Chemid")),
                         vb::CInt(viewctl::get(mark.get(), "Atom"))});
        });
    redraw();
}

void ElementListApply::applyMarker(const Marker& marker) {
    if (!writeToGroups(marker))
        annotate(marker);
}

// Adds the marker's line to the caption of the nearest peak of every group of the view's
// current spectrum that holds it, unless that peak already carries the marker's element. True
// when some group holds the marker.
bool ElementListApply::writeToGroups(const Marker& marker) {
    bool found = false;
    std::vector<Object> groups;
    skipFailure([&] {
        groups =
            viewctl::itemsOf(viewctl::member(viewer.get(), "CSpectrum").get(), "CompositionGroups");
    });
    for (const Object& group : groups) {
        bool inside = false;
        skipFailure([&] { inside = holds(group.get(), marker.Be); });
        if (!inside)
            continue;
        Object peak;
        skipFailure([&] { peak = nearestPeak(group.get(), marker.Be); });
        int16_t atom = 0;
        skipFailure([&] { atom = assignedAtom(peak.get()); });
        found = true;
        if (marker.Atom == atom)
            break;
        skipFailure([&] {
            const Object annotation =
                viewctl::itemAt(viewctl::member(peak.get(), "Annotations").get(), 1);
            const std::string caption = viewctl::get(annotation.get(), "Caption").toString();
            viewctl::put(
                annotation.get(), "Caption",
                com::Variant(caption.empty() ? marker.Chemid : caption + "," + marker.Chemid));
        });
    }
    return found;
}

// Whether the energy lies within the group's channels as the spectrum's series shows them: point
// k of the series is channel Npts - 1 - k.
bool ElementListApply::holds(IDispatch* group, double be) const {
    const auto energyAt = [&](const char* end) {
        const LONG channel = viewctl::get(group, end).toLong();
        const LONG point = std::clamp(points - 1 - channel, LONG{0}, std::max(points - 1, LONG{0}));
        const std::array<com::Variant, 1> index{com::Variant(point)};
        return com::getProperty(viewctl::member(series.get(), "XValues").get(), "Value", index)
            .toDouble();
    };
    const double lowEnd = energyAt("LowBEIndex");
    const double highEnd = energyAt("HighBEIndex");
    return be >= std::min(lowEnd, highEnd) && be <= std::max(lowEnd, highEnd);
}

// The group's peak whose shifted energy lies nearest to the energy (the first of equally near
// ones); the first peak when the group has one.
Object ElementListApply::nearestPeak(IDispatch* group, double be) const {
    const std::vector<Object> peaks = viewctl::itemsOf(group, "Peaks");
    if (peaks.empty())
        throw vb::Error(vb::errSubscriptOutOfRange);
    if (peaks.size() == 1)
        return peaks.front();
    Object nearest;
    double best = 0.0;
    for (const Object& peak : peaks) {
        const double distance = std::abs(viewctl::get(peak.get(), "Be").toDouble() + shift - be);
        if (!nearest || distance < best) {
            nearest = peak;
            best = distance;
        }
    }
    return nearest;
}

// A text of the form's spectrum at the marker's unshifted energy, captioned with its line.
void ElementListApply::annotate(const Marker& marker) {
    const double energy = marker.Be - shift;
    LONG count = 0;
    skipFailure([&] {
        LONG channel = 0;
        com::check(spectrum->IndexofBE(energy, &channel));
        com::check(spectrum->get_DPoint(channel, &count));
    });
    skipFailure([&] {
        // The marker's own line: markers of Find carry row 0, not the row of their line.
        const auto annotation = ViewerPrivate::CreateAnnotation(
            spectrum.get(), spectrum.get(), 1, chart.get(), energy, count, energy,
            count + count * TextLift, viewer.get(), marker.Chemid);
        com::ComPtr<IAnnotationCollection> annotations;
        com::check(spectrum->get_Annotations(annotations.put()));
        com::check(annotations->Add(annotation.get()));
    });
}

// Repaints the chart with its mouse zoom held off, then has the view take its current spectrum
// again (its SpectrumChanged, the form's reset and the drag link's reset follow).
void ElementListApply::redraw() {
    Object zoom;
    skipFailure([&] { zoom = viewctl::member(chart.get(), "Zoom"); });
    skipFailure([&] { viewctl::put(zoom.get(), "Enable", com::Variant(false)); });
    skipFailure([&] { viewctl::call(chart.get(), "Repaint"); });
    skipFailure([&] { viewctl::put(zoom.get(), "Enable", com::Variant(true)); });
    skipFailure(
        [&] { viewctl::put(viewer.get(), "CSpectrum", viewctl::get(viewer.get(), "CSpectrum")); });
}

void ElementList::ApplyBtn_Click() {
    Load();
    const Object markers = viewerState().GDataMark;
    const auto spectrum = spec();
    if (!spectrum || !markers)
        return;
    ElementListApply(*this, spectrum).apply(markers.get());
    changed();
}

void ElementList::UndoBtn_Click() {
    Load();
    const auto peak = pk();
    if (!peak)
        return;
    com::ComPtr<ICompositionGroup> group;
    if (SUCCEEDED(peak->get_Parent(group.put())))
        ViewerPrivate::RemoveCompGroup(group.get(), false);
    setPk(nullptr);
    ClearIDs();
    UndoBtnEnabled = false;
    // Without a background the marked area's ends show as end marks; they go with it.
    skipFailure([&] {
        const Object marks = viewerState().SharedEndMarks;
        if (!marks || vb::CInt(viewctl::get(markLink().get(), "bgtype")) != 0)
            return;
        viewctl::call(marks.get(), "Remove", true);
        viewctl::call(marks.get(), "Remove", false);
        viewctl::call(viewctl::member(gsw.get().get(), "miGSControl").get(), "Repaint");
    });
    if (const auto spectrum = spec())
        spectrumChange.fire(spectrum.get());
    changed();
}

} // namespace viewer
