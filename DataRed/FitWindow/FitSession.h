// The rules of the interactive fitting window (TFormSpectrumChild) without its widgets: the
// engine peak list of the fit range, the table rows that show its peaks, the boxes' geometry on
// the chart, the editing / displaying / fitting states and the fit itself. The form shows what
// this holds and forwards the user's actions; tests drive it without a window.
#pragma once

#include "DataRed/FitWindow/FitDialogs.h"
#include "DataRed/FitWindow/SpecChartModel.h"
#include "DataRed/PkListClone/PeakList.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

enum class TFitWindowState { None, ChartAttached, EditingPeaks, DisplayingPeaks, Fitting };

// What a click into the plot does.
enum class TPlotHandler { None, FirstMouseDown, MouseDown };

enum class TMouseButton { Left, Right, Middle };

// A box on the plot: left, top, width, height in plot pixels.
struct TBoxRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const TBoxRect&) const = default;
};

// What changed, for the form: which boxes to place again by the box rule.
struct TFitChange {
    bool PlaceAllBoxes = false;
    const PKFIT::Peak* PlaceBox = nullptr;
};

// The answer of the state list of a parameter cell.
enum class TStateChoice { Float, Fix, Constrain };

class TFitSession {
public:
    // Initial values of the constraint dialog's edits.
    static constexpr double InitialInterval = 1.5;
    static constexpr double InitialRatio = 0.5;
    // A peak placed by a click.
    static constexpr double NewPeakWidth = 1.1; // eV
    static constexpr double NewPeakGaussPct = 80.0;
    static constexpr double NewPeakAsymmPct = 0.0;
    static constexpr double NewPeakDefaultHeight = 10.0;

    explicit TFitSession(TFitDialogs& dialogs);
    TFitSession(const TFitSession&) = delete;
    TFitSession& operator=(const TFitSession&) = delete;
    ~TFitSession();

    // The chart the window draws on (not owned; it lives as long as the window).
    void AttachChart(TSpecChartModel* chart);
    TSpecChartModel* Chart() const { return m_chart; }

    // Starts peak editing over chart points first..last with the opener's background (descending
    // energy, last - first + 1 values) or none. False without a chart or when already editing,
    // displaying or fitting.
    bool BeginPeakEdit(int32_t first, int32_t last, std::optional<std::span<const int32_t>> bck);
    // Switches the bottom of the window from the instructions to the peak table (once).
    void ShowPeakTable();

    // A press on the plot at pixel (x, y), through the current plot handler. Returns the peak it
    // added, or null.
    PKFIT::Peak* PlotMouseDown(TMouseButton button, int x, int y);
    // Adds a peak at energy e by the click rule; null when e is outside the fit range.
    PKFIT::Peak* AddPeakAtEnergy(double e);
    // Appends an engine peak (taking it over), names an unnamed one "Pk%02d" with its number and
    // appends its table row.
    PKFIT::Peak* AddFitPeak(std::unique_ptr<PKFIT::Peak> peak);
    // Releases the peak's slaves, removes its row and takes it out of the list (freed).
    void DropFitPeak(PKFIT::Peak* peak);

    // Table: row 0 is the header; row r >= 1 shows the list's (r-1)-th peak.
    int RowCount() const;
    PKFIT::Peak* PeakOfRow(int row) const;
    int RowOfPeak(const PKFIT::Peak* peak) const;
    std::vector<std::string> RowTexts(int row) const;
    // Applies a text typed into a value or name cell; shows the refusal messages. True when the
    // peak changed; boxMoved tells whether its box must be placed again.
    bool ApplyCellText(int row, int column, const std::string& text, bool* boxMoved = nullptr);
    // The pop-over state list's choice for a state cell (Float, Fix; Constrain opens the
    // constraint dialog).
    void ApplyStateChoice(int row, int column, TStateChoice choice);
    std::string StateCellHint(int row, int column) const;

