// The composition table beside a real view: its binding to the view, the column layout of the
// program database, the rows and percentages of the three sheets, protection and the Excel file.
#include "Viewer/comptbl/Comptbl.h"

#include "Viewer/store/ProgramDatabase.h"
#include "Viewer/store/ScofieldTable.h"
#include "Viewer/tests/ModelObjects.h"
#include "Viewer/view/tests/ViewCtlFixture.h"
#include "platform/com/Bstr.h"
#include "platform/dao/Automation.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"
#include "platform/sheet/F1Book.h"
#include "platform/testsupport/ReaderLines.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

struct Line {
    const char* name;
    double be;
    double area;
    double crossSection;
};

// Three lines of known areas and cross-sections, written in this order.
constexpr std::array<Line, 3> Lines{{
    {"C 1s", 285.0, 1000, 1.0},
    {"O 1s", 531.0, 3000, 2.93},
    {"N 1s", 400.0, 1500, 1.8},
}};
constexpr double Exponent = 0.6;

// By hand: area / (cross-section * ((1486.6 - BE) / 1202)^0.6) / 0.3 s, as shares of their sum.
constexpr std::array<double, 3> AtomPctAll{32.680503, 38.391284, 28.928214};
constexpr std::array<double, 2> AtomPctCandO{45.982386, 54.017614};
constexpr std::array<double, 3> GroupPct{100 * 1000 / 5500.0, 100 * 3000 / 5500.0,
                                         100 * 1500 / 5500.0};

using modeltest::append;
using modeltest::make;

class ComptblTest : public viewctltest::ViewCtlTest {
protected:
    ComptblTest() {
        m_table = Comptbl::create();
        site(); // the view finds the registered table while it loads its properties
    }

    Comptbl& table() { return *m_table; }
    sheet::F1Book& book() { return m_table->comptable(); }

    // A spectrum of the view's document: the lines as one fitted group, or each as an area.
    com::ComPtr<ISpectrumDataset> addSpectrum(bool fitted, bool scanned = false) {
        auto s = make<ISpectrumDataset>("MirlReduce.SpectrumDataset");
        com::check(s->put_DwellMs(100));
        com::check(s->put_NScans(3));
        com::check(s->put_DBe(0.5));
        com::check(s->put_DetWidth(10));
        com::check(s->put_IsScanned(toVariantBool(scanned)));
        com::check(s->put_SensFactorExp(Exponent));
        com::ComPtr<ICompositionGroup> group;
        for (const Line& line : Lines) {
            if (!group || !fitted) {
                group = make<ICompositionGroup>("MirlReduce.CompositionGroup");
                com::check(group->put_WasFitted(toVariantBool(fitted)));
                com::ComPtr<IPropertyList> props;
                com::check(group->get_Properties(props.put()));
                com::check(props->Add(com::Bstr("XPSLine").get(), com::Variant(line.name)));
                append(*s, &ISpectrumDataset::get_CompositionGroups, group.get());
            }
            auto peak = make<IPeak>("MirlReduce.Peak");
            com::check(peak->put_Area(line.area));
            com::check(peak->put_Be(line.be));
            com::check(peak->put_SensitivityFactor(line.crossSection));
            com::check(peak->put_SrcEnergy(1486.6));
            com::check(peak->put_SensFactorExp(Exponent));
            com::check(peak->put_IsIncluded(VARIANT_TRUE));
            com::check(peak->put_DisplayName(com::Bstr(line.name).get()));
            append(*group, &ICompositionGroup::get_Peaks, peak.get());
            m_peaks.push_back(peak);
        }
        com::ComPtr<IEDoc> doc = m_view->document();
        append(*doc, &IEDoc::get_Datasets, s.get());
        return s;
    }

    // The layout rows of the build's program database, as the analysis program sets them.
    void setProgramDatabase() {
        const auto db = dao::DBEngine::instance().OpenDatabase(
            (testsupport::binDir() / "programdb.mdb").string(), false, true);
        ASSERT_EQ(table().put_programdb(dao::toAutomation(db).get()), S_OK);
    }

    void reload(ISpectrumDataset* dataset) { table().reload(m_view->document().get(), dataset); }

    double number(int sheet, int row, int col) {
        book().SetSheet(sheet);
        return book().NumberRC(row, col);
    }
    std::string text(int sheet, int row, int col) {
        book().SetSheet(sheet);
        return book().TextRC(row, col);
    }

