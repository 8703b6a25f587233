// Measure of the element list: the region marked with the drag link becomes an area peak of the
// reduction server (mode word "Area") or a peak fit over it (mode word "Peak"), drawn on the
// view's chart with a text above each new peak. Once the link is known to be visible, a failing
// step is passed over and the next one runs; only the closing steps lead to a message.
#include "Viewer/ViewLateBound.h"
#include "Viewer/ViewerState.h"
#include "Viewer/graph/Defaults.h"
#include "Viewer/graph/GraphChart.h"
#include "Viewer/graph/OmniraGlobals.h"
#include "Viewer/modes/ElementList.h"
#include "Viewer/modes/ViewerPrivate.h"
#include "Viewer/prefs/EndPointAvg.h"
#include "Viewer/store/AdministrativeWorkspace.h"
#include "platform/chart/control/ChartControl.h"
#include "platform/com/Bstr.h"
#include "platform/com/CallFault.h"
#include "platform/com/Error.h"
#include "platform/com/Rounding.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageService.h"
#include "platform/vb/Compare.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"
#include "serialize/serializer/EarlyBound.h"
#include "serialize/store/PropertyAccess.h"

#include <algorithm>
#include <compare>
#include <exception>
#include <string>
#include <strings.h>
#include <tuple>
#include <utility>
#include <vector>

