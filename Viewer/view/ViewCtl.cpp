// The view control's frame: children, start-up, loading, layout, end of life, the public data
// members, the host wiring, the events and the showing of a document loaded elsewhere.
#include "Viewer/view/ViewCtl.h"

#include "Viewer/ViewLateBound.h"
#include "Viewer/ViewerState.h"
#include "Viewer/prefs/ChartPrefRoleMgr.h"
#include "Viewer/prefs/DynamicPrefObject.h"
#include "Viewer/store/AdministrativeWorkspace.h"
#include "Viewer/store/LoadSaveDoc.h"
#include "Viewer/store/ProgramDatabase.h"
#include "Viewer/store/ScofieldTable.h"
#include "Viewer/view/DepthChartDisplay.h"
#include "Viewer/view/ViewCtlCommands.h"
#include "platform/chart/qt/ChartWidget.h"
#include "platform/com/Activation.h"
#include "platform/com/ByRefArguments.h"
#include "platform/dao/Automation.h"
#include "platform/forms/ErrorReport.h"
#include "platform/forms/Geometry.h"
#include "platform/registry/TRegistry.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PopupMenuObject.h"
#include "platform/ui/ToolBarObject.h"
#include "platform/uiqt/QtPopupMenu.h"
#include "platform/uiqt/QtToolBar.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#include <QAction>
#include <string>
#include <strings.h>
#include <vector>

using viewctl::Object;

namespace {

constexpr const char* configurationKey = "\\SOFTWARE\\Norvane\\Veltro\\Configuration";
constexpr LONG fastLineSeries = 6;
constexpr double smallestLayoutTwips = 2000;
constexpr double graphLeftTwips = 50;

VARIANT_BOOL vbBool(bool value) {
    return toVariantBool(value);
}

// A configuration value read as an Integer: a missing, empty or unreadable one reads as 0.
int16_t readInteger(TRegistry& reg, const std::string& name, std::string& text) {
    text.clear();
    try {
        text = reg.ReadString(name);
        if (!text.empty())
            return vb::CInt(com::Variant(text));
    } catch (const std::exception&) {
    }
    return 0;
}

// An item whose text is its label, a run of blanks and the key of the same command.
ui::MenuItemLayout keyed(const char* name, const std::string& label, std::size_t blanks,
                         const char* key) {
    return {name, label + std::string(blanks, ' ') + key};
}

// The series menu: its first item opens the line colour and style dialog.
const std::vector<ui::MenuItemLayout>& seriesMenuItems() {
    static const std::vector<ui::MenuItemLayout> items{
        {"mnuPopColor", "Change Color and Line Style"},
    };
    return items;
}

// The two-spectrum commands, by the positions the tool engine acts on; "-" items are separators.
const std::vector<ui::MenuItemLayout>& setSpecsMenuItems() {
    static const std::vector<ui::MenuItemLayout> items{
        keyed("mnuSetPrimary", "Set primary", 25, "F3"),
        keyed("mnuSetSecondary", "Set secondary", 20, "F4"),
        {"mnuSep1", "-"},
        keyed("mnuClearSpecs", "Clear spectrums", 18, "F5"),
        {"mnuSep2", "-"},
        keyed("mnuAutoAlign", "Auto align", 27, "F6"),
        keyed("mnuHorizontalMove", "Horizontal move", 11, "Shift-X"),
        keyed("mnuVerticalScale", "Vertical scale", 15, "Shift-Y"),
        keyed("mnuVerticalAlign", "Vertical align", 16, "Shift-A"),
        {"mnuSep3", "-"},
        keyed("mnuExecute", "Execute", 27, "F10"),
    };
    return items;
}

// A menu of those items, its "-" items drawn as separators.
ui::QtPopupMenu* newMenu(const std::vector<ui::MenuItemLayout>& items, QWidget& parent,
                         const char* name) {
    auto* menu = new ui::QtPopupMenu(items, &parent);
    menu->setObjectName(name);
    for (int16_t i = 0; i < menu->Count(); ++i)
        if (menu->Item(i).Caption() == "-") {
            menu->action(i).setSeparator(true);
            menu->action(i).setText({}); // a style may draw a separator's text as a heading
        }
    return menu;
}

// A member that no longer does any work: refused.
HRESULT refused() {
    throw vb::Error(445, "This member of the view control is no longer supported.");
}

} // namespace

