#include "Viewer/docpanel/DocCtl.h"

#include <stdexcept>

int32_t DocCtl::dorviSaveCurrentDoc(bool) {
    throw std::logic_error("DocCtl::dorviSaveCurrentDoc");
}
int32_t DocCtl::curDocExist() {
    throw std::logic_error("DocCtl::curDocExist");
}