namespace viewer {

namespace {

using serialize::earlybound::propertiesOf;
using serialize::earlybound::read;
using serialize::earlybound::readText;
using serialize::earlybound::writeText;
using viewctl::Object;

constexpr const char* NoViewerMessage = "You must mark an area before using this function.";
constexpr const char* NoAreaMessage = "You must select an area before using this function.";
constexpr const char* TooSmallMessage = "The area is too small to be measured.";
constexpr const char* MeasureAreaTitle = "MeasureArea()";

constexpr LONG MeasuredMarkColor = 65535; // yellow
constexpr double AreaSensitivity = 999;   // an area's sensitivity until a line is assigned
constexpr LONG FitEndPoints = 2;          // end points averaged by the peak fit
constexpr int16_t FitMargin = 5;          // channels of the fit window beyond each end
constexpr double CountMargin = 0.1;       // the fit window's counts: 10 % beyond the region's
constexpr LONG NoLowestCount = 999999999; // start of the search for the smallest count
constexpr const char* NoLineAssigned = "-1:0";

// Runs a step whose failure is passed over (the measurement goes on); false when it failed.
template <typename F> bool attempt(F&& step) {
    return com::passOverFailure(std::forward<F>(step));
}

bool sameWord(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

template <typename I> com::ComPtr<I> requiredTyped(const Object& object) {
    if (!object)
        throw vb::Error(vb::errObjectNotSet);
    const auto result = object.query<I>();
    if (!result)
        throw vb::Error(vb::errTypeMismatch);
    return result;
}

using viewctl::requiredPointer;

// The end points averaged at each end of an area (EndPointAvg); 1 when the configuration cannot
// be read or written, since the measurement passes over that failure.
int16_t endPointCount() {
    int16_t count = 1;
    attempt([&] { count = EndPointAvg(); });
    return count;
}

LONG displayedChannelOf(ISpectrumDataset& spectrum, double displayedBe) {
    LONG channel = 0;
    com::check(spectrum.TIndexofBE(displayedBe, &channel));
    return channel;
}

// The displayed count of the channel that holds the stored energy.
LONG displayedCountAt(ISpectrumDataset& spectrum, double be) {
    LONG channel = 0;
    com::check(spectrum.IndexofBE(be, &channel));
    LONG count = 0;
    com::check(spectrum.get_TDPoint(channel, &count));
    return count;
}

double beOf(IPeak& peak) {
    return read<double>(&peak, &IPeak::get_Be);
}

void addProperty(auto& model, const char* name, const com::Variant& value) {
    com::check(requiredPointer(propertiesOf(&model))->Add(com::Bstr(name).get(), value));
}

com::ComPtr<IPeak> firstPeakOf(ICompositionGroup& group) {
    com::ComPtr<IPeakList> peaks;
    com::check(group.get_Peaks(peaks.put()));
    com::ComPtr<IPeak> peak;
    com::check(requiredPointer(peaks)->get_Item(1, peak.put()));
    return peak;
}

std::vector<com::ComPtr<IPeak>> peaksOf(ICompositionGroup& group) {
    com::ComPtr<IPeakList> peaks;
    com::check(group.get_Peaks(peaks.put()));
    LONG count = 0;
    com::check(requiredPointer(peaks)->get_Count(&count));
    std::vector<com::ComPtr<IPeak>> list;
    for (LONG i = 1; i <= count; ++i) {
        com::ComPtr<IPeak> peak;
        com::check(peaks->get_Item(i, peak.put()));
        list.push_back(peak);
    }
    return list;
}

void addAnnotation(IPeak& peak, IAnnotation* annotation) {
    com::ComPtr<IAnnotationCollection> annotations;
    com::check(peak.get_Annotations(annotations.put()));
    com::check(requiredPointer(annotations)->Add(annotation));
}

void showGraphOf(IDispatch* model) {
    viewctl::put(requiredPointer(viewctl::graphOf(model)), "Visible", com::Variant(true));
}

// What a peak was assigned to: its element line (chemical ID, cross-section as sensitivity, the
// line's properties) and whether it counts in the composition. A refit replaces the peaks of
// the group it starts from; each new peak takes the assignment of the old peak of its name.
struct Assignment {
    std::string name;
    com::Bstr chemicalId;
    double sensitivity = 0;
    double exponent = 0;
    VARIANT_BOOL included = VARIANT_FALSE;
    std::vector<std::pair<const char*, com::Variant>> properties;
};

constexpr const char* AssignedProperties[] = {"AtomID", "XPSLine", "CrossSec"};

Assignment assignmentOf(IPeak& peak) {
    Assignment a;
    a.name = readText(&peak, &IPeak::get_DisplayName);
    com::check(peak.get_ChemicalID(&a.chemicalId));
    com::check(peak.get_SensitivityFactor(&a.sensitivity));
    com::check(peak.get_SensFactorExp(&a.exponent));
    com::check(peak.get_IsIncluded(&a.included));
    const auto properties = propertiesOf(&peak);
    for (const char* key : AssignedProperties)
        if (com::Variant value;
            PropertyAccess::TryGetProperty(properties.get(), com::Variant(key), value))
            a.properties.emplace_back(key, std::move(value));
    return a;
}

void assign(IPeak& peak, const Assignment& a) {
    com::check(peak.put_ChemicalID(a.chemicalId.get()));
    com::check(peak.put_SensitivityFactor(a.sensitivity));
    com::check(peak.put_SensFactorExp(a.exponent));
    com::check(peak.put_IsIncluded(a.included));
    const auto properties = propertiesOf(&peak);
    for (const auto& [key, value] : a.properties)
        OmniraGlobals::SetProperty(properties.get(), com::Variant(key), value);
}

// The marked region in channels of the view's current spectrum: high is the smaller channel
// (higher binding energy), low the larger.
struct Region {
    int16_t high = 0;
    int16_t middle = 0;
    int16_t low = 0;
};

// The channels of the display window and its count range handed to the peak fit.
struct FitWindow {
    LONG lowChannel = 0;
    LONG highChannel = 0;
    LONG lowCount = 0;
    LONG highCount = 0;
};

} // namespace

// The steps of a measurement, on the form and what it works with.
struct ElementListMeasure {
    ElementListMeasure(ElementList& form_, Object view_, Object link_,
                       com::ComPtr<ISpectrumDataset> current_)
        : form(form_), view(std::move(view_)), link(std::move(link_)),
          current(std::move(current_)) {}

    ElementList& form;
    Object view;
    Object link;
    com::ComPtr<ISpectrumDataset> current; // the view's CSpectrum
    int16_t endPoints = 1;
    int16_t bgtype = 0;
    Region region;
    com::Variant scofield;
    std::vector<Assignment> assignments; // of the peaks of the group a refit starts from

    Object chart() const { return viewctl::member(view.get(), "miGSControl"); }
    void repaint() const { viewctl::call(requiredPointer(chart()), "Repaint"); }
    double linkValue(const char* name) const { return viewctl::get(link.get(), name).toDouble(); }