    com::ComPtr<forms::ControlObject<Comptbl>> m_table;
    std::vector<com::ComPtr<IPeak>> m_peaks;
};

TEST_F(ComptblTest, TheLoadedViewFindsTheRegisteredTable) {
    com::ComPtr<IDispatch> followed;
    ASSERT_EQ(table().get_cdoc(followed.put()), S_OK);
    EXPECT_EQ(followed.get(), view());
    EXPECT_EQ(viewer::viewerState().GComptbl.get(), table().self());
}

TEST_F(ComptblTest, TheViewsEventsDriveTheCollectionsAndTheSheets) {
    const auto fitted = addSpectrum(true);
    const auto areas = addSpectrum(false);
    auto events = m_view->raise<__ViewCtl>();
    IDispatch* none = nullptr;
    IDispatch* fittedDataset = fitted.get();
    IDispatch* areaDataset = areas.get();
    IDispatch* doc = m_view->document().get();
    SHORT cycle = 0;

    events.SpectrumChanged(&none, &fittedDataset);
    EXPECT_EQ(table().FittedGroups.size(), 1u);
    EXPECT_EQ(table().PeakRows.size(), 3u);
    EXPECT_EQ(number(2, 4, CFObjindex), 4);
    events.CompsRemoved();
    EXPECT_TRUE(table().FittedGroups.empty());
    EXPECT_EQ(text(2, 2, CFObjindex), "");

    events.SpectumListChanged(&doc, &areaDataset, &cycle);
    ASSERT_EQ(table().AreaPeaks.size(), 3u);
    events.SpectrumChanged(&areaDataset, &none); // rebuilt from the collections as they are
    EXPECT_EQ(table().AreaPeaks.size(), 3u);
    EXPECT_EQ(text(1, 4, cfInc), "Y");
    IDispatch* added = m_peaks[0].get();
    events.AddAreaPeak(&added);
    EXPECT_EQ(table().AreaPeaks.size(), 4u);
    // Written as row 5 and sorted by adjusted BE: beside the equal C 1s, the later index first.
    EXPECT_EQ(number(1, 2, CFObjindex), 5);
    EXPECT_EQ(number(1, 3, CFObjindex), 2);
    events.AreasRemoved(); // emptied, not rebuilt
    EXPECT_TRUE(table().AreaPeaks.empty());
    EXPECT_EQ(number(1, 2, CFObjindex), 5);
    EXPECT_FALSE(table().RedrawBusy);
}

TEST_F(ComptblTest, FittedLinesGiveTheAtomicPercentComputedByHand) {
    reload(addSpectrum(true).get());

    ASSERT_EQ(table().FittedGroups.size(), 1u);
    ASSERT_EQ(table().PeakRows.size(), 3u);
    EXPECT_TRUE(table().AreaPeaks.empty());
    EXPECT_EQ(table().GroupBlocks, (std::vector<std::pair<int16_t, int16_t>>{{0, 0}, {2, 3}}));
    for (int i = 0; i < 3; ++i) {
        const int r = i + 2;
        EXPECT_NEAR(number(2, r, cfAtom), AtomPctAll[i], 1e-5) << Lines[i].name;
        EXPECT_NEAR(number(2, r, cfGroup), GroupPct[i], 1e-9) << Lines[i].name;
        EXPECT_NEAR(number(2, r, cfaccumtime), 0.3, 1e-12);
        EXPECT_EQ(text(2, r, cfPeakID), Lines[i].name);
        EXPECT_NEAR(number(3, r, cfAtom), AtomPctAll[i], 1e-5) << Lines[i].name;
        EXPECT_EQ(text(3, r, cfXPSLine), "C 1s"); // the group's line, the peaks having none
        EXPECT_EQ(text(3, r, cfGroup), "Grp %");
        LONG row = 0;
        com::check(m_peaks[i]->get_SpreadsheetRow(&row));
        EXPECT_EQ(row, r);
    }
    book().SetSheet(2);
    EXPECT_EQ(book().DefinedName("Comp1"), "$H$2:$H$4");
    EXPECT_EQ(book().FormulaRC(2, cfGroup), "100*H2/SUM($H$2:$H$4)");
    EXPECT_EQ(book().FormulaRC(3, cfNormarea), "H3/M3/V3");
}

