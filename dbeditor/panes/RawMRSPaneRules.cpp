/*
 * Loads the raw data pane in two stages: it reads everything from the COM objects into locals,
 * then fills the view and the members. A failing read throws before any box, member or flag has
 * changed.
 */
#include "dbeditor/panes/RawMRSPaneRules.h"

#include "platform/com/Variant.h"

#include <utility>

namespace panes {

RawMRSPaneRules::RawMRSPaneRules(PaneView& view, RawMRSPaneEvents& events)
    : PaneRules(view, rawmrs::updateButton, false), m_events(events) {
    view.setEnabled(rawmrs::updateButton, false);
}

void RawMRSPaneRules::Initialize(_MRSInfo* info, _MdbRawDataUnit* ru) {
    if (!info)
        throw com::Error(E_POINTER, "Object variable or With block variable not set");
    LONG docId = 0;
    // Without a unit the id stays 0 and loading goes on.
    if (ru)
        com::check(ru->get_ID(&docId));
    std::string summary = textOf(*info, &_MRSInfo::get_summary);
    std::string description = textOf(*info, &_MRSInfo::get_description);
    std::string op = textOf(*info, &_MRSInfo::get_Operator);
    com::Variant date;
    com::check(info->get_expDate(date.out()));
    view().setText(rawmrs::summary, summary);
    m_docId = docId;
    fill(rawmrs::descriptionBox, description);
    fill(rawmrs::operatorBox, op);
    // The box gets the formatted text and m_date the value; a date that does not convert gives an
    // empty box and zero.
    fill(rawmrs::dateBox, dates::loadedText(date));
    m_rawUnit = com::ComPtr<_MdbRawDataUnit>(ru);
    m_description = std::move(description);
    m_operator = std::move(op);
    m_date = dates::loadedDate(date);
    setDirty(false);
}

} // namespace panes