ViewCtl::ViewCtl() {
    QWidget& frame = widget();
    frame.setObjectName("ViewCtl");
    frame.setAutoFillBackground(true);
    QPalette palette = frame.palette();
    palette.setColor(QPalette::Window, forms::colorFromOle(0x00C0C0C0));
    frame.setPalette(palette);

    m_graph1 = new chart::ChartWidget(&frame);
    m_graph1->setObjectName("graph1");
    m_depthChart = new chart::ChartWidget(&frame);
    m_depthChart->setObjectName("DepthChart");
    m_depthChart->hide();
    m_activeBar1 = new ui::QtToolBar(barLayout(), &frame);
    m_activeBar1->setObjectName("ActiveBar1");
    m_pop1 = newMenu(seriesMenuItems(), frame, "pop1");
    m_dpPop = newMenu(viewctl::depthMenuItems(), frame, "DPPop");
    m_mnuSetSpecs = newMenu(setSpecsMenuItems(), frame, "mnuSetSpecs");
    forms::setWidthTwips(frame, 7665);
    forms::setHeightTwips(frame, 3390);
}

ViewCtl::~ViewCtl() = default;

ui::ToolBar& ViewCtl::ActiveBar1() const {
    return *m_activeBar1;
}
ui::PopupMenu& ViewCtl::pop1() const {
    return *m_pop1;
}
ui::PopupMenu& ViewCtl::DPPop() const {
    return *m_dpPop;
}
ui::PopupMenu& ViewCtl::mnuSetSpecs() const {
    return *m_mnuSetSpecs;
}

// --- start-up, loading, layout, end

void ViewCtl::Initialize() {
    viewctl::skipFailure([&] { m_RoleMgr = com::ComObject<ChartPrefRoleMgr>::create(); });
    m_GDynaPref = com::ComObject<DynamicPrefObject>::create();
    m_GSControl = m_graph1->control();

    chart::Chart& graph = m_graph1->chart();
    graph.RemoveAllSeries();
    graph.AddSeries(fastLineSeries).Active = false;
    graph.AddSeries(fastLineSeries).Active = false;

    m_activeBar1->Bands("mnuGBand").Tools("mnuMarkers").SetChecked(true);
    m_GShoIt = true;
    graph.LeftAxis.TitleSize = 15;
    viewer::viewerState().GShowMarkers = true;
    readConfiguration();
    wireToolBar();
    wireDepthChart();
    wireChartEvents();

    if (const auto& maker = viewer::viewerState().newGraphObject)
        m_ModeLogic = maker("ViewModeLogic");
    if (m_ModeLogic) {
        IDispatch* modes = m_ModeLogic.get();
        viewctl::put(modes, "ActiveBar", com::Variant(ui::toAutomation(*m_activeBar1).get()));
        viewctl::put(modes, "ChartObj", com::Variant(m_graph1->control().get()));
        viewctl::put(modes, "PopDualMode", com::Variant(ui::toAutomation(*m_mnuSetSpecs).get()));
        viewctl::put(modes, "viewobj", com::Variant(dispatch()));
        viewctl::call(modes, "SetviewMode", "Z");
    }
    viewctl::skipFailure([&] { applyChartSpecialSetting(WorkSpaceSetting); });
    repaint();
}

