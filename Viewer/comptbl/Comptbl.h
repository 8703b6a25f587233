// Comptbl (VoviZadive.Comptbl): the composition table. A workbook of three sheets ("Areas",
// "Peaks", "Composition") kept in step with the current spectrum of the view it follows (cdoc):
// every area peak and every fitted peak becomes a row, and the sheet's formulas turn the areas
// into normalised areas, sensitivity factors, atomic and group percent. The user includes and
// excludes peaks, edits exponents and names, removes areas and groups, copies, saves and prints.
//
// The table's parts, one source file each:
//   Comptbl.cpp          children, life cycle, the program database and the column layout, the
//                        view's events, reloads and the frame of every sheet rebuild
//   ComptblRows.cpp      the rows of the three sheets, the formula builders, RecalAreas,
//                        ResortAreas
//   ComptblCommands.cpp  the tool bar's commands, cell edits, selection, the pop-up menu, keys,
//                        the chemical-ID bounds check, export and printing
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "Viewer/ServerObject.h"
#include "Viewer/interfaces/MirlViewer.h"
#include "common/XlClipboard.h"
#include "platform/com/EventSink.h"
#include "platform/forms/Control.h"
#include "platform/sheet/F1Book.h"
#include "platform/ui/Event.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QPrinter;

namespace sheet {
class SheetView;
}
namespace ui {
class QtPopupMenu;
class QtToolBar;
} // namespace ui

// The columns of every sheet (AreaSht): column n has the letter "A" + n - 1.
enum AreaSht : int32_t {
    CFObjindex = 1,
    cfInc,
    cfXPSLine,
    cfPeakID,
    CFbeShift,
    cfChemShift,
    CFadjedBe,
    cfarea,
    cfNormarea,
    cfFwhm,
    cfAssy,
    cfGauss,
    CFSenitivity,
    cfGroup,
    cfAtom,
    cfSrcEnergy,
    CFevstep,
    cfDwell,
    cfDetWidth,
    cfScans,
    cfexp,
    cfaccumtime,
    cfChemID,
    cfPeakGroup,
    cfGroupCnt,
    CFcrosssec
};

class Comptbl : public forms::Control<Comptbl, _Comptbl, COCLASS_Comptbl, __Comptbl> {
public:
    static com::ModuleLock& moduleLock() { return viewer::mirlViewerLock(); }

    Comptbl();
    ~Comptbl() override;

    // --- children, for the library's code and tests
    sheet::F1Book& comptable() { return m_comptable; }
    sheet::F1Book& f1bookCopy() { return m_f1bookCopy; }
    sheet::SheetView& comptableView() const;
    IDispatch* self() { return dispatch(); }

    // --- _Comptbl
    HRESULT get_OProgramdb(IDispatch** pVal) override;
    HRESULT putref_OProgramdb(IDispatch* newVal) override;
    HRESULT get_cdoc(IDispatch** pVal) override;
    HRESULT putref_cdoc(IDispatch* newVal) override;
    HRESULT RedrawAreas() override;
    HRESULT RedrawPeaks() override;
    HRESULT RedrawComposit() override;
    HRESULT CDoc_SpectumListChanged(IDispatch** cdoc, IDispatch** curspec, SHORT* cycle) override;
    HRESULT CheckChemIDBoundries() override;
    HRESULT RecalAreas() override;
    HRESULT ResortAreas() override;
    HRESULT CellAddr(LONG R, LONG Col, BSTR* pVal) override;
    HRESULT GenerateScannedNormAreaFormula(LONG Row, LONG colArea, LONG colScofield, LONG colDbe,
                                           LONG colDwell, LONG colDetWidth, LONG colNScans,
                                           LONG colBe, LONG colShift, LONG colexp,
                                           BSTR* pVal) override;
    HRESULT GenerateNormAreaFormula(LONG Row, LONG colArea, LONG colDbe, LONG colDwell,
                                    LONG colDetWidth, LONG colNScans, LONG colsen,
                                    BSTR* pVal) override;
    HRESULT GenerateSenFormula(LONG Row, LONG colCrossSec, LONG colSrcEnergy, LONG coladjbe,
                               LONG colexp, BSTR* pVal) override;
    HRESULT GenerateUnscannedNormAreaFormula(LONG Row, LONG colArea, LONG colScofield,
                                             LONG colAccumTime, LONG colBe, LONG colShift,
                                             LONG colexp, BSTR* pVal) override;
    HRESULT generateAtomPctFormula(LONG Row, LONG colNormArea, BSTR refNormAreaCol,
                                   BSTR* pVal) override;
    HRESULT generateGrpPctFormula(LONG Row, LONG colNormArea, BSTR refNormAreaCol,
                                  BSTR* pVal) override;
    HRESULT celladdrAbs(LONG R, LONG Col, BSTR* pVal) override;
    HRESULT put_programdb(IDispatch* newVal) override;
    HRESULT get_Comptbl(IDispatch** pVal) override;
    HRESULT get_pagenum(SHORT* pVal) override;
    HRESULT put_pagenum(SHORT newVal) override;
    HRESULT RedrawComptable() override;
    HRESULT OpenClonedSS() override;
    HRESULT copySelection() override;

    // --- the table in C++ (the members above call these; the library's code and tests too)
    // Comptbl.cpp
    void SetViewer(IDispatch* viewer);
    void setProgramdb(IDispatch* database);
    void reload(IEDoc* cdoc, ISpectrumDataset* curspec); // CDoc_SpectumListChanged
    void redrawComptable();
    // The frame of every rebuild around writing the rows of sheet (1, 2, 3).
    void rebuild(int16_t sheet);

