#include "Viewer/docpanel/DocCtl.h"

#include "platform/grid/qt/SpreadView.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <stdexcept>

DocCtl::DocCtl() {
    m_ScanlistView = new grid::SpreadView(m_Scanlist, &widget());
}

DocCtl::~DocCtl() = default;

HRESULT DocCtl::get_cdocin(IDispatch**) {
    return E_NOTIMPL;
}
HRESULT DocCtl::putref_cdocin(IDispatch*) {
    return E_NOTIMPL;
}
HRESULT DocCtl::get_DefaultDataDir(BSTR*) {
    return E_NOTIMPL;
}
HRESULT DocCtl::put_DefaultDataDir(BSTR) {
    return E_NOTIMPL;
}
HRESULT DocCtl::get_LastRunDateTxt(BSTR*) {
    return E_NOTIMPL;
}
HRESULT DocCtl::put_LastRunDateTxt(BSTR) {
    return E_NOTIMPL;
}
HRESULT DocCtl::get_DocMode(VARIANT*) {
    return E_NOTIMPL;
}
HRESULT DocCtl::put_DocMode(VARIANT) {
    return E_NOTIMPL;
}
HRESULT DocCtl::killAProject(BSTR*, BSTR*, VARIANT*) {
    return E_NOTIMPL;
}
HRESULT DocCtl::KillAnExperiment(BSTR*, BSTR*, BSTR*, VARIANT*) {
    return E_NOTIMPL;
}
HRESULT DocCtl::SaveCurrentDoc(VARIANT*) {
    return E_NOTIMPL;
}
HRESULT DocCtl::get_IsEmpty(VARIANT_BOOL*) {
    return E_NOTIMPL;
}
HRESULT DocCtl::get_IsDirty(VARIANT_BOOL*) {
    return E_NOTIMPL;
}
HRESULT DocCtl::PrevCurDocExist(VARIANT_BOOL*) {
    return E_NOTIMPL;
}
HRESULT DocCtl::CurDocExist(LONG*) {
    return E_NOTIMPL;
}
HRESULT DocCtl::KillCurrentDoc() {
    return E_NOTIMPL;
}
HRESULT DocCtl::CloseDocPolitely() {
    return E_NOTIMPL;
}
HRESULT DocCtl::CloseDoc() {
    return E_NOTIMPL;
}
HRESULT DocCtl::Scanlist_KeyDown(SHORT*, SHORT*) {
    return E_NOTIMPL;
}
HRESULT DocCtl::get_ProjectName(VARIANT*) {
    return E_NOTIMPL;
}
HRESULT DocCtl::put_ProjectName(VARIANT) {
    return E_NOTIMPL;
}
HRESULT DocCtl::get_Expname(VARIANT*) {
    return E_NOTIMPL;
}
HRESULT DocCtl::put_Expname(VARIANT) {
    return E_NOTIMPL;
}
HRESULT DocCtl::get_ScriptCopyID(LONG*) {
    return E_NOTIMPL;
}
HRESULT DocCtl::put_ScriptCopyID(LONG) {
    return E_NOTIMPL;
}
HRESULT DocCtl::get_ShowIn(VARIANT*) {
    return E_NOTIMPL;
}
HRESULT DocCtl::put_ShowIn(VARIANT) {
    return E_NOTIMPL;
}
HRESULT DocCtl::put_miParent(IDispatch*) {
    return E_NOTIMPL;
}
HRESULT DocCtl::get_miOmnira(IDispatch**) {
    return E_NOTIMPL;
}
HRESULT DocCtl::put_miOmnira(IDispatch*) {
    return E_NOTIMPL;
}
HRESULT DocCtl::loadDoc(BSTR*, BSTR*, BSTR*, BSTR*, VARIANT_BOOL*) {
    return E_NOTIMPL;
}
HRESULT DocCtl::NewDoc(BSTR*, BSTR*, BSTR*, BSTR*, VARIANT*) {
    return E_NOTIMPL;
}
HRESULT DocCtl::get_ExpDesc(VARIANT*) {
    return E_NOTIMPL;
}
HRESULT DocCtl::put_ExpDesc(VARIANT) {
    return E_NOTIMPL;
}
HRESULT DocCtl::LockProjTxt(VARIANT_BOOL*) {
    return E_NOTIMPL;
}
HRESULT DocCtl::LockExptTxt(VARIANT_BOOL*) {
    return E_NOTIMPL;
}
HRESULT DocCtl::LockExpDesc(VARIANT_BOOL*) {
    return E_NOTIMPL;
}
HRESULT DocCtl::LockAnalysisTxt(VARIANT_BOOL*) {
    return E_NOTIMPL;
}
HRESULT DocCtl::JustForTestingShouldGoAway(IDispatch**, IDispatch**, VARIANT_BOOL*) {
    return E_NOTIMPL;
}
HRESULT DocCtl::DorviSaveCurrentDoc(VARIANT, LONG*) {
    return E_NOTIMPL;
}
HRESULT DocCtl::DorviSaveCurrentDocAs(LONG*) {
    return E_NOTIMPL;
}
HRESULT DocCtl::RegionPram(BSTR*) {
    return E_NOTIMPL;
}
HRESULT DocCtl::ParmDisplay(VARIANT_BOOL*) {
    return E_NOTIMPL;
}
HRESULT DocCtl::ChangeScanlist(LONG, LONG) {
    return E_NOTIMPL;
}
HRESULT DocCtl::get_ActiveRegion(BSTR*) {
    return E_NOTIMPL;
}
HRESULT DocCtl::put_ActiveRegion(BSTR) {
    return E_NOTIMPL;
}
HRESULT DocCtl::NumRowsScanlist(SHORT*) {
    return E_NOTIMPL;
}
void DocCtl::Initialize() {}
void DocCtl::ReadProperties(const ui::PropertyBag&) {}
void DocCtl::WriteProperties(ui::PropertyBag&) {}
void DocCtl::Resize() {}
void DocCtl::Terminate() {}
void DocCtl::bindViewEvents() {}
com::ComPtr<IEDoc> DocCtl::document() const {
    return {};
}
void DocCtl::raiseDocStatus(const std::string&) {}
void DocCtl::SetViewer(IDispatch*) {
    throw std::logic_error("DocCtl::SetViewer");
}
void DocCtl::setDocMode(const std::string&) {
    throw std::logic_error("DocCtl::setDocMode");
}
std::string DocCtl::projectName() const {
    throw std::logic_error("DocCtl::projectName");
}
void DocCtl::setProjectName(const std::string&) {
    throw std::logic_error("DocCtl::setProjectName");
}
std::string DocCtl::expName() const {
    throw std::logic_error("DocCtl::expName");
}
void DocCtl::setExpName(const std::string&) {
    throw std::logic_error("DocCtl::setExpName");
}
bool DocCtl::isEmpty() const {
    throw std::logic_error("DocCtl::isEmpty");
}
bool DocCtl::isDirty() const {
    throw std::logic_error("DocCtl::isDirty");
}
void DocCtl::lock(QLineEdit&, bool) {
    throw std::logic_error("DocCtl::lock");
}
void DocCtl::regionPram(const std::string&) {
    throw std::logic_error("DocCtl::regionPram");
}
void DocCtl::parmDisplay(bool) {
    throw std::logic_error("DocCtl::parmDisplay");
}
void DocCtl::ProjNameTxt_Change() {
    throw std::logic_error("DocCtl::ProjNameTxt_Change");
}
void DocCtl::ExpNameTxt_Change() {
    throw std::logic_error("DocCtl::ExpNameTxt_Change");
}
void DocCtl::layout() {
    throw std::logic_error("DocCtl::layout");
}
