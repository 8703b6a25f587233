// The rules of analysisPane, the edit pane of an analysis: its summary, the boxes of its name,
// date, description and operator, "Delete Complete Analysis" and "Update", and the requests it
// raises for the edit control.
#pragma once

#include "dbeditor/panes/PaneRules.h"
#include "platform/com/ComPtr.h"
#include "serialize/interfaces/VDataSer.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace panes {

namespace analysis {
inline constexpr std::string_view summary = "nodeCaption";
inline constexpr std::string_view nameBox = "edtAnalysisName";
inline constexpr std::string_view dateBox = "edtExperimentDate";
inline constexpr std::string_view descriptionBox = "edtMRSDescription";
inline constexpr std::string_view operatorBox = "edtOperator";
inline constexpr std::string_view deleteButton = "cmdDelete";
inline constexpr std::string_view updateButton = "cmdUpdate";
} // namespace analysis

class AnalysisPaneEvents {
public:
    virtual void OnDirtyClose() = 0;
    virtual void OnUpdate() = 0;
    virtual void OnDeleteAll() = 0;

protected:
    ~AnalysisPaneEvents() = default;
};

class AnalysisPaneRules : public PaneRules {
public:
    AnalysisPaneRules(PaneView& view, AnalysisPaneEvents& events);

    // Asks about unsaved input first, then loads the analysis.
    void Initialize(_AnalysisInfo* info, _MdbDatesetUnit* du);
    void ClearDirty() { setDirty(false); }
    bool Dirty() const { return dirty(); }
    _MdbDatesetUnit* DataUnit() const { return m_dataUnit.get(); }
    int32_t DocId() const { return m_docId; }
    const std::string& description() const { return m_description; }
    const std::string& Operator() const { return m_operator; }
    DATE AnalysisDate() const { return m_date; }
    // The box's date; the date as loaded, to the second, while the box shows it unchanged.
    DATE NewAnalysisDate() const {
        const std::string shown = text(analysis::dateBox);
        return shown == m_dateText && !shown.empty() ? m_date : dates::valueOf(shown);
    }
    const std::string& AnalysisName() const { return m_name; }
    std::string NewAnalysisName() const { return text(analysis::nameBox); }
    std::string NewOperator() const { return text(analysis::operatorBox); }
    std::string NewDescription() const { return text(analysis::descriptionBox); }

    // "Update": OnUpdate when dirty, then the flag clear. "Delete Complete Analysis": OnDeleteAll
    // without regard to the flag.
    void UpdateClicked() {
        updateWhenDirty([&] { m_events.OnUpdate(); });
    }
    void DeleteClicked() { m_events.OnDeleteAll(); }
    // The date box lost the focus.
    bool dateBoxLeft() { return checkDateBox(analysis::dateBox); }

protected:
    void raiseDirtyClose() override { m_events.OnDirtyClose(); }

private:
    AnalysisPaneEvents& m_events;
    com::ComPtr<_MdbDatesetUnit> m_dataUnit;
    int32_t m_docId = 0;
    std::string m_description;
    std::string m_operator;
    std::string m_name;
    DATE m_date{};
    std::string m_dateText; // the date box as loaded
};

} // namespace panes
