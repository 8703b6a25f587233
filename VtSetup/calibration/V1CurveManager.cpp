#include "VtSetup/calibration/V1CurveManager.h"

#include "VtSetup/ErrorReporting.h"
#include "VtSetup/calibration/ConfigurationEntries.h"
#include "common/CFormat.h"
#include "common/DebugTrace.h"
#include "common/Exception.h"
#include "common/HrCheck.h"
#include "common/TextConversions.h"

#include <cmath>
#include <ctime>
#include <utility>

namespace vtsetup {

namespace {

constexpr int SheetColumns = 13;
constexpr int SheetRows = 22;
// Columns of the parameter rows.
constexpr int LabelCol = 2, RangeCol = 3, ReviewCol = 4, IncludeCol = 5, TestBeCol = 6,
              V1StartCol = 7, V1EndCol = 8, V1StepCol = 9, SecsCol = 10, V1MaxCol = 11, VrCol = 12;
// The slope and intercept rows 19 + r: the new values in 7 and 8, the registry's in 9 and 10.
constexpr int FirstTableRow = 19, NewSlopeCol = 7, NewOffsetCol = 8, SlopeCol = 9, OffsetCol = 10;
constexpr int TestedResolutions = 4;

const char* rangeText(int range) {
    return range == 0 ? "low be" : "high be";
}

int cellIndex(int row, int col) {
    return (row - 1) * SheetColumns + (col - 1);
}

bool holdsNumber(const sheet::F1Book& book, int row, int col, double& number) {
    const sheet::Value value = book.ValueRC(row, col);
    if (const double* d = std::get_if<double>(&value)) {
        number = *d;
        return true;
    }
    return false;
}

std::string todaysDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, "%x", &local);
    return text;
}

} // namespace

bool V1CurveManager::CurveOfRow(int row, int& res, int& range) {
    if (row < ParamRow(0, 0) || row > ParamRow(TestedResolutions - 1, 1))
        return false;
    const int offset = row - ParamRow(0, 0);
    if (offset % 3 == 2)
        return false;
    res = offset / 3;
    range = offset % 3;
    return true;
}

V1CurveManager::V1CurveManager(TSpControllerForm& form)
    : MemoV1("MemoV1"), CountRate("CountRate"), BarV1CountRate(0, 1000),
      ChartV1(std::make_shared<chart::Chart>()), m_form(form) {
    buildSheet();
    for (int r = 0; r < TestedResolutions; ++r) {
        for (int g = 0; g < 2; ++g) {
            for (int col = TestBeCol; col <= V1MaxCol; ++col)
                m_editableCells.insert(cellIndex(ParamRow(r, g), col));
            m_v1MaxCells.insert(cellIndex(ParamRow(r, g), V1MaxCol));
        }
        for (int col = NewSlopeCol; col <= OffsetCol; ++col)
            m_editableCells.insert(cellIndex(FirstTableRow + r, col));
        for (int col : {NewSlopeCol, NewOffsetCol})
            m_coefficientCells.insert(cellIndex(FirstTableRow + r, col));
    }
    for (const auto& [row, col] : {std::pair{1, 4}, {1, 8}, {1, 12}})
        m_editableCells.insert(cellIndex(row, col));

    SheetV1Params.SetOnEndEdit([this](std::string& entry, bool& cancel) {
        m_form.RunHandler([&] { SheetEndEdit(entry, cancel); });
    });
    SheetV1Params.SetOnSelChange([this] { m_form.RunHandler([this] { SheetSelChange(); }); });
    SheetV1Params.SetOnObjClick(
        [this](const std::string&, int id) { m_form.RunHandler([&] { SheetObjClick(id); }); });
    chart::Chart& chart = *ChartV1;
    chart.Aspect.View3D = false;
    chart.Legend.Visible = false;
    chart::Series& series = chart.AddSeries(chart::scPoint);
    series.Name = "Series2";
    series.Title = "SeriesIntensity";
    series.Color = chart::clRed;
    CentreCheckBoxes();
    SheetV1Params.SetActiveCell(ParamRow(0, 0), TestBeCol);
    m_defaultPattern = SheetV1Params.GetPattern();
    SheetV1Params.SetActiveCell(ParamRow(0, 0), ReviewCol);
    ShowTable();
    ShowCurve(0, 0);
    for (const std::string& line : Table.ReadMessages())
        log(line);

    auto panel = row();
    auto rate = column();
    rate->add(&CountRate, 24).add(&BarV1CountRate, PageItem::Stretch);
    panel->add(rate, 60).add(ChartV1.get(), PageItem::Stretch).add(&MemoV1, 335);
    m_layout.add(panel, PageItem::Stretch).add(&SheetV1Params, 305, true);
}