TEST_F(ComptblTest, ExcludedAreaKeepsItsGroupPercentButLeavesTheAtomicPercent) {
    const auto dataset = addSpectrum(false);
    com::check(m_peaks[2]->put_IsIncluded(VARIANT_FALSE)); // N 1s
    reload(dataset.get());

    ASSERT_EQ(table().AreaPeaks.size(), 3u);
    // Sorted by adjusted BE: C 1s (written 2nd row), N 1s (4th), O 1s (3rd).
    struct Expected {
        int objectIndex;
        const char* inc;
        std::optional<double> atomPct;
        double groupPct;
    };
    const std::array<Expected, 3> rows{{{2, "Y", AtomPctCandO[0], GroupPct[0]},
                                        {4, "N", std::nullopt, GroupPct[2]},
                                        {3, "Y", AtomPctCandO[1], GroupPct[1]}}};
    for (int i = 0; i < 3; ++i) {
        const int r = i + 2;
        const Expected& e = rows[i];
        EXPECT_EQ(number(1, r, CFObjindex), e.objectIndex) << r;
        EXPECT_EQ(text(1, r, cfInc), e.inc) << r;
        EXPECT_NEAR(number(1, r, cfGroup), e.groupPct, 1e-9) << r;
        if (e.atomPct) {
            EXPECT_NEAR(number(1, r, cfAtom), *e.atomPct, 1e-5) << r;
        } else {
            EXPECT_EQ(book().FormulaRC(r, cfAtom), "") << r;
            EXPECT_EQ(book().FormulaRC(r, cfNormarea), "") << r;
            EXPECT_EQ(book().FormulaRC(r, CFSenitivity), "") << r;
        }
    }
    EXPECT_EQ(text(1, 2, cfXPSLine), "C 1s");
    // The Composition sheet lists only the included peaks.
    EXPECT_EQ(text(3, 3, CFObjindex), "3");
    EXPECT_EQ(text(3, 4, CFObjindex), "");
}

// An area no line was assigned to shows no chemical identifier (not the Scofield table's first
// line); an assigned one shows the line of its row of the view's table, on the Areas sheet and on
// the Composition sheet alike.
TEST_F(ComptblTest, AnAreaWithoutAChemicalIdShowsNoLine) {
    const auto dataset = addSpectrum(false);
    com::check(m_peaks[1]->put_ChemicalID(com::Bstr("3").get())); // O 1s
    reload(dataset.get());
    const com::Variant scofield = com::getProperty(view(), "scofield");
    const std::string third = viewer::ScofieldRows(scofield).cell(0, 3).toString();
    ASSERT_FALSE(third.empty());
    ASSERT_NE(third, viewer::ScofieldRows(scofield).cell(0, 0).toString());
    // Sorted by adjusted BE: C 1s, N 1s, O 1s.
    EXPECT_EQ(text(1, 2, cfChemID), "");
    EXPECT_EQ(text(1, 3, cfChemID), "");
    EXPECT_EQ(text(1, 4, cfChemID), third);
    // In the order written: C 1s, O 1s, N 1s.
    EXPECT_EQ(text(3, 2, cfChemID), "");
    EXPECT_EQ(text(3, 3, cfChemID), third);
    EXPECT_EQ(text(3, 4, cfChemID), "");
}

TEST_F(ComptblTest, RecalAreasWritesTheEnergyTermAndResortKeepsThePairing) {
    reload(addSpectrum(false).get());
    book().SetSheet(1);
    table().recalAreas();
    EXPECT_EQ(book().Sheet(), 1);
    EXPECT_TRUE(book().EnableProtection());
    EXPECT_EQ(book().FormulaRC(2, cfNormarea), "H2/V2/(M2*((1486.6-(G2+E2))/(1486.6-285))^U2 ) ");
    for (int r = 2; r <= 4; ++r) {
        const auto index = static_cast<std::size_t>(number(1, r, CFObjindex));
        LONG row = 0;
        com::check(table().AreaPeaks.at(index - 2)->get_SpreadsheetRow(&row));
        EXPECT_EQ(row, r);
    }
}

TEST_F(ComptblTest, AccumulationTimeOfScannedAndUnscannedSpectra) {
    for (const bool scanned : {true, false}) {
        reload(addSpectrum(true, scanned).get());
        EXPECT_NEAR(number(2, 2, cfaccumtime), scanned ? 6.0 : 0.3, 1e-12) << scanned;
    }
}