    void run();
    void removeSelectedArea();
    void readRegion();
    void showEndMarks();
    bool measureAreas();
    void measureDepthProfile();
    void drawFit(ICompositionGroup& group);
    bool closeFit(ICompositionGroup& group);
    FitWindow fitWindow() const;
    com::ComPtr<ICompositionGroup> fit(const FitWindow& window);
    com::ComPtr<ICompositionGroup> performFit(const FitWindow& window) const;
    void drawFittedPeak(IPeak& peak);
    void keepAssignment(IPeak& peak);
    void finish(IPeak* peak);

    int16_t MeasureArea(ISpectrumDataset& dataset);
    void measureArea(ISpectrumDataset& dataset);
};

void ElementListMeasure::run() {
    endPoints = endPointCount();
    bool visible = false;
    attempt([&] { visible = viewctl::get(link.get(), "Visible").toBool(); });
    if (!visible) {
        MsgBox(NoAreaMessage);
        return;
    }
    removeSelectedArea();
    attempt([&] { scofield = viewctl::get(view.get(), "scofield"); });
    readRegion();
    bgtype = form.SetBkGrnd();
    showEndMarks();

    com::ComPtr<IPeak> measured;
    bool closingFailed = false;
    if (sameWord(form.SelKind(), "Area")) {
        closingFailed = !measureAreas();
        measured = form.pk();
    } else if (sameWord(form.SelKind(), "Peak")) {
        const auto group = fit(fitWindow());
        if (!group)
            return; // the fit gave no group: nothing more, no message
        drawFit(*group);
        closingFailed = !closeFit(*group);
        attempt([&] { measured = firstPeakOf(*group); });
    }
    if (closingFailed) {
        MsgBox(TooSmallMessage);
        return;
    }
    finish(measured.get());
}

// A selected area, or a selected group that peak mode cannot refit, gives way to the new one.
void ElementListMeasure::removeSelectedArea() {
    const auto selected = form.pk();
    if (!selected)
        return;
    attempt([&] {
        const auto group = ElementList::groupOf(*selected);
        VARIANT_BOOL fitted = VARIANT_FALSE;
        com::check(group->get_WasFitted(&fitted));
        if (!sameWord(form.SelKind(), "Peak") || fitted == VARIANT_FALSE)
            ViewerPrivate::RemoveCompGroup(group.get(), false);
    });
}

void ElementListMeasure::readRegion() {
    attempt(
        [&] { region.high = vb::CInt(double(displayedChannelOf(*current, linkValue("DataX")))); });
    attempt(
        [&] { region.low = vb::CInt(double(displayedChannelOf(*current, linkValue("DataDX")))); });
    if (region.high > region.low)
        std::swap(region.high, region.low);
    region.middle = region.low;
    if (form.AddThird)
        attempt([&] {
            region.middle = vb::CInt(double(displayedChannelOf(*current, linkValue("NibX"))));
        });
    if (region.middle < region.high || region.middle > region.low)
        region.middle = static_cast<int16_t>(com::roundHalfEven((region.high + region.low) / 2.0));
}

// Without a background the measured ends are marked yellow; with one the link's curve shows them.
void ElementListMeasure::showEndMarks() {
    const auto& marks = viewerState().SharedEndMarks;
    if (bgtype != 0) {
        attempt([&] { viewctl::call(requiredPointer(marks), "Remove", true); });
        return;
    }
    attempt([&] { ElementList::sharedEndMarks(view.get(), link.get()); });
    attempt([&] { viewctl::call(requiredPointer(marks), "Add", MeasuredMarkColor, true); });
}

// The area path; false when the view could not be told of the change.
bool ElementListMeasure::measureAreas() {
    std::string method;
    attempt([&] { method = viewctl::get(current.get(), "Method").toString(); });
    if (strcasecmp(method.c_str(), "Depth Profile") == 0) {
        measureDepthProfile();
    } else if (const auto spectrum = form.spec()) {
        attempt([&] { com::check(spectrum->put_IsTemp(VARIANT_FALSE)); });
        MeasureArea(*spectrum);
    }
    const auto spectrum = form.spec();
    attempt([&] {
        com::ComPtr<ICompositionGroupCollection> groups;
        com::check(requiredPointer(spectrum)->get_CompositionGroups(groups.put()));
        com::ComPtr<ICompositionGroup> group;
        com::check(requiredPointer(groups)->get_Item(com::Variant(LONG(1)), group.put()));
        com::check(
            requiredPointer(firstPeakOf(*requiredPointer(group)))->put_Visible(VARIANT_TRUE));
    });
    attempt([&] { showGraphOf(spectrum.get()); });
    // An "isDirty" the spectrum already has keeps its value.
    attempt([&] { addProperty(*current, "isDirty", com::Variant(true)); });
    attempt([&] { com::check(current->put_IsTemp(VARIANT_FALSE)); });
    return attempt([&] { viewctl::call(view.get(), "el_spectrumChange", current.get()); });
}

// Every cycle of the depth profile (same name and group) loses its areas and gets the new one.
void ElementListMeasure::measureDepthProfile() {
    com::Variant name;
    com::Variant groupId;
    attempt([&] { name = viewctl::get(current.get(), "Name"); });
    attempt([&] { groupId = viewctl::get(current.get(), "GroupID"); });
    std::vector<Object> cycles;
    attempt([&] {
        cycles = viewctl::itemsOf(requiredPointer(viewctl::member(view.get(), "cdoc")), "Datasets");
    });
    for (const Object& item : cycles) {
        bool sameCycle = false;
        attempt([&] {
            sameCycle = std::is_eq(vb::Compare(viewctl::get(item.get(), "Name"), name,
                                               vb::CompareMethod::Text)) &&
                        std::is_eq(vb::Compare(viewctl::get(item.get(), "GroupID"), groupId));
        });
        if (!sameCycle)
            continue;
        com::ComPtr<ISpectrumDataset> cycle;
        attempt([&] { cycle = requiredTyped<ISpectrumDataset>(item); });
        if (!cycle)
            continue;
        attempt([&] { com::check(cycle->put_IsTemp(VARIANT_FALSE)); });
        attempt([&] {
            if (viewctl::countOf(
                    requiredPointer(viewctl::member(item.get(), "CompositionGroups"))) > 0)
                Defaults::PurgeCompositionGroups(chart().get(), cycle.get());
        });
        MeasureArea(*cycle);
    }
}

// One area peak on the dataset with its graph objects and its (empty) text; a failure is shown
// and ends it. The result is always 0.
int16_t ElementListMeasure::MeasureArea(ISpectrumDataset& dataset) {
    try {
        measureArea(dataset);
    } catch (const std::exception& e) {
        ui::Question question;
        question.caption = MeasureAreaTitle;
        question.text = ErrorDescription(e);
        question.icon = ui::Icon::Exclamation;
        ui::service()->ask(question);
    }
    return 0;
}

void ElementListMeasure::measureArea(ISpectrumDataset& dataset) {
    const int16_t background = form.SetBkGrnd();
    const int16_t middle = form.AddThird ? region.middle : region.low;
    com::ComPtr<IPeak> peak;
    com::check(dataset.AddAreaPeak(region.low, middle, region.high, endPoints,
                                   static_cast<EnumBackgroundType>(background), VARIANT_FALSE,
                                   peak.put()));
    form.setPk(peak.get());
    requiredPointer(peak);
    viewctl::call(view.get(), "AddPKExt", peak.get());
    com::check(peak->put_IsIncluded(VARIANT_FALSE));
    com::check(peak->put_SensitivityFactor(AreaSensitivity));
    if (background != 0)
        viewctl::call(view.get(), "AddBGExt", ElementList::groupOf(*peak).get());
    const double be = beOf(*peak);
    const LONG count = displayedCountAt(dataset, be);
    form.anot = ViewerPrivate::CreateAnnotation(&dataset, peak.get(), 2, chart().get(), be, count,
                                                be, count + count * TextLift, view.get());
    repaint();
    addProperty(*peak, "DataBEIdx", com::Variant(SHORT(region.high)));
    addAnnotation(*peak, form.anot.get());
    writeText(peak.get(), &IPeak::put_DisplayName,
              readText(requiredPointer(form.anot), &IAnnotation::get_Caption));
    addProperty(*peak, "AtomID", com::Variant(NoLineAssigned));
}

// The fitted group's background and peaks drawn, each peak with its text.
void ElementListMeasure::drawFit(ICompositionGroup& group) {
    attempt([&] { viewctl::call(view.get(), "AddBGExt", &group); });
    std::vector<com::ComPtr<IPeak>> peaks;
    attempt([&] { peaks = peaksOf(group); });
    for (const auto& peak : peaks)
        drawFittedPeak(*peak);
}

// The closing steps of the peak path, each run whatever the one before did; false when one of
// them failed.
bool ElementListMeasure::closeFit(ICompositionGroup& group) {
    bool ok = attempt([&] {
        OmniraGlobals::SetProperty(propertiesOf(current.get()).get(), com::Variant("isDirty"),
                                   com::Variant(true));
    });
    ok = attempt([&] { com::check(current->put_IsTemp(VARIANT_FALSE)); }) && ok;
    ok = attempt([&] { viewctl::call(view.get(), "el_spectrumChange", current.get()); }) && ok;
    ok = attempt([&] {
             com::ComPtr<ISpectrumDataset> parent;
             com::check(group.get_Parent(parent.put()));
             showGraphOf(requiredPointer(parent));
         }) &&
         ok;
    return ok;
}

// The visible range of the chart, cut to FitMargin channels beyond each end of the region and held
// within the spectrum; the counts of the region with a margin of 10 %.
FitWindow ElementListMeasure::fitWindow() const {
    FitWindow window;
    double shownLow = 0;
    double shownHigh = 0;
    attempt([&] {
        std::tie(shownLow, shownHigh) = ShownRange(chart().get(), chart::AxisKind::Bottom);
    });
    attempt(
        [&] { window.highChannel = std::max(displayedChannelOf(*current, shownHigh), LONG(0)); });
    attempt([&] { window.lowChannel = displayedChannelOf(*current, shownLow); });
    if (region.low + FitMargin < window.lowChannel)
        window.lowChannel = region.low + FitMargin;
    if (region.high - FitMargin > window.highChannel)
        window.highChannel = region.high - FitMargin;
    attempt([&] {
        LONG points = 0;
        com::check(current->get_Npts(&points));
        window.lowChannel = std::min(window.lowChannel, points - 1);
    });

    LONG largest = 0;
    LONG smallest = NoLowestCount;
    for (LONG channel = region.high; channel <= region.low; ++channel) {
        attempt([&] {
            LONG count = 0;
            com::check(current->get_DPoint(channel, &count));
            largest = std::max(largest, count);
            smallest = std::min(smallest, count);
        });
    }
    attempt([&] { window.highCount = vb::CLng(largest + largest * CountMargin); });
    attempt([&] { window.lowCount = vb::CLng(smallest - smallest * CountMargin); });
    return window;
}

// A new fit, or a refit that starts from the selected fitted group.
com::ComPtr<ICompositionGroup> ElementListMeasure::fit(const FitWindow& window) {
    const auto selected = form.pk();
    const int16_t kind = ElementList::MeasureKind(selected.get(), current.get());
    if (kind == 1)
        return performFit(window);
    com::ComPtr<ICompositionGroup> start;
    attempt([&] { start = ElementList::groupOf(*selected); });
    attempt([&] {
        for (const auto& peak : peaksOf(*requiredPointer(start)))
            attempt([&] { assignments.push_back(assignmentOf(*peak)); });
    });
    attempt([&] { ViewerPrivate::RemoveCompGroup(requiredPointer(start), true); });
    if (kind == 2) {
        com::ComPtr<ICompositionGroup> group = start;
        attempt([&] {
            const auto dataset = ElementList::ToDataset2(current.get());
            requiredPointer(dataset);
            // In and out: the group to start from, then the fitted one or none.
            ICompositionGroup* value = group.detach();
            const HRESULT hr = dataset->EditPeakFit(
                region.low, region.middle, region.high, FitEndPoints,
                static_cast<EnumBackgroundType>(bgtype), VARIANT_FALSE, window.lowChannel,
                window.highChannel, window.lowCount, window.highCount, &value);
            group = com::ComPtr<ICompositionGroup>::attach(value);
            com::check(hr);
        });
        return group ? group : start;
    }
    const auto group = performFit(window);
    if (!group)
        return start;
    attempt([&] { ViewerPrivate::RemoveCompGroup(requiredPointer(start), false); });
    return group;
}

com::ComPtr<ICompositionGroup> ElementListMeasure::performFit(const FitWindow& window) const {
    com::ComPtr<ICompositionGroup> group;
    attempt([&] {
        com::check(current->PerformPeakFit(region.low, region.middle, region.high, FitEndPoints,
                                           static_cast<EnumBackgroundType>(bgtype), VARIANT_FALSE,
                                           window.lowChannel, window.highChannel, window.lowCount,
                                           window.highCount, group.put()));
    });
    return group;
}

// One fitted peak drawn, with its text named after the peak and no line assigned.
void ElementListMeasure::drawFittedPeak(IPeak& peak) {
    attempt([&] { form.setPk(&peak); });
    attempt([&] { viewctl::call(view.get(), "AddPKExt", &peak); });
    attempt([&] { com::check(peak.put_IsIncluded(VARIANT_FALSE)); });
    attempt([&] { com::check(peak.put_Visible(VARIANT_TRUE)); });
    double be = 0;
    attempt([&] { be = beOf(peak); });
    int16_t channel = 0;
    attempt([&] { channel = vb::CInt(double(displayedChannelOf(*current, be))); });
    LONG count = 0;
    attempt([&] { count = displayedCountAt(*current, be); });
    attempt([&] {
        form.anot =
            ViewerPrivate::CreateAnnotation(current.get(), &peak, 2, chart().get(), be, count, be,
                                            count + count * TextLift, view.get());
    });
    attempt([&] { addAnnotation(peak, form.anot.get()); });
    attempt([&] {
        const auto properties = propertiesOf(&peak);
        OmniraGlobals::SetProperty(properties.get(), com::Variant("DataBEIdx"),
                                   com::Variant(SHORT(channel)));
        OmniraGlobals::SetProperty(properties.get(), com::Variant("AtomID"),
                                   com::Variant(NoLineAssigned));
    });
    attempt([&] { keepAssignment(peak); });
    attempt([&] {
        com::check(requiredPointer(form.anot)->put_Visible(VARIANT_TRUE));
        writeText(form.anot.get(), &IAnnotation::put_Caption,
                  readText(&peak, &IPeak::get_DisplayName));
    });
}

// A refit changes where and how wide the peaks are, never what they were assigned to: the
// peak takes the assignment of the first old peak of its name that still has one to give.
void ElementListMeasure::keepAssignment(IPeak& peak) {
    const std::string name = readText(&peak, &IPeak::get_DisplayName);
    const auto old = std::find_if(assignments.begin(), assignments.end(),
                                  [&](const Assignment& a) { return a.name == name; });
    if (old == assignments.end())
        return;
    const Assignment a = std::move(*old);
    assignments.erase(old);
    assign(peak, a);
    if (form.anot)
        attempt([&] {
            viewctl::put(requiredPointer(viewctl::graphOf(form.anot.get())), "atomid",
                         PropertyAccess::GetPropertyOr(propertiesOf(&peak).get(),
                                                       com::Variant("AtomID"), com::Variant("")));
        });
}

// The element buttons for the new peak's shifted energy, Undo enabled, the view marked changed.
void ElementListMeasure::finish(IPeak* peak) {
    attempt([&] { form.ClearIDs(); });
    if (peak)
        attempt([&] { form.setPk(peak); });
    attempt([&] { form.FillElBtn(beOf(*requiredPointer(form.pk())) + form.BeShift(), scofield); });
    form.UndoBtnEnabled = true;
    attempt([&] { repaint(); });
    attempt([&] { form.calcOffset(); });
    attempt([&] { viewctl::put(view.get(), "DocDirty", com::Variant(true)); });
}

void ElementList::MeasureBtn_Click() {
    const Object view = gsw.get();
    if (!view) {
        MsgBox(NoViewerMessage);
        return;
    }
    const auto current = viewctl::member(view.get(), "CSpectrum").query<ISpectrumDataset>();
    const Object link = markLink();
    if (!current || !link) {
        MsgBox(NoAreaMessage);
        return;
    }
    ElementListMeasure measure{*this, view, link, current};
    measure.run();
    changed();
}

int16_t ElementList::SetBkGrnd() const {
    return BGck >= 0 && BGck <= 2 ? BGck : int16_t(-1);
}

} // namespace viewer
