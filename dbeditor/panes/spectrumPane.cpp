/*
 * Connects the spectrum pane's COM interface to SpectrumPaneRules. The user can type in one box,
 * the region name, and the two buttons and the getters work on the same rules object. The other
 * boxes exist but stay hidden, and their values are still offered through members such as
 * NewComment. The events carry no arguments, so a listener reads what changed from the pane while
 * it handles them.
 */
#include "dbeditor/panes/spectrumPane.h"

namespace panes {

namespace {

// Label1 and Label3 have the same caption, but only Label1 with edtSpectrumName is visible. The
// rows marked false fill 2880 to 4935, which leaves a gap above the buttons at 5280.
constexpr ControlPlace spectrumPlaces[] = {
    {"Framee", Widget::Frame, {}, {120, 240, 6200, 6400}},
    {"frame", Widget::CaptionedFrame, "Framee", {120, 240, 5940, 5985}, "Edit Region Name"},
    {"nodeCaption", Widget::Summary, "frame", {240, 480, 5415, 1575}},
    {"Label1", Widget::Label, "frame", {240, 2160, 5415, 255}, "Change Region Name:"},
    {"edtSpectrumName", Widget::Box, "frame", {240, 2400, 5415, 375}},
    {"Label3", Widget::Label, "frame", {240, 2880, 5415, 255}, "Change Region Name:", false},
    {"edtRegionName", Widget::Box, "frame", {240, 3120, 5415, 375}, {}, false},
    {"Label4", Widget::Label, "frame", {240, 3600, 5415, 255}, "Change Comment:", false},
    {"edtComment", Widget::Box, "frame", {240, 3840, 5415, 375}, {}, false},
    {"Label2", Widget::Label, "frame", {240, 4320, 5415, 255}, "Change Operator Name To:", false},
    {"edtOperator", Widget::Box, "frame", {240, 4560, 5415, 375}, {}, false},
    {"cmdDelete", Widget::Button, "frame", {240, 5280, 2415, 495}, "Delete Region"},
    {"cmdUpdate", Widget::Button, "frame", {3240, 5280, 2415, 495}, "Update Region"},
};

} // namespace

// The base has built the widgets by the time m_rules takes them, and start follows the
// connections.
spectrumPane::spectrumPane() : PaneControl(spectrumPlaces), m_rules(widgets(), *this) {
    widgets().whenClicked(spectrum::updateButton, [this] { m_rules.UpdateClicked(); });
    widgets().whenClicked(spectrum::deleteButton, [this] { m_rules.DeleteClicked(); });
    start(m_rules);
}

// The dataset comes first and the info second, the reverse of the raw data pane's order.
HRESULT spectrumPane::Initialize(_MdbSpectrumDataset** sp, _SpectrumInfo** info) {
    return guarded([&] {
        m_rules.Initialize(objectArg(sp), objectArg(info));
        return S_OK;
    });
}

HRESULT spectrumPane::get_Dirty(VARIANT_BOOL* pVal) {
    return getBool(pVal, [&] { return m_rules.Dirty(); });
}

// Compares with VARIANT_FALSE instead of VARIANT_TRUE, so a host that passes 1 sets the flag just
// as one that passes -1 does.
HRESULT spectrumPane::put_Dirty(VARIANT_BOOL newVal) {
    return guarded([&] {
        m_rules.setDirtyFlag(newVal != VARIANT_FALSE);
        return S_OK;
    });
}

HRESULT spectrumPane::get_InRaw(VARIANT_BOOL* pVal) {
    return getBool(pVal, [&] { return m_rules.InRaw(); });
}

// The caller gets an interface pointer and has to release it, as COM requires.
HRESULT spectrumPane::get_SpectrumUnit(_MdbSpectrumDataset** pVal) {
    return getObject(pVal, [&] { return m_rules.SpectrumUnit(); });
}

HRESULT spectrumPane::get_Id(LONG* pVal) {
    return getValue(pVal, [&] { return m_rules.Id(); });
}

HRESULT spectrumPane::get_Comment(BSTR* pVal) {
    return getText(pVal, [&] { return m_rules.Comment(); });
}

HRESULT spectrumPane::get_Operator(BSTR* pVal) {
    return getText(pVal, [&] { return m_rules.Operator(); });
}

HRESULT spectrumPane::get_SpectrumName(BSTR* pVal) {
    return getText(pVal, [&] { return m_rules.SpectrumName(); });
}

HRESULT spectrumPane::get_NewSpectrumName(BSTR* pVal) {
    return getText(pVal, [&] { return m_rules.NewSpectrumName(); });
}

HRESULT spectrumPane::get_NewOperator(BSTR* pVal) {
    return getText(pVal, [&] { return m_rules.NewOperator(); });
}

HRESULT spectrumPane::get_NewComment(BSTR* pVal) {
    return getText(pVal, [&] { return m_rules.NewComment(); });
}

HRESULT spectrumPane::get_NewRegionName(BSTR* pVal) {
    return getText(pVal, [&] { return m_rules.NewRegionName(); });
}

HRESULT spectrumPane::put_Visible(VARIANT_BOOL newVal) {
    return putVisible(m_rules, newVal);
}

void spectrumPane::OnDirtyClose() {
    raiseEvent([](auto raiser) { return raiser.OnDirtyClose(); });
}

void spectrumPane::OnUpdate() {
    raiseEvent([](auto raiser) { return raiser.OnUpdate(); });
}

// The event does not say which spectrum is meant; a listener learns it from Id or SpectrumUnit.
void spectrumPane::OnDelete() {
    raiseEvent([](auto raiser) { return raiser.OnDelete(); });
}

} // namespace panes