    // Boxes.
    bool BoxesVisible() const;
    TBoxRect PeakBoxRect(const PKFIT::Peak& peak) const;
    // The user moved or resized a peak's box: its width, centre and height follow the box.
    void PeakFromBox(PKFIT::Peak& peak, const TBoxRect& box);
    // The rule applied while a box moves: it stands on the background and its centre stays in
    // the fit range.
    TBoxRect ConstrainBoxPosition(const TBoxRect& proposed) const;

    // Peak menus.
    void NamePeak(PKFIT::Peak* peak);
    // "Delete Peak" of a box: asks about dependents first.
    bool DeletePeakWithConfirmation(PKFIT::Peak* peak);
    // "Delete row": no dependents question.
    void DeleteRow(int row);
    // "Delete all peaks" after "Remove all peaks?".
    bool DeleteAllPeaks();

    // Modes and the fit.
    void DisplayPeaks();
    void EditPeaksAgain();
    // "Begin &Fit". Returns the fit figure, or -1 when no fit returned.
    double Fit();

    TFitWindowState State() const { return m_state; }
    TPlotHandler PlotHandler() const { return m_plotHandler; }
    bool TableShown() const { return m_tableShown; }
    bool TableEnabled() const { return m_tableEnabled; }
    bool EditModeSelected() const { return m_editModeSelected; }
    bool DisplayModeSelected() const { return m_displayModeSelected; }
    const std::string& Hint() const { return m_hint; }
    PKFIT::TPeakList* PeakList() const { return m_pklist.get(); }
    int32_t FirstIndex() const { return m_firstIndex; }
    int32_t LastIndex() const { return m_firstIndex + (m_pklist ? m_pklist->Npts() : 0) - 1; }
    int BackgroundColumn() const { return m_backgroundColumn; }
    int PeakSumColumn() const { return m_peakSumColumn; }
    // The chart column of a peak's curve; -1 before it was first displayed.
    int PeakSeriesColumn(const PKFIT::Peak* peak) const;
    TFitDialogs& Dialogs() const { return *m_dialogs; }
    void SetDialogs(TFitDialogs& dialogs) { m_dialogs = &dialogs; }

    double LastInterval() const { return m_lastInterval; }
    double LastRatio() const { return m_lastRatio; }
    void SetLastInterval(double v) { m_lastInterval = v; }
    void SetLastRatio(double v) { m_lastRatio = v; }

    // Called to repaint the chart at once (fit progress).
    std::function<void()> OnRepaint;
    // Called after the rows, boxes or states changed, so the form can show them again; it names
    // the boxes that must be placed again by the box rule (new boxes are always placed).
    std::function<void(const TFitChange& change)> OnChanged;

    // The lock token of the window on its peak list.
    PKFIT::TLockToken LockToken() const;

private:
    int32_t BackgroundCountAt(double energy) const;
    int32_t DataIndexOf(double energy) const;
    void WritePeakSum();
    void WritePeakSeries(PKFIT::Peak& peak);
    void SetPeakSeriesVisible(bool visible);
    void BackToEditing();
    void Changed(const TFitChange& change = {});

    TFitDialogs* m_dialogs;
    TSpecChartModel* m_chart = nullptr;
    std::unique_ptr<PKFIT::TPeakList> m_pklist;
    TFitWindowState m_state = TFitWindowState::None;
    TPlotHandler m_plotHandler = TPlotHandler::None;
    int32_t m_firstIndex = 0;
    int m_backgroundColumn = -1;
    int m_peakSumColumn = 0;
    std::map<const PKFIT::Peak*, int> m_peakSeries;
    bool m_tableShown = false;
    bool m_tableEnabled = true;
    bool m_editModeSelected = true;
    bool m_displayModeSelected = false;
    std::string m_hint;
    double m_lastInterval = InitialInterval;
    double m_lastRatio = InitialRatio;
};

// The error box of the window's messages (MessageDlg of the error kind with an OK button).
void ShowError(const std::string& message);