// The axis increments, the hot spot and the grid rounding of the configuration key.
void ViewCtl::readConfiguration() {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(configurationKey, true))
        return;
    auto& state = viewer::viewerState();
    std::string text;
    state.GAxisInc[0] = readInteger(reg, "Laxis", text);
    state.GAxisInc[1] = readInteger(reg, "Baxis", text);
    chart::Chart& graph = m_graph1->chart();
    graph.LeftAxis.Increment = state.GAxisInc[0] == -1 ? 1 : state.GAxisInc[0];
    graph.BottomAxis.Increment = state.GAxisInc[1] == -1 ? 1 : state.GAxisInc[1];

    state.GHotspot = readInteger(reg, "Hspot", text);
    if (state.GHotspot == 0) {
        reg.WriteString("Hspot", "8");
        state.GHotspot = 8;
        text = "8";
    }
    if (text != std::to_string(state.GHotspot))
        reg.WriteString("Hspot", std::to_string(state.GHotspot));

    std::string rounding;
    viewctl::skipFailure([&] { rounding = reg.ReadString("GridRounding"); });
    if (rounding.empty())
        rounding = "0";
    graph.BottomAxis.Labels.ValueFormat = "####0.#";
    graph.BottomAxis.Labels.RoundFirstLabel = strcasecmp(rounding.c_str(), "0") != 0;
}

void ViewCtl::InitProperties() {
    loadControl();
}

void ViewCtl::ReadProperties(const ui::PropertyBag&) {
    loadControl(); // DBPath is written, not read back
}

void ViewCtl::loadControl() {
    auto& state = viewer::viewerState();
    std::shared_ptr<dao::Database> db;
    viewer::AdministrativeContext context;
    if (!state.libraryFolder.empty())
        context.libraryFolder = state.libraryFolder;
    const auto workspace = viewer::OpenAdministrativeDatabase(db, context);
    if (workspace)
        m_ws = dao::toAutomation(workspace);
    if (!db)
        return;
    state.GProgramDB = db;
    const viewer::SystemColors colors = viewer::ReadSystemColors(*db);
    state.GBackColor = colors.backGround;
    state.GPeakColor = colors.peak;
    viewctl::skipFailure([&] { m_scofield = viewer::LoadScofieldTable(*db); });

    m_FirstSetFree = true;
    m_Symbol = 13;
    m_Gmode = "Z";
    m_GraphPool.clear();

    m_DocTracker = viewer::NewGraphObject("Tracker");
    viewctl::put(m_DocTracker.get(), "GSControl", com::Variant(m_graph1->control().get()));
    viewctl::put(m_DocTracker.get(), "cdoc", com::Variant(dispatch()));
    m_trackerSink = com::EventSink::create(__Tracker::info());
    m_trackerSink->on("Track", [this](com::EventArgs& args) {
        forms::reportUntrapped(raise<__ViewCtl>().STrack(args[0].toDouble(), args[1].toDouble(),
                                                         vbBool(args[2].toBool())));
    });
    m_trackerEvents = m_trackerSink->advise(m_DocTracker.get());
    m_GSControl = m_graph1->control();

    m_cdoc = com::createInstance<IEDoc>(std::string("MirlReduce.EDoc"));

    for (const auto& setViewer : {state.docCtlSetViewer, state.comptblSetViewer})
        if (setViewer)
            viewctl::skipFailure([&] { setViewer(dispatch()); });
    m_loaded = true;
    Resize();
}

void ViewCtl::WriteProperties(ui::PropertyBag& bag) {
    bag.WriteProperty("DBPath", com::Variant(m_dbpath), com::Variant(""));
}

// The tool bar takes the top; below it graph1 moves to the left edge and, once the area is big
// enough, fills it from 50 twips in (reaching 50 twips beyond the right edge), with the depth
// chart over the same place.
void ViewCtl::Resize() {
    if (!m_activeBar1) // still being made
        return;
    QWidget& frame = widget();
    const int barPixels = m_activeBar1->isHidden() ? 0 : m_activeBar1->sizeHint().height();
    m_activeBar1->setGeometry(0, 0, frame.width(), barPixels);
    const double top = barPixels * forms::twipsPerPixelY(&frame);
    const double innerWidth = forms::scaleWidthTwips(frame);
    const double innerHeight = forms::scaleHeightTwips(frame) - top;
    forms::setLeftTwips(*m_graph1, 0);
    forms::setTopTwips(*m_graph1, top);
    if (innerWidth < smallestLayoutTwips || innerHeight < smallestLayoutTwips)
        return;
    forms::setBoundsTwips(*m_graph1, {graphLeftTwips, top, innerWidth, innerHeight});
    forms::setBoundsTwips(*m_depthChart, {0, top, innerWidth, innerHeight});
}

