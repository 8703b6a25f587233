// ViewCtl (VoviZadive.ViewCtl): the spectrum view control. It holds one document of the reduction
// server (cdoc), draws its spectra, backgrounds, fitted peaks and annotations on the chart graph1
// through the graph objects (Spectrum, BackGround, peakobj, Gtext: each model object's ObjectRef),
// keeps the current spectrum, the marker line, the scan marker and the cursor tracker, and raises
// its events to the host and to the library's document panel and composition table.
//
// Children: graph1 (the spectrum chart, GSControl at start), DepthChart (hidden), the tool bar
// ActiveBar1, the pop-up menus pop1, DPPop and mnuSetSpecs, the file dialog ComDlg1. The library's
// own code reaches them through the accessors below; hosts call the members late-bound.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "Viewer/ServerObject.h"
#include "Viewer/interfaces/MirlViewer.h"
#include "platform/chart/EventList.h"
#include "platform/com/EventSink.h"
#include "platform/dao/Database.h"
#include "platform/dao/Workspace.h"
#include "platform/forms/Control.h"
#include "platform/ui/CommonDialog.h"
#include "platform/ui/Event.h"
#include "platform/ui/ToolBarLayout.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace chart {
class ChartWidget;
}
namespace ui {
class PopupMenu;
class QtPopupMenu;
class QtToolBar;
class ToolBar;
} // namespace ui

class ViewCtl : public forms::Control<ViewCtl, _ViewCtl, COCLASS_ViewCtl, __ViewCtl> {
public:
    static com::ModuleLock& moduleLock() { return viewer::mirlViewerLock(); }

    ViewCtl();
    ~ViewCtl() override;

    // --- for the library's code and tests
    chart::ChartWidget& graph1() const { return *m_graph1; }
    chart::ChartWidget& DepthChart() const { return *m_depthChart; }
    ui::ToolBar& ActiveBar1() const;
    ui::PopupMenu& pop1() const;
    ui::PopupMenu& DPPop() const;
    ui::PopupMenu& mnuSetSpecs() const;
    ui::CommonDialog& ComDlg1() { return m_comDlg1; }
    const com::ComPtr<IEDoc>& document() const { return m_cdoc; }
    const com::ComPtr<ISpectrumDataset>& currentSpectrum() const { return m_CSpectrum; }
    // Sets the current spectrum as the CSpectrum put does (raises SpectrumChanged).
    void setCurrentSpectrum(ISpectrumDataset* spec);
    IDispatch* self() { return dispatch(); }

