#include "Viewer/modes/MarkingMode.h"

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "Viewer/ViewLateBound.h"
#include "Viewer/ViewerState.h"
#include "Viewer/graph/Defaults.h"
#include "Viewer/graph/Marker.h"
#include "Viewer/graph/OmniraGlobals.h"
#include "Viewer/graph/Spectrum.h"
#include "Viewer/modes/DataMark.h"
#include "Viewer/modes/ElementList.h"
#include "Viewer/modes/LibraryForm.h"
#include "Viewer/modes/ModeSupport.h"
#include "Viewer/modes/ViewerPrivate.h"
#include "Viewer/store/AdministrativeWorkspace.h"
#include "platform/chart/Chart.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/Twips.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#include <array>
#include <exception>
#include <utility>

namespace viewer {

namespace {

using chart::AxisKind;
using viewctl::Object;

constexpr int16_t shiftNone = 0;

Object dispatchOf(IUnknown* object) {
    return TypedObject<IDispatch>(object);
}

using viewctl::required;

com::Variant get(const Object& object, const char* name) {
    return viewctl::get(required(object).get(), name);
}
Object member(const Object& object, const char* name) {
    return viewctl::objectOf(get(object, name));
}
void put(const Object& object, const char* name, const com::Variant& value) {
    viewctl::put(required(object).get(), name, value);
}
template <typename... A> com::Variant call(const Object& object, const char* name, A&&... args) {
    return viewctl::call(required(object).get(), name, std::forward<A>(args)...);
}
com::Variant indexed(const Object& object, const char* name, LONG index) {
    const std::array<com::Variant, 1> args{com::Variant(index)};
    return com::getProperty(required(object).get(), name, args);
}

double pointX(const chart::Series& series, LONG point) {
    if (point < 0 || point >= static_cast<LONG>(series.XValues.size()))
        throw vb::Error(vb::errSubscriptOutOfRange);
    return series.XValues[static_cast<std::size_t>(point)];
}
double seriesY(const chart::Series& series, LONG point) {
    if (point < 0 || point >= static_cast<LONG>(series.YValues.size()))
        throw vb::Error(vb::errSubscriptOutOfRange);
    return series.YValues[static_cast<std::size_t>(point)];
}

// The tracker's position: the BE of its point and the series value there, by reference.
void trackerPosition(const Object& tracker, double& x, double& y) {
    const std::array<com::Variant, 2> args{ByRef(x), ByRef(y)};
    com::callMethod(required(tracker).get(), "GetPos", args);
}

} // namespace

com::ComPtr<IPeak> PeakOf(IDispatch* object) {
    return TypedObject<IPeak>(object);
}

MarkingMode::MarkingMode(const MarkingKind& kind, IDispatch* owner)
    : m_kind(kind), m_owner(owner) {}

MarkingMode::~MarkingMode() = default;

// ---- what the dispatcher gives ----------------------------------------------------------------

void MarkingMode::setChart(IDispatch* control) {
    GraphChart next;
    next.bind(control);
    m_clickSeries.reset();
    m_mouseUp.reset();
    m_mouseMove.reset();
    m_mouseDown.reset();
    m_chart = std::move(next);
    if (!m_chart.bound() || m_kind.holderRoutesEvents)
        return;
    chart::Chart& plot = m_chart.chart();
    m_mouseDown = plot.OnMouseDown.subscribe([this](int32_t button, int32_t, int32_t x, int32_t y) {
        RunEventHandler([&] {
            const chart::Chart& p = m_chart.chart();
            GraphMouseDown(button, x, y, p.CalcPosPoint(AxisKind::Bottom, x),
                           p.CalcPosPoint(AxisKind::Left, y));
        });
    });
    m_mouseMove = plot.OnMouseMove.subscribe([this](int32_t, int32_t x, int32_t y) {
        RunEventHandler([&] {
            const chart::Chart& p = m_chart.chart();
            GraphMouseMove(vb::CInt(static_cast<double>(x)), vb::CInt(static_cast<double>(y)),
                           p.CalcPosPoint(AxisKind::Bottom, x), p.CalcPosPoint(AxisKind::Left, y));
            repaint();
        });
    });
    m_mouseUp = plot.OnMouseUp.subscribe([this](int32_t button, int32_t, int32_t x, int32_t y) {
        RunEventHandler([&] {
            const chart::Chart& p = m_chart.chart();
            GraphMouseUp(button, x, y, p.CalcPosPoint(AxisKind::Bottom, x),
                         p.CalcPosPoint(AxisKind::Left, y));
        });
    });
    m_clickSeries = plot.OnClickSeries.subscribe(
        [this](int32_t series, int32_t index, int32_t button, int32_t shift, int32_t x, int32_t y) {
            RunEventHandler([&] { GSControl_OnClickSeries(series, index, button, shift, x, y); });
        });
}

void MarkingMode::setDocument(IDispatch* doc) {
    m_SpecDoc = TypedObject<IEDoc>(doc);
}

// ---- steps of entering and leaving ------------------------------------------------------------

bool MarkingMode::takeDocument() {
    m_SpecDoc = TypedObject<IEDoc>(member(view(), "cdoc").get());
    return m_SpecDoc != nullptr;
}

void MarkingMode::bindList() {
    elementList();
    m_listEvents.reset();
    m_boundList = viewerState().elementList;
    m_listEvents = m_boundList->spectrumChange.subscribe(
        [this](ISpectrumDataset* spectrum) { el_spectrumChange(spectrum); });
}

void MarkingMode::unbindList() {
    m_listEvents.reset();
    m_boundList.reset();
}

void MarkingMode::placeList() const {
    ElementList& list = elementList();
    list.Top = get(view(), "Doctop").toShort();
    list.Left = get(view(), "Docleft").toShort();
    list.changed();
}

void MarkingMode::launchList() const {
    elementList().LauchObj.reset(m_owner);
}

void MarkingMode::openList() const {
    elementList().Spectrum(currentSpectrum().get(), required(view()).get(), m_kind.word);
}

void MarkingMode::takeLink(bool bound, bool typedLink) {
    if (m_link)
        return;
    m_link = m_kind.ownLink ? NewGraphObject("Dlink") : OmniraGlobals::SharedDlink();
    if (bound) {
        put(m_link, "cdoc", com::Variant(view().get()));
        put(m_link, "GSControl", com::Variant(chartControl().get()));
        put(m_link, "CSpectrum", com::Variant(dispatchOf(currentSpectrum().get()).get()));
    }
    if (typedLink)
        put(m_link, "bgtype", com::Variant(SetBkGrnd()));
}

void MarkingMode::resetLink() const {
    if (m_link)
        call(m_link, "Reset");
}

void MarkingMode::dropMarks() {
    m_CurrentPeak = nullptr;
    m_link = nullptr;
}

void MarkingMode::stopActiveMarkers() const {
    const Object mark = std::exchange(viewerState().GDataMark, nullptr);
    if (mark)
        viewctl::putNothing(mark.get(), "GSControl");
}

// ---- the mode protocol ------------------------------------------------------------------------

void MarkingMode::setCurrentPeak(IPeak* pk) {
    if (!pk)
        return;
    m_CurrentPeak = pk;
    const Object peak = dispatchOf(pk);
    const auto group = TypedObject<ICompositionGroup>(member(peak, "Parent").get());
    placeLinkOn(*group, seriesOf(currentSpectrum().get()));
    put(m_link, "Visible", com::Variant(true));
    const double middle = (get(m_link, "DataX").toDouble() + get(m_link, "DataDX").toDouble()) / 2;
    call(m_link, "NewNibx", middle, 0.0);
    put(m_link, "CSpectrum", com::Variant(dispatchOf(currentSpectrum().get()).get()));

    ElementList& list = elementList();
    if (!listLoaded())
        list.Show();
    if (m_kind.rebindsList)
        launchList();
    fillList(*pk, *group, m_kind.xShiftOnly);
    captionFromAnnotation(*pk);
    if (list.Caption.empty())
        list.Caption = vb::Format(get(peak, "Be").toDouble(), CaptionFormat);
    list.gsw.reset(view().get());
    list.setAddThird(false);
    put(m_link, "NibVisible", com::Variant(false));
    const auto type = static_cast<int16_t>(get(dispatchOf(group.get()), "BackgroundType").toLong());
    put(m_link, "bgtype", com::Variant(type));
    selectBackgroundOption(type);
    list.changed();
}

void MarkingMode::ResetElementList() {
    if (!listLoaded())
        return;
    clearSelection();
    elementList().setAddThird(false);
    viewerState().GDataMark = nullptr;
    if (m_kind.rebindsList)
        launchList();
    resetLink();
}

com::ComPtr<IDispatch> MarkingMode::MarkLink() {
    takeLink(true, false);
    return m_link;
}

void MarkingMode::Keydown(int16_t& keycode, int16_t& shift) {
    switch (keycode) {
    case ui::KeyEscape:
        if (m_link) {
            resetLink();
            repaint();
        }
        break;
    case ui::KeyRight:
    case ui::KeyLeft: {
        const bool right = keycode == ui::KeyRight;
        if (shift == shiftNone)
            call(tracker(), right ? "Right" : "Left");
        else if (shift == ui::ShiftMask)
            StepEndMark(right ? "RIGHT" : "LEFT");
        break;
    }
    case ui::KeyUp:
    case ui::KeyDown:
        if (shift == ui::ShiftMask || shift == ui::CtrlMask) {
            if (const Object docCtl = viewerState().GDocCtl)
                CallKeyMember(docCtl.get(), "Scanlist_KeyDown", keycode, shift);
        }
        break;
    default:
        break;
    }
    repaint();
}

void MarkingMode::KeyUp(int16_t keycode, int16_t shift) {
    if (keycode == ui::KeyShift && shift == shiftNone)
        m_pointer.Dragging = false;
}

// ---- mouse down -------------------------------------------------------------------------------

void MarkingMode::GraphMouseDown(int32_t button, double /*X*/, double Y, double xval,
                                 double /*yval*/) {
    MarkingPointer& p = m_pointer;
    if (p.OverText) {
        if (button == buttonRight) {
            viewctl::skipFailure([&] { setScrolling(chart::pmNone); });
            viewctl::skipFailure([&] { call(p.HotText, "Properties"); });
            viewctl::skipFailure([&] { setScrolling(chart::pmNone); });
        } else {
            viewctl::skipFailure([&] { zoom(false); });
            p.Dragging = true;
        }
        return;
    }
    if (p.OverLinkEnd) {
        viewctl::skipFailure([&] { zoom(false); });
        p.Dragging = true;
        return;
    }
    if (p.OverNib) {
        viewctl::skipFailure([&] { zoom(false); });
        p.Dragging = true;
        p.DraggingNib = true;
        return;
    }
    pressOnSpectrum(Y, xval);
}

// A press beside the marks: on the curve a new mark, inside a group's range a selection.
void MarkingMode::pressOnSpectrum(double Y, double xval) {
    LONG idx = 0;
    bool found = false;
    viewctl::skipFailure([&] {
        idx = call(dispatchOf(currentSpectrum().get()), "IndexofBE", xval).toLong();
        found = true;
    });
    if (!found || idx <= 0)
        return;
    double ypix = 0;
    viewctl::skipFailure([&] {
        const Object spectrum = dispatchOf(currentSpectrum().get());
        seriesOf(currentSpectrum().get());
        const char* count = m_kind.displayedCurve ? "TDPoint" : "DPoint";
        ypix =
            m_chart.chart().CalcPosValue(AxisKind::Left, indexed(spectrum, count, idx).toDouble());
    });
    if (Y - CurveTolerance < ypix && ypix < Y + CurveTolerance)
        startMark();
    else if (!selectAreaAt(xval))
        selectNothing();
}

void MarkingMode::startMark() {
    viewctl::skipFailure([&] { zoom(false); });
    m_pointer.Dragging = true;
    viewctl::skipFailure([&] { call(m_link, "Reset"); });
    if (!listLoaded())
        return;
    viewctl::skipFailure([&] { clearSelection(); });
    viewctl::skipFailure([&] { elementList().setAddThird(false); });
    viewctl::skipFailure([&] { put(m_link, "NibVisible", com::Variant(false)); });
    if (m_kind.linkTypeFromList)
        viewctl::skipFailure([&] { put(m_link, "bgtype", com::Variant(SetBkGrnd())); });
    if (m_kind.rebindsList)
        viewctl::skipFailure([&] { launchList(); });
    if (m_kind.rebindsList || m_kind.markGivesListView)
        viewctl::skipFailure([&] { elementList().gsw.reset(view().get()); });
}

// The first peak of the current spectrum whose group's range, one point beyond the group's ends,
// holds the energy is selected; false when none does.
bool MarkingMode::selectAreaAt(double xval) {
    std::vector<Object> groups;
    viewctl::skipFailure([&] {
        groups = viewctl::itemsOf(dispatchOf(currentSpectrum().get()).get(), "CompositionGroups");
    });
    for (const Object& group : groups) {
        std::vector<Object> peaks;
        viewctl::skipFailure([&] { peaks = viewctl::itemsOf(group.get(), "Peaks"); });
        for (const Object& peak : peaks) {
            bool inside = false;
            viewctl::skipFailure([&] {
                const Object owner = member(peak, "Parent");
                const LONG n = get(member(owner, "Parent"), "Npts").toLong();
                const chart::Series& series = seriesOf(currentSpectrum().get());
                const double lo = pointX(series, n - get(owner, "LowBEIndex").toLong());
                const double hi = pointX(series, n - get(owner, "HighBEIndex").toLong());
                inside = lo <= xval && xval <= hi;
            });
            if (!inside)
                continue;
            const auto pk = TypedObject<IPeak>(peak.get());
            if (m_kind.pressSelects)
                viewctl::skipFailure([&] { setCurrentPeak(pk.get()); });
            if (m_kind.selectionMarkers)
                viewctl::skipFailure([&] { showAtomMarkers(*pk); });
            viewctl::skipFailure([&] { zoom(false); });
            viewctl::skipFailure([&] { repaint(); });
            viewctl::skipFailure([&] { zoom(true); });
            return true;
        }
    }
    return false;
}

void MarkingMode::selectNothing() {
    if (m_kind.clearsEndMarks) {
        viewctl::skipFailure([&] {
            if (const Object marks = viewerState().SharedEndMarks)
                call(marks, "Remove", false);
        });
    }
    viewctl::skipFailure([&] { ResetElementList(); });
    viewctl::skipFailure([&] { repaint(); });
}

// ---- mouse move -------------------------------------------------------------------------------

void MarkingMode::GraphMouseMove(int16_t X, int16_t Y, double xval, double yval) {
    if (!m_pointer.Dragging)
        hoverTest(X, Y);
    dragStep(X, Y, xval, yval);
}

// What lies under the mouse: a caption, then end 1, end 2, the nib.
void MarkingMode::hoverTest(int16_t X, int16_t Y) {
    MarkingPointer& p = m_pointer;
    viewctl::skipFailure(
        [&] { p.HotText = Defaults::HitTestAnnotation(m_SpecDoc.get(), X, Y, p.HotPart); });
    if (p.HotText) {
        bool attached = false;
        viewctl::skipFailure([&] { attached = member(p.HotText, "parent") != nullptr; });
        if (!attached)
            p.HotText = nullptr;
    }
    if (p.HotText) {
        viewctl::skipFailure([&] { setCursor(chart::crHandPoint); });
        p.OverText = true;
        return;
    }
    viewctl::skipFailure([&] { setCursor(chart::crDefault); });
    p.OverText = false;
    if (!m_link)
        viewctl::skipFailure([&] { takeLink(true, m_kind.linkTypeFromList); });
    bool visible = false;
    viewctl::skipFailure([&] { visible = get(m_link, "Visible").toBool(); });
    if (!visible)
        return;
    if (!hoverEnds(X, Y))
        hoverNib(X, Y);
}

bool MarkingMode::hoverEnds(int16_t X, int16_t Y) {
    MarkingPointer& p = m_pointer;
    const auto near = [&](const char* xName, const char* yName) {
        bool hit = false;
        viewctl::skipFailure([&] {
            const int32_t x = get(m_link, xName).toShort();
            const int32_t y = get(m_link, yName).toShort();
            hit = X - HoverTolerance < x && x < X + HoverTolerance && Y - HoverTolerance < y &&
                  y < Y + HoverTolerance;
        });
        return hit;
    };
    for (const bool first : {true, false}) {
        if (near(first ? "X1" : "X2", first ? "Y1" : "Y2")) {
            viewctl::skipFailure([&] { setCursor(chart::crHandPoint); });
            p.OverLinkEnd = true;
            viewctl::skipFailure([&] { put(m_link, "SelectEnd", com::Variant(first)); });
            return true;
        }
        viewctl::skipFailure([&] { setCursor(chart::crDefault); });
        p.OverLinkEnd = false;
    }
    return false;
}

void MarkingMode::hoverNib(int16_t X, int16_t Y) {
    MarkingPointer& p = m_pointer;
    bool hit = false;
    viewctl::skipFailure([&] {
        const Object spectrum = dispatchOf(currentSpectrum().get());
        chart::Chart& plot = m_chart.chart();
        ChartSeriesAt(plot, 0);
        double nib = get(m_link, "NibX").toDouble() + get(spectrum, "XShift").toDouble();
        if (!m_kind.xShiftOnly)
            nib += get(spectrum, "BEShift").toDouble();
        const int32_t px = plot.CalcPosValue(AxisKind::Bottom, nib);
        const int32_t py = plot.CalcPosValue(AxisKind::Left, get(m_link, "NibY").toDouble());
        hit = X - HoverTolerance < px && px < X + HoverTolerance && Y - HoverTolerance < py &&
              py < Y + HoverTolerance;
    });
    if (hit) {
        viewctl::skipFailure([&] { setCursor(chart::crHandPoint); });
        p.OverLinkEnd = false;
        p.OverNib = true;
    } else {
        viewctl::skipFailure([&] { setCursor(chart::crDefault); });
        p.OverNib = false;
    }
}

// A gesture in progress follows the mouse: the caption, the nib or the selected end.
void MarkingMode::dragStep(int16_t X, int16_t Y, double xval, double yval) {
    MarkingPointer& p = m_pointer;
    if (p.Dragging && p.OverText) {
        bool moved = false;
        viewctl::skipFailure([&] { moved = call(p.HotText, "NewXY", X, Y, p.HotPart).toBool(); });
        if (!moved) {
            p.HotText = nullptr;
            p.Dragging = false;
            p.OverText = false;
        }
    } else if (p.DraggingNib) {
        viewctl::skipFailure([&] { put(m_link, "Visible", com::Variant(true)); });
        viewctl::skipFailure([&] { call(m_link, "NewNibx", xval, yval); });
    } else if (p.Dragging) {
        viewctl::skipFailure([&] { put(m_link, "Visible", com::Variant(true)); });
        viewctl::skipFailure([&] { call(m_link, "NewX", xval, yval); });
    }
}

// ---- mouse up ---------------------------------------------------------------------------------

void MarkingMode::GraphMouseUp(int32_t button, double /*X*/, double /*Y*/, double /*xval*/,
                               double /*yval*/) {
    MarkingPointer& p = m_pointer;
    if (button == buttonLeft && p.Dragging) {
        zoom(true);
        p.Dragging = false;
    }
    const bool overPeakCaption = button == buttonLeft && p.OverText && p.HotText &&
                                 get(p.HotText, "parenttype").toShort() == PeakParentType;
    if (!overPeakCaption) {
        p.Dragging = false;
        p.DraggingNib = false;
        zoom(true);
        setScrolling(chart::pmBoth);
        call(view(), "Extrescale");
        return;
    }
    releaseOverCaption();
}

// The peak of the caption marked as a selection, without changing CurrentPeak.
void MarkingMode::releaseOverCaption() {
    const auto pk = TypedObject<IPeak>(member(m_pointer.HotText, "parent").get());
    const Object peak = dispatchOf(pk.get());
    const auto group = TypedObject<ICompositionGroup>(member(peak, "Parent").get());
    const auto spectrum =
        TypedObject<ISpectrumDataset>(member(dispatchOf(group.get()), "Parent").get());
    placeLinkOn(*group, seriesOf(spectrum.get()));
    put(m_link, "CSpectrum", com::Variant(dispatchOf(currentSpectrum().get()).get()));
    put(m_link, "Visible", com::Variant(true));
    if (m_kind.releaseFillsList)
        showCaptionPeak(*pk, *group);
    if (m_kind.selectionMarkers)
        showAtomMarkers(*pk);
    zoom(false);
    repaint();
    zoom(true);
}

void MarkingMode::showCaptionPeak(IPeak& pk, ICompositionGroup& group) {
    ElementList& list = elementList();
    if (!listLoaded())
        list.Show();
    fillList(pk, group);
    if (!m_kind.rebindsList)
        launchList();
    const auto type = static_cast<int16_t>(get(dispatchOf(&group), "BackgroundType").toLong());
    put(m_link, "bgtype", com::Variant(type));
    list.setAddThird(false);
    put(m_link, "NibVisible", com::Variant(false));
    selectBackgroundOption(type);
    captionFromAnnotation(pk);
    if (m_kind.rebindsList)
        list.gsw.reset(view().get());
    list.changed();
}

// ---- series click -----------------------------------------------------------------------------

void MarkingMode::GSControl_OnClickSeries(int32_t /*series*/, int32_t /*valueIndex*/,
                                          int32_t button, int32_t /*shift*/, int32_t /*x*/,
                                          int32_t /*y*/) {
    const MarkingPointer& p = m_pointer;
    if (p.DraggingNib || p.OverText)
        return;
    if (button == buttonRight) {
        showPopup();
        setScrolling(chart::pmNone);
        return;
    }
    if (p.OverLinkEnd)
        return;
    zoom(false);
    m_pointer.Dragging = true;
    call(m_link, "Reset");
    if (!listLoaded())
        return;
    clearSelection();
    elementList().gsw.reset(view().get());
    if (m_kind.rebindsList)
        launchList();
}

// The view's pop-up menu under the mouse, below the tool bar's first band, in twips.
void MarkingMode::showPopup() {
    const Object menu = member(view(), "Popx1");
    const double perPixel = ui::twipsPerPixel(chart::TextPixelsPerInch());
    const chart::Chart& plot = m_chart.chart();
    const double band = get(m_toolBar, "FirstBandHeight").toDouble();
    const double x = perPixel * plot.MouseX;
    const double y = perPixel * band + perPixel * plot.MouseY;
    call(menu, "Show", LONG(vb::CLng(x)), LONG(vb::CLng(y)));
}

void MarkingMode::el_spectrumChange(ISpectrumDataset* spectrum) const {
    call(view(), "el_spectrumChange", com::Variant(dispatchOf(spectrum).get()));
}

// ---- stepping an end --------------------------------------------------------------------------

void MarkingMode::StepEndMark(const std::string& direction) {
    const Object track = tracker();
    double x = 0;
    double y = 0;
    const auto putSelectedEnd = [&] {
        trackerPosition(track, x, y);
        const bool first = get(m_link, "SelectEnd").toBool();
        put(m_link, first ? "DataX" : "DataDX", com::Variant(x));
        put(m_link, first ? "datay" : "DataDy", com::Variant(y));
    };
    if (!m_pointer.Dragging) {
        takeLink(true, false);
        const double dataX = get(m_link, "DataX").toDouble();
        if (dataX != 0 || get(m_link, "datay").toDouble() != 0) {
            m_pointer.Dragging = true;
            put(m_link, "Visible", com::Variant(true));
            if (elementList().pk()) {
                trackerPosition(track, x, y);
                const LONG toFirst = call(view(), "dist", x, dataX).toLong();
                const LONG toSecond = call(view(), "dist", x, get(m_link, "DataDX")).toLong();
                put(m_link, "SelectEnd", com::Variant(toFirst < toSecond));
                call(track, "Left");
                putSelectedEnd();
            } else {
                trackerPosition(track, x, y);
                put(m_link, "DataX", com::Variant(x));
                put(m_link, "datay", com::Variant(y));
            }
            return;
        }
        resetLink();
        if (listLoaded()) {
            clearSelection();
            elementList().gsw.reset(view().get());
        }
        m_pointer.Dragging = true;
        put(m_link, "Visible", com::Variant(true));
        trackerPosition(track, x, y);
        put(m_link, "DataX", com::Variant(x));
        put(m_link, "datay", com::Variant(y));
    }
    if (com::equalsNoCase(direction, "LEFT"))
        call(track, "Left");
    else if (com::equalsNoCase(direction, "RIGHT"))
        call(track, "Right");
    if (m_pointer.Dragging)
        putSelectedEnd();
}

int16_t MarkingMode::SetBkGrnd() const {
    try {
        return elementList().SetBkGrnd();
    } catch (const std::exception& e) {
        ui::Question question;
        question.caption = "SetBkGrnd()";
        question.text = ErrorDescription(e);
        question.icon = ui::Icon::Exclamation;
        ui::service()->ask(question);
        return 0;
    }
}

// ---- shared steps -----------------------------------------------------------------------------

void MarkingMode::placeLinkOn(ICompositionGroup& group, const chart::Series& series) {
    if (!m_link)
        takeLink(m_kind.ownLink, false); // a link of the mode's own is made bound
    else
        resetLink();
    const Object g = dispatchOf(&group);
    const LONG n = get(member(g, "Parent"), "Npts").toLong();
    const LONG high = n - get(g, "HighBEIndex").toLong() - 1;
    const LONG low = n - get(g, "LowBEIndex").toLong() - 1;
    put(m_link, "DataX", com::Variant(pointX(series, high)));
    put(m_link, "datay", com::Variant(seriesY(series, high)));
    put(m_link, "DataDX", com::Variant(pointX(series, low)));
    put(m_link, "DataDy", com::Variant(seriesY(series, low)));
}

void MarkingMode::fillList(IPeak& pk, ICompositionGroup& group, bool xShift) const {
    ElementList& list = elementList();
    const Object g = dispatchOf(&group);
    selectBackgroundOption(static_cast<int16_t>(get(g, "BackgroundType").toLong()));
    list.ClearIDs();
    const double shift = get(member(g, "Parent"), xShift ? "XShift" : "BEShift").toDouble();
    const com::Variant table = get(view(), "scofield");
    list.FillElBtn(get(dispatchOf(&pk), "Be").toDouble() + shift, table);
    list.setPk(&pk);
}

void MarkingMode::selectBackgroundOption(int16_t type) const {
    if (m_kind.keepsOptionOfUnknownType && (type < BckNone || type > BckShirley))
        return;
    elementList().SetMtype(type);
}

bool MarkingMode::captionFromAnnotation(IPeak& pk) const {
    const Object annotations = member(dispatchOf(&pk), "Annotations");
    if (viewctl::countOf(required(annotations).get()) == 0)
        return false;
    const Object first = viewctl::itemAt(annotations.get(), 0);
    ElementList& list = elementList();
    list.Caption = get(first, "Caption").toString();
    list.anot = TypedObject<IAnnotation>(first.get());
    return true;
}

// The element line markers of the peak's assigned element, while markers are on.
void MarkingMode::showAtomMarkers(IPeak& pk) const {
    if (!viewerState().GShowMarkers)
        return;
    const auto spectrum = currentSpectrum();
    const Object mark =
        ShowNewDataMark(chartControl().get(), view().get(), dispatchOf(spectrum.get()).get());
    const com::Variant table = get(view(), "scofield");
    ViewerPrivate::AddAtomMarkers(spectrum.get(), &pk, table, mark.get(),
                                  get(dispatchOf(&pk), "Be").toDouble());
}

void MarkingMode::clearSelection() const {
    ElementList& list = elementList();
    list.ClearIDs();
    list.Caption = NoSelectionCaption;
    list.setPk(nullptr);
    list.changed();
}

bool MarkingMode::listLoaded() const {
    return IsFormLoaded(ListFormName);
}

com::ComPtr<ISpectrumDataset> MarkingMode::currentSpectrum() const {
    return TypedObject<ISpectrumDataset>(member(view(), "CSpectrum").get());
}

// The chart series of a spectrum's graph object.
const chart::Series& MarkingMode::seriesOf(ISpectrumDataset* spectrum) const {
    const Object graph = required(viewctl::graphOf(dispatchOf(spectrum).get()));
    return ChartSeriesAt(m_chart.chart(), get(graph, "grapharray").toShort());
}

com::ComPtr<IDispatch> MarkingMode::tracker() const {
    return required(member(view(), "STracker"));
}

void MarkingMode::repaint() const {
    call(chartControl(), "Repaint");
}

void MarkingMode::zoom(bool enable) const {
    m_chart.chart().ZoomEnable = enable;
}

void MarkingMode::setCursor(int32_t cursor) const {
    m_chart.chart().Cursor = cursor;
}

void MarkingMode::setScrolling(int32_t mode) const {
    m_chart.chart().ScrollEnable = mode;
}

} // namespace viewer
