/*
 * Runs a peak fitting session on a chart without touching widgets. AttachChart comes first;
 * BeginPeakEdit then builds and locks the peak list and adds the background series, and clicks,
 * cell texts, state choices and box moves edit the peaks. DisplayPeaks writes the curves into
 * chart columns and EditPeaksAgain hides them. Fit unlocks the list, lets a fit manager anneal it
 * and locks it again. The window state, plot handler and mode flags are switched together, and
 * Changed passes the news to the form.
 */
#include "DataRed/FitWindow/FitSession.h"

#include "DataRed/FitWindow/ConstraintEditor.h"
#include "DataRed/FitWindow/PeakTableLayout.h"
#include "DataRed/PkListClone/EConstraintError.h"
#include "DataRed/PkListClone/FitManager.h"
#include "common/Exception.h"
#include "common/TextConversions.h"
#include "platform/ui/MessageBox.h"

#include <algorithm>
#include <cstdio>

using PKFIT::Peak;

namespace {

// Shared by all windows: set while the window switches to displaying peaks.
bool displaySwitchRunning = false;

// Clears the flag on every way out of the scope, exceptions included; a flag left set would block
// DisplayPeaks in all windows. It resets to false, not to the earlier value, so guards on one flag
// must not be nested.
class TFlagGuard {
public:
    explicit TFlagGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    TFlagGuard(const TFlagGuard&) = delete;
    TFlagGuard& operator=(const TFlagGuard&) = delete;
    ~TFlagGuard() { m_flag = false; }

private:
    bool& m_flag;
};

// Wrap one setter per call: a refused value then does not keep the following setters from running.
// Exceptions of other types pass through.
template <typename Setter> void setIgnoringConstraintError(Setter set) {
    try {
        set();
    } catch (const PKFIT::EConstraintError&) {
        // the engine refused the value: that parameter stays as it was, without a message
    }
}

std::string formatText(const char* format, double value) {
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

void ShowError(const std::string& message) {
    MessageBox(message, "Error", MB_OK | MB_ICONERROR);
}

TFitSession::TFitSession(TFitDialogs& dialogs) : m_dialogs(&dialogs) {}

TFitSession::~TFitSession() = default;

// The session's own address serves as token, so it differs between live sessions and is the same
// for Lock and Unlock.
PKFIT::TLockToken TFitSession::LockToken() const {
    return reinterpret_cast<PKFIT::TLockToken>(this);
}

void TFitSession::AttachChart(TSpecChartModel* chart) {
    m_chart = chart;
    m_state = TFitWindowState::ChartAttached;
    Changed();
}

bool TFitSession::BeginPeakEdit(int32_t first, int32_t last,
                                std::optional<std::span<const int32_t>> bck) {
    if (!m_chart || !m_chart->HasData())
        return false;
    if (m_state == TFitWindowState::EditingPeaks || m_state == TFitWindowState::DisplayingPeaks ||
        m_state == TFitWindowState::Fitting)
        return false;
    if (first < 0 || last < first || last >= m_chart->NumberOfPoints())
        throw Exception("BeginPeakEdit: fit range outside the chart's points");
    // Both ends belong to the range: first 10 and last 19 give 10 points.
    const int32_t n = last - first + 1;
    if (bck && bck->size() < static_cast<std::size_t>(n))
        throw Exception("BeginPeakEdit: background shorter than the fit range");
    const CDataFile& data = *m_chart->DataFile();
    const double start = data.EnergyOfIndex(first);
    const double step = data.EnergyOfIndex(first + 1) - start;
    m_pklist = std::make_unique<PKFIT::TPeakList>(data.GetDataPtr(static_cast<uint32_t>(first), 0),
                                                  start, n, step, first, first);
    // The list stays locked while peaks are edited; Fit opens it with the same token and locks it
    // again afterwards.
    m_pklist->Lock(LockToken());
    if (bck)
        m_pklist->SetBackground(*bck);
    m_firstIndex = first;
    // The background is read back from the list, so the chart gets a series even when the opener
    // passed none. Box positions and the heights of clicked peaks are later measured from this
    // column.
    std::vector<int32_t> background(static_cast<std::size_t>(n));
    m_pklist->BackgroundAsLongs(background, false);
    m_backgroundColumn =
        m_chart->AddDataSeries("Background", true, clDarkRed, n, background, nullptr, first);
    m_plotHandler = TPlotHandler::FirstMouseDown;
    m_state = TFitWindowState::EditingPeaks;
    Changed();
    return true;
}

void TFitSession::ShowPeakTable() {
    if (m_tableShown)
        return;
    m_tableShown = true;
    m_plotHandler = TPlotHandler::MouseDown;
    Changed();
}

Peak* TFitSession::PlotMouseDown(TMouseButton button, int x, int y) {
    switch (m_plotHandler) {
    case TPlotHandler::None:
        return nullptr;
    // The first press shows the table and then goes on, so a left click also places a peak.
    // Another button shows the table but adds nothing.
    case TPlotHandler::FirstMouseDown:
        ShowPeakTable();
        break;
    case TPlotHandler::MouseDown:
        break;
    }
    if (button != TMouseButton::Left || !m_chart)
        return nullptr;
    return AddPeakAtEnergy(m_chart->EnergyAtPixel(x));
}

// The cast drops the fraction: with LowBe 280 and Step 0.5, energy 281.75 gives 3.5 and so index
// 3. Needs an attached chart with data.
int32_t TFitSession::DataIndexOf(double energy) const {
    const CDataFile& data = *m_chart->DataFile();
    return static_cast<int32_t>((energy - data.LowBe()) / data.Step());
}

int32_t TFitSession::BackgroundCountAt(double energy) const {
    return m_chart->CountAt(m_backgroundColumn, DataIndexOf(energy));
}

Peak* TFitSession::AddPeakAtEnergy(double e) {
    if (!m_pklist || !m_chart)
        return nullptr;
    if (e < m_pklist->Start() || e > m_pklist->End())
        return nullptr;
    const int32_t index = DataIndexOf(e);
    const int32_t c = m_chart->CountAt(0, index);
    const int32_t b = m_chart->CountAt(m_backgroundColumn, index);
    // The height is what rises above the background: counts of 500 over 120 give 380. At or below
    // the background the default is used, so the new box still has a height to grab.
    const double height = c > b ? double(c - b) : NewPeakDefaultHeight;
    auto peak = std::make_unique<Peak>(e, NewPeakWidth, height, NewPeakGaussPct, NewPeakAsymmPct,
                                       m_pklist->Start(), m_pklist->EStep(), m_pklist->Npts(), "");
    peak->FixParam(PKFIT::ptGauss);
    peak->FixParam(PKFIT::ptAsymm);
    return AddFitPeak(std::move(peak));
}

Peak* TFitSession::AddFitPeak(std::unique_ptr<Peak> peak) {
    if (!peak || !m_pklist)
        return nullptr;
    if (!m_tableShown)
        ShowPeakTable();
    // The plain pointer is taken before the move empties the unique_ptr; from Add on the list owns
    // the peak.
    Peak* added = peak.get();
    m_pklist->Add(std::move(peak));
    // Named after Add, once the peak is in the list: Number 3 gives "Pk03", and 100 gives "Pk100"
    // since the width is only a minimum.
    if (added->PeakName().empty()) {
        char name[32];
        std::snprintf(name, sizeof name, "Pk%02d", static_cast<int>(added->Number()));
        added->SetPeakName(name);
    }
    Changed({false, added});
    return added;
}

// Frees the peak, so the caller's pointer is dead afterwards. A null pointer or a peak not in the
// list is ignored.
void TFitSession::DropFitPeak(Peak* peak) {
    if (!m_pklist || RowOfPeak(peak) < 1)
        return;
    peak->ReleaseAllSlaves();
    // The chart column is hidden, not removed. The map entry must go because its key is the peak's
    // address, which a later peak could get again and then inherit this column.
    if (const auto series = m_peakSeries.find(peak); series != m_peakSeries.end()) {
        m_chart->SetColumnVisible(series->second, false);
        m_peakSeries.erase(series);
    }
    m_pklist->Remove(peak); // freed here
    // With no peaks left the window returns to its instructions, and the next press counts as a
    // first one again.
    if (m_pklist->Count() == 0) {
        m_tableShown = false;
        m_plotHandler = TPlotHandler::FirstMouseDown;
    }
    Changed();
}

int TFitSession::RowCount() const {
    return 1 + (m_pklist ? m_pklist->Count() : 0);
}

Peak* TFitSession::PeakOfRow(int row) const {
    if (!m_pklist || row < 1)
        return nullptr;
    return m_pklist->Items(row - 1);
}

// Compares addresses without reading the peak, and returns -1 for one that is not listed. Other
// methods use this as their membership test.
int TFitSession::RowOfPeak(const Peak* peak) const {
    if (!m_pklist || !peak)
        return -1;
    for (int32_t i = 0; i < m_pklist->Count(); ++i) {
        if (m_pklist->Items(i) == peak)
            return i + 1;
    }
    return -1;
}

std::vector<std::string> TFitSession::RowTexts(int row) const {
    using namespace PeakTable;
    std::vector<std::string> texts(ColumnCount);
    Peak* peak = PeakOfRow(row);
    // No peak means the header for row 0 and otherwise blank cells; the vector has ColumnCount
    // entries in each case.
    if (!peak) {
        if (row == 0) {
            for (int c = 0; c < ColumnCount; ++c)
                texts[static_cast<std::size_t>(c)] = HeaderText(c);
        }
        return texts;
    }
    auto cell = [&](int column) -> std::string& { return texts[static_cast<std::size_t>(column)]; };
    cell(PeakColumn) = std::to_string(row);
    cell(ValueColumnOfCode(NameCode)) = peak->PeakName();
    for (int code = PKFIT::ptMean; code <= PKFIT::ptAsymm; ++code)
        cell(StateColumnOfCode(code)) = StateText(peak->ConstraintState(code));
    cell(ValueColumnOfCode(PKFIT::ptMean)) = FloatToStrFFixed(peak->Mean(), 6, 2);
    cell(ValueColumnOfCode(PKFIT::ptWidth)) = FloatToStrFFixed(peak->Width(), 6, 2);
    cell(ValueColumnOfCode(PKFIT::ptHeight)) = FloatToStrFFixed(peak->Height(), 8, 0);
    cell(ValueColumnOfCode(PKFIT::ptAsymm)) = FloatToStrFFixed(peak->AsymmPct(), 3, 0);
    cell(ValueColumnOfCode(PKFIT::ptGauss)) = FloatToStrFFixed(peak->GaussPct(), 3, 0);
    cell(AreaColumn) = FloatToStrFGeneral(peak->CurveArea(), 6);
    return texts;
}

// Finds the peak and parameter code from the cell, then parses and checks the text before calling
// a setter, so a refused text leaves the peak as it was. Names are handled first because they are
// not numbers.
bool TFitSession::ApplyCellText(int row, int column, const std::string& text, bool* boxMoved) {
    if (boxMoved)
        *boxMoved = false;
    Peak* peak = PeakOfRow(row);
    const int code = PeakTable::CodeOfColumn(column);
    if (!peak || code == PKFIT::ptInvalid || PeakTable::IsStateColumn(column))
        return false;
    if (code == PeakTable::NameCode) {
        peak->SetPeakName(text);
        Changed();
        return true;
    }
    double x = 0.0;
    try {
        x = common::StrToFloat(text);
    } catch (const Exception& e) {
        ShowError(e.what());
        return false;
    }
    switch (code) {
    case PKFIT::ptMean:
        if (!m_pklist->IsValidValue(PKFIT::ptMean, x)) {
            ShowError("Peak position is out of range");
            return false;
        }
        peak->SetMean(x);
        break;
    case PKFIT::ptHeight:
        peak->SetHeight(x);
        break;
    case PKFIT::ptWidth:
        // Written as a negated comparison so that NaN is refused too; exactly 0.05 is also
        // refused.
        if (!(x > 0.05)) {
            ShowError("Invalid value for peak width");
            return false;
        }
        peak->SetWidth(x);
        break;
    case PKFIT::ptGauss:
    case PKFIT::ptAsymm:
        if (x < -100.0 || x > 100.0) {
            ShowError("Value must be between -100 and +100");
            return false;
        }
        if (code == PKFIT::ptGauss)
            peak->SetGaussPct(x);
        else
            peak->SetAsymmPct(x);
        break;
    default:
        return false;
    }
    // PeakBoxRect uses only centre, height and width, so a change of the Gauss or asymmetry
    // percentage refreshes the row without placing the box again.
    const bool moved = code == PKFIT::ptMean || code == PKFIT::ptHeight || code == PKFIT::ptWidth;
    if (boxMoved)
        *boxMoved = moved;
    Changed({false, moved ? peak : nullptr});
    return true;
}

void TFitSession::ApplyStateChoice(int row, int column, TStateChoice choice) {
    Peak* peak = PeakOfRow(row);
    const int code = PeakTable::CodeOfColumn(column);
    if (!peak || !PeakTable::IsStateColumn(column))
        return;
    switch (choice) {
    case TStateChoice::Float:
        peak->FreeParam(code);
        break;
    case TStateChoice::Fix:
        // The tie to a master is dropped before the parameter is fixed, so it does not end up both
        // fixed and a slave.
        peak->Param(code)->ReleaseMaster();
        peak->FixParam(code);
        break;
    case TStateChoice::Constrain:
        TConstraintEditor(*this).ConstrainOne(peak, code);
        break;
    }
    Changed();
}

std::string TFitSession::StateCellHint(int row, int column) const {
    Peak* peak = PeakOfRow(row);
    if (!peak || !PeakTable::IsStateColumn(column))
        return {};
    return peak->Param(PeakTable::CodeOfColumn(column))->Describe();
}

bool TFitSession::BoxesVisible() const {
    return m_state == TFitWindowState::EditingPeaks && m_tableShown;
}

// Energy falls from left to right on the plot, so the left edge is the higher energy: centre 285
// and width 2 span 286 to 284. The box stands on the background and rises by the peak's height.
TBoxRect TFitSession::PeakBoxRect(const Peak& peak) const {
    const double e = peak.Mean();
    const double w = peak.Width();
    const double b = BackgroundCountAt(e);
    const int left = m_chart->PixelOfEnergy(e + w / 2);
    const int right = m_chart->PixelOfEnergy(e - w / 2);
    const int top = m_chart->YOfCount(static_cast<int64_t>(b + peak.Height()));
    const int bottom = m_chart->YOfCount(static_cast<int64_t>(b));
    return {left, top, right - left, bottom - top};
}

// Inverse of PeakBoxRect: edges at 286 and 284 give width 2 and centre 285, and counts of 500 and
// 120 give height 380. A value the engine refuses is skipped while the others still apply.
void TFitSession::PeakFromBox(Peak& peak, const TBoxRect& box) {
    const double eLeft = m_chart->EnergyAtPixel(box.Left);
    const double eRight = m_chart->EnergyAtPixel(box.Left + box.Width);
    const int32_t vTop = m_chart->CountAtPixel(box.Top);
    const int32_t vBottom = m_chart->CountAtPixel(box.Top + box.Height);
    setIgnoringConstraintError([&] { peak.SetWidth(eLeft - eRight); });
    setIgnoringConstraintError([&] { peak.SetMean((eLeft + eRight) / 2); });
    setIgnoringConstraintError([&] { peak.SetHeight(double(vTop) - double(vBottom)); });
    Changed();
}

TBoxRect TFitSession::ConstrainBoxPosition(const TBoxRect& proposed) const {
    if (!m_chart || !m_pklist)
        return proposed;
    // The probe is the middle of the box's bottom edge. With the background at pixel 300 and a
    // height of 80, Top becomes 220, whatever vertical position was proposed.
    const TDataPoint point = m_chart->DataPointAtPixel(proposed.Left + proposed.Width / 2,
                                                       proposed.Top + proposed.Height);
    const int32_t index = std::clamp(point.Index, FirstIndex(), LastIndex());
    TBoxRect box = proposed;
    box.Top = m_chart->YOfCount(m_chart->CountAt(m_backgroundColumn, index)) - proposed.Height;
    // Left changes only when the index had to be clamped, so within the range the box follows the
    // mouse sideways without snapping to points.
    if (index != point.Index)
        box.Left = m_chart->XOfIndex(index) - proposed.Width / 2;
    return box;
}

void TFitSession::NamePeak(Peak* peak) {
    if (RowOfPeak(peak) < 1)
        return;
    if (auto name = m_dialogs->AskPeakName(peak->PeakName(), peak->Mean())) {
        peak->SetPeakName(*name);
        Changed();
    }
}

bool TFitSession::DeletePeakWithConfirmation(Peak* peak) {
    if (RowOfPeak(peak) < 1)
        return false;
    const bool confirmed = peak->ConfirmDelete([this](const PKFIT::TDeleteTreeNode& tree) {
        return m_dialogs->ConfirmDeleteWithDependents(tree);
    });
    if (!confirmed)
        return false;
    DropFitPeak(peak);
    return true;
}

void TFitSession::DeleteRow(int row) {
    Peak* peak = PeakOfRow(row);
    if (!peak)
        return;
    // Leaves display mode first, which hides the curves and brings the table back; in other states
    // this call does nothing.
    EditPeaksAgain();
    DropFitPeak(peak);
}

bool TFitSession::DeleteAllPeaks() {
    if (MessageBox("Remove all peaks?", "Information", MB_YESNO | MB_ICONINFORMATION) != IDYES)
        return false;
    EditPeaksAgain();
    // Count is read again on each pass, as every drop shortens the list; taking the last peak
    // leaves the rows before it in place.
    while (m_pklist && m_pklist->Count() > 0)
        DropFitPeak(m_pklist->Items(m_pklist->Count() - 1));
    return true;
}

void TFitSession::WritePeakSum() {
    const int32_t n = m_pklist->Npts();
    std::vector<int32_t> composite(static_cast<std::size_t>(n));
    m_pklist->CompositeAsLongs(composite, false);
    // Column 0 holds the data, so 0 can stand for "not created yet". Later calls rewrite the same
    // column instead of adding another.
    if (m_peakSumColumn == 0)
        m_peakSumColumn =
            m_chart->AddDataSeries("Peak Sum", true, clYellow, n, composite, nullptr, m_firstIndex);
    else
        m_chart->WriteSeries(m_peakSumColumn, composite);
    m_chart->SetColumnVisible(m_peakSumColumn, true);
}

void TFitSession::WritePeakSeries(Peak& peak) {
    const int32_t n = m_pklist->Npts();
    std::vector<int32_t> values(static_cast<std::size_t>(n));
    m_pklist->BackgroundAsLongs(values, false);
    const auto curve = peak.Curve();
    // The curve is drawn on top of the background and its fraction is cut off: 120 plus 30.7 gives
    // 150. The shorter of the two lengths ends the loop.
    for (std::size_t i = 0; i < values.size() && i < curve.size(); ++i)
        values[i] += static_cast<int32_t>(curve[i]);
    const auto series = m_peakSeries.find(&peak);
    if (series == m_peakSeries.end()) {
        const int column = m_chart->AddDataSeries(peak.PeakName(), true, clActiveCaption, n, values,
                                                  nullptr, m_firstIndex);
        m_peakSeries.emplace(&peak, column);
        return;
    }
    m_chart->WriteSeries(series->second, values);
    m_chart->SetColumnVisible(series->second, true);
}

void TFitSession::SetPeakSeriesVisible(bool visible) {
    for (const auto& [peak, column] : m_peakSeries)
        m_chart->SetColumnVisible(column, visible);
}

int TFitSession::PeakSeriesColumn(const Peak* peak) const {
    const auto series = m_peakSeries.find(peak);
    return series == m_peakSeries.end() ? -1 : series->second;
}

void TFitSession::DisplayPeaks() {
    // The flag is shared, so a call made while any session is switching, for instance from an
    // OnChanged handler below, returns without doing anything.
    if (displaySwitchRunning || !m_pklist || !m_chart)
        return;
    const TFlagGuard running(displaySwitchRunning);
    WritePeakSum();
    for (const auto& peak : m_pklist->Peaks())
        WritePeakSeries(*peak);
    m_tableEnabled = false;
    m_displayModeSelected = true;
    m_editModeSelected = false;
    m_plotHandler = TPlotHandler::None;
    m_state = TFitWindowState::DisplayingPeaks;
    Changed();
}

void TFitSession::EditPeaksAgain() {
    if (m_state != TFitWindowState::DisplayingPeaks)
        return;
    if (m_peakSumColumn != 0)
        m_chart->SetColumnVisible(m_peakSumColumn, false);
    m_pklist->SetConstraintsActive(false);
    SetPeakSeriesVisible(false);
    m_tableEnabled = true;
    m_state = TFitWindowState::EditingPeaks;
    m_plotHandler = m_tableShown ? TPlotHandler::MouseDown : TPlotHandler::FirstMouseDown;
    m_displayModeSelected = false;
    m_editModeSelected = true;
    // All boxes are placed again, since a fit may have moved the peaks while the boxes were
    // hidden.
    Changed({true, nullptr});
}

void TFitSession::BackToEditing() {
    // EditPeaksAgain acts only in the displaying state, so a session still marked as fitting has
    // to be put there first.
    m_state = TFitWindowState::DisplayingPeaks;
    EditPeaksAgain();
}

// Runs the whole fit inside this call and returns its figure, or -1 when the list cannot be
// unlocked, nothing is free to fit or annealing throws.
double TFitSession::Fit() {
    if (!m_pklist || !m_chart)
        return -1.0;
    DisplayPeaks();
    PKFIT::FitManager manager;
    if (!m_pklist->Unlock(LockToken())) {
        MessageBox("Fit Manager unable to initialize", "Fit Manager", MB_OK);
        return -1.0;
    }
    m_state = TFitWindowState::Fitting;
    WritePeakSum();
    // Only the sum stays visible during the fit; the progress handler rewrites that column alone,
    // so single curves would show outdated values.
    SetPeakSeriesVisible(false);
    m_tableEnabled = false;
    m_editModeSelected = m_displayModeSelected = false;
    m_plotHandler = TPlotHandler::None;
    Changed();
    if (OnRepaint)
        OnRepaint();

    // Constraints are switched on before Bind and off again both when Bind refuses and after
    // annealing; editing works with them off.
    m_pklist->SetConstraintsActive(true);
    if (!manager.Bind(m_pklist.get())) {
        ShowError("No free parameters to fit");
        manager.Unbind();
        m_pklist->SetConstraintsActive(false);
        m_pklist->Lock(LockToken());
        BackToEditing();
        return -1.0;
    }
    manager.OnFitProgress = [this](PKFIT::FitManager*, PKFIT::TPeakList* list, bool&) {
        if (!list)
            return;
        WritePeakSum();
        if (OnRepaint)
            OnRepaint();
    };
    // Must come before Anneal, because the catch block relies on these stamped values to put the
    // parameters back.
    manager.StampParams();
    double figure = -1.0;
    bool failed = false;
    try {
        figure = manager.Anneal();
    } catch (const std::exception& e) {
        // Only noted here, without returning, so that unbinding, switching the constraints off and
        // locking the list follow a failure as well.
        failed = true;
        ShowError(std::string("Error during fitting operation: ") + e.what());
        manager.RestoreParams();
    }
    manager.Unbind();
    m_pklist->SetConstraintsActive(false);
    m_pklist->Lock(LockToken());
    // Rewrites the curves from the current parameters and leaves the fitting state, which
    // EditPeaksAgain needs after a failure. A successful fit stays in display mode.
    DisplayPeaks();
    if (failed) {
        EditPeaksAgain();
        figure = -1.0;
    }
    // A figure of 1.234 gives "Chi square was 1.23"; without a positive figure the previous hint
    // stays.
    if (figure > 0)
        m_hint = formatText("Chi square was %.2lf", figure);
    Changed();
    return figure;
}

void TFitSession::Changed(const TFitChange& change) {
    if (OnChanged)
        OnChanged(change);
}
