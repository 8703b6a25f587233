// Stub until the area measurement is built.
#include "Viewer/modes/ElementList.h"

namespace viewer {

void ElementList::MeasureBtn_Click() {}
int16_t ElementList::SetBkGrnd() const {
    return BGck;
}

} // namespace viewer
