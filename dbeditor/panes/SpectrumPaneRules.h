// The rules of spectrumPane, the edit pane of one spectrum, shown as a region: its summary, the
// box of its name and the hidden boxes of region, comment and operator, "Delete Region" and
// "Update Region", and the requests it raises for the edit control.
#pragma once

#include "dbeditor/panes/PaneRules.h"
#include "platform/com/ComPtr.h"
#include "serialize/interfaces/VDataSer.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace panes {

namespace spectrum {
inline constexpr std::string_view summary = "nodeCaption";
inline constexpr std::string_view nameBox = "edtSpectrumName";
inline constexpr std::string_view regionBox = "edtRegionName";
inline constexpr std::string_view commentBox = "edtComment";
inline constexpr std::string_view operatorBox = "edtOperator";
inline constexpr std::string_view deleteButton = "cmdDelete";
inline constexpr std::string_view updateButton = "cmdUpdate";
} // namespace spectrum

class SpectrumPaneEvents {
public:
    virtual void OnDirtyClose() = 0;
    virtual void OnUpdate() = 0;
    virtual void OnDelete() = 0;

protected:
    ~SpectrumPaneEvents() = default;
};

class SpectrumPaneRules : public PaneRules {
public:
    SpectrumPaneRules(PaneView& view, SpectrumPaneEvents& events);

    // Asks about unsaved input first, then loads the spectrum.
    void Initialize(_MdbSpectrumDataset* sp, _SpectrumInfo* info);
    bool Dirty() const { return dirty(); }
    // Also enables or disables "Update Region" to match.
    void setDirtyFlag(bool dirty) { setDirty(dirty); }
    // True for a held spectrum without a parent analysis.
    bool InRaw() const;
    _MdbSpectrumDataset* SpectrumUnit() const { return m_spectrum.get(); }
    int32_t Id() const { return m_id; }
    const std::string& Comment() const { return m_comment; }
    const std::string& Operator() const { return m_operator; }
    const std::string& SpectrumName() const { return m_name; }
    std::string NewSpectrumName() const { return text(spectrum::nameBox); }
    std::string NewOperator() const { return text(spectrum::operatorBox); }
    std::string NewComment() const { return text(spectrum::commentBox); }
    std::string NewRegionName() const { return text(spectrum::regionBox); }

    // "Update Region": OnUpdate when dirty, then the flag clear. "Delete Region": OnDelete
    // without regard to the flag.
    void UpdateClicked() {
        updateWhenDirty([&] { m_events.OnUpdate(); });
    }
    void DeleteClicked() { m_events.OnDelete(); }

protected:
    void raiseDirtyClose() override { m_events.OnDirtyClose(); }

private:
    SpectrumPaneEvents& m_events;
    com::ComPtr<_MdbSpectrumDataset> m_spectrum;
    int32_t m_id = 0;
    std::string m_comment;
    std::string m_operator;
    std::string m_name;
};

} // namespace panes
