// DocCtl (VoviZadive.DocCtl): the document panel. It shows and edits the names of the document
// the bound view control holds (project, experiment, description, analysis), the parameters of
// the active region, and the scan list of the document's datasets; it starts, loads, saves,
// closes and deletes documents, projects and experiments. It owns no document: it works on the
// current document of the one view it is bound to (cdoc), reached late-bound.
//
// The panel's parts, one source file each:
//   DocCtl.cpp             children, layout, life cycle, names, locks, region parameters, binding
//   DocCtlDocuments.cpp    new, load and close of documents; the serializer's questions
//   DocCtlDelete.cpp       deleting projects, experiments and the current document
//   DocCtlSaveAnalysis.cpp saving an analysis (with the "Save As" name dialog)
//   DocCtlSaveRaw.cpp      saving a raw experiment in place, the saved recipe copy
//   DocCtlScanEvents.cpp   the scan list's events
//   DocCtlScanChanges.cpp  applying a row, the scan list's keys
//   DocCtlViewEvents.cpp   the view's events
// The scan list's filling is ScanListUtils.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "Viewer/ServerObject.h"
#include "Viewer/interfaces/MirlViewer.h"
#include "platform/com/EventSink.h"
#include "platform/com/WeakRef.h"
#include "platform/forms/Control.h"
#include "platform/grid/Spread.h"
#include "platform/grid/qt/SpreadView.h"

#include <QPointer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;

class DocCtl : public forms::Control<DocCtl, _DocCtl, COCLASS_DocCtl, __DocCtl> {
public:
    static com::ModuleLock& moduleLock() { return viewer::mirlViewerLock(); }

    DocCtl();
    ~DocCtl() override;

    // --- children, for the library's code and tests
    QLineEdit& ProjNameTxt() const { return *m_ProjNameTxt; }
    QLineEdit& ExpNameTxt() const { return *m_ExpNameTxt; }
    QLineEdit& ExpDescTxt() const { return *m_ExpDescTxt; }
    QLineEdit& AnalysisNameTxt() const { return *m_AnalysisNameTxt; }
    QGroupBox& Frame1() const { return *m_Frame1; }
    QListWidget& fpList1() const { return *m_fpList1; }
    grid::Spread& Scanlist() { return m_Scanlist; }
    grid::SpreadView& ScanlistView() const { return *m_ScanlistView; }
    IDispatch* self() { return dispatch(); }
    // The bound view control, or null.
    com::ComPtr<IDispatch> view() const { return m_cdoc; }
    // The view's current document, or null (also without a view).
    com::ComPtr<IEDoc> document() const;
    // The user typed into the project box since the last load or deletion.
    bool projectEdited() const { return m_projectEdited; }

