// MdbEditControl: the edit control in the right half of the editor window (EditNames). Holds the
// five edit panes on top of each other, shows the one that fits the tree node the window
// activates, and carries out the panes' requests (EditControlRules), reporting every change with
// notifyChanged. Private to the library: only the window creates it.
#pragma once

#include "dbeditor/EditControlRules.h"
#include "dbeditor/PaneCreators.h"
#include "dbeditor/ServerObject.h"
#include "dbeditor/interfaces/MdbEditor.h"
#include "platform/com/EventSink.h"
#include "platform/forms/Control.h"
#include "platform/forms/ControlHost.h"

#include <array>
#include <memory>
#include <vector>

class MdbEditControl : public forms::Control<MdbEditControl, _MdbEditControl,
                                             COCLASS_MdbEditControl, __MdbEditControl> {
public:
    static com::ModuleLock& moduleLock() { return dbeditor::mirlMdbEditorLock(); }

    MdbEditControl();

    // The rules and the site of a pane (none when it is not installed), for tests.
    dbeditor::EditControlRules& rules() { return *m_rules; }
    forms::ControlSite* paneSite(dbeditor::PaneKind kind) const;
    // Hides every pane, as the window does when it closes: a pane with unsaved input asks
    // about it.
    void HidePanes();

    // _MdbEditControl, in slot order.
    HRESULT attach(_MdbEdit** editor) override;
    HRESULT ActivateProjectPage(IDispatch** theNode, BSTR* project) override;
    HRESULT ActivateExperimentPage(IDispatch** theNode, IDispatch** dataNode,
                                   _MdbRawDataUnit** ru) override;
    HRESULT ActivateRawMRSPage(IDispatch** theNode, _MdbRawDataUnit** ru) override;
    HRESULT ActivateAnalysisPage(IDispatch** theNode, _MdbDatesetUnit** du) override;
    HRESULT ActivateSpectrumPage(IDispatch** theNode, _MdbSpectrumDataset** sp) override;

protected:
    void Resize() override;

private:
    void sitePanes();
    dbeditor::EditPanes panes() const;
    void listenToPanes();
    void ShowPane(dbeditor::PaneKind kind);
    void notifyChanged(_TPrjBrowseChangeNotification* change);

    forms::ControlHost m_host;
    std::array<forms::ControlSite*, std::size(dbeditor::paneKinds)> m_sites{};
    std::unique_ptr<dbeditor::EditControlRules> m_rules;
    std::vector<com::Connection> m_paneEvents;
};