// Asks about a dirty document, then lets go of everything the control holds, so that no object
// that holds the control (the mode logic, a host's menu, the tracker) keeps it alive.
void ViewCtl::Terminate() {
    VARIANT_BOOL dirty = VARIANT_FALSE;
    if (m_cdoc && SUCCEEDED(m_cdoc->get_IsDirty(&dirty)) && dirty)
        MessageBox("You have an active spectrum within the current document.  Would you like "
                   "to save it before exiting?",
                   "", MB_YESNO | MB_ICONQUESTION);
    m_trackerEvents = {};
    m_chartConnection = {};
    m_popMenuConnection = {};
    m_barEvents.clear();
    m_depthEvents.clear();
    m_depthMenuEvents.clear();
    m_chartEvents.clear();
    m_trackerSink = nullptr;
    m_chartSink = nullptr;
    m_popMenuSink = nullptr;
    m_ModeLogic = nullptr;
    m_DocTracker = nullptr;
    m_MarkerObj = nullptr;
    m_ScanMarker = nullptr;
    m_PopMenu = nullptr;
    m_HostForm = nullptr;
    m_EditText = nullptr;
    m_CSpectrum = nullptr;
    m_GCSpectrum = nullptr;
    m_cdoc = nullptr;
}

// --- events

void ViewCtl::raiseSpectrumChanged(ISpectrumDataset* ospec, ISpectrumDataset* nspec) {
    com::ObjectArgument<IDispatch> from(ospec);
    com::ObjectArgument<IDispatch> to(nspec);
    forms::reportUntrapped(raise<__ViewCtl>().SpectrumChanged(from.ref(), to.ref()));
}

void ViewCtl::raiseSpectrumListChanged(int16_t cycle) {
    com::ObjectArgument<IDispatch> doc(m_cdoc.get());
    com::ObjectArgument<IDispatch> current(m_CSpectrum.get());
    SHORT value = cycle;
    forms::reportUntrapped(raise<__ViewCtl>().SpectumListChanged(doc.ref(), current.ref(), &value));
}

// --- showing a document loaded elsewhere

void ViewCtl::dorviTryLoadDoc(const com::ComPtr<IEDoc>& doc, bool& replace) {
    if (!m_IsScanning) {
        LONG count = 0;
        if (!replace) {
            com::ComPtr<IDatasetCollection> own;
            if (!m_cdoc || FAILED(m_cdoc->get_Datasets(own.put())) ||
                FAILED(own->get_Count(&count)) || count == 0)
                replace = true;
        }
        com::ComPtr<IDatasetCollection> given;
        com::check(doc->get_Datasets(given.put()));
        if (replace) {
            LoadSaveDoc::ClearView(dispatch());
            m_cdoc = doc;
        } else {
            LONG givenCount = 0;
            com::check(given->get_Count(&givenCount));
            std::vector<com::ComPtr<ISpectrumDataset>> moved;
            for (LONG i = 1; i <= givenCount; ++i) {
                com::ComPtr<ISpectrumDataset> spec;
                com::check(given->get_Item(com::Variant(i), spec.put()));
                moved.push_back(spec);
            }
            for (const auto& spec : moved) {
                com::check(given->Remove(spec.get()));
                addSpecObj(spec.get(), vb::CStr(com::Variant(true)));
            }
        }
        hookupSpec();
        com::ComPtr<IDatasetCollection> shown;
        com::check(m_cdoc->get_Datasets(shown.put()));
        LONG shownCount = 0;
        com::check(shown->get_Count(&shownCount));
        for (LONG i = 1; i <= shownCount; ++i) {
            com::ComPtr<ISpectrumDataset> spec;
            com::check(shown->get_Item(com::Variant(i), spec.put()));
            VARIANT_BOOL visible = VARIANT_FALSE;
            com::check(spec->get_Visible(&visible));
            const Object graph = viewctl::graphOf(spec.get());
            viewctl::put(graph.get(), "Visible", com::Variant(visible));
            viewctl::put(graph.get(), "SVisible", com::Variant(false));
        }
        const com::ComPtr<ISpectrumDataset> before = m_CSpectrum;
        if (shownCount > 0) {
            com::ComPtr<ISpectrumDataset> current;
            com::check(
                shown->get_Item(com::Variant(replace ? LONG(1) : shownCount), current.put()));
            setCurrentSpectrum(current.get());
        }
        repaint();
        if (shownCount > 0)
            raiseSpectrumChanged(before.get(), m_CSpectrum.get());
        raiseSpectrumListChanged(m_ccycle);
    }
    std::string title;
    bool hold = false;
    setChartTitle(title, hold);
    std::string footer;
    setChartFooter(footer, false);
}