    // --- _DocCtl
    HRESULT get_cdocin(IDispatch** pVal) override;
    HRESULT putref_cdocin(IDispatch* newVal) override;
    HRESULT get_DefaultDataDir(BSTR* pVal) override;
    HRESULT put_DefaultDataDir(BSTR newVal) override;
    HRESULT get_LastRunDateTxt(BSTR* pVal) override;
    HRESULT put_LastRunDateTxt(BSTR newVal) override;
    HRESULT get_DocMode(VARIANT* pVal) override;
    HRESULT put_DocMode(VARIANT newVal) override;
    HRESULT killAProject(BSTR* docpath, BSTR* Project, VARIANT* pVal) override;
    HRESULT KillAnExperiment(BSTR* docpath, BSTR* Project, BSTR* Experiment,
                             VARIANT* pVal) override;
    HRESULT SaveCurrentDoc(VARIANT* pVal) override;
    HRESULT get_IsEmpty(VARIANT_BOOL* pVal) override;
    HRESULT get_IsDirty(VARIANT_BOOL* pVal) override;
    HRESULT PrevCurDocExist(VARIANT_BOOL* pVal) override;
    HRESULT CurDocExist(LONG* pVal) override;
    HRESULT KillCurrentDoc() override;
    HRESULT CloseDocPolitely() override;
    HRESULT CloseDoc() override;
    HRESULT Scanlist_KeyDown(SHORT* keycode, SHORT* Shift) override;
    HRESULT get_ProjectName(VARIANT* pVal) override;
    HRESULT put_ProjectName(VARIANT newVal) override;
    HRESULT get_Expname(VARIANT* pVal) override;
    HRESULT put_Expname(VARIANT newVal) override;
    HRESULT get_ScriptCopyID(LONG* pVal) override;
    HRESULT put_ScriptCopyID(LONG newVal) override;
    HRESULT get_ShowIn(VARIANT* pVal) override;
    HRESULT put_ShowIn(VARIANT newVal) override;
    HRESULT put_miParent(IDispatch* newVal) override;
    HRESULT get_miOmnira(IDispatch** pVal) override;
    HRESULT put_miOmnira(IDispatch* newVal) override;
    HRESULT loadDoc(BSTR* dbname, BSTR* ProjName, BSTR* Expname, BSTR* ExpDesc,
                    VARIANT_BOOL* pVal) override;
    HRESULT NewDoc(BSTR* dbpath, BSTR* Project, BSTR* Experiment, BSTR* comment,
                   VARIANT* pVal) override;
    HRESULT get_ExpDesc(VARIANT* pVal) override;
    HRESULT put_ExpDesc(VARIANT newVal) override;
    HRESULT LockProjTxt(VARIANT_BOOL* Value) override;
    HRESULT LockExptTxt(VARIANT_BOOL* Value) override;
    HRESULT LockExpDesc(VARIANT_BOOL* Value) override;
    HRESULT LockAnalysisTxt(VARIANT_BOOL* Value) override;
    HRESULT JustForTestingShouldGoAway(IDispatch** db, IDispatch** mdbUnit,
                                       VARIANT_BOOL* replace) override;
    HRESULT DorviSaveCurrentDoc(VARIANT saveAs, LONG* pVal) override;
    HRESULT DorviSaveCurrentDocAs(LONG* pVal) override;
    HRESULT RegionPram(BSTR* ParmText) override;
    HRESULT ParmDisplay(VARIANT_BOOL* state) override;
    HRESULT ChangeScanlist(LONG Col, LONG Row) override;
    HRESULT get_ActiveRegion(BSTR* pVal) override;
    HRESULT put_ActiveRegion(BSTR newVal) override;
    HRESULT NumRowsScanlist(SHORT* pVal) override;

    // --- the panel in C++ (the members above call these; the library's code and tests too)
    // DocCtl.cpp
    void SetViewer(IDispatch* viewer); // binds cdoc as miOmnira does; a non-view: 13
    void setDocMode(const std::string& mode);
    std::string projectName() const;
    void setProjectName(const std::string& name); // through the guard: not an edit
    std::string expName() const;
    void setExpName(const std::string& name);
    bool isEmpty() const;
    bool isDirty() const;
    void lock(QLineEdit& box, bool locked);
    void regionPram(const std::string& parmText);
    void parmDisplay(bool shown);
    void ProjNameTxt_Change();
    void ExpNameTxt_Change();
    void layout();

    // DocCtlDocuments.cpp
    void newDoc(const std::string& dbpath, const std::string& project,
                const std::string& experiment, const std::string& comment);
    bool loadDocument(const std::string& dbname, const std::string& projName,
                      const std::string& expName);
    void justForTestingShouldGoAway(IDispatch* db, IDispatch* mdbUnit, bool& replace);
    void closeDoc();
    void closeDocPolitely();
    bool OfferSave();
    static void AddWholeSpectrumAreas(IEDoc* doc);
    static std::string NextAnalysisName(IDispatch* rawUnit);
    void m_ser_OnOverwrite(IDispatch* db, IDispatch* doc, VARIANT_BOOL& overwrite);
    void m_ser_OnUpdate(IDispatch* db, const std::string& msg, VARIANT_BOOL& abort);

    // DocCtlDelete.cpp
    void killProject(const std::string& docpath, const std::string& project);
    void killExperiment(const std::string& docpath, const std::string& project,
                        const std::string& experiment);
    void killCurrentDoc();

