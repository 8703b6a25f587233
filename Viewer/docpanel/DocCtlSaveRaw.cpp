#include "Viewer/docpanel/DocCtl.h"

#include <stdexcept>

void DocCtl::saveCurrentDoc() {
    throw std::logic_error("DocCtl::saveCurrentDoc");
}
int32_t DocCtl::scriptCopyID() const {
    throw std::logic_error("DocCtl::scriptCopyID");
}
void DocCtl::setScriptCopyID(int32_t) {
    throw std::logic_error("DocCtl::setScriptCopyID");
}
bool DocCtl::prevCurDocExist() {
    throw std::logic_error("DocCtl::prevCurDocExist");
}
void DocCtl::CopySavedScript(int32_t, const std::string&, const std::string&, const std::string&,
                             const std::string&) {
    throw std::logic_error("DocCtl::CopySavedScript");
}
