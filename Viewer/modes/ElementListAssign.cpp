// Stub until the element line assignment is built.
#include "Viewer/modes/ElementList.h"

namespace viewer {

void ElementList::ESelectBtn_Click(int16_t) {}

} // namespace viewer