TEST_F(ComptblTest, ProtectionLeavesExactlyTheEditableCellsUnlocked) {
    const std::array<std::set<int>, 3> editable{{{cfInc, cfarea, cfexp}, {cfInc, cfPeakID}, {}}};
    const auto areas = addSpectrum(false);
    const auto fitted = addSpectrum(true);
    const std::array<std::pair<ISpectrumDataset*, int>, 3> shown{
        {{areas.get(), 1}, {fitted.get(), 2}, {fitted.get(), 3}}};
    for (const auto& [dataset, sheet] : shown) {
        reload(dataset);
        book().SetSheet(sheet);
        EXPECT_TRUE(book().EnableProtection()) << sheet;
        for (int col = 1; col <= CFcrosssec; ++col) {
            book().SetActiveCell(2, col);
            EXPECT_EQ(book().Locked(), !editable[sheet - 1].contains(col))
                << "sheet " << sheet << " column " << col;
        }
        book().SetActiveCell(1, 1);
        EXPECT_TRUE(book().Locked()) << "header of sheet " << sheet;
        const sheet::Borders thinBlack{1, 1, 1, 1, 0};
        EXPECT_EQ(book().GetBorder(), thinBlack) << "header of sheet " << sheet;
        EXPECT_FALSE(book().SheetSelected(1)) << "the grouping mark outlives the rebuild";
    }
    reload(areas.get());
    book().SetSheet(1);
    EXPECT_THROW(book().SetNumberRC(2, CFadjedBe, 1), sheet::SheetError);
    EXPECT_NO_THROW(book().SetNumberRC(2, cfarea, 2000));
}

TEST_F(ComptblTest, ProgramDatabaseLaysTheSheetsOut) {
    setProgramDatabase();
    reload(addSpectrum(true).get());

    EXPECT_EQ(book().SheetName(1), "Areas");
    EXPECT_EQ(book().SheetName(2), "Peaks");
    EXPECT_EQ(book().SheetName(3), "Composition");
    EXPECT_EQ(book().Sheet(), 1);
    ASSERT_EQ(table().ColumnLayout.size(), 78u);
    for (int sheet = 1; sheet <= 3; ++sheet) {
        book().SetSheet(sheet);
        EXPECT_EQ(book().MaxCol(), CFcrosssec);
        EXPECT_EQ(book().TextRC(1, cfarea), "Area");
        EXPECT_EQ(book().TextRC(1, cfAtom), "Atom %");
        EXPECT_TRUE(book().ColHidden(CFObjindex));
        EXPECT_TRUE(book().ColHidden(cfGroupCnt));
        EXPECT_FALSE(book().ColHidden(cfarea));
        book().SetActiveCell(1, cfarea);
        const sheet::CellFont font = book().GetFont();
        EXPECT_EQ(font.name, "Courier");
        EXPECT_EQ(font.size, 9);
    }
    book().SetSheet(1);
    EXPECT_EQ(book().ColWidth(cfarea), 2560);
}

// --- the workbook as an Excel file, read by an independent reader

const std::filesystem::path Reader = std::filesystem::path(__FILE__).parent_path() / ".." / ".." /
                                     ".." / "platform" / "sheet" / "tests" / "read_xlsx.py";

bool canRead() {
    return testsupport::PythonHasModule("openpyxl");
}

std::vector<std::string> readBack(const std::filesystem::path& file) {
    return testsupport::ReaderLines(Reader, file).value_or(std::vector<std::string>());
}

std::optional<std::string> fact(const std::vector<std::string>& lines, const std::string& what) {
    const std::string prefix = what + " = ";
    for (const std::string& line : lines)
        if (line.starts_with(prefix))
            return line.substr(prefix.size());
    return std::nullopt;
}

TEST_F(ComptblTest, PrintPreviewTakesThePrinterSettingsOfTheProgramDatabase) {
    setProgramDatabase();
    table().printSettings.scale = 50;
    table().printSettings.fitToPage = false;
    table().showPrintPreview = [] {};
    table().toolClick("mnuPrintPreview");
    EXPECT_FALSE(table().printSettings.landscape);
    EXPECT_EQ(table().printSettings.scale, 100);
    EXPECT_EQ(table().printSettings.leftMargin, 0.5);
    EXPECT_EQ(table().printSettings.rightMargin, 0.5);
    EXPECT_TRUE(table().printSettings.fitToPage);
}

// The length of the longest line of the texts column col of the current sheet shows.
std::size_t widestText(sheet::F1Book& book, int col) {
    std::size_t widest = 0;
    for (int row = 1; row <= book.LastRow(); ++row) {
        const std::string shown = book.TextRC(row, col);
        for (std::size_t start = 0; start <= shown.size();) {
            const std::size_t end = std::min(shown.find('\n', start), shown.size());
            widest = std::max(widest, end - start);
            start = end + 1;
        }
    }
    return widest;
}