V1CurveManager::~V1CurveManager() {
    try {
        SaveV1Params(paramsFromSheet());
    } catch (const std::exception& e) {
        common::debugTrace("%s\n", e.what()); // saving never keeps the form from closing
    }
}

void V1CurveManager::buildSheet() {
    sheet::F1Book& book = SheetV1Params;
    book.SetMaxRow(SheetRows);
    book.SetMaxCol(SheetColumns);
    book.SetColWidth(1, 2 * 256);
    book.SetColWidth(LabelCol, 16 * 256);
    const auto text = [&](int row, int col, const char* t) { book.SetTextRC(row, col, t); };
    text(1, 2, "Calibration Title");
    text(1, 7, "Operator");
    text(1, 11, "Date");
    text(3, 2, "Spot");
    text(3, 4, "Review");
    text(3, 5, "Include");
    text(3, 6, "V1 Curve set-up parameters");
    text(3, 11, "Results");
    const char* headings[] = {"Test BE",  "V1 Start", "V1 End", "V1 Step",
                              "T / Step", "V1 max",   "Vr max"};
    for (int col = TestBeCol; col <= VrCol; ++col)
        text(4, col, headings[col - TestBeCol]);
    text(17, 7, "New Values");
    text(17, 9, "Registry Values");
    const char* tableHeadings[] = {"Slope", "Intercept", "Slope", "Intercept"};
    for (int col = NewSlopeCol; col <= OffsetCol; ++col)
        text(18, col, tableHeadings[col - NewSlopeCol]);

    // The objects, at the identifiers the tab addresses them by.
    const auto at = [](int col) { return double(col - 1); };
    book.ObjCreate(sheet::ObjectType::DropDown, at(RangeCol), 2, at(RangeCol + 1), 3, LB_V1_Spot);
    book.SetObjName(LB_V1_Spot, "LB_V1_Spot");
    book.SetObjItems(LB_V1_Spot, "100;200;400;800;50;L;L2;L3");
    book.SetObjValue(LB_V1_Spot, XRay400 - 1);
    const std::pair<int, const char*> buttons[] = {
        {BT_Run, "Run Test"}, {BT_Calculate, "Calculate"}, {BT_Update, "Update registry"}};
    // The buttons in the empty row 2, where they stay in sight above the parameter rows.
    for (const auto& [id, caption] : buttons) {
        const double left = at(LabelCol + 2 * (id - BT_Run));
        book.ObjCreate(sheet::ObjectType::Button, left + 0.05, 1.1, left + 1.95, 1.9, id);
        book.SetObjName(id, id == BT_Run         ? "BT_Run"
                            : id == BT_Calculate ? "BT_Calculate"
                                                 : "BT_Update");
        book.SetObjText(id, caption);
    }
    for (int r = 0; r < TestedResolutions; ++r) {
        text(ParamRow(r, 0), LabelCol, common::cformat("RES %d", r + 1).c_str());
        text(FirstTableRow + r, TestBeCol, common::cformat("RES %d", r + 1).c_str());
        for (int g = 0; g < 2; ++g) {
            const int row = ParamRow(r, g);
            text(row, RangeCol, g == 0 ? "Low BE" : "High BE");
            const int id = book.ObjCreate(sheet::ObjectType::CheckBox, at(IncludeCol) + 0.1,
                                          row - 1 + 0.1, at(IncludeCol) + 0.5, row - 1 + 0.9);
            book.SetObjName(id, common::cformat("CB_V1_R%d%s", r + 1, g == 0 ? "LBE" : "HBE"));
        }
    }
    const V1TestParamSet defaults = DefaultV1Params();
    for (int k = 0; k < V1CurveCount; ++k) {
        const V1TestParams& p = defaults[std::size_t(k)];
        const int row = ParamRow(k / 2, k % 2);
        book.SetNumberRC(row, TestBeCol, p.TestBe);
        book.SetNumberRC(row, V1StartCol, p.V1Start);
        book.SetNumberRC(row, V1EndCol, p.V1End);
        book.SetNumberRC(row, V1StepCol, p.V1Step);
        book.SetNumberRC(row, SecsCol, p.SecsPerStep);
    }
}

