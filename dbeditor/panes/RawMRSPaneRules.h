// The rules of rawMRSPane, the pane of the raw data of an experiment: its summary and notice,
// and the hidden boxes of operator, date and description with "Update" and the check box that
// applies the changes to the experiment's analyses. Nothing in the editor window shows those
// boxes, so the pane raises its events only when a host shows them.
#pragma once

#include "dbeditor/panes/PaneRules.h"
#include "platform/com/ComPtr.h"
#include "serialize/interfaces/VDataSer.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace panes {

namespace rawmrs {
inline constexpr std::string_view summary = "nodeCaption";
inline constexpr std::string_view operatorBox = "edtOperator";
inline constexpr std::string_view dateBox = "edtExperimentDate";
inline constexpr std::string_view descriptionBox = "edtMRSDescription";
inline constexpr std::string_view applyBox = "optionApply";
inline constexpr std::string_view updateButton = "cmdUpdate";
} // namespace rawmrs

class RawMRSPaneEvents {
public:
    virtual void OnDirtyClose() = 0;
    virtual void OnUpdate() = 0;

protected:
    ~RawMRSPaneEvents() = default;
};

class RawMRSPaneRules : public PaneRules {
public:
    RawMRSPaneRules(PaneView& view, RawMRSPaneEvents& events);

    bool PropagateToAnalyses() const { return m_propagate; }
    _MdbRawDataUnit* RawUnit() const { return m_rawUnit.get(); }
    int32_t DocId() const { return m_docId; }
    // The values Initialize loaded; nothing in the system reads them.
    const std::string& description() const { return m_description; }
    const std::string& Operator() const { return m_operator; }
    DATE MRSDate() const { return m_date; }
    DATE NewMRSDate() const { return dates::valueOf(text(rawmrs::dateBox)); }
    std::string NewOperator() const { return text(rawmrs::operatorBox); }
    std::string NewDescription() const { return text(rawmrs::descriptionBox); }
    // Loads the summary and the boxes; raises no OnDirtyClose.
    void Initialize(_MRSInfo* info, _MdbRawDataUnit* ru);

    // optionApply ticked or cleared; not an edit of a box.
    void applyToggled(bool ticked) { m_propagate = ticked; }
    // "Update": OnUpdate when dirty, then the flag clear.
    void UpdateClicked() {
        updateWhenDirty([&] { m_events.OnUpdate(); });
    }
    // The date box lost the focus.
    bool dateBoxLeft() { return checkDateBox(rawmrs::dateBox); }

protected:
    void raiseDirtyClose() override { m_events.OnDirtyClose(); }

private:
    RawMRSPaneEvents& m_events;
    com::ComPtr<_MdbRawDataUnit> m_rawUnit;
    int32_t m_docId = 0;
    std::string m_description;
    std::string m_operator;
    DATE m_date{};
    bool m_propagate = false;
};

} // namespace panes
