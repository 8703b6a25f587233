#include "Viewer/comptbl/Comptbl.h"

#include "platform/sheet/qt/SheetView.h"

#include <stdexcept>

Comptbl::Comptbl() {
    m_comptableView = new sheet::SheetView(m_comptable, &widget());
}

Comptbl::~Comptbl() = default;

HRESULT Comptbl::get_OProgramdb(IDispatch**) {
    return E_NOTIMPL;
}
HRESULT Comptbl::putref_OProgramdb(IDispatch*) {
    return E_NOTIMPL;
}
HRESULT Comptbl::get_cdoc(IDispatch**) {
    return E_NOTIMPL;
}
HRESULT Comptbl::putref_cdoc(IDispatch*) {
    return E_NOTIMPL;
}
HRESULT Comptbl::RedrawAreas() {
    return E_NOTIMPL;
}
HRESULT Comptbl::RedrawPeaks() {
    return E_NOTIMPL;
}
HRESULT Comptbl::RedrawComposit() {
    return E_NOTIMPL;
}
HRESULT Comptbl::CDoc_SpectumListChanged(IDispatch**, IDispatch**, SHORT*) {
    return E_NOTIMPL;
}
HRESULT Comptbl::CheckChemIDBoundries() {
    return E_NOTIMPL;
}
HRESULT Comptbl::RecalAreas() {
    return E_NOTIMPL;
}
HRESULT Comptbl::ResortAreas() {
    return E_NOTIMPL;
}
HRESULT Comptbl::CellAddr(LONG, LONG, BSTR*) {
    return E_NOTIMPL;
}
HRESULT Comptbl::GenerateScannedNormAreaFormula(LONG, LONG, LONG, LONG, LONG, LONG, LONG, LONG,
                                                LONG, LONG, BSTR*) {
    return E_NOTIMPL;
}
HRESULT Comptbl::GenerateNormAreaFormula(LONG, LONG, LONG, LONG, LONG, LONG, LONG, BSTR*) {
    return E_NOTIMPL;
}
HRESULT Comptbl::GenerateSenFormula(LONG, LONG, LONG, LONG, LONG, BSTR*) {
    return E_NOTIMPL;
}
HRESULT Comptbl::GenerateUnscannedNormAreaFormula(LONG, LONG, LONG, LONG, LONG, LONG, LONG, BSTR*) {
    return E_NOTIMPL;
}
HRESULT Comptbl::generateAtomPctFormula(LONG, LONG, BSTR, BSTR*) {
    return E_NOTIMPL;
}
HRESULT Comptbl::generateGrpPctFormula(LONG, LONG, BSTR, BSTR*) {
    return E_NOTIMPL;
}
HRESULT Comptbl::celladdrAbs(LONG, LONG, BSTR*) {
    return E_NOTIMPL;
}
HRESULT Comptbl::put_programdb(IDispatch*) {
    return E_NOTIMPL;
}
HRESULT Comptbl::get_Comptbl(IDispatch**) {
    return E_NOTIMPL;
}
HRESULT Comptbl::get_pagenum(SHORT*) {
    return E_NOTIMPL;
}
HRESULT Comptbl::put_pagenum(SHORT) {
    return E_NOTIMPL;
}
HRESULT Comptbl::RedrawComptable() {
    return E_NOTIMPL;
}
HRESULT Comptbl::OpenClonedSS() {
    return E_NOTIMPL;
}
HRESULT Comptbl::copySelection() {
    return E_NOTIMPL;
}
void Comptbl::Initialize() {}
void Comptbl::Resize() {}
void Comptbl::Terminate() {}
void Comptbl::bindViewEvents() {}
void Comptbl::SetViewer(IDispatch*) {
    throw std::logic_error("Comptbl::SetViewer");
}
void Comptbl::setProgramdb(IDispatch*) {
    throw std::logic_error("Comptbl::setProgramdb");
}
void Comptbl::reload(IEDoc*, ISpectrumDataset*) {
    throw std::logic_error("Comptbl::reload");
}
void Comptbl::redrawComptable() {
    throw std::logic_error("Comptbl::redrawComptable");
}
void Comptbl::rebuild(int16_t) {
    throw std::logic_error("Comptbl::rebuild");
}