void V1CurveManager::CentreCheckBoxes() {
    sheet::F1Book& book = SheetV1Params;
    for (int k = 0; k < V1CurveCount; ++k) {
        const int id = book.ObjId(common::cformat("CB_V1_R%d%s", k / 2 + 1, k % 2 ? "HBE" : "LBE"));
        m_checkBoxes[std::size_t(k)] = id;
        if (id == 0)
            continue;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        book.ObjPos(id, x1, y1, x2, y2);
        const double w = x2 - x1, h = y2 - y1;
        x1 = std::floor(x1) + (1 - w) / 2;
        y1 = std::floor(y1) + (1 - h) / 2;
        book.SetObjPos(id, x1, y1, x1 + w, y1 + h);
    }
}

bool V1CurveManager::canLeave() {
    if (!Running)
        return true;
    SetupMessage("Abort V1 test before switching", ui::Icon::Warning);
    return false;
}

void V1CurveManager::formClosing() {
    if (Running)
        AbortTest();
}

int* V1CurveManager::geometryValue(const std::string& name) {
    return name == "V1ParamsTableHeight" ? &m_layout.items[1].size : nullptr;
}

void V1CurveManager::mark(int row, int col, uint32_t colour) {
    SheetV1Params.SetSelection(row, col, row, col);
    SheetV1Params.SetPattern(1, colour, colour);
}

void V1CurveManager::unmark(int row, int col) {
    SheetV1Params.SetSelection(row, col, row, col);
    SheetV1Params.SetPattern(m_defaultPattern.pattern, m_defaultPattern.foreground,
                             m_defaultPattern.background);
}

bool V1CurveManager::editable(int row, int col) const {
    return m_editableCells.count(cellIndex(row, col)) > 0;
}

void V1CurveManager::LoadSheet() {
    std::vector<std::string> problems;
    sheet::F1Book& book = SheetV1Params;
    book.SetTextRC(1, 12, todaysDate());
    if (!m_form.Spectrometer) {
        problems.push_back("Unable to access Spectrometer controller");
    } else {
        V1TestParamSet params = DefaultV1Params();
        try {
            LoadV1Params(params);
        } catch (const std::exception& e) {
            common::debugTrace("%s\n", e.what());
            problems.push_back(e.what());
        }
        try {
            for (int k = 0; k < V1CurveCount; ++k) {
                const V1TestParams& p = params[std::size_t(k)];
                const int r = k / 2, row = ParamRow(r, k % 2);
                book.SetNumberRC(row, TestBeCol, p.TestBe);
                book.SetNumberRC(row, V1StartCol, p.V1Start);
                book.SetNumberRC(row, V1EndCol, p.V1End);
                book.SetNumberRC(row, V1StepCol, p.V1Step);
                book.SetNumberRC(row, SecsCol, p.SecsPerStep);
                double v0 = 0, v1 = 0;
                if (SUCCEEDED(m_form.Spectrometer->CalculateV0V1ByRes(p.TestBe, r, &v0, &v1))) {
                    book.SetNumberRC(row, VrCol, v0);
                } else {
                    static_cast<void>(com::takeErrorInfo());
                    book.SetTextRC(row, VrCol, "#ERROR#");
                    problems.push_back(common::cformat("Error calculating Vr at %g", p.TestBe));
                }
                if (m_checkBoxes[std::size_t(k)])
                    book.SetObjValue(m_checkBoxes[std::size_t(k)], p.Include ? 1 : 0);
            }
        } catch (const std::exception& e) {
            common::debugTrace("%s\n", e.what());
            problems.push_back(e.what());
        }
    }
    if (problems.empty())
        return;
    log("******Errors Loading V1 control form*****");
    for (const std::string& problem : problems)
        log(problem);
}

