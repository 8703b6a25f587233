// Stub until apply and undo are built.
#include "Viewer/modes/ElementList.h"

namespace viewer {

void ElementList::ApplyBtn_Click() {}
void ElementList::UndoBtn_Click() {}

} // namespace viewer
