// The stage side of the position table editor: capturing positions, moving to rows, stepping,
// and converting the table's measurement systems.
#include "capture/globals/GGlobals.h"
#include "capture/schema/CaptureQueries.h"
#include "capture/stage/MotionPanel.h"
#include "capture/stage/NotifyScope.h"
#include "capture/stage/PositionTableEditor.h"
#include "capture/stage/StageMotors.h"
#include "capture/stage/StageState.h"
#include "capture/stage/StageUnits.h"
#include "capture/stage/StageWindows.h"
#include "platform/com/Error.h"
#include "platform/dao/Dao.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"

#include <optional>

namespace capture::stage {

namespace {

std::optional<double> numberOf(const std::string& text) {
    try {
        return vb::CDbl(com::Variant(text));
    } catch (const std::exception&) {
        return std::nullopt; // a cell without a number stays as it is
    }
}

// Motor steps per revolution of R: 25000 for "HPIB", the controller's resolution for "6K4",
// 0 (unknown) otherwise.
double rStepsPerRevolution() {
    const std::string& type = stage().strInterfaceType;
    if (type == InterfaceHPIB)
        return 25000;
    if (type != Interface6K4)
        return 0;
    com::ComPtr<IIPMotorController> motors = GGlobals::GetMotors();
    LONG resolution = 0;
    com::check(motors->get_AxisResolution(AxisR, &resolution));
    return resolution; // the editor's reference goes with this scope
}

} // namespace

void PositionTableEditor::SetStepModeLabel(bool stepping) {
    if (stepping)
        m_stepMode = {"Joystk step enabled", ColorButtonFace, ColorDarkGreen};
    else
        m_stepMode = {"Joystk step disabled", ColorRed, ColorYellow};
    Changed.fire();
}

// --- capture

void PositionTableEditor::cmdGetPos_Click() {
    NotifyScope notify(m_notifyDepth, Changed);
    if (m_busy)
        return;
    // Claims the editor until EnterPositions releases it at the end of the capture. While it is
    // set, further captures, steps and row clicks return early, so an exit added before
    // ProcessPositionInfo must clear it, as the motors-off branch does.
    m_busy = true;
    const StageState& s = stage();
    if (!s.flgMotorsOn) {
        MsgBox(MotorsOffNotice);
        m_busy = false;
        return;
    }
    if (MotionPanel* panel = MotionPanel::loaded())
        panel->cmdGotoPos_Click();
    // The coordinates are read here, after the panel's handler has returned, not when the button
    // is pressed.
    ProcessPositionInfo(s.dPosX, s.dPosY, s.dPosZ, s.dPosR);
}

void PositionTableEditor::ProcessPositionInfo(double x, double y, double z, double r) {
    NotifyScope notify(m_notifyDepth, Changed);
    // A table without rows has no row to update: the position gets a row of its own.
    if (m_autoAdd || RowCount() == 0)
        AddPosition(0, 0, 0, 0);
    // EnterPositions writes to the grid's active row, so adding a row first works as long as
    // AddPosition leaves the new row active.
    EnterPositions(x, y, z, r);
}

// Writes one position into the active row, in the grid and in the database, and ends the claim on
// m_busy. With no valid active row nothing is written, but m_busy is still cleared so that the
// editor does not stay locked.
void PositionTableEditor::EnterPositions(double x, double y, double z, double r) {
    const int32_t row = m_grid.ActiveRow();
    if (row >= 1 && row <= RowCount()) {
        guarded([&] {
            writeCell(ColX, row, x, m_xyzDecimals);
            writeCell(ColY, row, y, m_xyzDecimals);
            writeCell(ColZ, row, z, m_xyzDecimals);
            writeCell(ColR, row, r, m_rDecimals);
            m_grid.SetEditMode(false);
            // Remembered because both unit conversions rebuild the grid and then select this row
            // again.
            m_lastCaptured = row;
            // The database gets the values as passed in, while the cells above are written with
            // the decimals of the table's units.
            storeRow(row, {{"X", com::Variant(x)},
                           {"Y", com::Variant(y)},
                           {"Z", com::Variant(z)},
                           {"R", com::Variant(r)}});
            readRows();
            FormatPosGrid();
            selectRow(row);
        });
    }
    m_busy = false;
}

// --- moves

std::string PositionTableEditor::gotoRow(int32_t row) {
    // The returned text decides what the callers do: "OK" means the move is under way, "NO" ends
    // the request quietly, and any other text, including the one for a missing panel, is shown to
    // the operator through moveRefused.
    MotionPanel* panel = MotionPanel::loaded();
    if (!panel)
        return "The Motion Control Panel is not open.";
    m_grid.SetActiveCell(ColX, row);
    std::string x = cellText(ColX, row), y = cellText(ColY, row), z = cellText(ColZ, row),
                r = cellText(ColR, row);
    return panel->GotoPosition(x, y, z, r, true, row);
}

// The panel started nothing for this request: the editor is ready again and says why.
void PositionTableEditor::moveRefused(const std::string& answer, int32_t row) {
    m_rowSelection = false;
    selectRow(row);
    m_busy = false;
    MsgBox(answer);
}

// Does nothing when the value is unchanged. Any other value goes through fmsStepUpDn_Change, which
// treats it as a request to move the stage, so code that merely wants to record the row must
// assign m_stepValue itself.
void PositionTableEditor::setStepValue(int32_t value) {
    if (value == m_stepValue)
        return;
    m_stepValue = value;
    fmsStepUpDn_Change(value);
}

void PositionTableEditor::fmsStepUpDn_Change(int32_t value) {
    NotifyScope notify(m_notifyDepth, Changed);
    m_stepValue = value;
    if (stage().flgMotorsOn) {
        if (m_busy)
            return;
        // Claimed here because GotoStepRow returns at once unless m_busy is set. From then on
        // GotoStepRow decides whether the claim is released or kept for the running move.
        m_busy = true;
        // With a single row there is nowhere to step to, so the claim is given back and no move is
        // requested.
        if (RowCount() == 1) {
            m_busy = false;
            return;
        }
        m_stepMax = std::max(RowCount(), 1);
        m_stepRow = value;
        GotoStepRow();
    } else {
        // With the motors off the step still selects the row in the grid, and the notice explains
        // why the stage stays put. m_busy is not touched.
        m_stepMax = std::max(RowCount(), 1);
        m_stepRow = value;
        selectRow(m_stepRow);
        MsgBox(MotorsOffNotice);
    }
}

void PositionTableEditor::StepPosUpDown(bool up) {
    NotifyScope notify(m_notifyDepth, Changed);
    m_stepMax = std::max(RowCount(), 1);
    // Up means a smaller row number, since row 1 is at the top. The ends wrap: with 3 rows, up
    // from 1 gives 0 and becomes 3, and down from 3 gives 4 and becomes 1. An empty table counts
    // as a maximum of 1, and GotoStepRow then turns row 1 down as out of range.
    int32_t v = up ? m_stepValue - 1 : m_stepValue + 1;
    if (v < 1)
        v = m_stepMax;
    if (v > m_stepMax)
        v = 1;
    m_stepValue = v;
    // Called directly, not through setStepValue, whose comparison would find the value just stored
    // and drop the step.
    fmsStepUpDn_Change(v);
}

// Requests the move to m_stepRow. Each path that starts no move clears m_busy; after "OK" it stays
// set until EndMotionCleanup, which keeps a second move from starting during the first.
void PositionTableEditor::GotoStepRow() {
    if (!m_busy)
        return;
    if (!stage().flgMotorsOn) {
        MsgBox(MotorsOffNotice);
        m_busy = false;
        return;
    }
    if (m_stepRow < 1 || m_stepRow > RowCount()) {
        m_busy = false;
        return;
    }
    m_rowNumberText = std::to_string(m_stepRow);
    const std::string answer = gotoRow(m_stepRow);
    if (answer == "NO") {
        m_grid.SetEditMode(false);
        m_busy = false;
    } else if (answer != "OK") {
        moveRefused(answer, m_stepRow);
        return;
    }
    selectRow(m_stepRow);
}

void PositionTableEditor::RowNumberClick(int32_t row) {
    NotifyScope notify(m_notifyDepth, Changed);
    if (row < 1 || row > RowCount() || m_busy)
        return;
    // Set before the warning is shown, so that a click or step arriving while the dialog is open
    // is ignored.
    m_busy = true;
    if (!m_warningOff) {
        MoveWarningForm warning;
        warning.shown();
        stageWindows().ShowModal(warning);
        // The choice to hide the warning is kept even when the operator aborts this move.
        if (warning.dontShowAgain)
            m_warningOff = true;
        if (warning.answer == "Abort") {
            m_busy = false;
            return;
        }
    }
    m_stepMax = RowCount() == 1 ? 2 : RowCount();
    m_rowSelection = true;
    const std::string answer = gotoRow(row);
    m_rowNumberText = std::to_string(row);
    // The step control follows the clicked row, so the next step starts from there. Assigning the
    // fields directly avoids the move request that setStepValue would make.
    m_stepValue = row;
    m_stepRow = row;
    // On "OK" neither branch runs: m_busy and m_rowSelection stay set, and EndMotionCleanup
    // selects the row and clears both when called for it.
    if (answer == "NO") {
        m_rowSelection = false;
        selectRow(row);
        m_busy = false;
    } else if (answer != "OK") {
        moveRefused(answer, row);
    }
}

void PositionTableEditor::EndMotionCleanup(int32_t row) {
    NotifyScope notify(m_notifyDepth, Changed);
    // A row below 1 is ignored entirely, so such a call does not release m_busy.
    if (row < 1)
        return;
    m_rowSelection = false;
    selectRow(row);
    m_busy = false;
}

// --- conversions

void PositionTableEditor::ConvertXYZMS(const std::string& oldSystem, const std::string& newSystem) {
    NotifyScope notify(m_notifyDepth, Changed);
    // The rows hold the header's system; a panel unit that differs from it would convert them
    // from the wrong one.
    const std::string from = XyzDecimals(m_headerXms) ? m_headerXms : oldSystem;
    guarded([&] {
        // Rows and header change in one transaction, because the header's unit is what gives the
        // stored numbers their meaning. The members below are updated after it, so a failure
        // leaves them naming the old system.
        dao::inTransaction(*m_db, [&] {
            // A system that XyzDecimals does not know keeps the current number of decimals.
            const int decimals = XyzDecimals(newSystem).value_or(m_xyzDecimals);
            for (int32_t row = 1; row <= RowCount(); ++row) {
                static constexpr const char* fields[] = {"X", "Y", "Z"};
                std::vector<std::pair<const char*, com::Variant>> values;
                for (int32_t col = ColX; col <= ColZ; ++col) {
                    const auto v = numberOf(cellText(col, row));
                    if (!v)
                        continue;
                    const double converted = ConvertXyzValue(*v, from, newSystem);
                    writeCell(col, row, converted, decimals);
                    // The column picks the field name by its distance from ColX: ColX (3) gives
                    // index 0, "X", and ColZ (5) gives index 2, "Z". Cells without a number are
                    // left out of the update.
                    values.emplace_back(fields[col - ColX], com::Variant(converted));
                }
                m_grid.SetEditMode(false);
                storeRow(row, values);
            }
            auto header = capture::schema::OpenQuery(*m_db, "qryTemplateById",
                                                     {{"tid", com::Variant(LONG(m_headerKey))}});
            if (!header->Eof()) {
                header->Edit();
                for (const char* field : {"Xms", "Yms", "Zms"})
                    header->Fields()(field)->SetValue(com::Variant(newSystem));
                header->Update();
            }
        });
        m_headerXms = newSystem;
        for (Header& h : m_headers)
            if (h.key == m_headerKey)
                h.xms = newSystem;
        SetXYZDecimals(newSystem);
        readRows();
        FormatPosGrid();
        selectRow(m_lastCaptured);
    });
}

void PositionTableEditor::ConvertRMS(const std::string& oldSystem, const std::string& newSystem) {
    NotifyScope notify(m_notifyDepth, Changed);
    // The header can hold a tilt mode where the conversion expects "TILT", so a recognised header
    // is represented by m_tableRSystem. The caller's old system serves when the header's is not
    // recognised.
    const std::string from = RDecimals(m_headerRms) ? m_tableRSystem : oldSystem;
    guarded([&] {
        // Fetched before the transaction, so a failing controller call ends the conversion before
        // any row is touched.
        const double s = rStepsPerRevolution();
        const double k = TiltStepsPerDegree(stage().strInterfaceType);
        const std::string& mode = stage().strTiltMode;
        // For "TILT" the header records the current tilt mode; "DEG" and "RAW" are stored as they
        // are.
        const std::string stored = newSystem == "TILT" ? mode : newSystem;
        dao::inTransaction(*m_db, [&] {
            for (int32_t row = 1; row <= RowCount(); ++row) {
                const auto v = numberOf(cellText(ColR, row));
                if (!v)
                    continue;
                // R and the position text are converted and stored as a pair, since the conversion
                // may change both. The grid is not written here; readRows below brings in the new
                // values.
                const RCoordinate converted = ConvertRValue({*v, cellText(ColPosition, row)}, from,
                                                            newSystem, s, k, mode, row);
                storeRow(row, {{"R", com::Variant(converted.r)},
                               {"position", com::Variant(converted.position)}});
            }
            auto header = capture::schema::OpenQuery(*m_db, "qryTemplateById",
                                                     {{"tid", com::Variant(LONG(m_headerKey))}});
            if (!header->Eof()) {
                header->Edit();
                header->Fields()("Rms")->SetValue(com::Variant(stored));
                header->Update();
            }
        });
        m_headerRms = stored;
        for (Header& h : m_headers)
            if (h.key == m_headerKey)
                h.rms = stored;
        SetRDecimals(stored);
        readRows();
        FormatPosGrid();
        selectRow(m_lastCaptured);
    });
}

void PositionTableEditor::ReorientTable(const std::string& mode,
                                        const std::function<double(double)>& map) {
    NotifyScope notify(m_notifyDepth, Changed);
    dao::inTransaction(*m_db, [&] {
        auto header = capture::schema::OpenQuery(*m_db, "qryTemplateById",
                                                 {{"tid", com::Variant(LONG(m_headerKey))}});
        if (!header->Eof()) {
            header->Edit();
            header->Fields()("Rms")->SetValue(com::Variant(mode));
            header->Update();
        }
        for (int32_t row = 1; row <= RowCount(); ++row) {
            const auto v = numberOf(cellText(ColR, row));
            // Rows whose R cell holds no number keep their stored value, and X, Y, Z and the
            // position text are not touched.
            if (v)
                storeRow(row, {{"R", com::Variant(map(*v))}});
        }
    });
    m_headerRms = mode;
    for (Header& h : m_headers)
        if (h.key == m_headerKey)
            h.rms = mode;
    readRows();
    FormatPosGrid();
}

} // namespace capture::stage