V1TestParamSet V1CurveManager::paramsFromSheet() const {
    V1TestParamSet params;
    const sheet::F1Book& book = SheetV1Params;
    for (int k = 0; k < V1CurveCount; ++k) {
        const int row = ParamRow(k / 2, k % 2);
        V1TestParams& p = params[std::size_t(k)];
        p.TestBe = book.NumberRC(row, TestBeCol);
        p.V1Start = book.NumberRC(row, V1StartCol);
        p.V1End = book.NumberRC(row, V1EndCol);
        p.V1Step = book.NumberRC(row, V1StepCol);
        p.SecsPerStep = book.NumberRC(row, SecsCol);
        const int id = m_checkBoxes[std::size_t(k)];
        p.Include = id != 0 && book.ObjValue(id) != 0;
    }
    return params;
}

void V1CurveManager::ShowCurve(int res, int range) {
    if (!SETUP_ASSERTE_TEXT(res < 5 && res >= 0 && range >= 0 && range <= 1,
                            "res<5 && res>=0 && range>=0 && range<=1"))
        return;
    sheet::F1Book& book = SheetV1Params;
    book.SetOnSelChange({});
    const int row = book.Row(), col = book.Col();
    unmark(ParamRow(ShownRes, ShownRange), ReviewCol);
    if (res < TestedResolutions)
        mark(ParamRow(res, range), ReviewCol, ShownCurveColour);
    book.SetActiveCell(row, col);
    book.SetSelection(row, col, row, col);
    ShownRes = int16_t(res);
    ShownRange = int16_t(range);
    book.SetOnSelChange([this] { m_form.RunHandler([this] { SheetSelChange(); }); });

    const TV1Curve& curve = Curves[std::size_t(2 * res + range)];
    chart::Series& series = ChartV1->SeriesList.front();
    series.Clear();
    for (int32_t i = 0; i < curve.NumCounts(); ++i)
        series.AddXY(curve.V1Start() + i * curve.V1Step(), curve.Count(i));
    ChartV1->Header.Text = {
        common::cformat("Res %d %s at %.2lf eV", res + 1, rangeText(range), curve.TestBe())};
    ChartV1->changed();
}

void V1CurveManager::MarkTestRow(int res, int range) {
    sheet::F1Book& book = SheetV1Params;
    const int row = book.Row(), col = book.Col();
    for (int r = 0; r < TestedResolutions; ++r)
        for (int g = 0; g < 2; ++g)
            unmark(ParamRow(r, g), LabelCol);
    if (Running)
        mark(ParamRow(res, range), LabelCol, TestRowColour);
    book.SetActiveCell(row, col);
    book.SetSelection(row, col, row, col);
    TestRes = int16_t(res);
    TestRange = int16_t(range);
}

