#include "Viewer/docpanel/DocCtl.h"

#include <stdexcept>

void DocCtl::newDoc(const std::string&, const std::string&, const std::string&,
                    const std::string&) {
    throw std::logic_error("DocCtl::newDoc");
}
bool DocCtl::loadDocument(const std::string&, const std::string&, const std::string&) {
    throw std::logic_error("DocCtl::loadDocument");
}
void DocCtl::justForTestingShouldGoAway(IDispatch*, IDispatch*, bool&) {
    throw std::logic_error("DocCtl::justForTestingShouldGoAway");
}
void DocCtl::closeDoc() {
    throw std::logic_error("DocCtl::closeDoc");
}
void DocCtl::closeDocPolitely() {
    throw std::logic_error("DocCtl::closeDocPolitely");
}
bool DocCtl::OfferSave() {
    throw std::logic_error("DocCtl::OfferSave");
}
void DocCtl::AddWholeSpectrumAreas(IEDoc*) {
    throw std::logic_error("DocCtl::AddWholeSpectrumAreas");
}
std::string DocCtl::NextAnalysisName(IDispatch*) {
    throw std::logic_error("DocCtl::NextAnalysisName");
}
void DocCtl::m_ser_OnOverwrite(IDispatch*, IDispatch*, VARIANT_BOOL&) {
    throw std::logic_error("DocCtl::m_ser_OnOverwrite");
}
void DocCtl::m_ser_OnUpdate(IDispatch*, const std::string&, VARIANT_BOOL&) {
    throw std::logic_error("DocCtl::m_ser_OnUpdate");
}
