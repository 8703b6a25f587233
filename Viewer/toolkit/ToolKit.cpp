#include "Viewer/toolkit/ToolKit.h"

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "DataRed/MemberHelpers.h"
#include "Viewer/ViewLateBound.h"
#include "Viewer/ViewerState.h"
#include "Viewer/graph/Defaults.h"
#include "Viewer/graph/OmniraGlobals.h"
#include "Viewer/graph/Spectrum.h"
#include "Viewer/modes/ModeSupport.h"
#include "Viewer/modes/SubtractionMode.h"
#include "Viewer/modes/ToolParameters.h"
#include "Viewer/store/AdministrativeWorkspace.h"
#include "platform/com/Bstr.h"
#include "platform/com/OleDate.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiAutomation.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"
#include "serialize/store/PropertyAccess.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>

namespace viewer {

namespace {

using mirl::getFlag;
using mirl::getObject;
using mirl::putFlag;
using Object = com::ComPtr<IDispatch>;

constexpr int16_t KeyF3 = ui::KeyF1 + 2;
constexpr int16_t KeyF4 = ui::KeyF1 + 3;
constexpr int16_t KeyF5 = ui::KeyF1 + 4;
constexpr int16_t KeyF6 = ui::KeyF1 + 5;

using viewctl::required;

using com::sameObject;

com::ComPtr<IPropertyList> asPropertyList(IDispatch* object) {
    com::ComPtr<IPropertyList> list;
    if (object)
        object->QueryInterface(IPropertyList::uuid, list.putVoid());
    return list;
}

AlignMarkerPtr asMarker(IDispatch* object) {
    AlignMarkerPtr marker = AlignMarkerOf(object);
    if (object && !marker)
        throw vb::Error(vb::errTypeMismatch);
    return marker;
}

HRESULT getMarker(IDispatch** pVal, const AlignMarkerPtr& marker) {
    return getObject(pVal, com::ComPtr<IDispatch>(marker.get()));
}

} // namespace

ToolKit::ToolKit()
    : PriMarker(NewAlignMarker()), SecMarker(NewAlignMarker()), YMarker(NewAlignMarker()) {}

ToolKit::~ToolKit() {
    for (const auto& marker : {PriMarker, SecMarker, YMarker})
        if (marker)
            marker->spec = nullptr;
}

// ---- _ToolKit -----------------------------------------------------------------------------------

HRESULT ToolKit::Keydown(SHORT* KeyCode, SHORT* Shift, VARIANT* pVal) {
    if (!KeyCode || !Shift)
        return E_POINTER;
    if (pVal)
        VariantInit(pVal);
    return guarded([&] {
        keyDown(*KeyCode, *Shift);
        return S_OK;
    });
}
HRESULT ToolKit::Execute(VARIANT_BOOL* pVal) {
    return guarded([&] {
        const bool done = execute();
        return pVal ? getFlag(pVal, done) : S_OK;
    });
}
HRESULT ToolKit::GrossAlign(SHORT* ShiftType) {
    if (!ShiftType)
        return E_POINTER;
    return guarded([&] {
        grossAlign(*ShiftType);
        return S_OK;
    });
}
HRESULT ToolKit::get_PrimarySpec(IDispatch** pVal) {
    return getObject(pVal, com::ComPtr<IDispatch>(PrimarySpec.get()));
}
HRESULT ToolKit::put_PrimarySpec(IDispatch* newVal) {
    return guarded([&] {
        PrimarySpec = TypedObject<ISpectrumDataset>(newVal);
        return S_OK;
    });
}
HRESULT ToolKit::get_SecondarySpec(IDispatch** pVal) {
    return getObject(pVal, com::ComPtr<IDispatch>(SecondarySpec.get()));
}
HRESULT ToolKit::put_SecondarySpec(IDispatch* newVal) {
    return guarded([&] {
        SecondarySpec = TypedObject<ISpectrumDataset>(newVal);
        return S_OK;
    });
}
HRESULT ToolKit::get_SecMarker(IDispatch** pVal) {
    return getMarker(pVal, SecMarker);
}
HRESULT ToolKit::put_SecMarker(IDispatch* newVal) {
    return guarded([&] {
        SecMarker = asMarker(newVal);
        return S_OK;
    });
}
HRESULT ToolKit::get_PriMarker(IDispatch** pVal) {
    return getMarker(pVal, PriMarker);
}
HRESULT ToolKit::put_PriMarker(IDispatch* newVal) {
    return guarded([&] {
        PriMarker = asMarker(newVal);
        return S_OK;
    });
}
HRESULT ToolKit::get_YMarker(IDispatch** pVal) {
    return getMarker(pVal, YMarker);
}
HRESULT ToolKit::put_YMarker(IDispatch* newVal) {
    return guarded([&] {
        YMarker = asMarker(newVal);
        return S_OK;
    });
}
HRESULT ToolKit::get_OverPriMarker(VARIANT_BOOL* pVal) {
    return getFlag(pVal, OverPriMarker);
}
HRESULT ToolKit::put_OverPriMarker(VARIANT_BOOL newVal) {
    return putFlag(OverPriMarker, newVal);
}
HRESULT ToolKit::get_OverSecMarker(VARIANT_BOOL* pVal) {
    return getFlag(pVal, OverSecMarker);
}
HRESULT ToolKit::put_OverSecMarker(VARIANT_BOOL newVal) {
    return putFlag(OverSecMarker, newVal);
}
HRESULT ToolKit::get_OverYMarker(VARIANT_BOOL* pVal) {
    return getFlag(pVal, OverYMarker);
}
HRESULT ToolKit::put_OverYMarker(VARIANT_BOOL newVal) {
    return putFlag(OverYMarker, newVal);
}
HRESULT ToolKit::get_InAlignment(VARIANT_BOOL* pVal) {
    return getFlag(pVal, InAlignment);
}
HRESULT ToolKit::put_InAlignment(VARIANT_BOOL newVal) {
    return putFlag(InAlignment, newVal);
}
HRESULT ToolKit::get_MouseBttnDown(VARIANT_BOOL* pVal) {
    return getFlag(pVal, MouseBttnDown);
}
HRESULT ToolKit::put_MouseBttnDown(VARIANT_BOOL newVal) {
    return putFlag(MouseBttnDown, newVal);
}
HRESULT ToolKit::get_PopDualMode(IDispatch** pVal) {
    return getObject(pVal, m_PopDualMode);
}
HRESULT ToolKit::put_PopDualMode(IDispatch* newVal) {
    return guarded([&] {
        bindPopup(newVal);
        return S_OK;
    });
}
HRESULT ToolKit::put_ChartObj(IDispatch* newVal) {
    return guarded([&] {
        bindChart(newVal);
        return S_OK;
    });
}
HRESULT ToolKit::put_viewctl(IDispatch* newVal) {
    m_viewctl.reset(newVal);
    return S_OK;
}
HRESULT ToolKit::get_SpecDoc(IDispatch** pVal) {
    return getObject(pVal, com::ComPtr<IDispatch>(m_SpecDoc.get()));
}
HRESULT ToolKit::put_SpecDoc(IDispatch* newVal) {
    return guarded([&] {
        com::ComPtr<IEDoc> doc;
        if (newVal && (FAILED(newVal->QueryInterface(IEDoc::uuid, doc.putVoid())) || !doc))
            throw vb::Error(vb::errTypeMismatch);
        m_SpecDoc = doc;
        return S_OK;
    });
}
HRESULT ToolKit::get_Datalink(IDispatch** pVal) {
    return getObject(pVal, m_Datalink);
}
HRESULT ToolKit::put_Datalink(IDispatch* newVal) {
    m_Datalink = newVal;
    return S_OK;
}
HRESULT ToolKit::get_Gmode(BSTR* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = com::Bstr(m_Gmode).detach();
    return S_OK;
}
HRESULT ToolKit::put_Gmode(BSTR newVal) {
    m_Gmode = com::toUtf8(newVal);
    return S_OK;
}
HRESULT ToolKit::CheckForDrag(SHORT* Button, VARIANT_BOOL* pVal) {
    if (!Button)
        return E_POINTER;
    return guarded([&] { return getFlag(pVal, checkForDrag(*Button)); });
}
HRESULT ToolKit::UpdateMarkers(SHORT* TrackX, SHORT* TrackY, double* TrackDataX, double* TrackDataY,
                               VARIANT_BOOL* pVal) {
    if (!TrackX || !TrackY || !TrackDataX || !TrackDataY)
        return E_POINTER;
    return guarded(
        [&] { return getFlag(pVal, updateMarkers(*TrackX, *TrackY, *TrackDataX, *TrackDataY)); });
}
HRESULT ToolKit::ResetMarkers(SHORT* Button, VARIANT_BOOL* pVal) {
    if (!Button)
        return E_POINTER;
    return guarded([&] { return getFlag(pVal, resetMarkers(*Button)); });
}
HRESULT ToolKit::EstablishPriSec(SHORT* NumSpecs, VARIANT_BOOL* pVal) {
    if (!NumSpecs)
        return E_POINTER;
    return guarded([&] { return getFlag(pVal, establishPriSec(*NumSpecs)); });
}
HRESULT ToolKit::SaveRestoreSettings(IDispatch** doc, VARIANT_BOOL* save, VARIANT_BOOL* pVal) {
    if (!doc || !save)
        return E_POINTER;
    return guarded([&] {
        com::ComPtr<IEDoc> document;
        if (*doc && (FAILED((*doc)->QueryInterface(IEDoc::uuid, document.putVoid())) || !document))
            throw vb::Error(vb::errTypeMismatch);
        return getFlag(pVal, saveRestoreSettings(document.get(), *save != VARIANT_FALSE));
    });
}

// ---- bindings ----------------------------------------------------------------------------------

void ToolKit::bindChart(IDispatch* control) {
    BindRedrawn(m_chart, m_afterDraw, control, this, [this] { drawMarkers(); });
}

void ToolKit::bindPopup(IDispatch* menu) {
    m_popupClick = {};
    m_popupSink = nullptr;
    m_PopDualMode = menu;
    if (!menu)
        return;
    auto sink = com::EventSink::create(IPopupMenuEvents::info());
    sink->on("Click", [this](com::EventArgs& args) {
        const auto index = static_cast<int16_t>(args[0].toLong());
        RunEventHandler([&] { popupClick(index); });
    });
    try {
        m_popupClick = sink->advise(menu);
        m_popupSink = sink;
    } catch (const com::Error&) {
        // a menu that reports no clicks is only held
    }
}

// The tool modes unload the form and drop its instance before they release the engine, so a
// binding ends with whichever goes first: it holds the form instance weakly and leaves a form
// that is gone alone.
chart::Subscription ToolKit::bindFormButton(chart::EventList<> ToolParameters::*button,
                                            int16_t shiftType) {
    toolParameters();
    const std::shared_ptr<ToolParameters> form = viewerState().toolParameters;
    const auto click = [this, shiftType] { RunEventHandler([&] { grossAlign(shiftType); }); };
    const std::size_t cookie = ((*form).*button).add(click);
    return chart::Subscription([weak = std::weak_ptr(form), button, cookie] {
        if (const std::shared_ptr<ToolParameters> alive = weak.lock())
            ((*alive).*button).remove(cookie);
    });
}

void ToolKit::bindAlignmentButtons() {
    toolParameters().Load(); // reaching a control of the form loads it
    m_cmdShift = bindFormButton(&ToolParameters::cmdShift, 6);
    m_cmdShiftAdd = bindFormButton(&ToolParameters::cmdShiftAdd, 6);
    m_cmdScale = bindFormButton(&ToolParameters::cmdScale, 8);
}

// ---- keys, the pop-up menu, Execute -------------------------------------------------------------

ToolKit::Command ToolKit::keyCommand(int16_t keyCode, int16_t shift) {
    const bool shiftOnly = shift == ui::ShiftMask;
    switch (keyCode) {
    case KeyF3:
    case KeyF4:
        return Command::None;
    case KeyF5:
        return Command::DisplaySpectra;
    case KeyF6:
        return Command::AutoAlign;
    case 'X':
        return shiftOnly ? Command::HorizontalMove : Command::None;
    case 'Y':
        return shiftOnly ? Command::VerticalMove : Command::None;
    case 'A':
        return shiftOnly ? Command::VerticalScale : Command::None;
    case 'C':
        return shiftOnly ? Command::CenterMarkers : Command::None;
    case ui::KeyLeft:
    case ui::KeyUp:
    case ui::KeyRight:
    case ui::KeyDown:
        return Command::Nudge;
    case ui::KeyF10:
        return Command::Execute;
    default:
        return Command::None;
    }
}

ToolKit::Command ToolKit::popupCommand(int16_t index) {
    switch (index) {
    case 0: // "Set primary"
    case 1: // "Set secondary"
        return Command::None;
    case 3:
        return Command::DisplaySpectra;
    case 5:
        return Command::AutoAlign;
    case 6:
        return Command::HorizontalMove;
    case 7:
        return Command::VerticalMove;
    case 8:
        return Command::VerticalScale;
    case 10:
        return Command::Execute;
    default: // the separators and anything past the menu
        return Command::Unknown;
    }
}

void ToolKit::run(Command command, int16_t shift, int16_t keyCode) {
    switch (command) {
    case Command::DisplaySpectra:
        DisplaySpectra();
        break;
    case Command::AutoAlign:
        grossAlign(5);
        break;
    case Command::HorizontalMove:
        grossAlign(6);
        break;
    case Command::VerticalMove:
        grossAlign(7);
        break;
    case Command::VerticalScale:
        grossAlign(8);
        break;
    case Command::CenterMarkers:
        CenterMarkers();
        break;
    case Command::Nudge:
        Nudge(shift, keyCode);
        break;
    case Command::Execute:
        execute();
        break;
    case Command::Unknown:
        MessageBox("Unknown Item type", "Fatal Error", MB_OK | MB_ICONSTOP);
        break;
    case Command::None:
        break;
    }
}

void ToolKit::keyDown(int16_t keyCode, int16_t shift) {
    run(keyCommand(keyCode, shift), shift, keyCode);
}

void ToolKit::popupClick(int16_t index) {
    run(popupCommand(index));
}

bool ToolKit::execute() {
    if (m_Gmode == "AS" || m_Gmode == "SS")
        AddSubtractSpectra(m_Gmode);
    else if (m_Gmode == "DS" || m_Gmode == "IS")
        IntegrateDifferentiateSpectrum(m_Gmode);
    else if (m_Gmode == "S")
        SmoothSpectrum();
    else if (m_Gmode == "SB")
        SubtractBackground();
    else if (m_Gmode == "ST")
        SatelliteSubtract(m_Gmode);
    return true;
}

void ToolKit::ShowTrapped(const std::string& operation, const std::exception& error,
                          bool withNumber) {
    const std::string title = operation + "()";
    if (withNumber)
        ShowToolModeError(error, title.c_str());
    else
        MessageBox(ErrorDescription(error), title, MB_OK | MB_ICONEXCLAMATION);
}

// ---- lookups ------------------------------------------------------------------------------------

com::ComPtr<ISpectrumDataset> ToolKit::regionExcept(const std::string& name,
                                                    const std::vector<ISpectrumDataset*>& skip) {
    return Trapped("RegionExists", com::ComPtr<ISpectrumDataset>(), [&] {
        com::ComPtr<ISpectrumDataset> found;
        const Object datasets = required(viewctl::member(document().get(), "Datasets"));
        const LONG count = viewctl::countOf(datasets.get());
        for (LONG n = 1; n <= count && !found; ++n) {
            const auto spectrum =
                TypedObject<ISpectrumDataset>(viewctl::itemAt(datasets.get(), n).get());
            if (spectrum && std::ranges::find(skip, spectrum.get()) == skip.end() &&
                viewctl::get(spectrum.get(), "Region").toString() == name)
                found = spectrum;
        }
        return found;
    });
}

com::ComPtr<ISpectrumDataset> ToolKit::RegionExists(const std::string& name) {
    return regionExcept(name, {});
}

int16_t ToolKit::GetSpectrumIndex(ISpectrumDataset* spectrum) {
    return Trapped(
        "GetSpectrumIndex", int16_t(0),
        [&] {
            if (!m_SpecDoc)
                return int16_t(0);
            const Object datasets = required(viewctl::member(document().get(), "Datasets"));
            for (LONG n = viewctl::countOf(datasets.get()); n >= 1; --n)
                if (sameObject(viewctl::itemAt(datasets.get(), n).get(), spectrum))
                    return static_cast<int16_t>(n);
            return int16_t(0);
        },
        true);
}

// ---- the result's properties --------------------------------------------------------------------

bool ToolKit::Assign_Resultant_Properties(ISpectrumDataset* result, ISpectrumDataset* source,
                                          const std::string& name) {
    enum class Value { Source, Name, SourceDate, Zero, One, True, False, ScansWhenNone };
    static constexpr std::pair<const char*, Value> rows[] = {
        {"History", Value::Source},
        {"Method", Value::Source},
        {"SOperator", Value::Source},
        {"Region", Value::Name},
        {"Name", Value::Name},
        {"Resolution", Value::Source},
        {"Recipe", Value::Source},
        {"StartTime", Value::SourceDate},
        {"EndTime", Value::SourceDate},
        {"XShift", Value::Zero},
        {"YOffset", Value::Zero},
        {"YScale", Value::One},
        {"BEShift", Value::Zero},
        {"DBe", Value::Source},
        {"DetWidth", Value::Source},
        {"DwellMs", Value::Source},
        {"FGeV", Value::Source},
        {"NScans", Value::ScansWhenNone},
        {"SensFactorExp", Value::Source},
        {"SpotSize", Value::Source},
        {"ProjectName", Value::Source},
        {"ExperimentName", Value::Source},
        {"Comment", Value::Source},
        {"Visible", Value::True},
        {"IsTemp", Value::False},
        {"IsScanned", Value::Source},
    };
    return Trapped("Assign_Resultant_Properties", false, [&] {
        IDispatch* to = required(Object(result)).get();
        IDispatch* from = required(Object(source)).get();
        for (const auto& [property, value] : rows) {
            switch (value) {
            case Value::Source:
                viewctl::put(to, property, viewctl::get(from, property));
                break;
            case Value::Name:
                viewctl::put(to, property, com::Variant(name));
                break;
            case Value::SourceDate: { // the source's, or now for a source without one
                const DATE date = vb::CDate(viewctl::get(from, property));
                viewctl::put(to, property, com::Variant(date != 0 ? date : com::now()));
                break;
            }
            case Value::Zero:
                viewctl::put(to, property, com::Variant(0.0));
                break;
            case Value::One:
                viewctl::put(to, property, com::Variant(1.0));
                break;
            case Value::True:
            case Value::False:
                viewctl::put(to, property, com::Variant(value == Value::True));
                break;
            case Value::ScansWhenNone:
                if (viewctl::get(to, property).toLong() == 0)
                    viewctl::put(to, property, viewctl::get(from, property));
                break;
            }
        }
        com::Variant energy;
        const Object fromList = viewctl::member(from, "Properties");
        if (PropertyAccess::TryGetProperty(asPropertyList(fromList.get()).get(),
                                           com::Variant("SrcEnergy"), energy))
            OmniraGlobals::SetProperty(
                asPropertyList(required(viewctl::member(to, "Properties")).get()).get(),
                com::Variant("SrcEnergy"), energy);
        return true;
    });
}

// ---- the result placement -----------------------------------------------------------------------

const char* ToolKit::suffixOf(const std::string& code) {
    static constexpr std::pair<const char*, const char*> suffixes[] = {
        {"ST", "(SatSub)"}, {"IS", "(Int)"},    {"DS", "(Diff)"},
        {"S", "(Smooth)"},  {"AS", "(AddSpc)"}, {"SS", "(SubSpc)"},
    };
    for (const auto& [mode, suffix] : suffixes)
        if (code == mode)
            return suffix;
    return "";
}

namespace {

const char* promptOf(const std::string& code) {
    if (code == "ST")
        return "You are about to Overwrite a Satellite Subtracted  spectrum named ";
    if (code == "IS" || code == "DS")
        return "You are about to Overwrite a spectrum named";
    if (code == "S")
        return "You are about to Overwrite a smoothed spectrum named ";
    return "You are about to overwrite a spectrum named ";
}

bool twoSpectra(const std::string& code) {
    return code == "AS" || code == "SS";
}

std::string regionOf(ISpectrumDataset* spectrum) {
    return spectrum ? viewctl::get(spectrum, "Region").toString() : std::string();
}

} // namespace

ToolKit::Placement ToolKit::readPlacement(const std::string& code) const {
    const ToolParameters& form = toolParameters();
    Placement placement;
    placement.code = code;
    placement.prompt = promptOf(code);
    placement.regName = form.RegName();
    placement.oldName = form.OldName() != 0;
    placement.removeOrig = form.RemoveOrig() != 0;
    if (twoSpectra(code)) {
        placement.removeSec = form.RemoveSec() != 0;
        placement.sourceRegion = regionOf(PrimarySpec.get());
        placement.secondaryRegion = regionOf(SecondarySpec.get());
    } else {
        placement.sourceRegion = regionOf(currentSpectrum().get());
    }
    return placement;
}

std::string ToolKit::resultName(const Placement& placement) {
    return placement.oldName ? placement.sourceRegion + suffixOf(placement.code)
                             : placement.regName;
}

// The question of an existing name is settled before anything leaves the document, so that a No
// leaves the source and the existing dataset as they were.
bool ToolKit::placeResult(ISpectrumDataset* result, ISpectrumDataset* source,
                          const Placement& placement, const std::string& name) {
    std::vector<com::ComPtr<ISpectrumDataset>> removals;
    const auto removed = [&] {
        std::vector<ISpectrumDataset*> held;
        for (const auto& spectrum : removals)
            held.push_back(spectrum.get());
        return held;
    };
    const auto markRemoved = [&](const std::string& region) {
        if (auto spectrum = regionExcept(region, removed()))
            removals.push_back(std::move(spectrum));
    };
    if (placement.removeOrig)
        markRemoved(placement.sourceRegion);
    if (twoSpectra(placement.code) && placement.removeSec)
        markRemoved(placement.secondaryRegion);
    com::ComPtr<ISpectrumDataset> existing;
    if (!placement.oldName) {
        existing = regionExcept(name, removed());
        if (existing && MessageBox(placement.prompt + name + ".  Do you want to continue?",
                                   "New Region Name Exist", MB_YESNO | MB_ICONQUESTION) == IDNO)
            return false;
    }
    for (const auto& spectrum : removals)
        purge(spectrum.get());
    if (existing)
        purge(existing.get());

    com::ComPtr<ISpectrumDataset> from(source);
    if (!twoSpectra(placement.code))
        if (auto current = currentSpectrum())
            from = current;
    Assign_Resultant_Properties(result, from.get(), name);
    enterDocument(result);
    return true;
}

void ToolKit::enterDocument(ISpectrumDataset* spectrum) {
    const Object datasets = required(viewctl::member(document().get(), "Datasets"));
    viewctl::call(datasets.get(), "Add", com::Variant(static_cast<IDispatch*>(spectrum)));
    const Object viewer = LiveView(m_viewctl);
    viewctl::call(viewer.get(), "HookupSpec");
    viewctl::put(viewer.get(), "CSpectrum", com::Variant(static_cast<IDispatch*>(spectrum)));
    viewctl::call(viewer.get(), "UpdateDocList");
}

void ToolKit::purge(ISpectrumDataset* spectrum) {
    Defaults::PurgeSpectrum(spectrum, LiveView(m_viewctl).get());
}

com::ComPtr<ISpectrumDataset> ToolKit::currentSpectrum() const {
    return TypedObject<ISpectrumDataset>(
        viewctl::member(LiveView(m_viewctl).get(), "CSpectrum").get());
}

com::ComPtr<IDispatch> CreateToolKitObject() {
    return com::ComObject<ToolKit>::create();
}

} // namespace viewer