    // --- _ViewCtl: public data members
    HRESULT get_cdoc(IDispatch** pVal) override;
    HRESULT put_cdoc(IDispatch* newVal) override;
    HRESULT get_dEng(IDispatch** pVal) override;
    HRESULT put_dEng(IDispatch* newVal) override;
    HRESULT get_GDynaPref(IDispatch** pVal) override;
    HRESULT put_GDynaPref(IDispatch* newVal) override;
    HRESULT get_scofield(VARIANT* pVal) override;
    HRESULT put_scofield(VARIANT newVal) override;
    HRESULT get_ws(IDispatch** pVal) override;
    HRESULT put_ws(IDispatch* newVal) override;
    HRESULT get_DPCol(IDispatch** pVal) override;
    HRESULT put_DPCol(IDispatch* newVal) override;
    HRESULT get_CGrpID(LONG* pVal) override;
    HRESULT put_CGrpID(LONG newVal) override;
    HRESULT get_ccycle(SHORT* pVal) override;
    HRESULT put_ccycle(SHORT newVal) override;
    HRESULT get_GCElement(BSTR* pVal) override;
    HRESULT put_GCElement(BSTR newVal) override;
    HRESULT get_Gmode(BSTR* pVal) override;
    HRESULT put_Gmode(BSTR newVal) override;
    HRESULT get_GShoIt(VARIANT_BOOL* pVal) override;
    HRESULT put_GShoIt(VARIANT_BOOL newVal) override;
    HRESULT get_MarkerCol(IDispatch** pVal) override;
    HRESULT put_MarkerCol(IDispatch* newVal) override;
    HRESULT get_GCSpectrum(IDispatch** pVal) override;
    HRESULT put_GCSpectrum(IDispatch* newVal) override;
    HRESULT get_DefaultsSet(VARIANT_BOOL* pVal) override;
    HRESULT put_DefaultsSet(VARIANT_BOOL newVal) override;
    HRESULT get_noHeader(VARIANT_BOOL* pVal) override;
    HRESULT put_noHeader(VARIANT_BOOL newVal) override;
    // Frame and document binding
    HRESULT get_MParent(IDispatch** pVal) override;
    HRESULT get_hWnd(LONG* pVal) override;
    HRESULT get_Ref(IDispatch** pVal) override;
    HRESULT put_miParent(IDispatch* newVal) override;
    HRESULT get_miGSControl(IDispatch** pVal) override;
    HRESULT put_miGSControl(IDispatch* newVal) override;
    HRESULT put_miPopMenu(IDispatch* newVal) override;
    HRESULT get_Docleft(SHORT* pVal) override;
    HRESULT put_Docleft(SHORT newVal) override;
    HRESULT get_Doctop(SHORT* pVal) override;
    HRESULT put_Doctop(SHORT newVal) override;
    HRESULT get_Popx1(IDispatch** pVal) override;
    HRESULT get_Popx2(IDispatch** pVal) override;
    HRESULT get_popSetSpecs(IDispatch** pVal) override;
    HRESULT get_MDocBar(VARIANT* pVal) override;
    HRESULT get_MarkLink(IDispatch** pVal) override;
    HRESULT put_programdb(VARIANT newVal) override;
    HRESULT get_DocDirty(VARIANT_BOOL* pVal) override;
    HRESULT put_DocDirty(VARIANT_BOOL newVal) override;
    HRESULT get_Visible(VARIANT_BOOL* pVal) override;
    HRESULT put_Visible(VARIANT_BOOL newVal) override;
    HRESULT UpdateDocList(VARIANT* pVal) override;
    HRESULT UPDateSpecList(VARIANT* pVal) override;
    HRESULT el_spectrumChange(IDispatch** spec) override;
    HRESULT AdviseNewAreaPeak(IDispatch** pk, VARIANT* pVal) override;
    HRESULT DorviTryLoadDoc(IDispatch** doc, VARIANT_BOOL* replace, VARIANT* pVal) override;
    HRESULT HookupSpec(VARIANT* pVal) override;
    HRESULT SoftReset(VARIANT* pVal) override;
    HRESULT unSetZoom() override;
    HRESULT setZoom() override;
    HRESULT ZoomProcess(VARIANT* tool) override;
    HRESULT SetArea() override;
    HRESULT UnSetArea() override;
    HRESULT SetPeak() override;
    HRESULT UnSetPeak() override;
    HRESULT get_docPrefix(VARIANT* pVal) override;
    HRESULT put_docPrefix(VARIANT newVal) override;
    // Spectrum series and graph series pool
    HRESULT GetGraphArray(SHORT* pVal) override;
    HRESULT ReturnGraphArray(SHORT* gindx) override;
    HRESULT ResetGraphArray(VARIANT* pVal) override;
    HRESULT get_Scounter(BSTR* pVal) override;
    // Backgrounds, peaks and annotations
    HRESULT AddBGExt(IDispatch** cg, VARIANT* pVal) override;
    HRESULT AddPKExt(IDispatch** pk, VARIANT* pVal) override;
    HRESULT PKCGColorChange(VARIANT* pVal) override;
    HRESULT addAnnotExt(IDispatch** annot, VARIANT* parent, VARIANT* pVal) override;
    HRESULT Dorvi_addAnnotExt(IDispatch** annot, VARIANT* parent, IDispatch** sp,
                              VARIANT* pVal) override;
    // Marker line and cursor tracker
    HRESULT get_MarkerObj(VARIANT* pVal) override;
    HRESULT get_MarkerLine(double* pVal) override;
    HRESULT put_MarkerLine(double newVal) override;
    HRESULT get_IsScanning(VARIANT* pVal) override;
    HRESULT put_IsScanning(VARIANT newVal) override;
    HRESULT get_CursorVisible(VARIANT_BOOL* pVal) override;
    HRESULT put_CursorVisible(VARIANT_BOOL newVal) override;
    HRESULT get_STracker(IDispatch** pVal) override;
    HRESULT ClearTracker(VARIANT* pVal) override;
    // Spectrum list
    HRESULT get_CSpectrum(IDispatch** pVal) override;
    HRESULT put_CSpectrum(IDispatch* newVal) override;
    HRESULT AddSpectrum(VARIANT* rs, VARIANT_BOOL* Visible, IDispatch** pVal) override;
    HRESULT AddSpecObj(IDispatch** spec, BSTR* Persist, VARIANT* pVal) override;
    HRESULT GetSpectrum(SHORT* Snum, IDispatch** pVal) override;
    HRESULT GetSpectrumIndex(IDispatch** spec, SHORT* pVal) override;
    HRESULT GetSpectrumFromGraphIdx(SHORT idx, IDispatch** pVal) override;
    HRESULT SetCurrentSpectrum(SHORT* specnum, VARIANT* pVal) override;
    HRESULT SetFirstVisible() override;
    HRESULT DeleteSpectrum(SHORT* Tnum, VARIANT* pVal) override;
    HRESULT RemoveSpectrumObj(IDispatch** spec) override;
    HRESULT RemoveSpectrum(BSTR sName) override;
    HRESULT RemoveSpectrumNamed(BSTR* Project, BSTR* exp, LONG* ID, VARIANT* pVal) override;
    HRESULT RemoveSpectrumbyIndex(SHORT idx) override;
    HRESULT RemoveTempSpec(VARIANT* pVal) override;
    HRESULT DeleteGroup(LONG* GroupID, BSTR* elname, VARIANT* pVal) override;
    HRESULT AreaRemoved(IDispatch** pk, VARIANT* pVal) override;
    HRESULT CompRemoved(IDispatch** cg, VARIANT* pVal) override;
    HRESULT get_ScanVisible(VARIANT_BOOL* pVal) override;
    HRESULT put_ScanVisible(VARIANT_BOOL newVal) override;
    HRESULT SpecNVisible(SHORT* nvalue, VARIANT_BOOL* vvalue) override;
    // Chart titles and scaling
    HRESULT SetChartTitle(BSTR* Value, VARIANT_BOOL* applyAll, VARIANT_BOOL* inc,
                          VARIANT* pVal) override;
    HRESULT SetChartFooter(BSTR* Value, VARIANT_BOOL* applynow, VARIANT* pVal) override;
    HRESULT Extrescale() override;
    // Capture metadata (ViewCtlCapture.cpp)
    HRESULT get_dbpath(BSTR* pVal) override;
    HRESULT put_dbpath(BSTR newVal) override;
    HRESULT get_Project(BSTR* pVal) override;
    HRESULT put_Project(BSTR newVal) override;
    HRESULT get_Recipe(BSTR* pVal) override;
    HRESULT put_Recipe(BSTR newVal) override;
    HRESULT get_SFunction(BSTR* pVal) override;
    HRESULT put_SFunction(BSTR newVal) override;
    HRESULT get_SOperator(BSTR* pVal) override;
    HRESULT put_SOperator(BSTR newVal) override;
    HRESULT get_Xray(LONG* pVal) override;
    HRESULT put_Xray(LONG newVal) override;
    HRESULT get_XRayType(BSTR* pVal) override;
    HRESULT put_XRayType(BSTR newVal) override;
    HRESULT get_Method(BSTR* pVal) override;
    HRESULT put_Method(BSTR newVal) override;
    HRESULT get_ExperimentName(BSTR* pVal) override;
    HRESULT put_ExperimentName(BSTR newVal) override;
    HRESULT get_Experiment(BSTR* pVal) override;
    HRESULT put_Experiment(BSTR newVal) override;
    HRESULT get_npts(SHORT* pVal) override;
    HRESULT put_npts(SHORT newVal) override;
    HRESULT get_StartTime(DATE* pVal) override;
    HRESULT put_StartTime(DATE newVal) override;
    HRESULT get_ScriptLineNumber(SHORT* pVal) override;
    HRESULT put_ScriptLineNumber(SHORT newVal) override;
    HRESULT get_DetWidth(double* pVal) override;
    HRESULT put_DetWidth(double newVal) override;
    HRESULT get_comment(BSTR* pVal) override;
    HRESULT put_comment(BSTR newVal) override;
    HRESULT get_Sig(BSTR* pVal) override;
    HRESULT put_Sig(BSTR newVal) override;
    HRESULT get_Dither(BSTR* pVal) override;
    HRESULT put_Dither(BSTR newVal) override;
    HRESULT get_Hlin(BSTR* pVal) override;
    HRESULT put_Hlin(BSTR newVal) override;
    HRESULT get_DwellMs(double* pVal) override;
    HRESULT put_DwellMs(double newVal) override;
    HRESULT get_IsScanned(VARIANT_BOOL* pVal) override;
    HRESULT put_IsScanned(VARIANT_BOOL newVal) override;
    HRESULT get_SDateAquired(BSTR* pVal) override;
    HRESULT put_SDateAquired(BSTR newVal) override;
    HRESULT get_region(BSTR* pVal) override;
    HRESULT put_region(BSTR newVal) override;
    HRESULT get_LowBE(double* pVal) override;
    HRESULT put_LowBE(double newVal) override;
    HRESULT get_CenterBE(double* pVal) override;
    HRESULT put_CenterBE(double newVal) override;
    HRESULT get_WindowWidth(double* pVal) override;
    HRESULT put_WindowWidth(double newVal) override;
    HRESULT get_nscans(LONG* pVal) override;
    HRESULT put_nscans(LONG newVal) override;
    HRESULT get_SpotSize(LONG* pVal) override;
    HRESULT put_SpotSize(LONG newVal) override;
    HRESULT get_SpotType(LONG* pVal) override;
    HRESULT put_SpotType(LONG newVal) override;
    HRESULT get_Resolution(LONG* pVal) override;
    HRESULT put_Resolution(LONG newVal) override;
    HRESULT get_EvStep(double* pVal) override;
    HRESULT put_EvStep(double newVal) override;
    HRESULT get_cycle(SHORT* pVal) override;
    HRESULT put_cycle(SHORT newVal) override;
    HRESULT get_user(VARIANT* pVal) override;
    HRESULT put_user(VARIANT newVal) override;
    HRESULT get_IsTemp(VARIANT* pVal) override;
    HRESULT put_IsTemp(VARIANT newVal) override;
    HRESULT get_RegName(BSTR* pVal) override;
    HRESULT put_RegName(BSTR newVal) override;
    HRESULT get_EtchTime(DATE* pVal) override;
    HRESULT put_EtchTime(DATE newVal) override;
    HRESULT get_GroupID(VARIANT* pVal) override;
    HRESULT put_GroupID(VARIANT newVal) override;
    HRESULT get_Spectrum(BSTR* pVal) override;
    HRESULT put_Spectrum(BSTR newVal) override;
    HRESULT get_Template(VARIANT* pVal) override;
    HRESULT put_Template(VARIANT newVal) override;
    HRESULT get_Color(LONG* pVal) override;
    HRESULT put_Color(LONG newVal) override;
    HRESULT get_xShift(VARIANT* pVal) override;
    HRESULT put_xShift(VARIANT newVal) override;
    HRESULT get_BeShift(VARIANT* pVal) override;
    HRESULT put_BeShift(VARIANT newVal) override;
    HRESULT get_SrcEnergy(double* pVal) override;
    HRESULT put_SrcEnergy(double newVal) override;
    HRESULT get_SenFactorExp(VARIANT* pVal) override;
    HRESULT put_SenFactorExp(VARIANT newVal) override;
    HRESULT get_ProjectName(BSTR* pVal) override;
    HRESULT put_ProjectName(BSTR newVal) override;
    HRESULT get_DocDescription(BSTR* pVal) override;
    HRESULT put_DocDescription(BSTR newVal) override;
    HRESULT get_CurrentPeak(IDispatch** pVal) override;
    HRESULT put_CurrentPeak(IDispatch* newVal) override;
    HRESULT GetNextGrpNum(SHORT* grptype, LONG* pVal) override;
    HRESULT GetNextGrpCycle(LONG* grpid, SHORT* pVal) override;
    // Acquisition streaming, recovery file and in-place save (ViewCtlStreaming.cpp)
    HRESULT NewDocObj(BSTR* dbpath, BSTR* Project, BSTR* Experiment, BSTR* comment,
                      VARIANT_BOOL* pVal) override;
    HRESULT NewSpectrum(VARIANT_BOOL* pVal) override;
    HRESULT UpData(VARIANT* buf, LONG* start, LONG* cnt, double* pVal) override;
    HRESULT SaveCDocINPlace(VARIANT AppendOnly) override;
    HRESULT OldSaveCDocINPlace(VARIANT* pVal) override;
    HRESULT get_AppDir(VARIANT* pVal) override;
    HRESULT put_AppDir(VARIANT newVal) override;
    // Document commands (ViewCtlDocument.cpp)
    HRESULT NewDoc(VARIANT* db, VARIANT DocName, VARIANT_BOOL* pVal) override;
    HRESULT KelnoKillExperiment(VARIANT* Src, BSTR* Project, VARIANT* Experiment,
                                VARIANT* pVal) override;
    HRESULT KillExperiment(VARIANT* Src, BSTR* Project, BSTR* Experiment, VARIANT* pVal) override;
    HRESULT loadPriorDoc(BSTR* dbpath, BSTR* Project, BSTR* Experiment, DATE* pVal) override;
    HRESULT XReloadCDoc(IDispatch** cdoc, BSTR* dbname, BSTR* Project, BSTR* Experiment,
                        DATE* pVal) override;
    HRESULT DocClear(VARIANT* pVal) override;
    HRESULT Clear() override;
    HRESULT get_CurrentDocDBname(VARIANT* pVal) override;
    HRESULT get_SetCurrentDatabase(VARIANT* pVal) override;
    HRESULT get_GetDocName(VARIANT* pVal) override;
    HRESULT get_WMFile(BSTR* pVal) override;
    // Tool bar and pop-up commands (ViewCtlToolBar.cpp, ViewCtlPopups.cpp)
    HRESULT ActiveBar1_Click(IDispatch** tool) override;
    HRESULT AreaProcess(IDispatch** tool) override;
    HRESULT PeakProcess(IDispatch** tool) override;
    // Depth-profile chart (ViewCtlDepth.cpp)
    HRESULT RecomputeDP() override;
    HRESULT ShowChart(SHORT* vmode) override;
    HRESULT IsDPloaded(VARIANT_BOOL* pVal) override;
    HRESULT ClearDP() override;
    HRESULT DPList(VARIANT_BOOL* nvalue, VARIANT_BOOL* pVal) override;
    HRESULT SetOmniraMode(VARIANT* pVal) override;
    HRESULT get_CElement(VARIANT* pVal) override;
    HRESULT put_CElement(VARIANT newVal) override;
    HRESULT maxCycle(IDispatch** s, SHORT* pVal) override;
    HRESULT get_ChartShowing(BYTE* pVal) override;
    HRESULT get_ActiveChart(IDispatch** pVal) override;
    // Chart settings, colours and the Scofield table (ViewCtlTitles.cpp, ViewCtlColors.cpp)
    HRESULT PassThroughTitle(LONG* titlesFlag, VARIANT_BOOL* passThrough) override;
    HRESULT ApplyChartSpecialSetting(LONG* role) override;
    HRESULT Repaint() override;
    HRESULT ShowAdjustAxesForm() override;
    HRESULT get_HotspotSize(SHORT* pVal) override;
    HRESULT put_HotspotSize(SHORT newVal) override;
    HRESULT instInit(VARIANT* db) override;
    HRESULT loadcolors(VARIANT* pVal) override;
    HRESULT EditScofield() override;
    HRESULT dist(VARIANT* A, VARIANT* B, LONG* pVal) override;
    HRESULT ResetElementList(VARIANT_BOOL* pVal) override;
    // Legacy graph members (ViewCtlEvents.cpp)
    HRESULT GetGCoord(VARIANT X, VARIANT Y, VARIANT* ox, VARIANT* oy, VARIANT* pVal) override;
    HRESULT Zoom(SHORT* X1, SHORT* X2, VARIANT xmin, VARIANT YMax, VARIANT* pVal) override;
    HRESULT get_POINTS(VARIANT* pVal) override;
    HRESULT HardReset() override;
    HRESULT get_Symbol(VARIANT* pVal) override;
    HRESULT put_Symbol(VARIANT newVal) override;

