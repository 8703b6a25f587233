// (being written)
#include "Viewer/forms/ThreeDViewForm.h"

namespace viewerforms {

void Show3DViewProperties(QWidget*, const com::ComPtr<ITChart>&) {}

} // namespace viewerforms
