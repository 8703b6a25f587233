// Element line assignment: a press of an element button gives the Scofield line behind it to the
// selected area or fitted peak (in a depth profile to that region of every cycle), draws the
// atom's line markers and lets the view announce the change. Each step stands alone: a failing
// step is skipped and the next one runs; nothing is reported.
#include "Viewer/ViewLateBound.h"
#include "Viewer/ViewerState.h"
#include "Viewer/graph/OmniraGlobals.h"
#include "Viewer/modes/DataMark.h"
#include "Viewer/modes/ElementList.h"
#include "Viewer/modes/ViewerPrivate.h"
#include "Viewer/store/ScofieldTable.h"
#include "platform/com/Bstr.h"
#include "platform/vb/Compare.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"
#include "serialize/serializer/EarlyBound.h"
#include "serialize/store/PropertyAccess.h"

#include <compare>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace viewer {

namespace {

using serialize::earlybound::propertiesOf;
using viewctl::skipFailure;
using namespace scofield;

constexpr double NoCrossSection = 999.0; // the sensitivity given for a cross-section of 0

com::Variant nothing() {
    return com::Variant(static_cast<IDispatch*>(nullptr));
}

bool sameText(const VARIANT& a, const VARIANT& b) {
    return std::is_eq(vb::Compare(a, b, vb::CompareMethod::Text));
}

com::ComPtr<ISpectrumDataset> spectrumOf(IPeak& peak) {
    com::ComPtr<ISpectrumDataset> spectrum;
    com::check(ElementList::groupOf(peak)->get_Parent(spectrum.put()));
    if (!spectrum)
        throw vb::Error(vb::errObjectNotSet);
    return spectrum;
}

// Add or set: the value ends up under the key either way. A refused write is passed over, as
// every failing step of a press is.
void store(IPropertyList* properties, const char* key, const com::Variant& value) {
    static_cast<void>(OmniraGlobals::SetProperty(properties, com::Variant(key), value));
}

bool isFitted(IPeak& peak) {
    VARIANT_BOOL fitted = VARIANT_FALSE;
    return SUCCEEDED(peak.get_IsFitted(&fitted)) && fitted == VARIANT_TRUE;
}

bool isDepthProfile(ISpectrumDataset& spectrum) {
    com::Bstr method;
    if (FAILED(spectrum.get_Method(&method)))
        return false;
    return sameText(com::Variant(method.str()), com::Variant("Depth Profile"));
}

// The first peak of the dataset's first composition group, or null.
com::ComPtr<IPeak> firstArea(IDispatch* dataset) {
    com::ComPtr<IPeak> peak;
    skipFailure([&] {
        const auto group = viewctl::itemAt(viewctl::member(dataset, "CompositionGroups").get(), 1);
        peak = viewctl::itemAt(viewctl::member(group.get(), "Peaks").get(), 1).query<IPeak>();
    });
    return peak;
}

} // namespace

struct ElementListAssign {
    ElementListAssign(ElementList& owner, std::string pressedTag)
        : form(owner), tag(std::move(pressedTag)) {}

    ElementList& form;
    com::ComPtr<IPeak> saved;
    com::ComPtr<ISpectrumDataset> spectrum; // the form's
    com::ComPtr<IDispatch> viewer;          // kept for the whole press
    com::Variant table;
    std::string tag;
    std::optional<LONG> row; // none when the tag names no row
    bool area = true;
    bool profile = false;
    double energy = 0.0; // the line energy, once a target has been given the line

    void press();

    enum class Case { SingleArea, ProfileArea, SingleFitted, ProfileFitted };
    Case chosenCase() const {
        if (area)
            return profile ? Case::ProfileArea : Case::SingleArea;
        return profile ? Case::ProfileFitted : Case::SingleFitted;
    }
    std::vector<com::ComPtr<IPeak>> targets() const;
    std::vector<com::ComPtr<IDispatch>> cyclesOfRegion() const;
    void assign(IPeak& target, Case c);
    void assignToAnnotation(IPeak& target);
    void reselect();
    void showMarkers() const;
    void announce() const;