    // The tool bar's layout: its five bands with their tools (ViewCtlToolBar.cpp).
    static const ui::ToolBarLayout& barLayout();

protected:
    void Initialize() override;
    void InitProperties() override;
    void ReadProperties(const ui::PropertyBag& bag) override;
    void WriteProperties(ui::PropertyBag& bag) override;
    void Resize() override;
    void Terminate() override;

private:
    // The document and its events
    void loadControl();
    void readConfiguration();
    void raiseSpectrumChanged(ISpectrumDataset* ospec, ISpectrumDataset* nspec);
    void raiseSpectrumListChanged(int16_t cycle);
    void dorviTryLoadDoc(const com::ComPtr<IEDoc>& doc, bool& replace);
    void setVisible(bool value);
    // SetOmniraMode: back from the depth chart to the spectrum chart.
    void setOmniraMode();
    // Series and graph objects
    void hookupSpec();
    void addBGExt(ICompositionGroup* cg);
    void addPKExt(IPeak* pk);
    void addAnnotation(IAnnotation* annot, const VARIANT& parent, ISpectrumDataset* spec);
    // Spectrum list
    com::ComPtr<ISpectrumDataset> addSpectrum(IUnknown* rs);
    void addSpecObj(ISpectrumDataset* spec, const std::string& persist);
    com::ComPtr<ISpectrumDataset> spectrumAt(int16_t position) const;
    int16_t spectrumIndex(ISpectrumDataset* spec) const;
    void setCurrentSpectrumAt(int16_t specnum);
    void setFirstVisible();
    void deleteSpectrum(int16_t tnum);
    void removeSpectrumObj(ISpectrumDataset* spec);
    void removeSpectrumNamed(const std::string& project, const std::string& exp, int32_t id);
    void removeTempSpec();
    void deleteGroup(int32_t groupId, const std::string& elname);
    void areaRemoved(IPeak* pk);
    void compRemoved(ICompositionGroup* cg);
    void specNVisible(int16_t nvalue, bool vvalue);
    // Titles and scaling
    void setChartTitle(std::string& value, bool& inc);
    void setChartFooter(std::string& value, bool applynow);
    void replaceTitleText(int which, const std::string& text);
    void applyChartSpecialSetting(int32_t role);
    void extrescale();
    void repaint();
    // Markers
    void setScanning(bool scanning);

