#include "Viewer/modes/ZoomMode.h"

#include "Viewer/ViewLateBound.h"
#include "Viewer/ViewerState.h"
#include "Viewer/graph/Defaults.h"
#include "Viewer/graph/GraphObjects.h"
#include "Viewer/graph/OmniraGlobals.h"
#include "Viewer/modes/ElementList.h"
#include "Viewer/modes/LibraryForm.h"
#include "Viewer/modes/ResampleForm.h"
#include "Viewer/modes/ViewModeLogic.h"
#include "Viewer/modes/ViewerPrivate.h"
#include "platform/chart/Chart.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Twips.h"
#include "platform/ui/UiAutomation.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#include <array>
#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace viewer {

namespace {

using chart::AxisKind;
using viewctl::Object;
using viewctl::skipFailure; // one statement of a routine that passes over its failures

constexpr const char* ElementListName = "frmelementlist";
constexpr const char* ToolParametersName = "frmToolParameters";
constexpr const char* ZoomNoSelectionCaption = "Element List";

constexpr double LabelLift = 0.1; // of the largest count: the new label above its anchor

bool listLoaded() {
    return IsFormLoaded(ElementListName);
}

// Where a new text goes: the middle of the chart's data, its label a tenth of the largest count
// above the anchor.
struct NewTextPlace {
    double xm;
    double ym;
    double yo;
};

NewTextPlace placeOfNewText(const chart::Chart& chart) {
    const auto [xMin, xMax] = chart.dataExtremes(AxisKind::Bottom).value_or(std::pair{0.0, 0.0});
    const auto [yMin, yMax] = chart.dataExtremes(AxisKind::Left).value_or(std::pair{0.0, 0.0});
    const double xm = (xMax - xMin) / 2 + xMin;
    const double ym = (yMax - yMin) / 2 + yMin;
    return {xm, ym, ym + LabelLift * yMax};
}

com::ComPtr<IAnnotationCollection> annotationsOf(IDispatch* owner) {
    return viewctl::member(owner, "Annotations").query<IAnnotationCollection>();
}

// A number typed into a text box, none for text that is no number.
std::optional<int32_t> typedNumber(const std::string& text) {
    try {
        return vb::CLng(com::Variant(text));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

// ---- members -----------------------------------------------------------------------------------

HRESULT ZoomMode::get_SpecDoc(IDispatch** pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = com::ComPtr<IDispatch>(SpecDoc.get()).detach();
    return S_OK;
}

HRESULT ZoomMode::put_SpecDoc(IDispatch* newVal) {
    return guarded([&] {
        com::ComPtr<IEDoc> doc;
        if (newVal && !(doc = com::ComPtr<IDispatch>(newVal).query<IEDoc>()))
            throw vb::Error(vb::errTypeMismatch);
        SpecDoc = doc;
        return S_OK;
    });
}

HRESULT ZoomMode::put_ChartObj(IDispatch* newVal) {
    return guarded([&] {
        bindChart(newVal);
        return S_OK;
    });
}

HRESULT ZoomMode::put_ActiveBar(IDispatch* newVal) {
    return guarded([&] {
        bindToolBar(newVal);
        return S_OK;
    });
}

HRESULT ZoomMode::put_ViewCtl(IDispatch* newVal) {
    m_viewer.reset(newVal);
    return S_OK;
}

HRESULT ZoomMode::unSetZoom() {
    return S_OK;
}

HRESULT ZoomMode::setZoom() {
    const com::ComPtr<IDispatch> self(this);
    return guarded([&] {
        unloadForms();
        IDispatch* bar = DocBar.get();
        if (!bar)
            throw vb::Error(vb::errObjectNotSet);
        const std::array<com::Variant, 1> tools{com::Variant("mnuTools")};
        viewctl::put(viewctl::objectOf(com::getProperty(bar, "Bands", tools)).get(), "Visible",
                     com::Variant(false));
        viewctl::put(BarTool(bar, "mnuGBand", "mnuToolM").get(), "Checked", com::Variant(false));
        viewctl::call(bar, "RecalcLayout");
        return S_OK;
    });
}

HRESULT ZoomMode::ZoomProcess(IDispatch* tool) {
    const com::ComPtr<IDispatch> self(this);
    return guarded([&] {
        processTool(tool);
        return S_OK;
    });
}

HRESULT ZoomMode::get_MarkLink(IDispatch** pVal) {
    if (!pVal)
        return E_POINTER;
    return guarded([&] {
        *pVal = com::ComPtr<IDispatch>(link()).detach();
        return S_OK;
    });
}

HRESULT ZoomMode::Keydown(SHORT* keycode, SHORT* Shift) {
    if (!keycode || !Shift)
        return E_POINTER;
    const com::ComPtr<IDispatch> self(this);
    return guarded([&] {
        keyDown(*keycode, *Shift);
        return S_OK;
    });
}

HRESULT ZoomMode::KeyUp(SHORT* keycode, SHORT* Shift) {
    if (!keycode || !Shift)
        return E_POINTER;
    if (*keycode == ui::KeyShift && *Shift == 0)
        Dragging = false;
    return S_OK;
}

// ---- binding -----------------------------------------------------------------------------------

void ZoomMode::bindChart(IDispatch* control) {
    GraphChart next;
    next.bind(control); // a refused chart leaves the binding as it was
    m_chartEvents.clear();
    GSControl = std::move(next);
    if (!GSControl.bound())
        return;
    chart::Chart& model = GSControl.chart();
    // Pixels to the bottom (BE) and left (counts) axes' values.
    const auto values = [&model](int32_t x, int32_t y) {
        return std::pair{model.CalcPosPoint(AxisKind::Bottom, x),
                         model.CalcPosPoint(AxisKind::Left, y)};
    };
    const auto pixel = [](int32_t p) { return static_cast<int16_t>(p); };
    m_chartEvents.push_back(
        model.OnMouseDown.subscribe([this, values](int32_t button, int32_t, int32_t x, int32_t y) {
            const com::ComPtr<IDispatch> self(this);
            RunEventHandler([&] {
                const auto [be, counts] = values(x, y);
                GraphMouseDown(button, be, counts);
            });
        }));
    m_chartEvents.push_back(
        model.OnMouseMove.subscribe([this, values, pixel](int32_t, int32_t x, int32_t y) {
            const com::ComPtr<IDispatch> self(this);
            RunEventHandler([&] {
                const auto [be, counts] = values(x, y);
                GraphMouseMove(pixel(x), pixel(y), be, counts);
                repaint();
            });
        }));
    m_chartEvents.push_back(
        model.OnMouseUp.subscribe([this, values](int32_t button, int32_t, int32_t x, int32_t y) {
            const com::ComPtr<IDispatch> self(this);
            RunEventHandler([&] {
                const auto [be, counts] = values(x, y);
                GraphMouseUp(button, be, counts);
            });
        }));
    m_chartEvents.push_back(model.OnClickSeries.subscribe(
        [this](int32_t, int32_t, int32_t button, int32_t, int32_t, int32_t) {
            const com::ComPtr<IDispatch> self(this);
            RunEventHandler([&] { GSControl_OnClickSeries(button); });
        }));
}

void ZoomMode::bindToolBar(IDispatch* bar) {
    m_barClicks = {};
    m_barSink = nullptr;
    DocBar = bar;
    if (!bar)
        return;
    auto sink = com::EventSink::create(IToolBarEvents::info());
    sink->on("Click", [this](com::EventArgs& args) {
        const Object tool = viewctl::objectOf(args[0]);
        const com::ComPtr<IDispatch> self(this);
        RunEventHandler([&] { processTool(tool.get()); });
    });
    try {
        m_barClicks = sink->advise(bar);
        m_barSink = sink;
    } catch (const com::Error&) {
        // a tool bar that raises no clicks reaches the text tools only through ZoomProcess
    }
}

// ---- entering ----------------------------------------------------------------------------------

// The other modes' forms close. The element list and the resample form are told first that a mode
// is being entered, so that their closing does not enter zoom mode a second time.
void ZoomMode::unloadForms() const {
    if (IsFormLoaded(ElementListName)) {
        elementList().setEnteringAnotherToolMode(true);
        UnloadForm(ElementListName);
    }
    if (IsFormLoaded(ResampleForm::FormName)) {
        resampleForm().setEnteringAnotherToolMode(true);
        UnloadForm(ResampleForm::FormName);
    }
    if (IsFormLoaded(ToolParametersName))
        UnloadForm(ToolParametersName);
}

// ---- the chart's events ------------------------------------------------------------------------

void ZoomMode::GraphMouseMove(int16_t x, int16_t y, double, double) {
    if (!Dragging) {
        skipFailure([&] {
            int16_t part = HotPart;
            Object hit = Defaults::HitTestAnnotation(document(), x, y, part);
            HotPart = part;
            HotText = hit;
        });
        skipFailure([&] {
            if (HotText && isDetached(HotText.get()))
                HotText = nullptr;
        });
        const bool over = static_cast<bool>(HotText);
        skipFailure(
            [&] { GSControl.chart().Cursor = over ? chart::crHandPoint : chart::crDefault; });
        OverText = over;
    }
    if (Dragging && OverText) {
        bool moved = true;
        skipFailure([&] {
            int16_t part = HotPart;
            moved = com::callMethod(
                        HotText.get(), "NewXY",
                        std::array<com::Variant, 3>{com::Variant(x), com::Variant(y), ByRef(part)})
                        .toBool();
        });
        if (!moved) {
            HotText = nullptr;
            Dragging = false;
            OverText = false;
        }
    }
}

void ZoomMode::GraphMouseDown(int32_t button, double, double) {
    if (!OverText) {
        Dragging = false;
        return;
    }
    chart::Chart& model = GSControl.chart();
    if (button == chart::mbRight) {
        model.ScrollEnable = chart::pmNone;
        viewctl::call(HotText.get(), "Properties");
        model.ScrollEnable = chart::pmNone;
        return;
    }
    model.ZoomEnable = false;
    Dragging = true;
}

void ZoomMode::GraphMouseUp(int32_t button, double, double) {
    if (button == chart::mbLeft && Dragging) {
        GSControl.chart().ZoomEnable = true;
        Dragging = false;
        viewctl::call(view().get(), "Extrescale");
    } else if (button == chart::mbRight) {
        GSControl.chart().ScrollEnable = chart::pmBoth;
    }
}

void ZoomMode::GSControl_OnClickSeries(int32_t button) {
    if (OverText)
        return;
    if (button == chart::mbRight) {
        showPopup();
        GSControl.chart().ScrollEnable = chart::pmNone;
        return;
    }
    GSControl.chart().ZoomEnable = false;
    Dragging = true;
    if (!MarkLink)
        link();
    else
        viewctl::call(MarkLink.get(), "Reset");
    if (listLoaded())
        clearElementList(true);
}

// The view's pop-up menu at the mouse, below the tool bar's first band.
void ZoomMode::showPopup() const {
    const chart::Chart& model = GSControl.chart();
    const double twips = ui::twipsPerPixel(chart::TextPixelsPerInch());
    if (!DocBar)
        throw vb::Error(vb::errObjectNotSet);
    const double band = viewctl::get(DocBar.get(), "FirstBandHeight").toDouble();
    const int32_t x = vb::CLng(model.MouseX * twips);
    const int32_t y = vb::CLng((band + model.MouseY) * twips);
    viewctl::call(viewctl::member(view().get(), "Popx1").get(), "Show", x, y);
}

// The element list back to no selection, for the view (and launched by this mode).
void ZoomMode::clearElementList(bool launch) {
    ElementList& list = elementList();
    list.ClearIDs();
    list.Caption = ZoomNoSelectionCaption;
    list.setPk(nullptr);
    list.gsw = com::WeakRef<IDispatch>(view().get());
    if (launch)
        list.LauchObj = com::WeakRef<IDispatch>(static_cast<IDispatch*>(this));
    list.changed();
}

// ---- the tool bar's text tools -----------------------------------------------------------------

void ZoomMode::processTool(IDispatch* tool) {
    if (!tool)
        throw vb::Error(vb::errObjectNotSet);
    const std::string name = viewctl::get(tool, "Name").toString();
    if (com::equalsNoCase(name, "mnucTPClose"))
        closeTextBand();
    else if (com::equalsNoCase(name, "mnuTxtSpec"))
        textToSpectrum();
    else if (com::equalsNoCase(name, "mnuTxtGraph"))
        textToGraph();
}

// The text band's caption, angle and pitch for the selected text's annotation; a box left empty
// or holding no number keeps what the annotation has.
void ZoomMode::closeTextBand() {
    if (!HotText)
        return;
    const auto annotation = viewctl::member(HotText.get(), "ParentAnnot").query<IAnnotation>();
    if (!annotation)
        return;
    const auto typed = [this](const char* tool) {
        return viewctl::get(BarTool(DocBar.get(), "mnuAreaText", tool).get(), "Text").toString();
    };
    if (const std::string caption = typed("mnuTextCaption"); !caption.empty())
        com::check(annotation->put_Caption(com::Bstr(caption).get()));
    if (const auto angle = typedNumber(typed("mnuAngle")))
        com::check(annotation->put_Angle(*angle));
    if (const auto pitch = typedNumber(typed("mnuPitch")))
        com::check(annotation->put_FontSize(*pitch));
    viewctl::call(HotText.get(), "Recalc");
    repaint();
}

void ZoomMode::textToSpectrum() {
    const auto spectrum = viewctl::member(view().get(), "CSpectrum").query<ISpectrumDataset>();
    if (!spectrum || !GSControl.bound())
        return;
    const NewTextPlace at = placeOfNewText(GSControl.chart());
    const Object parent = spectrum.query<IDispatch>();
    const com::ComPtr<IAnnotation> annotation =
        ViewerPrivate::CreateAnnotation(spectrum.get(), parent.get(), 1, GSControl.control().get(),
                                        at.xm, at.ym, at.xm, at.yo, view().get());
    viewctl::put(viewctl::graphOf(annotation.query<IDispatch>().get()).get(), "LowerMovable",
                 com::Variant(true));
    com::check(annotationsOf(parent.get())->Add(annotation.get()));
    repaint();
}

void ZoomMode::textToGraph() {
    IEDoc* doc = document();
    if (!doc)
        return;
    const NewTextPlace at = placeOfNewText(GSControl.chart());
    const auto parent = com::ComPtr<IEDoc>(doc).query<IDispatch>();
    const com::ComPtr<IAnnotation> annotation =
        ViewerPrivate::CreateAnnotation(nullptr, parent.get(), 0, GSControl.control().get(), at.xm,
                                        at.ym, at.xm, at.yo, view().get());
    com::check(annotation->put_Caption(com::Bstr("Text").get()));
    com::check(annotationsOf(parent.get())->Add(annotation.get()));
    repaint();
}

// ---- keys --------------------------------------------------------------------------------------

void ZoomMode::keyDown(int16_t& keycode, int16_t& shift) {
    if (keycode == ui::KeyEscape) {
        if (MarkLink) {
            viewctl::call(MarkLink.get(), "Reset");
            repaint();
        }
        return;
    }
    if ((keycode == ui::KeyRight || keycode == ui::KeyLeft) && shift == 0) {
        stepTracker(keycode == ui::KeyRight ? Step::Right : Step::Left);
        repaint();
    } else if ((keycode == ui::KeyUp || keycode == ui::KeyDown) &&
               (shift == ui::ShiftMask || shift == ui::CtrlMask)) {
        if (IDispatch* panel = viewerState().GDocCtl.get())
            CallKeyMember(panel, "Scanlist_KeyDown", keycode, shift);
    } else if ((keycode == ui::KeyLeft || keycode == ui::KeyRight) && shift == ui::ShiftMask) {
        stepSequence(keycode == ui::KeyRight ? Step::Right : Step::Left);
    }
}

// Shift+Left or Shift+Right: the first press anchors the link at the tracker (or, with a mark
// already there, moves the end nearer to the tracker while the element list holds a peak), each
// further press while Shift is held moves the tracker and the selected end with it.
void ZoomMode::stepSequence(Step direction) {
    if (!Dragging) {
        IDispatch* mark = link();
        const bool unset = viewctl::get(mark, "DataX").toDouble() == 0 &&
                           viewctl::get(mark, "datay").toDouble() == 0;
        if (unset) {
            viewctl::call(mark, "Reset");
            if (listLoaded())
                clearElementList(false);
            Dragging = true;
            viewctl::put(mark, "Visible", com::Variant(true));
            const auto [be, counts] = trackerPosition();
            viewctl::put(mark, "DataX", com::Variant(be));
            viewctl::put(mark, "datay", com::Variant(counts));
        } else {
            Dragging = true;
            viewctl::put(mark, "Visible", com::Variant(true));
            if (listLoaded() && elementList().pk()) {
                const double be = trackerPosition().first;
                const auto distance = [&](const char* end) {
                    return viewctl::call(view().get(), "dist", be, viewctl::get(mark, end))
                        .toLong();
                };
                viewctl::put(mark, "SelectEnd",
                             com::Variant(distance("DataX") < distance("DataDX")));
                stepTracker(direction);
                moveSelectedEnd(trackerPosition());
            } else {
                const auto [be, counts] = trackerPosition();
                viewctl::put(mark, "DataX", com::Variant(be));
                viewctl::put(mark, "datay", com::Variant(counts));
            }
            repaint();
            return;
        }
    }
    stepTracker(direction);
    if (Dragging)
        moveSelectedEnd(trackerPosition());
    repaint();
}

// ---- helpers -----------------------------------------------------------------------------------

IDispatch* ZoomMode::link() {
    if (!MarkLink) {
        MarkLink = OmniraGlobals::SharedDlink();
        const Object owner = view();
        viewctl::put(MarkLink.get(), "cdoc", com::Variant(owner.get()));
        viewctl::put(MarkLink.get(), "GSControl", com::Variant(GSControl.control().get()));
        viewctl::put(MarkLink.get(), "CSpectrum", viewctl::get(owner.get(), "CSpectrum"));
    }
    return MarkLink.get();
}

IEDoc* ZoomMode::document() {
    if (GSControl.bound())
        if (const Object owner = m_viewer.get())
            SpecDoc = viewctl::member(owner.get(), "cdoc").query<IEDoc>();
    return SpecDoc.get();
}

com::ComPtr<IDispatch> ZoomMode::view() const {
    return LiveView(m_viewer);
}

com::ComPtr<IDispatch> ZoomMode::tracker() const {
    return viewctl::member(view().get(), "STracker");
}

void ZoomMode::stepTracker(Step direction) const {
    viewctl::call(tracker().get(), direction == Step::Right ? "Right" : "Left");
}

std::pair<double, double> ZoomMode::trackerPosition() const {
    double x = 0;
    double y = 0;
    com::callMethod(tracker().get(), "GetPos", std::array<com::Variant, 2>{ByRef(x), ByRef(y)});
    return {x, y};
}

void ZoomMode::moveSelectedEnd(std::pair<double, double> to) const {
    const bool first = viewctl::get(MarkLink.get(), "SelectEnd").toBool();
    viewctl::put(MarkLink.get(), first ? "DataX" : "DataDX", com::Variant(to.first));
    viewctl::put(MarkLink.get(), first ? "datay" : "DataDy", com::Variant(to.second));
}

void ZoomMode::repaint() const {
    if (!GSControl.bound())
        throw vb::Error(vb::errObjectNotSet);
    viewctl::call(GSControl.control().get(), "Repaint");
}

bool ZoomMode::isDetached(IDispatch* text) {
    return !viewctl::objectOf(viewctl::get(text, "parent"));
}

com::ComPtr<IDispatch> CreateZoomModeObject() {
    return com::ComObject<ZoomMode>::create();
}

} // namespace viewer
