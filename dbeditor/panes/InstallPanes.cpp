/*
 * Fills the five creator slots from which createPane builds the panes. This must happen before an
 * edit control is constructed, because its constructor looks up each creator once and leaves out a
 * pane that has none.
 */
#include "dbeditor/panes/InstallPanes.h"

#include "dbeditor/PaneCreators.h"
#include "dbeditor/panes/analysisPane.h"
#include "dbeditor/panes/experimentPane.h"
#include "dbeditor/panes/projectPane.h"
#include "dbeditor/panes/rawMRSPane.h"
#include "dbeditor/panes/spectrumPane.h"

namespace panes {

void installPanes() {
    using dbeditor::PaneKind;
    dbeditor::setPaneCreator(PaneKind::experiment, &experimentPane::createInstance);
    dbeditor::setPaneCreator(PaneKind::project, &projectPane::createInstance);
    dbeditor::setPaneCreator(PaneKind::rawMRS, &rawMRSPane::createInstance);
    dbeditor::setPaneCreator(PaneKind::analysis, &analysisPane::createInstance);
    dbeditor::setPaneCreator(PaneKind::spectrum, &spectrumPane::createInstance);
}

} // namespace panes