    // Each part of the control keeps its private routines in a struct of its own source file,
    // a friend of the control: capture metadata, streaming, document commands, tool bar,
    // pop-up commands, depth chart, colours and the Scofield table, keys and chart events.
    struct CapturePart;
    struct StreamingPart;
    struct DocumentPart;
    struct ToolBarPart;
    struct PopupPart;
    struct DepthPart;
    struct ColorsPart;
    struct EventsPart;
    friend struct CapturePart;
    friend struct StreamingPart;
    friend struct DocumentPart;
    friend struct ToolBarPart;
    friend struct PopupPart;
    friend struct DepthPart;
    friend struct ColorsPart;
    friend struct EventsPart;
    // Hooked up once the children exist (Initialize): the tool bar's and pop-up menus' events
    // (ViewCtlToolBar.cpp), the depth chart's events (ViewCtlDepth.cpp), the spectrum chart's
    // events and the keys (ViewCtlEvents.cpp).
    void wireToolBar();
    void wireDepthChart();
    void wireChartEvents();

    // Children (owned by the widget)
    chart::ChartWidget* m_graph1 = nullptr;
    chart::ChartWidget* m_depthChart = nullptr;
    ui::QtToolBar* m_activeBar1 = nullptr;
    ui::QtPopupMenu* m_pop1 = nullptr;
    ui::QtPopupMenu* m_dpPop = nullptr;
    ui::QtPopupMenu* m_mnuSetSpecs = nullptr;
    ui::CommonDialog m_comDlg1;

