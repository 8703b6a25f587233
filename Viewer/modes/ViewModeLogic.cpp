#include "Viewer/modes/ViewModeLogic.h"

#include "DataRed/interfaces/MirlReduce.h"
#include "Viewer/ViewLateBound.h"
#include "Viewer/ViewerState.h"
#include "Viewer/graph/GraphObjects.h"
#include "Viewer/graph/OmniraGlobals.h"
#include "platform/com/CallFault.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/vb/Error.h"

#include <array>
#include <optional>
#include <string>

namespace viewer {

// ---- the mode table ----------------------------------------------------------------------------

struct ViewModeLogic::Row {
    const char* code;
    Mode mode;
    const char* band; // the band and tool checked while the mode is current
    const char* tool;
    const char* enter;
    const char* leave;
    bool dropsPopup; // PopDualMode is taken away on leaving
};

namespace {

using Row = ViewModeLogic::Row;
using Mode = ViewModeLogic::Mode;

constexpr const char* GraphicBand = "mnuGBand";
constexpr const char* ToolsBand = "mnuTools";

constexpr std::array<Row, 9> Rows{{
    {"Z", Mode::Zoom, GraphicBand, "mnuZoom", "setZoom", "unSetZoom", false},
    {"A", Mode::Area, GraphicBand, "mnuArea", "SetArea", "UnSetArea", false},
    {"P", Mode::Peak, GraphicBand, "mnuPeak", "SetPeak", "UnSetPeak", false},
    {"AS", Mode::AddSpec, ToolsBand, "mnuAdd", "SetAddSpec", "UnSetAddSpec", true},
    {"SS", Mode::SubSpec, ToolsBand, "mnuSubtract", "SetSubSpec", "UnSetSubSpec", true},
    {"ST", Mode::SubSatellite, ToolsBand, "mnuSubSat", "SetSubSatellite", "UnSetSubSatellite",
     false},
    {"IS", Mode::Integrate, ToolsBand, "mnuIntegrate", "SetIntegrate", "UnSetIntegrate", false},
    {"DS", Mode::Differentiate, ToolsBand, "mnuDifferentiate", "SetDifferentiate",
     "UnSetDifferentiate", false},
    {"S", Mode::Smooth, ToolsBand, "mnuSmooth", "SetSmooth", "UnSetSmooth", true},
}};

// The background subtraction mode: routed by code, never entered by a switch.
constexpr const char* SubBkgrndCode = "SB";

bool is(const std::string& code, const char* name) {
    return com::equalsNoCase(code, name);
}

const Row* rowOf(const std::string& code) {
    for (const Row& row : Rows)
        if (is(code, row.code))
            return &row;
    return nullptr;
}

// The mode that keys and the peak reach under a code.
std::optional<Mode> modeOf(const std::string& code) {
    if (const Row* row = rowOf(code))
        return row->mode;
    if (is(code, SubBkgrndCode))
        return Mode::SubBkgrnd;
    return std::nullopt;
}

// The modes whose selected peak can be set.
bool takesPeak(Mode mode) {
    return mode == Mode::Area || mode == Mode::Peak || mode == Mode::SubSatellite ||
           mode == Mode::SubBkgrnd;
}

} // namespace

// ---- construction ------------------------------------------------------------------------------

ViewModeLogic::ViewModeLogic() {
    const GraphObjectMaker& maker = viewerState().newGraphObject;
    if (!maker)
        return;
    for (std::size_t i = 0; i < ModeCount; ++i)
        m_modes[i] = maker(ModeClasses[i]);
}

// ---- members -----------------------------------------------------------------------------------

HRESULT ViewModeLogic::put_ActiveBar(IDispatch* newVal) {
    return guarded([&] {
        m_toolbar = newVal;
        for (const Mode which : {Mode::Area, Mode::Zoom, Mode::Peak})
            putMember(which, "ActiveBar", newVal);
        return S_OK;
    });
}

HRESULT ViewModeLogic::put_ChartObj(IDispatch* newVal) {
    m_chart = newVal;
    return S_OK;
}

HRESULT ViewModeLogic::get_PopDualMode(IDispatch** pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = m_popup.copy();
    return S_OK;
}

HRESULT ViewModeLogic::put_PopDualMode(IDispatch* newVal) {
    m_popup = newVal;
    return S_OK;
}

HRESULT ViewModeLogic::put_viewobj(IDispatch* newVal) {
    return guarded([&] {
        m_viewer.reset(newVal);
        for (std::size_t i = 0; i < ModeCount; ++i)
            putMember(static_cast<Mode>(i), "ViewCtl", newVal);
        return S_OK;
    });
}

HRESULT ViewModeLogic::put_cdoc(IDispatch* newVal) {
    return guarded([&] {
        if (newVal && !com::ComPtr<IDispatch>(newVal).query<IEDoc>())
            throw vb::Error(vb::errTypeMismatch);
        m_cdoc = newVal;
        return S_OK;
    });
}

HRESULT ViewModeLogic::SetviewMode(BSTR* M) {
    if (!M)
        return E_POINTER;
    const com::ComPtr<IDispatch> self(this); // the view may let go of the dispatcher meanwhile
    return guarded([&] {
        const std::string given = com::toUtf8(*M);
        std::string code = given;
        setViewMode(code);
        if (code != given) {
            SysFreeString(*M);
            *M = com::Bstr(code).detach();
        }
        return S_OK;
    });
}

HRESULT ViewModeLogic::get_Mmode(BSTR* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = com::Bstr(Mmode).detach();
    return S_OK;
}

HRESULT ViewModeLogic::put_Mmode(BSTR newVal) {
    Mmode = com::toUtf8(newVal);
    return S_OK;
}

HRESULT ViewModeLogic::Keydown(SHORT* keycode, SHORT* Shift) {
    if (!keycode || !Shift)
        return E_POINTER;
    return guarded([&] {
        forwardKey("Keydown", *keycode, *Shift);
        return S_OK;
    });
}

HRESULT ViewModeLogic::KeyUp(SHORT* keycode, SHORT* Shift) {
    if (!keycode || !Shift)
        return E_POINTER;
    return guarded([&] {
        forwardKey("KeyUp", *keycode, *Shift);
        return S_OK;
    });
}

HRESULT ViewModeLogic::get_CurrentPeak(IDispatch** pVal) {
    if (!pVal)
        return E_POINTER;
    return guarded([&] {
        com::ComPtr<IDispatch> peak;
        const std::optional<Mode> current = modeOf(Mmode);
        if (current && *current != Mode::Zoom && mode(*current))
            peak = viewctl::member(mode(*current), "CurrentPeak");
        *pVal = peak.detach();
        return S_OK;
    });
}

HRESULT ViewModeLogic::put_CurrentPeak(IDispatch* newVal) {
    return guarded([&] {
        const std::optional<Mode> current = modeOf(Mmode);
        if (!current || !takesPeak(*current))
            return S_OK;
        if (newVal && !com::ComPtr<IDispatch>(newVal).query<IPeak>())
            throw vb::Error(vb::errTypeMismatch);
        putMember(*current, "CurrentPeak", newVal);
        return S_OK;
    });
}

HRESULT ViewModeLogic::resetDlink(VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    return guarded([&] {
        viewctl::call(OmniraGlobals::SharedDlink().get(), "Reset");
        *pVal = VARIANT_TRUE;
        return S_OK;
    });
}

// ---- switching ---------------------------------------------------------------------------------

void ViewModeLogic::setViewMode(std::string& M) {
    // "DO" in zoom mode keeps zoom mode bound: it neither leaves nor enters it again.
    const bool stays = is(M, Mmode.c_str()) || (is(M, "DO") && is(Mmode, "Z"));
    if (const Row* current = rowOf(Mmode); current && !stays)
        leave(*current);
    const int16_t shoFrm = isChecked(ToolsBand, "mnuShoSetUp") ? 1 : 0;
    runCommandOrEnter(M, shoFrm);
}

void ViewModeLogic::leave(const Row& row) {
    setChecked(row.band, row.tool, false);
    if (IDispatch* leaving = mode(row.mode)) {
        viewctl::call(leaving, row.leave);
        viewctl::putNothing(leaving, "ChartObj");
        viewctl::putNothing(leaving, "SpecDoc");
        if (row.dropsPopup)
            viewctl::putNothing(leaving, "PopDualMode");
    }
}

void ViewModeLogic::runCommandOrEnter(std::string& M, int16_t shoFrm) {
    if (is(M, "DO")) {
        setupCommand(false);
        if (is(Mmode, "Z"))
            return;
        M = Mmode;
        // The tool mode just left is entered again to run its tool at once; "SU" and "NO" name
        // no mode to enter.
        if (const Row* row = rowOf(M))
            enter(*row, 2);
        return;
    }
    if (is(M, "SU")) {
        setupCommand(true);
        Mmode = "NO";
        return;
    }
    if (const Row* row = rowOf(M))
        enter(*row, shoFrm);
    // any other code, "SB" and "NO" among them, enters nothing and keeps the code
}

// "DO" (showSetUp False) or "SU" (True): the two set-up tools and the view's GShoIt.
void ViewModeLogic::setupCommand(bool showSetUp) {
    if (showSetUp) {
        setChecked(ToolsBand, "mnuDoit", false);
        setChecked(ToolsBand, "mnuShoSetUp", true);
    } else {
        setChecked(ToolsBand, "mnuShoSetUp", false);
        setChecked(ToolsBand, "mnuDoit", true);
    }
    viewctl::put(view().get(), "GShoIt", com::Variant(showSetUp));
}

void ViewModeLogic::enter(const Row& row, int16_t shoFrm) {
    setChecked(row.band, row.tool, true);
    IDispatch* entered = mode(row.mode);
    switch (row.mode) {
    case Mode::Zoom:
        Mmode = row.code;
        putMember(row.mode, "ChartObj", m_chart.get());
        putMember(row.mode, "SpecDoc", viewDocument().get());
        if (entered)
            viewctl::call(entered, row.enter);
        return;
    case Mode::Area:
        Mmode = row.code;
        putMember(row.mode, "ChartObj", m_chart.get());
        putMember(row.mode, "ViewCtl", view().get());
        putMember(row.mode, "SpecDoc", viewDocument().get());
        if (entered)
            viewctl::call(entered, row.enter);
        showComptblPage(1);
        return;
    case Mode::Peak:
        putMember(row.mode, "ChartObj", m_chart.get());
        Mmode = row.code;
        putMember(row.mode, "SpecDoc", viewDocument().get());
        if (entered)
            viewctl::call(entered, row.enter);
        showComptblPage(2);
        return;
    default:
        if (!enterTool(row, shoFrm) && row.mode == Mode::SubSpec) {
            // No valid pair of spectra: no mode is current, so the subtract mode is left rather
            // than kept bound to the chart.
            Mmode = "SU";
            leave(row);
        }
        return;
    }
}

// A tool mode: its members, then its enter member with the set-up arguments; its answer.
bool ViewModeLogic::enterTool(const Row& row, int16_t shoFrm) {
    Mmode = row.code;
    putMember(row.mode, "ChartObj", m_chart.get());
    putMember(row.mode, "SpecDoc", viewDocument().get());
    putMember(row.mode, "ViewCtl", view().get());
    if (row.mode == Mode::AddSpec || row.mode == Mode::SubSpec)
        putMember(row.mode, "PopDualMode", m_popup.get());
    IDispatch* entered = mode(row.mode);
    if (!entered)
        return true;
    int16_t ShoFrm = shoFrm;
    VARIANT_BOOL Newsetup = VARIANT_TRUE;
    const std::array<com::Variant, 2> args{ByRef(ShoFrm), ByRef(Newsetup)};
    return com::callMethod(entered, row.enter, args).toBool();
}

void ViewModeLogic::showComptblPage(int16_t page) const {
    try {
        viewctl::put(viewerState().GComptbl.get(), "pagenum", com::Variant(page));
    } catch (const std::exception& e) {
        com::raiseCallFault(e);
        // without a registered composition table, or one that refuses, the page stays
    }
}

void ViewModeLogic::forwardKey(const char* member, int16_t& keycode, int16_t& shift) const {
    const std::optional<Mode> current = modeOf(Mmode);
    if (!current || !mode(*current))
        return;
    CallKeyMember(mode(*current), member, keycode, shift);
}

// ---- helpers -----------------------------------------------------------------------------------

void ViewModeLogic::setChecked(const char* band, const char* tool, bool checked) const {
    viewctl::put(BarTool(m_toolbar.get(), band, tool).get(), "Checked", com::Variant(checked));
}

bool ViewModeLogic::isChecked(const char* band, const char* tool) const {
    return viewctl::get(BarTool(m_toolbar.get(), band, tool).get(), "Checked").toBool();
}

void ViewModeLogic::putMember(Mode which, const char* name, IDispatch* value) const {
    if (IDispatch* target = mode(which))
        viewctl::put(target, name, com::Variant(value));
}

com::ComPtr<IDispatch> ViewModeLogic::viewDocument() const {
    return viewctl::member(view().get(), "cdoc");
}

com::ComPtr<IDispatch> CreateViewModeLogicObject() {
    return com::ComObject<ViewModeLogic>::create();
}

} // namespace viewer
