// The "V1 Curves" tab of the set-up form: the calibration of the analyser's focus voltage V1.
// For resolutions 1 to 4 the operator sets up a V1 curve at a low and at a high test binding
// energy in the parameter workbook; the V1 test measures the included curves, shows the count
// rate and the curve, and writes each curve's V1 max; "Calculate" fits per resolution the line
// V1 = slope x Vr + intercept through the two points, and "Update registry" stores slopes and
// intercepts in the instrument configuration. The curve set-up is kept in the registry from one
// opening of the form to the next.
#pragma once

#include "VtSetup/CalibrationTab.h"
#include "VtSetup/ControlForm.h"
#include "VtSetup/FormControls.h"
#include "VtSetup/calibration/V1Curve.h"
#include "VtSetup/calibration/V1SlopeInterceptTable.h"
#include "VtSetup/calibration/V1TestParams.h"
#include "platform/chart/Chart.h"
#include "platform/sheet/F1Book.h"

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace vtsetup {

class V1CurveManager : public CalibrationTab {
public:
    // The workbook's objects.
    static constexpr int LB_V1_Spot = 1, BT_Run = 2, BT_Calculate = 3, BT_Update = 4;
    static constexpr uint32_t TestRowColour = 0xFFC0C0;    // blue FF, green C0, red C0
    static constexpr uint32_t ShownCurveColour = 0xFFFF;   // yellow
    static constexpr uint32_t HandEditedColour = 0x8080FF; // the workbook's palette entry 22

    explicit V1CurveManager(TSpControllerForm& form);
    // Saves the curve set-up from the workbook (failures go to the debugger output only).
    ~V1CurveManager() override;

    SetupPage page() const override { return SetupPage::V1Curves; }
    const PageLayout& layout() const override { return m_layout; }
    void controllerAttached() override { LoadSheet(); }
    bool canLeave() override;
    void formClosing() override;
    int* geometryValue(const std::string& name) override;

    // The tab's controls.
    sheet::F1Book SheetV1Params;
    Memo MemoV1;
    Label CountRate;
    ProgressBar BarV1CountRate;
    std::shared_ptr<chart::Chart> ChartV1;

    bool AbortRequested = false;
    bool Running = false;
    std::array<TV1Curve, 10> Curves; // entry 2 r + g; 8 and 9 are never used
    int16_t ShownRes = 0, ShownRange = 0;
    int16_t TestRes = 0, TestRange = 0;
    V1SlopeInterceptTable Table;

    void LoadSheet();
    void RunTest();
    void AbortTest();
    void Calculate();
    void UpdateRegistry();
    void ShowCurve(int res, int range);
    void MarkTestRow(int res, int range);
    bool PrepareCurve(TV1Curve& curve, int res, int range, std::string& error);
    void ShowTable();
    void PointDone(TV1Curve& curve, int32_t point, int32_t counts, bool& stop);
    void CountRateUpdate(TV1Curve& curve, int32_t counts, bool& stop);
    void IdleCheck(TV1Curve& curve, bool& stop);

    // The workbook's events.
    void SheetEndEdit(std::string& editString, bool& cancel);
    void SheetSelChange();
    void SheetObjClick(int objId);

    // The workbook's row of a curve, and a row's curve (false for a row of no curve).
    static int ParamRow(int res, int range) { return 5 + 3 * res + range; }
    static bool CurveOfRow(int row, int& res, int& range);

private:
    void buildSheet();
    void CentreCheckBoxes();
    void mark(int row, int col, uint32_t colour);
    void unmark(int row, int col);
    bool editable(int row, int col) const;
    void log(const std::string& line) { MemoV1.add(line); }
    V1TestParamSet paramsFromSheet() const;

    TSpControllerForm& m_form;
    PageLayout m_layout;
    std::set<int> m_editableCells, m_coefficientCells, m_v1MaxCells;
    sheet::Fill m_defaultPattern;
    std::array<int, 8> m_checkBoxes{}; // the include check boxes' identifiers, in record order
};

} // namespace vtsetup
