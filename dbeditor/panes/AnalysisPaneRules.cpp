/*
 * Loads an analysis into the boxes and keeps the loaded values beside them, so that old and new
 * values can be compared.
 */
#include "dbeditor/panes/AnalysisPaneRules.h"

#include "platform/com/Variant.h"

#include <utility>

namespace panes {

AnalysisPaneRules::AnalysisPaneRules(PaneView& view, AnalysisPaneEvents& events)
    : PaneRules(view, analysis::updateButton, true), m_events(events) {
    view.setEnabled(analysis::updateButton, false);
}

void AnalysisPaneRules::Initialize(_AnalysisInfo* info, _MdbDatesetUnit* du) {
    // Must come first, while the boxes and members still hold the previous analysis.
    askAboutUnsavedInput();
    if (!info || !du)
        throw com::Error(E_POINTER, "Object variable or With block variable not set");
    // Everything is read before anything is changed, so a failing getter leaves the previous
    // analysis on view.
    std::string summary = textOf(*info, &_AnalysisInfo::get_summary);
    std::string description = textOf(*info, &_AnalysisInfo::get_description);
    std::string op = textOf(*info, &_AnalysisInfo::get_Operator);
    com::Variant date;
    com::check(info->get_expDate(date.out()));
    std::string name = textOf(*du, &_MdbDatesetUnit::get_DocName);
    LONG docId = 0;
    com::check(du->get_ID(&docId));
    view().setText(analysis::summary, summary);
    m_docId = docId;
    fill(analysis::descriptionBox, description);
    fill(analysis::operatorBox, op);
    m_dateText = dates::loadedText(date);
    fill(analysis::dateBox, m_dateText);
    fill(analysis::nameBox, name);
    m_description = std::move(description);
    m_operator = std::move(op);
    m_date = dates::loadedDate(date);
    m_name = std::move(name);
    m_dataUnit = com::ComPtr<_MdbDatesetUnit>(du);
    // Comes after the filling, so a freshly loaded analysis counts as unchanged.
    ClearDirty();
}

} // namespace panes
