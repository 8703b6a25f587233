// The creators of the five edit panes (controls of the panes library, dbeditor/panes). The panes
// library installs them (installPanes, dbeditor/panes/InstallPanes.h) when the editor server
// loads; tests may install panes of their own. Until a pane is installed its class is not
// available, and the edit control creates that pane as none.
#pragma once

#include "platform/com/Server.h"

namespace dbeditor {

// In the order of the edit control's pane list.
enum class PaneKind { experiment, project, rawMRS, analysis, spectrum };
inline constexpr PaneKind paneKinds[] = {PaneKind::experiment, PaneKind::project, PaneKind::rawMRS,
                                         PaneKind::analysis, PaneKind::spectrum};

void setPaneCreator(PaneKind kind, com::CreatorFn creator);

// Creates a pane of that kind; CLASS_E_CLASSNOTAVAILABLE when none is installed.
HRESULT createPane(PaneKind kind, IUnknown* outer, REFIID riid, void** ppv);

template <PaneKind kind> HRESULT createPaneOf(IUnknown* outer, REFIID riid, void** ppv) {
    return createPane(kind, outer, riid, ppv);
}

} // namespace dbeditor