    // Public data members
    com::ComPtr<IEDoc> m_cdoc;
    com::ComPtr<IDispatch> m_dEng;
    com::ComPtr<IDispatch> m_GDynaPref;
    com::Variant m_scofield;
    com::ComPtr<IDispatch> m_ws;
    com::ComPtr<IDispatch> m_DPCol;
    int32_t m_CGrpID = 0;
    int16_t m_ccycle = 0;
    std::string m_GCElement;
    std::string m_Gmode;
    bool m_GShoIt = false;
    com::ComPtr<IDispatch> m_MarkerCol;
    com::ComPtr<IDispatch> m_GCSpectrum;
    bool m_DefaultsSet = false;
    bool m_noHeader = false;

    // Private state
    com::ComPtr<IDispatch> m_GSControl;  // the chart the graph objects draw on
    com::ComPtr<IDispatch> m_PopMenu;    // a host's pop-up menu (miPopMenu)
    com::ComPtr<IDispatch> m_DocTracker; // Tracker
    com::Connection m_trackerEvents;     // its Track, raised again as STrack
    com::ComPtr<com::EventSink> m_trackerSink;
    com::ComPtr<IDispatch> m_RoleMgr;   // ChartPrefRoleMgr
    com::ComPtr<IDispatch> m_ModeLogic; // ViewModeLogic, when the library has one
    com::ComPtr<IDispatch> m_HostForm;
    std::deque<int16_t> m_GraphPool;
    bool m_FirstSetFree = true;
    int32_t m_SeriesCounter = 0;
    bool m_DocDirty = false;
    int16_t m_Docleft = 0;
    int16_t m_Doctop = 0;
    std::string m_dbpath;
    std::string m_docPrefix;
    int16_t m_Symbol = 0;
    com::ComPtr<ISpectrumDataset> m_CSpectrum;
    bool m_IsScanning = false;
    com::ComPtr<IDispatch> m_MarkerObj;  // the marker line (Marker)
    com::ComPtr<IDispatch> m_ScanMarker; // the scan position marker (Marker)
    bool m_loaded = false;

