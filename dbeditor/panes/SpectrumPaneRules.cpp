/*
 * Loads one spectrum into the pane and tells whether it lies directly in the raw data. Initialize
 * reads all values before it changes a box or member, so a failing read leaves the previous
 * spectrum in place.
 */
#include "dbeditor/panes/SpectrumPaneRules.h"

#include <utility>

namespace panes {

SpectrumPaneRules::SpectrumPaneRules(PaneView& view, SpectrumPaneEvents& events)
    : PaneRules(view, spectrum::updateButton, true), m_events(events) {
    view.setEnabled(spectrum::updateButton, false);
}

void SpectrumPaneRules::Initialize(_MdbSpectrumDataset* sp, _SpectrumInfo* info) {
    // Comes before the null check, so a dirty pane raises OnDirtyClose even when the call then
    // throws for a null info.
    askAboutUnsavedInput();
    if (!info)
        throw com::Error(E_POINTER, "Object variable or With block variable not set");
    std::string comment = textOf(*info, &_SpectrumInfo::get_comment);
    std::string op = textOf(*info, &_SpectrumInfo::get_Operator);
    std::string name = textOf(*info, &_SpectrumInfo::get_SpectrumName);
    const std::string region = textOf(*info, &_SpectrumInfo::get_Region);
    const std::string summary = textOf(*info, &_SpectrumInfo::get_summary);
    LONG id = 0;
    com::check(info->get_ID(&id));
    m_spectrum = com::ComPtr<_MdbSpectrumDataset>(sp);
    fill(spectrum::commentBox, comment);
    fill(spectrum::operatorBox, op);
    fill(spectrum::nameBox, name);
    // The region is kept in its box only; name, comment and operator also go into members as
    // loaded values.
    fill(spectrum::regionBox, region);
    view().setText(spectrum::summary, summary);
    m_comment = std::move(comment);
    m_operator = std::move(op);
    m_name = std::move(name);
    m_id = id;
    setDirty(false);
}

bool SpectrumPaneRules::InRaw() const {
    // False also means that no spectrum is held, so it does not prove a parent exists.
    if (!m_spectrum)
        return false;
    com::ComPtr<_MdbDatesetUnit> parent;
    com::check(m_spectrum->get_ParentDataUnit(parent.put()));
    return !parent;
}

} // namespace panes
