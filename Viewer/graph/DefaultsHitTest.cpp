// The annotation hit test of the interaction modes: the document's texts first (text point, then
// anchor), then those of each visible spectrum (text point, then the anchor of a LowerMovable
// text), then the text points of the peaks of its composition groups. The pixel members are
// the ones the texts' last paint placed.
#include "Viewer/ViewLateBound.h"
#include "Viewer/ViewerState.h"
#include "Viewer/graph/Defaults.h"
#include "platform/com/Dispatch.h"

#include <optional>

namespace Defaults {

namespace {

using viewctl::get;
using viewctl::itemsOf;
using viewctl::Object;
using viewctl::objectOf;

enum class Anchor { Hit, WhenMovable, Never };

struct Probe {
    int16_t x;
    int16_t y;
    int16_t h; // the hot spot, pixels

    // Strictly within h pixels both ways of the graph object's pixel members.
    bool hits(IDispatch* text, const char* xMember, const char* yMember) const {
        const double px = get(text, xMember).toDouble();
        const double py = get(text, yMember).toDouble();
        return px - h < x && x < px + h && py - h < y && y < py + h;
    }
};

// The part of the annotation's text that is hit: 1 the text point, 0 the anchor.
std::optional<int16_t> partHit(IDispatch* text, const Probe& probe, Anchor anchor) {
    if (probe.hits(text, "SDX", "SDY"))
        return 1;
    if (anchor == Anchor::Never)
        return std::nullopt;
    if (anchor == Anchor::WhenMovable && !get(text, "LowerMovable").toBool())
        return std::nullopt;
    if (probe.hits(text, "SX", "SY"))
        return 0;
    return std::nullopt;
}

// The first text of the owner's visible annotations that is hit. An annotation without a graph
// object has never been drawn and cannot be hit.
Object hitAmong(IDispatch* owner, const Probe& probe, Anchor anchor, int16_t& hf) {
    for (const Object& annotation : itemsOf(owner, "Annotations")) {
        const com::Variant visible = get(annotation.get(), "Visible");
        if (visible.vt != VT_BOOL || visible.boolVal != VARIANT_TRUE)
            continue;
        const Object text = objectOf(get(annotation.get(), "ObjectRef"));
        if (!text)
            continue;
        if (const auto part = partHit(text.get(), probe, anchor)) {
            hf = *part;
            return text;
        }
    }
    return {};
}

Object hitInSpectrum(IDispatch* spectrum, const Probe& probe, int16_t& hf) {
    if (Object text = hitAmong(spectrum, probe, Anchor::WhenMovable, hf))
        return text;
    for (const Object& group : itemsOf(spectrum, "CompositionGroups")) {
        for (const Object& peak : itemsOf(group.get(), "Peaks")) {
            if (Object text = hitAmong(peak.get(), probe, Anchor::Never, hf))
                return text;
        }
    }
    return {};
}

} // namespace

com::ComPtr<IDispatch> HitTestAnnotation(IEDoc* doc, int16_t x, int16_t y, int16_t& hf) {
    const Probe probe{x, y, viewer::viewerState().GHotspot};
    if (Object text = hitAmong(doc, probe, Anchor::Hit, hf))
        return text;
    for (const Object& spectrum : itemsOf(doc, "Datasets")) {
        if (!get(spectrum.get(), "Visible").toBool())
            continue;
        if (Object text = hitInSpectrum(spectrum.get(), probe, hf))
            return text;
    }
    return {};
}

} // namespace Defaults