void ViewCtl::setVisible(bool value) {
    if (!m_CSpectrum)
        return;
    com::check(m_CSpectrum->put_Visible(vbBool(value)));
    const Object graph = viewctl::graphOf(m_CSpectrum.get());
    if (!graph)
        throw vb::Error(91);
    if (value) {
        viewctl::call(graph.get(), "DataUpdate");
        return;
    }
    if (viewctl::member(graph.get(), "lseries")) {
        const LONG at = viewctl::get(graph.get(), "grapharray").toLong();
        viewctl::call(m_GSControl.get(), "RemoveSeries", at);
        viewctl::putNothing(graph.get(), "lseries");
    }
}

// --- _ViewCtl: public data members

HRESULT ViewCtl::get_cdoc(IDispatch** pVal) {
    return guarded([&] {
        *pVal = m_cdoc.copy();
        return S_OK;
    });
}
HRESULT ViewCtl::put_cdoc(IDispatch* newVal) {
    return guarded([&] {
        com::ComPtr<IEDoc> doc;
        if (newVal)
            com::check(newVal->QueryInterface(IEDoc::uuid, doc.putVoid()));
        m_cdoc = doc;
        return S_OK;
    });
}

#define VIEWCTL_OBJECT_MEMBER(Name, field)                                                         \
    HRESULT ViewCtl::get_##Name(IDispatch** pVal) {                                                \
        return guarded([&] {                                                                       \
            *pVal = field.copy();                                                                  \
            return S_OK;                                                                           \
        });                                                                                        \
    }                                                                                              \
    HRESULT ViewCtl::put_##Name(IDispatch* newVal) {                                               \
        return guarded([&] {                                                                       \
            field = newVal;                                                                        \
            return S_OK;                                                                           \
        });                                                                                        \
    }
#define VIEWCTL_VALUE_MEMBER(Name, Type, field, in, out)                                           \
    HRESULT ViewCtl::get_##Name(Type* pVal) {                                                      \
        return guarded([&] {                                                                       \
            *pVal = out;                                                                           \
            return S_OK;                                                                           \
        });                                                                                        \
    }                                                                                              \
    HRESULT ViewCtl::put_##Name(Type newVal) {                                                     \
        return guarded([&] {                                                                       \
            field = in;                                                                            \
            return S_OK;                                                                           \
        });                                                                                        \
    }

VIEWCTL_OBJECT_MEMBER(dEng, m_dEng)
VIEWCTL_OBJECT_MEMBER(GDynaPref, m_GDynaPref)
VIEWCTL_OBJECT_MEMBER(ws, m_ws)
VIEWCTL_OBJECT_MEMBER(DPCol, m_DPCol)
VIEWCTL_OBJECT_MEMBER(MarkerCol, m_MarkerCol)
VIEWCTL_OBJECT_MEMBER(GCSpectrum, m_GCSpectrum)
VIEWCTL_VALUE_MEMBER(CGrpID, LONG, m_CGrpID, newVal, m_CGrpID)
VIEWCTL_VALUE_MEMBER(ccycle, SHORT, m_ccycle, newVal, m_ccycle)
VIEWCTL_VALUE_MEMBER(GCElement, BSTR, m_GCElement, com::toUtf8(newVal),
                     com::Bstr(m_GCElement).detach())