    // Capture metadata
    std::string m_Project; // the project name a new spectrum gets
    std::string m_user;    // the operator
    // (capture state)
    // Streaming
    // (streaming state)
    // The recovery file as last written for the spectrum being acquired: which spectrum (for its
    // identity only) and row, and the scans its counts hold (-1: none written since the last
    // save); and the scans a spectrum not scanned had when its current counts were stored.
    struct RecoveryState {
        const ISpectrumDataset* dataset = nullptr;
        LONG id = 0;
        LONG scans = -1;
        LONG storedScans = 0;
    } m_recovery;
    // Document commands
    std::string m_CurrentDocDBname; // never written: the empty text
    // (document state)
    // Tool bar and pop-up commands
    com::ComPtr<IDispatch> m_EditText; // the text object the text band edits; none is chosen
    std::vector<ui::Subscription> m_barEvents;
    // (tool bar state)
    // Depth chart
    std::vector<chart::Subscription> m_depthEvents;
    std::vector<ui::Subscription> m_depthMenuEvents; // DPPop's clicks
    // (depth state)
    // Colours
    std::array<int32_t, 129> m_ColorTable{}; // entries 0 and 128 stay 0
    // (colours state)
    // Keys and chart events
    std::vector<chart::Subscription> m_chartEvents;
    int16_t m_POINTS = 0;                    // never written
    com::ComPtr<com::EventSink> m_chartSink; // the events of GSControl
    com::Connection m_chartConnection;
    com::ComPtr<com::EventSink> m_popMenuSink; // the click of the host's pop-up menu
    com::Connection m_popMenuConnection;
    // (events state)
};
