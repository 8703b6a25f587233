#include "Viewer/modes/ElementList.h"

// clang-format off
#include "platform/com/Error.h" // first: ViewerPrivate.h's templates call com::check
// clang-format on
#include "Viewer/ViewLateBound.h"
#include "Viewer/ViewerState.h"
#include "Viewer/modes/DataMark.h"
#include "Viewer/modes/ModeSupport.h"
#include "Viewer/modes/ViewerPrivate.h"
#include "Viewer/store/ScofieldTable.h"
#include "Viewer/store/basDeclares.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#include <optional>
#include <utility>

namespace viewer {

namespace {

using viewctl::Object;

constexpr int16_t BackgroundNone = 0;
constexpr int16_t LastBackground = 2; // Shirley

using namespace scofield;

// The number a box text reads as (IsNumeric), none for text that is no number.
std::optional<double> numberOf(const std::string& text) {
    try {
        return vb::CDbl(com::Variant(text));
    } catch (const vb::Error&) {
        return std::nullopt;
    }
}

double roundTo2(double value) {
    return vb::CDbl(basDeclares::RoundTo2(com::Variant(value)));
}

// A text cell of the table; Null reads as the empty text.
std::string cellText(const com::Variant& cell) {
    return vb::IsNull(cell) ? std::string() : vb::CStr(cell);
}

// Whether the row's binding-energy window holds the energy, both ends included; an empty bound
// never matches.
bool holds(const ScofieldRows& rows, LONG row, double energy) {
    const com::Variant low = rows.cell(WindowLow, row);
    const com::Variant high = rows.cell(WindowHigh, row);
    if (vb::IsNull(low) || vb::IsNull(high))
        return false;
    return energy >= vb::CDbl(low) && energy <= vb::CDbl(high);
}

void repaintChart(IDispatch* view) {
    viewctl::call(viewctl::member(view, "miGSControl").get(), "Repaint");
}

// The view's zoom tool passed to its tool-bar click, as a click on it would: the view returns to
// zoom mode, leaving the current mode first.
void returnToZoom(IDispatch* view) {
    const Object tool = BarTool(viewctl::member(view, "MDocBar").get(), "mnuGBand", "mnuZoom");
    viewctl::call(view, "ActiveBar1_Click", tool.get());
}

// Removes the unmeasured end marks at both link ends, when the library has end marks.
void removeUnmeasuredEndMarks() {
    if (IDispatch* marks = viewerState().SharedEndMarks.get())
        viewctl::call(marks, "Remove", com::Variant(false));
}

// The BE shift a spectrum shows.
double beShiftOf(ISpectrumDataset* spectrum) {
    double shift = 0.0;
    com::check(spectrum->get_BEShift(&shift));
    return shift;
}

// The BE shift of the spectrum that the peak's graph object is drawn for.
double shiftOfPeakSpectrum(IPeak* peak) {
    com::ComPtr<IDispatch> graph;
    com::check(peak->get_ObjectRef(graph.put()));
    if (!graph)
        throw vb::Error(vb::errObjectNotSet);
    const Object spectrum = viewctl::member(graph.get(), "spec");
    if (!spectrum)
        throw vb::Error(vb::errObjectNotSet);
    return viewctl::get(spectrum.get(), "BEShift").toDouble();
}

// The peak's "AtomID", none when it cannot be read.
std::optional<com::Variant> atomIdOf(IPeak* peak) {
    try {
        com::ComPtr<IPropertyList> properties;
        com::check(peak->get_Properties(properties.put()));
        if (!properties)
            return std::nullopt;
        com::Variant value;
        com::check(properties->get_Item(com::Variant("AtomID"), value.out()));
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// SettingShift held while the shift box is written from code.
class SettingShift {
public:
    explicit SettingShift(bool& flag) : m_flag(flag), m_before(std::exchange(flag, true)) {}
    SettingShift(const SettingShift&) = delete;
    SettingShift& operator=(const SettingShift&) = delete;
    ~SettingShift() { m_flag = m_before; }

private:
    bool& m_flag;
    bool m_before;
};

} // namespace

ElementList::ElementList() : LibraryForm(FormName) {
    ElementList::resetToDesign();
}

// ---- members

com::ComPtr<IPeak> ElementList::pk() const {
    return m_pk;
}

void ElementList::setPk(IPeak* peak) {
    Load();
    m_pk = peak;
    if (peak)
        calcOffset();
    ValidSpec();
    changed();
}

double ElementList::BeShift() const {
    return vb::CDbl(com::Variant(txtBeShift));
}

void ElementList::setBeShift(double shift) {
    Load();
    const SettingShift setting(m_SettingShift);
    setBeShiftText(vb::CStr(shift));
}

bool ElementList::calcOffset() {
    Load();
    txtOffset.clear();
    const bool read = chemicalShift(txtOffset);
    changed();
    return read;
}

// How far the peak, at its shifted energy, lies above its assigned line (rounded to 2 decimals);
// empty without a peak, a spectrum or a line, and false when "AtomID" cannot be read.
bool ElementList::chemicalShift(std::string& text) const {
    if (!m_pk || !m_spec)
        return true;
    const std::optional<com::Variant> atomId = atomIdOf(m_pk.get());
    if (!atomId)
        return false;
    if (atomId->vt != VT_BSTR)
        return true; // no line text, so no ":"
    const std::string line = atomId->toString();
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos)
        return true;
    const double lineEnergy = roundTo2(basDeclares::Val(line.substr(colon + 1)));
    if (lineEnergy == 0.0) {
        text = "0";
        return true;
    }
    double be = 0.0;
    com::check(m_pk->get_Be(&be));
    text = vb::CStr(roundTo2(be + shiftOfPeakSpectrum(m_pk.get()) - lineEnergy));
    return true;
}

com::ComPtr<ISpectrumDataset> ElementList::spec() const {
    return m_spec;
}

void ElementList::setSpec(ISpectrumDataset* spectrum) {
    Load();
    m_spec = spectrum;
    if (!spectrum) {
        ResetDialog();
        return;
    }
    setBeShift(beShiftOf(spectrum));
}

void ElementList::ResetDialog() {
    Load();
    setPk(nullptr);
    ClearIDs();
    Caption = "Element List";
    changed();
}

void ElementList::Spectrum(ISpectrumDataset* spectrum, IDispatch* viewer, const std::string& kind) {
    Load();
    if (!spectrum || !viewer)
        return;
    setSpec(spectrum);
    gsw = viewer;
    MeasureBtnEnabled = true;
    UndoBtnEnabled = false;
    setBeShift(beShiftOf(spectrum));
    ValidSpec();
    m_SelKind = kind;
    calcOffset();
}

bool ElementList::ValidSpec() {
    Load();
    if (gsw.get()) {
        UndoBtnEnabled = static_cast<bool>(m_pk);
        changed();
    }
    return true;
}

bool ElementList::ClearIDs() {
    Load();
    for (ElementButton& button : ESelectBtn)
        button.Visible = false;
    UndoBtnEnabled = false;
    calcOffset();
    return true;
}

void ElementList::FillElBtn(double energy, const VARIANT& table) {
    Load();
    const ScofieldRows rows(table);
    std::size_t filled = 0;
    for (LONG row = rows.first(); row <= rows.last(); ++row) {
        if (!holds(rows, row, energy))
            continue;
        ElementButton& button = ESelectBtn[filled];
        button.Caption =
            cellText(rows.cell(LineName, row)) + " - " + cellText(rows.cell(LineEnergy, row));
        button.Visible = true;
        button.Tag = std::to_string(row);
        if (++filled == ESelectBtn.size()) {
            changed();
            return; // every button filled: the list stays where it was scrolled
        }
    }
    ScrollTop = 0;
    changed();
}

void ElementList::SetMtype(int16_t bgtype) {
    Load();
    if (bgtype < BackgroundNone || bgtype > LastBackground)
        throw vb::Error(vb::errNoSuchControl,
                        "Control array element '" + std::to_string(bgtype) + "' doesn't exist");
    if (BGck != bgtype)
        BGck_Click(bgtype);
}

// ---- control events

void ElementList::BGck_Click(int16_t index) {
    Load();
    BGck = index;
    changed();
    const Object link = markLink();
    if (!link)
        return;
    viewctl::put(link.get(), "bgtype", com::Variant(index));
    const Object view = gsw.get();
    if (!view)
        return;
    if (index == BackgroundNone)
        viewctl::call(sharedEndMarks(view.get(), link.get()), "Add", com::Variant(LONG(0)),
                      com::Variant(false));
    else
        removeUnmeasuredEndMarks();
    repaintChart(view.get());
}

void ElementList::AddThird_Click() {
    Load();
    const Object link = markLink();
    if (!link)
        return;
    viewctl::put(link.get(), "NibVisible", com::Variant(AddThird));
    if (const Object view = gsw.get())
        repaintChart(view.get());
}

void ElementList::setAddThird(bool checked) {
    Load();
    if (AddThird == checked)
        return;
    AddThird = checked;
    changed();
    AddThird_Click();
}

void ElementList::Slammer_Click() {
    Load();
    const std::optional<double> chemicalShift = numberOf(txtOffset);
    if (!chemicalShift)
        return;
    setBeShiftText(vb::CStr(BeShift() - *chemicalShift));
}

void ElementList::setBeShiftText(const std::string& text) {
    Load();
    if (text == txtBeShift)
        return; // an unchanged text raises no change
    txtBeShift = text;
    changed();
    txtBeShift_Change();
}

void ElementList::txtBeShift_Change() {
    Load();
    if (m_SettingShift)
        return;
    const std::optional<double> shift = numberOf(txtBeShift);
    if (!shift) {
        setBeShiftText("0");
        return;
    }
    const Object view = gsw.get();
    if (!m_spec || !view)
        return;
    viewctl::put(view.get(), "BeShift", com::Variant(*shift));
    if (const com::ComPtr<ISpectrumDataset> shifted = m_spec)
        spectrumChange.fire(shifted.get());
}

void ElementList::findBtn_Click() {
    Load();
    const Object view = gsw.get();
    if (findTxt.empty() || !view)
        return;
    const Object markers =
        ShowNewDataMark(viewctl::member(view.get(), "miGSControl").get(), view.get(), m_spec.get());
    ViewerPrivate::AddLineMarkers(viewctl::get(view.get(), "scofield"), markers.get(), findTxt);
    repaintChart(view.get());
}

void ElementList::CloseBtn_Click() {
    Load();
    removeUnmeasuredEndMarks();
    if (const Object view = gsw.get())
        returnToZoom(view.get());
    // The mode that the switch left may have unloaded the form already; the peak is dropped
    // without loading it again.
    m_pk = nullptr;
    Unload();
}

// ---- used by Measure

IDispatch* ElementList::sharedEndMarks(IDispatch* view, IDispatch* link) {
    com::ComPtr<IDispatch>& marks = viewerState().SharedEndMarks;
    if (!marks) {
        marks = NewGraphObject("EndMark");
        viewctl::put(marks.get(), "GSControl",
                     com::Variant(viewctl::member(view, "miGSControl").get()));
        viewctl::put(marks.get(), "cdoc", com::Variant(view));
        viewctl::put(marks.get(), "MarkLink", com::Variant(link));
        viewctl::put(marks.get(), "Spectrum", viewctl::get(link, "CSpectrum"));
    }
    return marks.get();
}

com::ComPtr<ISpectrumDataset2> ElementList::ToDataset2(IUnknown* object) {
    com::ComPtr<ISpectrumDataset2> extended;
    if (object)
        object->QueryInterface(ISpectrumDataset2::uuid, extended.putVoid()); // none when refused
    return extended;
}

com::ComPtr<ICompositionGroup> ElementList::groupOf(IPeak& peak) {
    com::ComPtr<ICompositionGroup> group;
    com::check(peak.get_Parent(group.put()));
    if (!group)
        throw vb::Error(vb::errObjectNotSet);
    return group;
}

int16_t ElementList::MeasureKind(IPeak* peak, ISpectrumDataset* spectrum) {
    if (!peak)
        return 1;
    com::ComPtr<ICompositionGroup> group;
    com::check(peak->get_Parent(group.put()));
    if (!group)
        return 1;
    VARIANT_BOOL fitted = VARIANT_FALSE;
    com::check(group->get_WasFitted(&fitted));
    if (fitted != VARIANT_TRUE)
        return 1;
    return ToDataset2(spectrum) ? 2 : 3;
}

com::ComPtr<IDispatch> ElementList::markLink() const {
    const Object mode = LauchObj.get();
    return mode ? viewctl::member(mode.get(), "MarkLink") : Object();
}

// ---- the form

void ElementList::Form_Load() {
    ClearIDs();
}

void ElementList::Form_Unload() {
    m_pk = nullptr;
    if (std::exchange(m_EnteringAnotherToolMode, false))
        return;
    if (const Object view = gsw.get())
        returnToZoom(view.get());
    // The mode left by the switch may have asked for an unload of its own meanwhile.
    m_EnteringAnotherToolMode = false;
}

void ElementList::resetToDesign() {
    Caption = "Element List";
    Top = 345;
    Left = 60;
    BGck = 2; // Shirley
    BGckEnabled.fill(true);
    AddThird = false;
    txtOffset.clear();
    txtBeShift = "0";
    findTxt.clear();
    MeasureBtnEnabled = true;
    UndoBtnEnabled = false;
    ApplyBtnEnabled = true;
    ESelectBtn.fill(ElementButton{});
    ScrollTop = 0;
}

ElementList& elementList() {
    auto& form = viewerState().elementList;
    if (!form)
        form = std::make_shared<ElementList>();
    return *form;
}

} // namespace viewer