VIEWCTL_VALUE_MEMBER(Gmode, BSTR, m_Gmode, com::toUtf8(newVal), com::Bstr(m_Gmode).detach())
VIEWCTL_VALUE_MEMBER(GShoIt, VARIANT_BOOL, m_GShoIt, newVal != VARIANT_FALSE, vbBool(m_GShoIt))
VIEWCTL_VALUE_MEMBER(DefaultsSet, VARIANT_BOOL, m_DefaultsSet, newVal != VARIANT_FALSE,
                     vbBool(m_DefaultsSet))
VIEWCTL_VALUE_MEMBER(noHeader, VARIANT_BOOL, m_noHeader, newVal != VARIANT_FALSE,
                     vbBool(m_noHeader))
VIEWCTL_VALUE_MEMBER(Docleft, SHORT, m_Docleft, newVal, m_Docleft)
VIEWCTL_VALUE_MEMBER(Doctop, SHORT, m_Doctop, newVal, m_Doctop)
VIEWCTL_VALUE_MEMBER(DocDirty, VARIANT_BOOL, m_DocDirty, newVal != VARIANT_FALSE,
                     vbBool(m_DocDirty))

#undef VIEWCTL_OBJECT_MEMBER
#undef VIEWCTL_VALUE_MEMBER

HRESULT ViewCtl::get_docPrefix(VARIANT* pVal) {
    return guarded([&] {
        *pVal = com::Variant(m_docPrefix).detach();
        return S_OK;
    });
}
HRESULT ViewCtl::put_docPrefix(VARIANT newVal) {
    return guarded([&] {
        m_docPrefix = vb::CStr(newVal);
        return S_OK;
    });
}

HRESULT ViewCtl::get_scofield(VARIANT* pVal) {
    return guarded([&] {
        *pVal = com::Variant(m_scofield).detach();
        return S_OK;
    });
}
HRESULT ViewCtl::put_scofield(VARIANT newVal) {
    return guarded([&] {
        m_scofield = newVal;
        return S_OK;
    });
}

// --- frame and document binding