    // DocCtlSaveAnalysis.cpp
    int32_t dorviSaveCurrentDoc(bool saveAs);
    int32_t curDocExist();

    // DocCtlSaveRaw.cpp
    void saveCurrentDoc();
    int32_t scriptCopyID() const;
    void setScriptCopyID(int32_t id);
    bool prevCurDocExist();
    void CopySavedScript(int32_t savedScriptId, const std::string& dbpath,
                         const std::string& project, const std::string& experiment,
                         const std::string& comment);

    // DocCtlScanEvents.cpp (the grid's events are bound to these in DocCtl.cpp)
    void ApplyScanRow(int32_t row);
    void Scanlist_CellPicked(int32_t col, int32_t row);
    void Scanlist_DoubleClicked(int32_t col, int32_t row);
    void Scanlist_LeaveCell(int32_t col, int32_t row, int32_t newCol, int32_t newRow);
    void Scanlist_KeyPress(int16_t& keyAscii);
    void Scanlist_KeyUp(int16_t& keyCode, int16_t& shift);
    void Scanlist_CheckClicked(int32_t col, int32_t row);
    void Scanlist_CellChanged(int32_t col, int32_t row);

    // DocCtlScanChanges.cpp
    void changeScanlist(int32_t col, int32_t row);
    void scanlistKeyDown(int16_t& keycode, int16_t& shift);

    // DocCtlViewEvents.cpp
    void CDoc_SpectumListChanged(IEDoc* cdoc, ISpectrumDataset* curspec, int16_t cycle);
    void CDoc_SpectrumChanged(ISpectrumDataset* ospec, ISpectrumDataset* nspec);
    void cdoc_DPTrack(int16_t cycle, std::string& element);

    // Raises DocStatus.
    void raiseDocStatus(const std::string& msg);

    // --- public variables and fields of the panel
    com::ComPtr<IDispatch> cdocin;
    std::string DefaultDataDir;
    std::string LastRunDateTxt;

protected:
    void Initialize() override;
    void ReadProperties(const ui::PropertyBag& bag) override;
    void WriteProperties(ui::PropertyBag& bag) override;
    void Resize() override;
    void Terminate() override;

private:
    void bindViewEvents(); // DocCtl.cpp: the view's DPTrack, SpectrumChanged, SpectumListChanged

    // children
    QLabel* m_PnameLabel = nullptr;
    QLineEdit* m_ProjNameTxt = nullptr;
    QLabel* m_Label2 = nullptr;
    QLineEdit* m_ExpNameTxt = nullptr;
    QLabel* m_lblExpDesc = nullptr;
    QLineEdit* m_ExpDescTxt = nullptr;
    QLabel* m_Label1 = nullptr;
    QLineEdit* m_AnalysisNameTxt = nullptr;
    QGroupBox* m_Frame1 = nullptr;
    QListWidget* m_fpList1 = nullptr;
    grid::Spread m_Scanlist;
    // Deleted with the panel: it watches m_Scanlist, which the panel owns.
    QPointer<grid::SpreadView> m_ScanlistView;

    // fields of the Parts
    com::ComPtr<IDispatch> m_cdoc;    // the bound view (ViewCtl)
    com::ComPtr<IDispatch> m_ser;     // the serializer of the save under way
    com::WeakRef<IDispatch> m_parent; // the host form
    std::string m_docMode;
    bool m_showIn = false;
    std::string m_activeRegion;
    bool m_settingProject = false;
    bool m_settingExperiment = false;
    bool m_projectEdited = false;
    bool m_experimentEdited = false;
    bool m_applyingRow = false;
    bool m_changingList = false;
    bool m_applyScanRowBusy = false;
    // After the objects they watch.
    com::ComPtr<com::EventSink> m_viewSink; // DPTrack, SpectrumChanged, SpectumListChanged
    com::Connection m_viewConnection;
    com::ComPtr<com::EventSink> m_serSink; // OnOverwrite, OnUpdate of m_ser
    com::Connection m_serConnection;
};

// The library's most recently initialized document panel (gDocPanel) is viewerState().GDocCtl.