    // ComptblRows.cpp
    void redrawAreas();
    void redrawPeaks();
    void redrawComposit();
    void recalAreas();
    void resortAreas();
    static std::string cellAddr(int32_t r, int32_t col);
    static std::string cellAddrAbs(int32_t r, int32_t col);
    static std::string generateScannedNormAreaFormula(int32_t row, int32_t colArea,
                                                      int32_t colScofield, int32_t colDbe,
                                                      int32_t colDwell, int32_t colDetWidth,
                                                      int32_t colNScans, int32_t colBe,
                                                      int32_t colShift, int32_t colexp);
    static std::string generateNormAreaFormula(int32_t row, int32_t colArea, int32_t colDbe,
                                               int32_t colDwell, int32_t colDetWidth,
                                               int32_t colNScans, int32_t colsen);
    static std::string generateSenFormula(int32_t row, int32_t colCrossSec, int32_t colSrcEnergy,
                                          int32_t coladjbe, int32_t colexp);
    static std::string generateUnscannedNormAreaFormula(int32_t row, int32_t colArea,
                                                        int32_t colScofield, int32_t colAccumTime,
                                                        int32_t colBe, int32_t colShift,
                                                        int32_t colexp);
    static std::string generateAtomPctFormula(int32_t row, int32_t colNormArea,
                                              const std::string& refNormAreaCol);
    static std::string generateGrpPctFormula(int32_t row, int32_t colNormArea,
                                             const std::string& refNormAreaCol);

    // ComptblCommands.cpp
    void toolClick(const std::string& tool); // the tool bar's commands by tool name
    void openClonedSS();
    void copySelectionToClipboard();
    void checkChemIDBoundries();
    // Hands the workbook's events, the tool bar's and the pop-up's to the handlers below.
    void connectCommands();
    void shiftChanged(const std::string& text); // the text of "mnuShift" changed
    void selChange();
    void endEdit(std::string& entry); // before the entry reaches the active cell
    void popupClick(int16_t index);
    void keyDown(int16_t& keyCode, int16_t& shift); // a consumed key comes back as 0, 0
    void printPreview();
    void printerSetup();
    void storeColumnWidths();
    // The page settings of the print preview (qrytblprinter) and what it prints.
    struct PrintSettings {
        bool landscape = false;
        double scale = 100;
        double leftMargin = 0.75; // inches
        double rightMargin = 0.75;
        bool fitToPage = false;
        bool headings = true;
        bool gridLines = true;
        std::string header;
    };
    PrintSettings printSettings;
    // The windows of printing; tests replace them.
    std::function<void()> showPrintPreview;
    std::function<void()> showPrinterSetup;
    QWidget* designerWindow() const { return m_designer.window; } // the window of OpenClonedSS

    // --- state (the Parts' fields)
    struct LayoutRow {
        int32_t column = 0;
        std::string caption;
        bool visible = true;
        std::optional<int32_t> width;
        int16_t sheet = 0;
    };
    com::ComPtr<IDispatch> OProgramdb;
    std::vector<com::ComPtr<IPeak>> AreaPeaks;
    std::vector<com::ComPtr<ICompositionGroup>> FittedGroups;
    std::vector<com::ComPtr<IPeak>> PeakRows;
    std::vector<std::pair<int16_t, int16_t>> GroupBlocks{{0, 0}}; // (first row, row count)
    std::vector<LayoutRow> ColumnLayout;
    bool RedrawBusy = false;
    std::string ClipText;

protected:
    void Initialize() override;
    void Resize() override;
    void Terminate() override;

private:
    void bindViewEvents(); // Comptbl.cpp: the events of cdoc
    // ComptblRows.cpp: the data rows of sheet (1, 2, 3), its defined names and its sort, inside
    // the frame of rebuild().
    void writeRows(int16_t sheet);
    void fitColumnsToContents(); // after a rebuild and after the print font

    sheet::F1Book m_comptable;
    sheet::F1Book m_f1bookCopy;
    QPointer<sheet::SheetView> m_comptableView; // deleted before the workbook it shows
    ui::QtToolBar* m_activeBar1 = nullptr;
    ui::QtPopupMenu* m_pop1 = nullptr;
    com::ComPtr<IDispatch> m_cdoc; // the followed view
    com::ComPtr<com::EventSink> m_viewSink;
    com::Connection m_viewConnection;
    // ComptblCommands.cpp
    void reloadFromView(); // from the view's document, current spectrum and cycle
    void editPeak(IPeak& peak, int sheetNo, int row, int col, const std::string& oldText,
                  std::string& entry);
    void editChemID(IPeak& peak, int row, const std::string& oldText, std::string& entry);
    void setSpectrumExponent(double exponent);
    void readPrintSettings();
    QPrinter& printer();
    bool m_editBusy = false;
    bool m_selBusy = false;
    // The copy's window, deleted before the copy (declared after it) or earlier with its parent.
    struct DesignerWindow {
        QPointer<QWidget> window;
        ~DesignerWindow() { delete window.data(); }
    } m_designer;
    std::shared_ptr<QPrinter> m_printer;
    XlClipboard m_xlClipboard; // "Copy To Excel"
    std::vector<ui::Subscription> m_commandEvents;
};