HRESULT ViewCtl::get_MParent(IDispatch** pVal) {
    return guarded([&] {
        *pVal = m_HostForm.copy();
        return S_OK;
    });
}
HRESULT ViewCtl::get_hWnd(LONG* pVal) {
    return guarded([&] {
        *pVal = static_cast<LONG>(widget().winId());
        return S_OK;
    });
}
HRESULT ViewCtl::get_Ref(IDispatch** pVal) {
    return guarded([&] {
        *pVal = com::ComPtr<IDispatch>(dispatch()).detach();
        return S_OK;
    });
}
HRESULT ViewCtl::put_miParent(IDispatch* newVal) {
    return guarded([&] {
        m_HostForm = newVal;
        return S_OK;
    });
}
HRESULT ViewCtl::get_miGSControl(IDispatch** pVal) {
    return guarded([&] {
        *pVal = m_GSControl.copy();
        return S_OK;
    });
}
HRESULT ViewCtl::put_miGSControl(IDispatch* newVal) {
    return guarded([&] {
        m_GSControl = newVal;
        EventsPart::bindChart(*this);
        return S_OK;
    });
}
HRESULT ViewCtl::put_miPopMenu(IDispatch* newVal) {
    return guarded([&] {
        m_PopMenu = newVal;
        EventsPart::bindPopMenu(*this);
        return S_OK;
    });
}
// The pop-up menus and the tool bar as their automation objects (one each, kept by the menu or
// bar; they answer an error once their window has gone).
HRESULT ViewCtl::get_Popx1(IDispatch** pVal) {
    return guarded([&] {
        *pVal = ui::toAutomation(*m_pop1).detach();
        return S_OK;
    });
}
HRESULT ViewCtl::get_Popx2(IDispatch** pVal) {
    return guarded([&] {
        *pVal = ui::toAutomation(*m_dpPop).detach();
        return S_OK;
    });
}
HRESULT ViewCtl::get_popSetSpecs(IDispatch** pVal) {
    return guarded([&] {
        *pVal = ui::toAutomation(*m_mnuSetSpecs).detach();
        return S_OK;
    });
}
HRESULT ViewCtl::get_MDocBar(VARIANT* pVal) {
    return guarded([&] {
        const com::ComPtr<IDispatch> bar = ui::toAutomation(*m_activeBar1);
        *pVal = com::Variant(bar.get()).detach();
        return S_OK;
    });
}
// The control's own drag link, which it never sets.
HRESULT ViewCtl::get_MarkLink(IDispatch** pVal) {
    return guarded([&] {
        *pVal = nullptr;
        return S_OK;
    });
}
HRESULT ViewCtl::put_programdb(VARIANT newVal) {
    return guarded([&] {
        const VARIANT& given = com::disp::deref(newVal);
        IUnknown* object = given.vt == VT_DISPATCH  ? given.pdispVal
                           : given.vt == VT_UNKNOWN ? given.punkVal
                                                    : nullptr;
        viewer::viewerState().GProgramDB = dao::fromAutomation<dao::Database>(object);
        return S_OK;
    });
}
HRESULT ViewCtl::get_Visible(VARIANT_BOOL* pVal) {
    return guarded([&] {
        VARIANT_BOOL visible = VARIANT_FALSE;
        if (m_CSpectrum)
            com::check(m_CSpectrum->get_Visible(&visible));
        *pVal = visible;
        return S_OK;
    });
}
HRESULT ViewCtl::put_Visible(VARIANT_BOOL newVal) {
    return guarded([&] {
        setVisible(newVal != VARIANT_FALSE);
        return S_OK;
    });
}
HRESULT ViewCtl::UpdateDocList(VARIANT* pVal) {
    return guarded([&] {
        raiseSpectrumListChanged(m_ccycle);
        VariantInit(pVal);
        return S_OK;
    });
}
HRESULT ViewCtl::UPDateSpecList(VARIANT* pVal) {
    return UpdateDocList(pVal);
}
HRESULT ViewCtl::el_spectrumChange(IDispatch** spec) {
    return guarded([&] {
        com::ComPtr<ISpectrumDataset> given;
        if (spec && *spec)
            com::check((*spec)->QueryInterface(ISpectrumDataset::uuid, given.putVoid()));
        raiseSpectrumChanged(given.get(), m_CSpectrum.get());
        return S_OK;
    });
}
HRESULT ViewCtl::AdviseNewAreaPeak(IDispatch** pk, VARIANT* pVal) {
    return guarded([&] {
        com::ObjectArgument<IDispatch> peak(pk ? *pk : nullptr);
        forms::reportUntrapped(raise<__ViewCtl>().AddAreaPeak(peak.ref()));
        VariantInit(pVal);
        return S_OK;
    });
}
HRESULT ViewCtl::DorviTryLoadDoc(IDispatch** doc, VARIANT_BOOL* replace, VARIANT* pVal) {
    return guarded([&] {
        VariantInit(pVal);
        bool replacing = replace && *replace != VARIANT_FALSE;
        try {
            com::ComPtr<IEDoc> given;
            if (doc && *doc)
                com::check((*doc)->QueryInterface(IEDoc::uuid, given.putVoid()));
            if (!given)
                throw vb::Error(91);
            dorviTryLoadDoc(given, replacing);
        } catch (const std::exception&) {
            // any failure ends the member without a message; what was done stays
        }
        if (replace)
            *replace = vbBool(replacing);
        return S_OK;
    });
}
HRESULT ViewCtl::SoftReset(VARIANT* pVal) {
    return guarded([&] {
        VariantInit(pVal);
        return S_OK;
    });
}
HRESULT ViewCtl::unSetZoom() {
    return guarded([&] { return S_OK; });
}
HRESULT ViewCtl::setZoom() {
    return guarded([&] { return refused(); });
}
HRESULT ViewCtl::ZoomProcess(VARIANT*) {
    return guarded([&] { return refused(); });
}
HRESULT ViewCtl::SetArea() {
    return guarded([&] { return refused(); });
}
HRESULT ViewCtl::UnSetArea() {
    return guarded([&] { return refused(); });
}
HRESULT ViewCtl::SetPeak() {
    return guarded([&] { return refused(); });
}
HRESULT ViewCtl::UnSetPeak() {
    return guarded([&] { return refused(); });
}
