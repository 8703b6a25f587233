#include "Viewer/docpanel/DocCtl.h"

#include <stdexcept>

void DocCtl::killProject(const std::string&, const std::string&) {
    throw std::logic_error("DocCtl::killProject");
}
void DocCtl::killExperiment(const std::string&, const std::string&, const std::string&) {
    throw std::logic_error("DocCtl::killExperiment");
}
void DocCtl::killCurrentDoc() {
    throw std::logic_error("DocCtl::killCurrentDoc");
}
