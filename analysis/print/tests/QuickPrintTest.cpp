#include "analysis/print/QuickPrintPage.h"
#include "analysis/print/Rounding.h"
#include "platform/sheet/F1Book.h"
#include "platform/testsupport/TestSupport.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace analysis;

namespace {

void writeFile(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A printer whose every character is 100 twips wide and whose lines are 10 twips per point high;
// it records what is printed where.
class RecordingPrinter : public PagePrinter {
public:
    struct Printed {
        std::string text;
        double x, y, size;
        bool bold;
        std::string font;
    };
    std::vector<Printed> printed;
    std::vector<std::pair<double, double>> charts;
    std::vector<std::string> fonts{"Arial", "Times"};
    bool ended = false;

    std::vector<std::string> Fonts() const override { return fonts; }
    void SetFontName(const std::string& name) override { m_font = name; }
    void SetFixedPitchFont() override { m_font = "fixed"; }
    void SetFontSize(double points) override { m_size = points; }
    void SetFontBold(bool bold) override { m_bold = bold; }
    double CurrentX() const override { return m_x; }
    void SetCurrentX(double x) override { m_x = x; }
    double CurrentY() const override { return m_y; }
    void SetCurrentY(double y) override { m_y = y; }
    double ScaleWidth() const override { return 10000; }
    double TextWidth(const std::string& text) const override {
        return 100.0 * static_cast<double>(text.size());
    }
    double TextHeight(const std::string&) const override { return 10 * m_size; }
    void Print(const std::string& text, bool endLine) override {
        printed.push_back({text, m_x, m_y, m_size, m_bold, m_font});
        if (endLine) {
            m_x = 0;
            m_y += TextHeight(text);
        } else {
            m_x += TextWidth(text);
        }
    }
    void PaintChart(double x, double y) override { charts.emplace_back(x, y); }
    void EndDoc() override { ended = true; }

private:
    std::string m_font = "default";
    double m_size = 8.25;
    bool m_bold = false;
    double m_x = 0;
    double m_y = 0;
};

SpectrumParameters sampleParameters() {
    SpectrumParameters s;
    s.ProjectName = "Demo";
    s.Region = "C1s";
    s.ExperimentName = "Exp1";
    s.Recipe = "Survey";
    s.Method = "Scanned";
    s.SOperator = "ana";
    s.CenterBE = 284.96;
    s.LowBe = 270.04;
    s.WindowWidth = 29.9996;
    s.DBe = 0.1249;
    s.NScans = 5;
    s.SpotSize = 3;
    s.Resolution = 2;
    s.Cycle = 0;
    s.EndTime = DATE(45000.75); // 3/15/2023 6:00:00 PM
    return s;
}

} // namespace

TEST(Rounding, RoundsHalfUpAtTheGivenPlaceAndKeepsNull) {
    struct Case {
        double (*round)(double);
        double in, out;
    } cases[] = {
        {RoundTo2, 2.346, 2.35}, {RoundTo2, 2.344, 2.34}, {RoundTo1, 284.96, 285.0},
        {RoundTo1, -0.05, 0.0},  {RoundTo1, -0.16, -0.2}, {RoundTo3, 0.1249, 0.125},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(c.round(c.in), c.out) << c.in;
    VARIANT null{};
    null.vt = VT_NULL;
    EXPECT_EQ(RoundTo1(null).vt, VT_NULL);
    EXPECT_DOUBLE_EQ(RoundTo3(com::Variant(1.23456)).dblVal, 1.235);
    EXPECT_EQ(MaxOf(3.0, 5.0), 5.0);
    EXPECT_EQ(MaxOf(5, 3), 5);
}

TEST(QuickPrintSettings, RoundTripAndTheRulesOfReading) {
    testsupport::TempDir folder;
    const auto file = quickPrintFile(folder.path());
    EXPECT_EQ(file.filename(), "QPrint.ini");

    QuickPrintSettings missing;
    readQuickPrintSettings(file, missing);
    EXPECT_EQ(missing, QuickPrintSettings{});

    const QuickPrintSettings written{true, false, true, false, "Norvane \"Labs\"", "Line 1", ""};
    writeQuickPrintSettings(file, written);
    EXPECT_EQ(readFile(file).substr(0, 26), "\"[Company Header]\",\"Yes\"\r\n");
    QuickPrintSettings read;
    readQuickPrintSettings(file, read);
    EXPECT_EQ(read, written);

    // Flags are set by "Yes" only; a file of one record leaves the rest in the design state;
    // other keys are skipped; the name of the file is found whatever its letter case.
    std::filesystem::remove(file);
    writeFile(folder / "Qprint.ini",
              "\"[Spectrum Data]\",\"yes\"\r\n\"[Other]\",\"x\"\r\n"
              "\"[Company Name]\",\"ACME\"\r\n\"[Spectrum Graphic]\",\"Yes\"\r\n");
    EXPECT_EQ(quickPrintFile(folder.path()).filename(), "Qprint.ini");
    QuickPrintSettings partial;
    readQuickPrintSettings(quickPrintFile(folder.path()), partial);
    EXPECT_FALSE(partial.spectrumData);
    EXPECT_TRUE(partial.spectrumGraphic);
    EXPECT_FALSE(partial.companyHeader);
    EXPECT_EQ(partial.companyName, "ACME");
    EXPECT_EQ(partial.infoLine1, "");
}

TEST(QuickPrintPage, ParameterTextsOfASpectrum) {
    const ParameterColumns columns = parameterColumns(sampleParameters());
    const ParameterColumns expected{{
        {"Proj:Demo", "Regn:C1s"},
        {"Exper:Exp1", "CBE/LBE:285/270"},
        {"Recipe:Survey", "Width:30"},
        {"Func:Scanned", "Ti/Scn:5"},
        {"Op:ana", "Spot:400"},
        {"Date:3/15/2023", "Res NBR:2"},
        {"Cycle:0", "eV/Step:0.125"},
    }};
    for (size_t i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(columns[i].upper, expected[i].upper);
        EXPECT_EQ(columns[i].lower, expected[i].lower);
    }
    SpectrumParameters unscanned = sampleParameters();
    unscanned.NScans = -1;
    unscanned.SpotSize = 9;
    EXPECT_EQ(parameterColumns(unscanned)[3].lower, "Ti/Scn:3/15/2023 6:00:00 PM");
    EXPECT_EQ(parameterColumns(unscanned)[4].lower, "Spot:");
    EXPECT_EQ(labelText(columns[0]), "Proj:Demo\r\nRegn:C1s");
    EXPECT_EQ(labelText(captionColumns()[6]), "Cycle:");
}

TEST(QuickPrintPage, SpotTexts) {
    const char* texts[] = {"off", "100", "200", "400", "800", "50", "L1", "L2", "L3", "", ""};
    for (int code = 0; code <= 9; ++code)
        EXPECT_EQ(SpotText(code), texts[code]) << code;
    EXPECT_EQ(SpotText(-1), "");
}

TEST(QuickPrintPage, SheetLinesSkipColumnTwoHiddenColumnsAndRoundNumbers) {
    sheet::F1Book book;
    book.SetNumSheets(2);
    book.SetSheet(2);
    const char* cells[3][5] = {{"Line", "x", "Area", "Hidden", "Pct"},
                               {"C1s", "y", "2.346", "h", "55"},
                               {"O1s long", "z", "2.344", "h", "45.5"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c)
            book.SetTextRC(r + 1, c + 1, cells[r][c]);
    book.SetColHidden(4, true);
    book.SetSheet(1);
    EXPECT_EQ(sheetLines(book, 2),
              (std::vector<std::string>{"Line      Area   Pct   ", "C1s        2.35    55  ",
                                        "O1s long   2.34  45.5  "}));
    // A column whose row-1 text is empty ends the printed columns.
    book.SetTextRC(1, 3, "");
    EXPECT_EQ(sheetLines(book, 2)[1], "C1s       ");
}

TEST(QuickPrintPage, BlocksFollowEachOtherDownThePage) {
    QuickPage page;
    page.settings = {true, true, true, true, "", "", ""};
    page.parameters = parameterColumns(sampleParameters());
    page.chartWidth = 4000;
    page.chartHeight = 3000;
    page.sheetLines = {"A  B  "};
    RecordingPrinter printer;
    printQuickPage(printer, page);

    // An empty header prints nothing: the parameters start at Y = 200, in 8 pt, not bold.
    ASSERT_EQ(printer.printed.size(), 15u);
    EXPECT_EQ(printer.printed[0].text, "Proj:Demo");
    EXPECT_EQ(printer.printed[0].x, 1200);
    EXPECT_EQ(printer.printed[0].y, 200);
    EXPECT_EQ(printer.printed[1].y, 280);
    EXPECT_FALSE(printer.printed[0].bold);
    EXPECT_EQ(printer.printed[0].font, "Arial");
    EXPECT_EQ(printer.printed[2].x, 1200 + 900 + 200); // the wider of "Proj:Demo", "Regn:C1s"
    // The chart is centred below three parameter lines; the sheet follows 40 twips under it.
    ASSERT_EQ(printer.charts.size(), 1u);
    EXPECT_EQ(printer.charts[0], std::make_pair(3000.0, 440.0));
    EXPECT_EQ(printer.printed[14].text, std::string(11, ' ') + "A  B  ");
    EXPECT_EQ(printer.printed[14].y, 440 + 3000 + 40);
    EXPECT_EQ(printer.printed[14].font, "fixed"); // no "Courier10 BT" in the list
    EXPECT_EQ(printer.printed[14].size, 10);
    EXPECT_TRUE(printer.ended);
}

TEST(QuickPrintPage, HeaderIsCentredAndNothingStandsForAMissingSpectrum) {
    QuickPage page;
    page.settings = {true, false, false, true, "ACME", "", "Lab 2"};
    RecordingPrinter printer;
    printQuickPage(printer, page);
    ASSERT_EQ(printer.printed.size(), 2u);
    EXPECT_EQ(printer.printed[0].x, 5000 - 200);
    EXPECT_EQ(printer.printed[0].y, 200);
    EXPECT_TRUE(printer.printed[0].bold);
    EXPECT_EQ(printer.printed[0].size, 20);
    EXPECT_EQ(printer.printed[1].text, "Lab 2");
    EXPECT_EQ(printer.printed[1].y, 400);
    EXPECT_EQ(printer.CurrentY(), 600); // the parameters left it where the header ended

    // Without the header the first block starts at the top of the printable area.
    QuickPage sheetOnly;
    sheetOnly.settings.spectrumData = true;
    sheetOnly.sheetLines = {"x"};
    RecordingPrinter top;
    printQuickPage(top, sheetOnly);
    ASSERT_EQ(top.printed.size(), 1u);
    EXPECT_EQ(top.printed[0].y, 0);
}