bool V1CurveManager::PrepareCurve(TV1Curve& curve, int res, int range, std::string& error) {
    const sheet::F1Book& book = SheetV1Params;
    const int row = ParamRow(res, range);
    const double testBe = book.NumberRC(row, TestBeCol), v1Start = book.NumberRC(row, V1StartCol),
                 v1End = book.NumberRC(row, V1EndCol), v1Step = book.NumberRC(row, V1StepCol),
                 secs = book.NumberRC(row, SecsCol);
    if (!(secs > 0)) {
        error = "Invalid time/step";
        return false;
    }
    if (!(v1Step > 0)) {
        error = "V1 step must be positive";
        return false;
    }
    if (v1Start < 0) {
        error = "V1 voltages must be positive";
        return false;
    }
    if (!(v1End > v1Start)) {
        error = "V1 End must be greater than V1 Start";
        return false;
    }
    if (!m_form.Spectrometer) {
        error = "Unable to access spectrometer";
        return false;
    }
    {
        com::ComPtr<IAnalyzer> analyzer;
        if (FAILED(m_form.Spectrometer->GetAnalyzer(analyzer.put())) || !analyzer) {
            static_cast<void>(com::takeErrorInfo());
            error = "Unable to access analyzer";
            return false;
        }
    } // the analyser is released before the curve runs
    // Vr of the curve's own resolution (the analyser's present one may be another).
    double vr = 0, v1 = 0;
    if (FAILED(m_form.Spectrometer->CalculateV0V1ByRes(testBe, res, &vr, &v1))) {
        static_cast<void>(com::takeErrorInfo());
        error = "Failure calculating Vr";
        return false;
    }
    curve.Setup(testBe, v1Start, v1End, v1Step);
    curve.SetVr(vr);
    curve.SetSecsPerStep(int32_t(std::trunc(std::min(secs, 1e9))));
    curve.SetResolution(res);
    curve.SetSpot(book.ObjValue(LB_V1_Spot) + 1);
    SheetV1Params.SetNumberRC(row, VrCol, vr);
    return true;
}

void V1CurveManager::RunTest() {
    AbortRequested = false;
    Running = true;
    log("----Beginning V1 calibration scans----");
    SheetV1Params.SetObjText(BT_Run, "Abort Test");
    try {
        SETUP_ASSERTE_TEXT(m_form.procState == SP_NONE && m_form.spState == ST_IDLE,
                           "m_form->procState==TSpControllerForm::SP_NONE && "
                           "m_form->spState==TSpControllerForm::ST_IDLE");
        m_form.procState = SP_V1_TEST;
        for (int k = 0; k < V1CurveCount && !AbortRequested; ++k) {
            const int r = k / 2, g = k % 2;
            const int box = m_checkBoxes[std::size_t(k)];
            if (box == 0 || SheetV1Params.ObjValue(box) == 0)
                continue;
            TV1Curve& curve = Curves[std::size_t(k)];
            try {
                std::string error;
                if (!PrepareCurve(curve, r, g, error)) {
                    log(common::cformat("Skipping res %d %s: %s", r + 1, rangeText(g),
                                        error.c_str()));
                    continue;
                }
                log(common::cformat("Starting res %d %s", r + 1, rangeText(g)));
                curve.OnPoint = [this](TV1Curve& c, int32_t i, int32_t n, bool& stop) {
                    PointDone(c, i, n, stop);
                };
                curve.OnCountRate = [this](TV1Curve& c, int32_t n, bool& stop) {
                    CountRateUpdate(c, n, stop);
                };
                curve.OnIdle = [this](TV1Curve& c, bool& stop) { IdleCheck(c, stop); };
                curve.ProcessMessages = [this] { m_form.ProcessMessages(); };
                MarkTestRow(r, g);
                curve.Run(m_form.Spectrometer);
                if (curve.Valid()) {
                    SETUP_ASSERTE_TEXT(curve.V1Max() >= 0, "v1.V1Max>=0");
                    SheetV1Params.SetNumberRC(ParamRow(r, g), V1MaxCol, curve.V1Max());
                    unmark(ParamRow(r, g), V1MaxCol);
                }
                BarV1CountRate.setPosition(0);
            } catch (const std::exception& e) {
                log(common::cformat("Skipping res %d %s: %s due to exception %s", r + 1,
                                    rangeText(g), "V1 curve not measured", e.what()));
            }
        }
    } catch (const std::exception& e) {
        ui::Question box;
        box.caption = "Spectrometer setup";
        box.text = e.what();
        box.icon = ui::Icon::Error;
        ui::service()->ask(box);
        log(common::cformat("Abort due to exception: %s", e.what()));
    }
    BarV1CountRate.setPosition(0);
    Running = false;
    MarkTestRow(0, 0);
    SheetV1Params.SetObjText(BT_Run, "Run Test");
    m_form.procState = SP_NONE;
}

void V1CurveManager::AbortTest() {
    AbortRequested = true;
    SheetV1Params.SetObjText(BT_Run, "Run Test");
    if (Running)
        log("----User Abort----");
}

