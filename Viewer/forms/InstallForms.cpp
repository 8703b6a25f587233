#include "Viewer/forms/InstallForms.h"

#include "Viewer/ViewerState.h"
#include "Viewer/forms/ChartPreferencesDialog.h"
#include "Viewer/forms/DepthViewForm.h"
#include "Viewer/forms/DocNameForm.h"
#include "Viewer/forms/ElementListForm.h"
#include "Viewer/forms/TextPropForm.h"
#include "Viewer/forms/ToolParametersForm.h"
#include "Viewer/modes/LibraryForm.h"
#include "platform/forms/ErrorReport.h"
#include "platform/forms/Forms.h"

namespace viewerforms {

namespace {

// At the process's exit, the windows of the library's forms go before the library's state and
// the registry of the process's forms: a window that closes leaves that registry.
class FormWindowsAtExit {
public:
    FormWindowsAtExit() = default;
    FormWindowsAtExit(const FormWindowsAtExit&) = delete;
    FormWindowsAtExit& operator=(const FormWindowsAtExit&) = delete;
    ~FormWindowsAtExit() { viewer::ReleaseFormWindows(); }
};

} // namespace

void InstallForms() {
    // Statics go in the reverse order of their making: made after the registry and the state, the
    // guard goes before either.
    forms::Forms::count();
    viewer::viewerState();
    static const FormWindowsAtExit windowsAtExit;
    installChartPreferencesDialog();
    installTextPropertiesDialog();
    installDocumentNameDialog();
    installElementListForm();
    installToolParametersForm();
    installDepthView();
    viewer::viewerState().isFormLoaded = &forms::IsFormLoaded;
    viewer::viewerState().reportAfterPaint = &forms::reportUntrappedLater;
}

} // namespace viewerforms
