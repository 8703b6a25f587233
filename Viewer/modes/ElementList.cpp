// Stub until the element list is built.
#include "Viewer/modes/ElementList.h"

#include "Viewer/ViewerState.h"
#include "platform/vb/Error.h"

namespace viewer {

ElementList::ElementList() : LibraryForm(FormName) {}
com::ComPtr<IPeak> ElementList::pk() const {
    return m_pk;
}
void ElementList::setPk(IPeak* peak) {
    m_pk = peak;
}
double ElementList::BeShift() const {
    return 0;
}
void ElementList::setBeShift(double) {}
bool ElementList::calcOffset() {
    return true;
}
com::ComPtr<ISpectrumDataset> ElementList::spec() const {
    return m_spec;
}
void ElementList::setSpec(ISpectrumDataset* spectrum) {
    m_spec = spectrum;
}
void ElementList::ResetDialog() {}
void ElementList::Spectrum(ISpectrumDataset*, IDispatch*, const std::string&) {}
bool ElementList::ValidSpec() {
    return true;
}
bool ElementList::ClearIDs() {
    return true;
}
void ElementList::FillElBtn(double, const VARIANT&) {}
void ElementList::SetMtype(int16_t) {}
void ElementList::BGck_Click(int16_t) {}
void ElementList::AddThird_Click() {}
void ElementList::Slammer_Click() {}
void ElementList::setBeShiftText(const std::string&) {}
void ElementList::txtBeShift_Change() {}
void ElementList::findBtn_Click() {}
void ElementList::CloseBtn_Click() {}
com::ComPtr<ISpectrumDataset2> ElementList::ToDataset2(IUnknown*) {
    return {};
}
int16_t ElementList::MeasureKind(IPeak*, ISpectrumDataset*) {
    return 1;
}
com::ComPtr<IDispatch> ElementList::markLink() const {
    return {};
}
void ElementList::Form_Load() {}
void ElementList::Form_Unload() {}
void ElementList::resetToDesign() {}

ElementList& elementList() {
    auto& form = viewerState().elementList;
    if (!form)
        form = std::make_shared<ElementList>();
    return *form;
}

} // namespace viewer
