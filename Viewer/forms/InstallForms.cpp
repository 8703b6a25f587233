#include "Viewer/forms/InstallForms.h"

#include "Viewer/ViewerState.h"
#include "Viewer/forms/ChartPreferencesDialog.h"
#include "Viewer/forms/DepthViewForm.h"
#include "Viewer/forms/DocNameForm.h"
#include "Viewer/forms/ElementListForm.h"
#include "Viewer/forms/TextPropForm.h"
#include "Viewer/forms/ToolParametersForm.h"
#include "platform/forms/ErrorReport.h"
#include "platform/forms/Forms.h"

namespace viewerforms {

void InstallForms() {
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