    com::Variant field(Column column) const {
        if (!row)
            throw vb::Error(vb::errSubscriptOutOfRange);
        return ScofieldRows(table).cell(column, *row);
    }
    com::Variant lineName() const { return com::Variant(vb::CStr(field(LineName))); }
    com::ComPtr<IDispatch> annotationText() const {
        return form.anot ? viewctl::graphOf(form.anot.get()) : com::ComPtr<IDispatch>();
    }
};

void ElementListAssign::press() {
    saved = form.pk();
    spectrum = form.spec();
    if (!saved || !spectrum)
        return;
    viewer = form.gsw.get();
    skipFailure([&] { table = viewctl::get(viewer.get(), "scofield"); });
    skipFailure([&] { row = vb::CInt(com::Variant(tag)); });
    area = !isFitted(*saved);
    profile = isDepthProfile(*spectrum);

    const Case c = chosenCase();
    for (const auto& target : targets())
        assign(*target, c);

    if (viewerState().GShowMarkers)
        showMarkers();
    skipFailure([&] { form.calcOffset(); });
    skipFailure(
        [&] { viewctl::call(viewctl::member(viewer.get(), "miGSControl").get(), "Repaint"); });
    announce();
}

std::vector<com::ComPtr<IPeak>> ElementListAssign::targets() const {
    switch (chosenCase()) {
    case Case::SingleArea:
    case Case::SingleFitted:
        return {saved};
    case Case::ProfileArea: {
        std::vector<com::ComPtr<IPeak>> areas;
        for (const auto& dataset : cyclesOfRegion()) {
            const auto first = firstArea(dataset.get());
            areas.push_back(first ? first : saved);
        }
        return areas;
    }
    case Case::ProfileFitted:
        return std::vector<com::ComPtr<IPeak>>(cyclesOfRegion().size(), saved);
    }
    return {};
}

// The datasets of the view's document that share the current spectrum's region name (without
// regard to case) and group: in a depth profile, that region in every cycle. A dataset whose
// name or group cannot be read does not match.
std::vector<com::ComPtr<IDispatch>> ElementListAssign::cyclesOfRegion() const {
    std::vector<com::ComPtr<IDispatch>> cycles;
    skipFailure([&] {
        const auto current = viewctl::member(viewer.get(), "CSpectrum");
        const com::Variant name = viewctl::get(current.get(), "Name");
        const LONG group = viewctl::get(current.get(), "GroupID").toLong();
        const auto document = viewctl::member(viewer.get(), "cdoc");
        for (const auto& dataset : viewctl::itemsOf(document.get(), "Datasets"))
            skipFailure([&] {
                if (sameText(viewctl::get(dataset.get(), "Name"), name) &&
                    viewctl::get(dataset.get(), "GroupID").toLong() == group)
                    cycles.push_back(dataset);
            });
    });
    return cycles;
}

