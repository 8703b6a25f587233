#include "Viewer/docpanel/DocCtl.h"

#include <stdexcept>

void DocCtl::ApplyScanRow(int32_t) {
    throw std::logic_error("DocCtl::ApplyScanRow");
}
void DocCtl::Scanlist_CellPicked(int32_t, int32_t) {
    throw std::logic_error("DocCtl::Scanlist_CellPicked");
}
void DocCtl::Scanlist_DoubleClicked(int32_t, int32_t) {
    throw std::logic_error("DocCtl::Scanlist_DoubleClicked");
}
void DocCtl::Scanlist_LeaveCell(int32_t, int32_t, int32_t, int32_t) {
    throw std::logic_error("DocCtl::Scanlist_LeaveCell");
}
void DocCtl::Scanlist_KeyPress(int16_t&) {
    throw std::logic_error("DocCtl::Scanlist_KeyPress");
}
void DocCtl::Scanlist_KeyUp(int16_t&, int16_t&) {
    throw std::logic_error("DocCtl::Scanlist_KeyUp");
}
void DocCtl::Scanlist_CheckClicked(int32_t, int32_t) {
    throw std::logic_error("DocCtl::Scanlist_CheckClicked");
}
void DocCtl::Scanlist_CellChanged(int32_t, int32_t) {
    throw std::logic_error("DocCtl::Scanlist_CellChanged");
}
