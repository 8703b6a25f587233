#include "Viewer/docpanel/DocCtl.h"

#include <stdexcept>

void DocCtl::changeScanlist(int32_t, int32_t) {
    throw std::logic_error("DocCtl::changeScanlist");
}
void DocCtl::scanlistKeyDown(int16_t&, int16_t&) {
    throw std::logic_error("DocCtl::scanlistKeyDown");
}