void V1CurveManager::PointDone(TV1Curve& curve, int32_t point, int32_t counts, bool& stop) {
    stop = AbortRequested;
    Running = !AbortRequested;
    if (AbortRequested)
        return;
    const double v1 = point * curve.V1Step() + curve.V1Start();
    if (&curve == &Curves[std::size_t(2 * ShownRes + ShownRange)]) {
        ChartV1->SeriesList.front().AddXY(v1, curve.Count(point));
        ChartV1->Header.Text = {common::cformat("Res %d %s at %.2f eV", TestRes + 1,
                                                rangeText(TestRange), curve.TestBe())};
        ChartV1->changed();
    }
    log(common::cformat("Count Rate at %.2f was %d", v1, int(counts)));
}

void V1CurveManager::CountRateUpdate(TV1Curve& /*curve*/, int32_t counts, bool& stop) {
    const double n = counts > 0 ? double(counts) : 1.0;
    const int e = int(std::ceil(std::log10(n)));
    CountRate.setCaption("10^" + std::to_string(e));
    BarV1CountRate.setPosition(int(std::trunc(double(counts) / std::pow(10.0, e) * 1000)));
    stop = AbortRequested;
    Running = !AbortRequested;
}

void V1CurveManager::IdleCheck(TV1Curve& /*curve*/, bool& stop) {
    stop = AbortRequested;
}

void V1CurveManager::Calculate() {
    const sheet::F1Book& book = SheetV1Params;
    for (int r = 0; r < TestedResolutions; ++r) {
        double vr[2] = {0, 0}, v1[2] = {0, 0};
        bool usable = true;
        for (int g = 0; g < 2 && usable; ++g) {
            const int row = ParamRow(r, g);
            const TV1Curve& curve = Curves[std::size_t(2 * r + g)];
            vr[g] = curve.Valid() ? curve.Vr() : book.NumberRC(row, VrCol);
            if (!holdsNumber(book, row, V1MaxCol, v1[g])) {
                log(common::cformat("Calculate: skipping res %d due to invalid value for V1Max at "
                                    "%s",
                                    r + 1, g == 0 ? "lowbe" : "highbe"));
                usable = false;
            } else if (curve.Valid() && curve.V1MaxAtSweepEnd() && v1[g] == curve.V1Max()) {
                // The count still rose at the sweep's end: the focus lies beyond it.
                log(common::cformat("Calculate: skipping res %d because V1Max at %s (%g V) is the "
                                    "end of its sweep; widen the V1 range and run the test again",
                                    r + 1, g == 0 ? "lowbe" : "highbe", v1[g]));
                usable = false;
            }
        }
        if (!usable)
            continue;
        if (vr[1] == vr[0]) {
            log(common::cformat("Calculate: skipping res %d due to Vr being equal at high and low "
                                "binding energies",
                                r + 1));
            continue;
        }
        const double slope = (v1[1] - v1[0]) / (vr[1] - vr[0]);
        const double intercept = v1[0] - vr[0] * slope;
        SheetV1Params.SetNumberRC(FirstTableRow + r, NewSlopeCol, slope);
        SheetV1Params.SetNumberRC(FirstTableRow + r, NewOffsetCol, intercept);
        unmark(FirstTableRow + r, NewSlopeCol);
        unmark(FirstTableRow + r, NewOffsetCol);
    }
}