void ElementListAssign::assign(IPeak& target, Case c) {
    const bool areaCase = c == Case::SingleArea || c == Case::ProfileArea;
    const auto properties = [&] { return propertiesOf(&target); };
    skipFailure([&] {
        const auto graph = viewctl::graphOf(&target);
        viewctl::put(graph.get(), "spec", com::Variant(static_cast<IDispatch*>(spectrum.get())));
    });
    skipFailure([&] { com::check(target.put_ChemicalID(com::Bstr(tag).get())); });
    if (areaCase)
        skipFailure([&] {
            if (!form.anot)
                throw vb::Error(vb::errObjectNotSet);
            com::check(form.anot->put_Caption(com::Bstr(vb::CStr(lineName())).get()));
        });
    skipFailure([&] { store(properties().get(), "AtomMarkers", nothing()); });
    skipFailure([&] { store(properties().get(), "AtomID", nothing()); });
    if (areaCase)
        skipFailure([&] {
            store(propertiesOf(ElementList::groupOf(target).get()).get(), "XPSLine", lineName());
        });

    double sensitivity = 0.0;
    skipFailure([&] { energy = vb::CDbl(field(LineEnergy)); });
    skipFailure([&] { sensitivity = vb::CDbl(field(CrossSection)); });
    if (sensitivity == 0.0)
        sensitivity = NoCrossSection;
    skipFailure([&] { viewctl::put(annotationText().get(), "AtomLowbe", field(WindowLow)); });
    skipFailure([&] { viewctl::put(annotationText().get(), "AtomHighBe", field(WindowHigh)); });
    if (c == Case::SingleFitted)
        skipFailure([&] {
            double exponent = 0.0;
            com::check(spectrumOf(target)->get_SensFactorExp(&exponent));
            com::check(target.put_SensFactorExp(exponent));
        });
    skipFailure([&] { com::check(target.put_SensitivityFactor(sensitivity)); });
    if (c == Case::SingleArea)
        skipFailure([&] { com::check(target.put_IsIncluded(VARIANT_TRUE)); });
    skipFailure([&] { store(properties().get(), "CrossSec", com::Variant(sensitivity)); });
    skipFailure([&] {
        const std::string atomId = vb::CStr(field(AtomicNumber)) + ":" + vb::CStr(energy);
        if (!OmniraGlobals::SetProperty(properties().get(), com::Variant("AtomID"),
                                        com::Variant(atomId)))
            throw vb::Error(vb::errInvalidProcedureCall);
    });
    assignToAnnotation(target);
    if (!areaCase)
        reselect();
}

// The annotation's text carries the target's new "AtomID".
void ElementListAssign::assignToAnnotation(IPeak& target) {
    skipFailure([&] {
        com::Variant atomId;
        if (!PropertyAccess::TryGetProperty(propertiesOf(&target).get(), com::Variant("AtomID"),
                                            atomId))
            throw vb::Error(vb::errInvalidProcedureCall);
        viewctl::put(annotationText().get(), "atomid", com::Variant(vb::CStr(atomId)));
    });
}

// A fitted peak: the form selects it again (its chemical shift and Undo follow), its spectrum is
// kept, and both the peak and its group carry the line name.
void ElementListAssign::reselect() {
    skipFailure([&] { form.setPk(saved.get()); });
    skipFailure([&] { com::check(spectrumOf(*saved)->put_IsTemp(VARIANT_FALSE)); });
    skipFailure([&] {
        store(propertiesOf(ElementList::groupOf(*saved).get()).get(), "XPSLine", lineName());
    });
    skipFailure([&] { store(propertiesOf(saved.get()).get(), "XPSLine", lineName()); });
}

// A new marker set of the atom assigned to the selected peak becomes the one on show.
void ElementListAssign::showMarkers() const {
    com::ComPtr<IDispatch> markers;
    skipFailure([&] {
        markers = ShowNewDataMark(viewctl::member(viewer.get(), "miGSControl").get(), viewer.get(),
                                  spectrum.get());
    });
    if (!markers)
        return;
    ViewerPrivate::AddAtomMarkers(spectrum.get(), saved.get(), table, markers.get(), energy);
}

// The spectrum of the form's peak is changed, and the view says so.
void ElementListAssign::announce() const {
    com::ComPtr<ISpectrumDataset> changed;
    skipFailure([&] {
        const auto peak = form.pk();
        if (!peak)
            throw vb::Error(vb::errObjectNotSet);
        changed = spectrumOf(*peak);
    });
    if (changed)
        skipFailure(
            [&] { store(propertiesOf(changed.get()).get(), "isDirty", com::Variant(true)); });
    skipFailure([&] { viewctl::put(viewer.get(), "DocDirty", com::Variant(true)); });
    skipFailure([&] {
        viewctl::call(viewer.get(), "el_spectrumChange", static_cast<IDispatch*>(changed.get()));
    });
}

void ElementList::ESelectBtn_Click(int16_t index) {
    Load();
    if (index < 0 || index >= ButtonCount)
        return;
    ElementListAssign(*this, ESelectBtn[static_cast<std::size_t>(index)].Tag).press();
    changed();
}

} // namespace viewer