// With the program database's column layout, each sheet's shown columns are as wide as their
// widest text (its longest line), so no number or header is cut.
TEST_F(ComptblTest, EveryShownColumnHoldsItsWidestText) {
    setProgramDatabase();
    const auto areas = addSpectrum(false);
    addSpectrum(true);
    reload(areas.get());
    for (int sheet = 1; sheet <= 3; ++sheet) {
        book().SetSheet(sheet);
        for (int col = 1; col <= book().MaxCol(); ++col) {
            if (book().ColHidden(col))
                continue;
            EXPECT_GE(book().ColWidth(col), int(widestText(book(), col) * 256))
                << "sheet " << sheet << " col " << col;
        }
    }
}

// The preview selects every cell to give it the print font, which stays as the preview leaves
// it, with columns wide enough for it; the user's selection and active cell come back.
TEST_F(ComptblTest, PrintPreviewGivesTheSelectionBackAndRoomForThePrintFont) {
    setProgramDatabase();
    const auto dataset = addSpectrum(false);
    reload(dataset.get());
    book().SetSheet(1);
    book().SetActiveCell(3, cfarea);
    table().showPrintPreview = [] {};
    table().toolClick("mnuPrintPreview");
    EXPECT_EQ(book().Row(), 3);
    EXPECT_EQ(book().Col(), cfarea);
    const sheet::Area selected = book().SelectionArea();
    EXPECT_EQ(selected.r1, 3);
    EXPECT_EQ(selected.r2, 3);
    EXPECT_EQ(selected.c1, int(cfarea));
    EXPECT_EQ(selected.c2, int(cfarea));
    book().SetSelection(2, 1, 2, 1);
    EXPECT_EQ(book().GetFont().size, 12) << "the print font stays";
    for (int col = 1; col <= book().LastCol(); ++col) {
        if (book().ColHidden(col))
            continue;
        EXPECT_GE(book().ColWidth(col), int(std::ceil(widestText(book(), col) * 1.2) * 256))
            << "col " << col;
    }
}

TEST_F(ComptblTest, TheSavedExcelWorkbookHoldsTheSamePercentages) {
    setProgramDatabase();
    reload(addSpectrum(true).get());
    testsupport::TempDir dir;
    const auto path = dir / "Comptable.xlsx";
    // As the analysis program exports it: through the workbook object of "Comptbl".
    const auto workbook = viewctltest::objectOf(com::getProperty(table().self(), "Comptbl"));
    ASSERT_TRUE(workbook);
    com::putProperty(workbook.get(), "Sheet", com::Variant(LONG{3}));
    EXPECT_EQ(com::getProperty(workbook.get(), "MaxRow").toLong(), book().MaxRow());
    const std::vector<com::Variant> cell{com::Variant(LONG{2}), com::Variant(LONG{cfPeakID})};
    EXPECT_EQ(com::getProperty(workbook.get(), "TextRC", cell).toString(), "C 1s");
    EXPECT_EQ(com::getProperty(
                  workbook.get(), "FormulaRC",
                  std::vector<com::Variant>{com::Variant(LONG{2}), com::Variant(LONG{cfNormarea})})
                  .toString(),
              "H2/M2/V2");
    const std::vector<com::Variant> file{com::Variant(path.string()), com::Variant(LONG{4})};
    com::callMethod(workbook.get(), "WriteEx", file);
    ASSERT_TRUE(std::filesystem::exists(path));
    if (!canRead())
        GTEST_SKIP() << "/usr/bin/python3 cannot import openpyxl";
    const auto lines = readBack(path);

    for (int i = 0; i < 3; ++i) {
        const std::string r = std::to_string(i + 2);
        for (const char* sheetName : {"Peaks", "Composition"}) {
            const auto value = fact(lines, std::string("value ") + sheetName + "!O" + r);
            ASSERT_TRUE(value) << sheetName << r;
            EXPECT_NEAR(std::stod(*value), AtomPctAll[i], 1e-5) << sheetName << r;
        }
        EXPECT_EQ(fact(lines, "formula Peaks!I" + r), "=H" + r + "/M" + r + "/V" + r);
    }
    EXPECT_EQ(fact(lines, "protected Peaks"), "1");
    EXPECT_EQ(fact(lines, "locked Peaks!B2"), "0");
    EXPECT_EQ(fact(lines, "locked Peaks!H2"), "1");
}

} // namespace
