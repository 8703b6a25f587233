// The annotation property dialog frmTextProp ("Change Annotation Properties") that the analysis
// program carries: the viewer library's own form, so that both programs show one dialog. Its
// caller clears DeleteTrue, fills the boxes, shows it and waits while it is visible, then deletes
// the annotation or reads the boxes back.
#pragma once

#include "Viewer/forms/TextPropForm.h"

namespace analysisforms {

using viewerforms::frmTextProp;

} // namespace analysisforms