void V1CurveManager::UpdateRegistry() {
    if (!m_form.Configurator) {
        SetupMessage("Unable to access configuration information", ui::Icon::Warning);
        return;
    }
    // The configurator is the one writer of the configuration block: the lines start from what
    // it holds now (a Commit or a calibration since the form opened included), the new cells
    // replace theirs, and the whole block is written, reread by the spectrometer and shown again.
    ISpectrometerConfigurator* configurator = m_form.Configurator.get();
    const sheet::F1Book& book = SheetV1Params;
    for (int r = 0; r < V1SlopeInterceptTable::Resolutions; ++r) {
        const std::string slopeName = ResolutionEntry("V1SlopeRes", r + 1);
        const std::string offsetName = ResolutionEntry("V1OffsetRes", r + 1);
        double slope = EntryAsDouble(GetEntryOrRaise(configurator, slopeName));
        double offset = EntryAsDouble(GetEntryOrRaise(configurator, offsetName));
        if (r < TestedResolutions) {
            holdsNumber(book, FirstTableRow + r, NewSlopeCol, slope);
            holdsNumber(book, FirstTableRow + r, NewOffsetCol, offset);
        }
        PutEntry(configurator, slopeName, com::Variant(common::cformat("%lf", slope)),
                 "Configurator->set_ValueEntry(BSTR(slopeName), vSlope)");
        PutEntry(configurator, offsetName, com::Variant(common::cformat("%lf", offset)),
                 "Configurator->set_ValueEntry(BSTR(offsetName), vOffset)");
    }
    bool headed = false;
    WriteConfiguration(m_form, [this, &headed](const std::string& line) {
        if (!std::exchange(headed, true))
            log("------Update Registry-----");
        log(line);
    });
    if (m_form.Spectrometer)
        ReinitializeSpectrometer(m_form, "Spectrometer->InitializeSpectrometer(true)");
    m_form.RefreshConfigSheet();
    Table.Read();
    if (!Table.ReadMessages().empty()) {
        log("------Update Registry-----");
        for (const std::string& line : Table.ReadMessages())
            log(line);
    }
    ShowTable();
}

void V1CurveManager::ShowTable() {
    for (int r = 0; r < TestedResolutions; ++r) {
        SheetV1Params.SetNumberRC(FirstTableRow + r, SlopeCol, Table.Slope(r));
        SheetV1Params.SetNumberRC(FirstTableRow + r, OffsetCol, Table.Offset(r));
    }
}

void V1CurveManager::SheetEndEdit(std::string& editString, bool& cancel) {
    const int row = SheetV1Params.Row(), col = SheetV1Params.Col();
    if (!editable(row, col)) {
        cancel = true;
        return;
    }
    if (m_coefficientCells.count(cellIndex(row, col)))
        mark(row, col, HandEditedColour);
    if (m_v1MaxCells.count(cellIndex(row, col))) {
        if (editString.empty())
            unmark(row, col);
        else
            mark(row, col, HandEditedColour);
    }
    SheetV1Params.SetActiveCell(row, col);
    int res = 0, range = 0;
    if (col != TestBeCol || !CurveOfRow(row, res, range) || !m_form.Spectrometer)
        return;
    try {
        const std::optional<double> be =
            editString.empty() ? std::optional<double>(0.0) : common::TryStrToFloat(editString);
        if (!be)
            throw Exception("Invalid value for test be " + editString);
        double v0 = 0, v1 = 0;
        if (SUCCEEDED(m_form.Spectrometer->CalculateV0V1ByRes(*be, res, &v0, &v1)))
            SheetV1Params.SetNumberRC(row, VrCol, v0);
        else
            static_cast<void>(com::takeErrorInfo()); // column 12 stays as it was
    } catch (const std::exception& e) {
        ui::Question box;
        box.caption = "VeltroSetup";
        box.text = e.what();
        box.icon = ui::Icon::Warning;
        ui::service()->ask(box);
        cancel = true;
    }
}

void V1CurveManager::SheetSelChange() {
    int res = 0, range = 0;
    if (SheetV1Params.Col() != ReviewCol || !CurveOfRow(SheetV1Params.Row(), res, range))
        return;
    if (res != ShownRes || range != ShownRange)
        ShowCurve(res, range);
}

void V1CurveManager::SheetObjClick(int objId) {
    switch (objId) {
    case BT_Run:
        if (Running)
            AbortTest();
        else if (!m_form.Idle())
            SetupMessage("Stop ongoing procedures before starting this test", ui::Icon::Warning);
        else
            RunTest();
        break;
    case BT_Calculate:
        if (Running)
            m_form.Beep();
        else
            Calculate();
        break;
    case BT_Update:
        if (Running)
            m_form.Beep();
        else
            UpdateRegistry();
        break;
    default:
        break;
    }
}

} // namespace vtsetup
