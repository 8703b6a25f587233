#include "Viewer/modes/SubtractionMode.h"

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "Viewer/ViewLateBound.h"
#include "Viewer/ViewerState.h"
#include "Viewer/modes/ElementList.h"
#include "Viewer/modes/LibraryForm.h"
#include "Viewer/modes/ModeSupport.h"
#include "Viewer/modes/ToolModeForm.h"
#include "Viewer/store/AdministrativeWorkspace.h"
#include "platform/chart/Chart.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Twips.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#include <string>
#include <utility>

namespace viewer {

namespace {

using chart::AxisKind;
using viewctl::Object;

constexpr int16_t showFormAndWait = 1;

using viewctl::required;

} // namespace

SubtractionMode::SubtractionMode(const SubtractionKind& kind, IDispatch* owner)
    : m_kind(kind), m_marking(*kind.marking, owner) {}

SubtractionMode::~SubtractionMode() = default;

// ---- what the dispatcher gives ----------------------------------------------------------------

void SubtractionMode::setChart(IDispatch* control) {
    GraphChart next;
    next.bind(control);
    m_marking.setChart(control);
    m_mouseUp.reset();
    m_mouseMove.reset();
    m_mouseDown.reset();
    m_chart = std::move(next);
    if (!m_chart.bound())
        return;
    chart::Chart& plot = m_chart.chart();
    m_mouseDown = plot.OnMouseDown.subscribe([this](int32_t button, int32_t, int32_t x, int32_t y) {
        RunEventHandler([&] { GSControl_OnMouseDown(button, x, y); });
    });
    m_mouseMove = plot.OnMouseMove.subscribe([this](int32_t, int32_t x, int32_t y) {
        RunEventHandler([&] { GSControl_OnMouseMove(x, y); });
    });
    m_mouseUp = plot.OnMouseUp.subscribe([this](int32_t button, int32_t, int32_t x, int32_t y) {
        RunEventHandler([&] { GSControl_OnMouseUp(button, x, y); });
    });
}

void SubtractionMode::setPopup(IDispatch* menu) {
    if (m_kind.keepsPopup)
        m_popup = menu;
}

// ---- steps of entering and leaving ------------------------------------------------------------

bool SubtractionMode::hasCurrentDataset() const {
    return viewctl::member(required(view()).get(), "CSpectrum") != nullptr;
}

// Without a maker of tool kits in the library the mode has none, and the steps on it are skipped.
void SubtractionMode::makeToolKit() {
    m_toolKit = viewerState().newGraphObject(ToolKitClass);
    if (!m_toolKit)
        return;
    viewctl::put(m_toolKit.get(), "ChartObj", com::Variant(chartControl().get()));
    viewctl::put(m_toolKit.get(), "ViewCtl", com::Variant(view().get()));
    if (m_kind.popupToToolKit)
        viewctl::put(m_toolKit.get(), "PopDualMode", com::Variant(m_popup.get()));
    const com::ComPtr<IDispatch> doc(document().get());
    viewctl::put(m_toolKit.get(), "SpecDoc", com::Variant(doc.get()));
    viewctl::put(m_toolKit.get(), "Gmode", com::Variant(m_kind.code));
}

void SubtractionMode::linkToolKit() {
    const Object link = MarkLink();
    if (m_toolKit)
        viewctl::put(m_toolKit.get(), "Datalink", com::Variant(link.get()));
}

void SubtractionMode::zoom(bool enable) const {
    if (m_chart.bound())
        m_chart.chart().ZoomEnable = enable;
}

void SubtractionMode::unloadList() {
    if (!IsFormLoaded(ListFormName))
        return;
    elementList().setEnteringAnotherToolMode(true);
    UnloadForm(ListFormName);
}

void SubtractionMode::dropMarks() {
    m_marking.dropMarks();
    m_marking.unbindList();
}

// ---- the tools with the form ------------------------------------------------------------------

bool SubtractionMode::enterTool(int16_t shoFrm, bool newsetup) {
    if (!hasCurrentDataset())
        return false;
    makeToolKit();
    openToolForm(shoFrm, newsetup);
    return true;
}

void SubtractionMode::openToolForm(int16_t shoFrm, bool newsetup) {
    zoom(false);
    if (newsetup)
        SetUpToolForm(view().get(), m_kind.code);
    chart::Subscription click =
        ShowToolForm(shoFrm, view().get(), [this] { RunEventHandler([&] { Execute(); }); });
    if (shoFrm == showFormAndWait)
        m_execute = std::move(click);
}

void SubtractionMode::leaveTool() {
    UnloadToolForm();
    zoom(true);
    m_execute.reset();
    releaseToolKit();
}

void SubtractionMode::Execute() const {
    if (m_toolKit)
        viewctl::call(m_toolKit.get(), "Execute");
}

HRESULT EnterToolMode(SubtractionMode& mode, const SHORT* ShoFrm, const VARIANT_BOOL* Newsetup,
                      VARIANT_BOOL* pVal) {
    if (!ShoFrm || !Newsetup || !pVal)
        return E_POINTER;
    *pVal = toVariantBool(TrappedToolStep(mode.kind().enterTitle, [&] {
        return mode.enterTool(*ShoFrm, *Newsetup != VARIANT_FALSE);
    }));
    return S_OK;
}

HRESULT LeaveToolMode(SubtractionMode& mode) {
    TrappedToolStep(mode.kind().leaveTitle, [&] {
        mode.leaveTool();
        return true;
    });
    return S_OK;
}

// ---- the mode's members -----------------------------------------------------------------------

void SubtractionMode::SetPeak() {
    const com::ComPtr<IDispatch> doc(document().get());
    if (!doc)
        return;
    for (const Object& dataset : viewctl::itemsOf(doc.get(), "Datasets"))
        viewctl::put(dataset.get(), "IsTemp", com::Variant(false));
    ElementList& list = elementList();
    list.Load();
    m_marking.launchList();
    m_marking.bindList();
    m_marking.openList();
    m_marking.placeList();
    list.gsw.reset(view().get());
    list.changed();
    if (!m_marking.link()) {
        SetUpDragLink();
        viewctl::put(required(m_marking.link()).get(), "bgtype",
                     com::Variant(m_marking.SetBkGrnd()));
    }
}

void SubtractionMode::SetUpDragLink() {
    try {
        m_marking.takeLink(true, false);
    } catch (const std::exception& e) {
        MessageBox(ErrorDescription(e), "SetUpDragLink()", MB_OK | MB_ICONEXCLAMATION);
    }
}

// The keys are the tool kit's (F10 runs it); none without a tool kit.
void SubtractionMode::Keydown(int16_t& keycode, int16_t& shift) const {
    if (m_toolKit)
        CallKeyMember(m_toolKit.get(), "Keydown", keycode, shift);
}

// ---- the chart's events -----------------------------------------------------------------------

void SubtractionMode::GSControl_OnMouseDown(int32_t button, int32_t X, int32_t Y) {
    if (button == buttonLeft) {
        const chart::Chart& p = m_chart.chart();
        GraphMouseDown(buttonLeft, X, Y, p.CalcPosPoint(AxisKind::Bottom, X),
                       p.CalcPosPoint(AxisKind::Left, Y));
    } else if (button == buttonRight && m_kind.popupOnRightButton && hasCurrentDataset()) {
        showPopup(X, Y);
        m_chart.chart().ScrollEnable = chart::pmNone;
    }
}

void SubtractionMode::GSControl_OnMouseMove(int32_t X, int32_t Y) {
    const chart::Chart& p = m_chart.chart();
    GraphMouseMove(vb::CInt(static_cast<double>(X)), vb::CInt(static_cast<double>(Y)),
                   p.CalcPosPoint(AxisKind::Bottom, X), p.CalcPosPoint(AxisKind::Left, Y));
    m_marking.repaint();
}

void SubtractionMode::GSControl_OnMouseUp(int32_t button, int32_t X, int32_t Y) {
    const chart::Chart& p = m_chart.chart();
    GraphMouseUp(button, X, Y, p.CalcPosPoint(AxisKind::Bottom, X),
                 p.CalcPosPoint(AxisKind::Left, Y));
}

// The tool kit's marker hooks answer True while it aligns two datasets (the add and subtract
// tools); the kind says whether that answer takes the event. The rest are the marking rules.
template <typename... A> bool SubtractionMode::toolKitTakes(const char* hook, A... args) const {
    if (!m_toolKit)
        return false;
    const bool answer = viewctl::call(m_toolKit.get(), hook, args...).toBool();
    return answer && m_kind.hooksTakeEvents;
}

void SubtractionMode::GraphMouseDown(int32_t button, double X, double Y, double xval, double yval) {
    bool taken = m_kind.failingHookTakes;
    viewctl::skipFailure([&] { taken = toolKitTakes("CheckForDrag", static_cast<SHORT>(button)); });
    if (taken || m_kind.pressToToolKitOnly)
        return;
    m_marking.GraphMouseDown(button, X, Y, xval, yval);
}

void SubtractionMode::GraphMouseMove(int16_t X, int16_t Y, double xval, double yval) {
    bool taken = m_kind.failingHookTakes;
    viewctl::skipFailure([&] { taken = toolKitTakes("UpdateMarkers", X, Y, xval, yval); });
    if (!taken)
        m_marking.GraphMouseMove(X, Y, xval, yval);
}

void SubtractionMode::GraphMouseUp(int32_t button, double X, double Y, double xval, double yval) {
    if (!toolKitTakes("ResetMarkers", static_cast<SHORT>(button)))
        m_marking.GraphMouseUp(button, X, Y, xval, yval);
}

// The view's popSetSpecs under the mouse, in twips.
void SubtractionMode::showPopup(int32_t X, int32_t Y) const {
    const Object menu = required(viewctl::member(required(view()).get(), "popSetSpecs"));
    const double perPixel = ui::twipsPerPixel(chart::TextPixelsPerInch());
    viewctl::call(menu.get(), "Show", LONG(vb::CLng(perPixel * X)), LONG(vb::CLng(perPixel * Y)));
}

void ShowToolModeError(const std::exception& error, const char* title) {
    const auto* failure = dynamic_cast<const com::Error*>(&error);
    const int32_t number = failure ? failure->number() : com::numberFromHresult(DISP_E_EXCEPTION);
    MessageBox(ErrorDescription(error) + "= " + std::to_string(number), title,
               MB_OK | MB_ICONEXCLAMATION);
}

} // namespace viewer
