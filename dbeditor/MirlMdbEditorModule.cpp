#include "dbeditor/MirlMdbEditorModule.h"

#include "dbeditor/MdbEditInvoker.h"
#include "dbeditor/PaneCreators.h"
#include "dbeditor/ServerObject.h"
#include "dbeditor/interfaces/MdbEditor.h"

#include <vector>

namespace dbeditor {

namespace {

// The creatable classes in registration order; the experiment pane and the edit control are
// private to the library. None of them can be aggregated.
std::vector<com::ClassEntry> classTable() {
    return {
        {COCLASS_MdbEditInvoker, "MdbEditor.MdbEditInvoker", "", &com::createPlain<MdbEditInvoker>},
        {COCLASS_projectPane, "MdbEditor.projectPane", "", &createPaneOf<PaneKind::project>},
        {COCLASS_rawMRSPane, "MdbEditor.rawMRSPane", "", &createPaneOf<PaneKind::rawMRS>},
        {COCLASS_analysisPane, "MdbEditor.analysisPane", "", &createPaneOf<PaneKind::analysis>},
        {COCLASS_spectrumPane, "MdbEditor.spectrumPane", "", &createPaneOf<PaneKind::spectrum>},
    };
}

} // namespace

com::ServerModule& mirlMdbEditorModule() {
    static com::ServerModule module(LIBINFO_MdbEditor, classTable(),
                                    reinterpret_cast<const void*>(&mirlMdbEditorModule),
                                    mirlMdbEditorLock());
    return module;
}

} // namespace dbeditor
