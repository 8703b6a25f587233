// The composition table's commands: edits of the inclusion, the exponent and the chemical ID that
// reach the peaks of the view's document, the copy of a selection, the keys, the Excel file of
// "SaveAs" read back by openpyxl, the print preview's hidden column, the editable copy, the
// chemical-ID bounds colouring and the pop-up's entries.
#include "Viewer/ViewLateBound.h"
#include "Viewer/comptbl/Comptbl.h"
#include "Viewer/store/ProgramDatabase.h"
#include "Viewer/tests/FakeDispatch.h"
#include "Viewer/view/tests/ViewCtlFixture.h"
#include "platform/com/SafeArray.h"
#include "platform/dao/Automation.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/sheet/Value.h"
#include "platform/sheet/qt/SheetView.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/uiqt/QtToolBar.h"
#include "platform/vb/Conversions.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace viewctltest;

namespace {

constexpr int Areas = 1;
constexpr int Peaks = 2;
constexpr int16_t Ctrl = 2;

class MemoryClipboard : public sheet::Clipboard {
public:
    void Clear() override { text.clear(); }
    void SetContents(const std::string& t, const std::string&) override { text = t; }
    std::string Text() const override { return text; }
    std::string text;
};

// A Scofield table of the view's shape (fields by rows): line name, cross-section and window.
com::Variant
scofieldTable(const std::vector<std::tuple<std::string, double, double, double>>& rows) {
    SAFEARRAYBOUND bounds[2] = {{8, 0}, {static_cast<ULONG>(rows.size()), 0}};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    const auto set = [&](LONG field, LONG row, const com::Variant& value) {
        LONG at[2] = {field, row};
        SafeArrayPutElement(array, at, const_cast<VARIANT*>(static_cast<const VARIANT*>(&value)));
    };
    for (LONG r = 0; r < static_cast<LONG>(rows.size()); ++r) {
        const auto& [name, cross, low, high] = rows[static_cast<std::size_t>(r)];
        set(0, r, com::Variant(name));
        set(3, r, com::Variant(cross));
        set(4, r, com::Variant(low));
        set(5, r, com::Variant(high));
    }
    com::Variant table;
    table.vt = VT_ARRAY | VT_VARIANT;
    table.parray = array;
    return table;
}

double beOf(IPeak* peak) {
    double be = 0;
    com::check(peak->get_Be(&be));
    return be;
}

class CommandsTest : public ViewCtlTest {
protected:
    CommandsTest() : m_table(Comptbl::create()) {
        m_clipboard = std::make_shared<MemoryClipboard>();
        book().SetClipboard(m_clipboard);
    }
    ~CommandsTest() override { m_table = nullptr; }

    Comptbl& table() { return *m_table; }
    sheet::F1Book& book() { return m_table->comptable(); }

    // The sample loaded into a view that the table follows, the table filled from it.
    void follow() {
        site();
        loadSample();
        m_table->SetViewer(view());
        // Every peak of the document gets a line's cross-section, so that it can be included.
        // Unscanned, a spectrum's accumulation time is dwell times scans.
        double crossSection = 1;
        for (const Object& spectrum : spectra()) {
            com::putProperty(spectrum.get(), "IsScanned", com::Variant(false));
            for (const Object& group : itemsOf(spectrum.get(), "CompositionGroups"))
                for (const Object& peak : itemsOf(group.get(), "Peaks"))
                    com::putProperty(peak.get(), "SensitivityFactor",
                                     com::Variant(crossSection += 0.5));
        }
        reload();
    }
    // The included peaks on the Composition sheet and the sum of their atomic percent.
    std::pair<int, double> composition() {
        book().SetSheet(3);
        int rows = 0;
        double sum = 0;
        for (int row = 2; !book().TextRC(row, CFObjindex).empty(); ++row, ++rows)
            sum += book().NumberRC(row, cfAtom);
        return {rows, sum};
    }
    void reload() {
        com::ComPtr<IEDoc> doc = m_view->document();
        m_table->reload(doc.get(), m_view->currentSpectrum().get());
    }
    // Types an entry into a cell of the sheet as the workbook's EndEdit sees it.
    std::string type(int sheetNo, int row, int col, std::string entry) {
        book().SetSheet(sheetNo);
        book().SetActiveCell(row, col);
        m_table->endEdit(entry);
        return entry;
    }
    IPeak* peakRow(int row) {
        book().SetSheet(Peaks);
        const int objIndex = static_cast<int>(book().NumberRC(row, CFObjindex));
        return m_table->PeakRows.at(static_cast<std::size_t>(objIndex - 2)).get();
    }
    static bool included(IPeak* peak) {
        VARIANT_BOOL value = VARIANT_FALSE;
        com::check(peak->get_IsIncluded(&value));
        return value != VARIANT_FALSE;
    }

    com::ComPtr<forms::ControlObject<Comptbl>> m_table;
    std::shared_ptr<MemoryClipboard> m_clipboard;
};

// --- the workbook alone

TEST_F(CommandsTest, CopiesTheSelectionOrTheWholeSheetAsText) {
    book().SetTextRC(1, 1, "a");
    book().SetNumberRC(1, 2, 2.5);
    book().SetTextRC(2, 1, "c");
    book().SetSelection(1, 1, 2, 2);
    table().toolClick("MNUCPYSEL");
    EXPECT_EQ(m_clipboard->text, "a\t2.5\r\nc\t\r\n");
    EXPECT_TRUE(m_boxes->questions().empty());

    // "miCopy" copies the whole used sheet and keeps the selection.
    book().SetTextRC(3, 3, "z");
    book().SetSelection(2, 1, 2, 1);
    table().toolClick("miCopy");
    EXPECT_EQ(m_clipboard->text, "a\t2.5\t\r\nc\t\t\r\n\t\tz\r\n");
    EXPECT_EQ(book().Selection(), "A2");
}

TEST_F(CommandsTest, CtrlCRemembersAndCtrlVPastesTheText) {
    struct Case {
        int16_t key;
        int16_t shift;
        bool consumed;
    };
    book().SetTextRC(1, 1, "x");
    book().SetActiveCell(3, 3);
    int16_t key = 86;
    int16_t shift = Ctrl;
    table().keyDown(key, shift); // nothing remembered: nothing pasted, the key still consumed
    EXPECT_EQ(key, 0);
    EXPECT_EQ(shift, 0);
    EXPECT_EQ(book().TextRC(3, 3), "");

    for (const Case c : {Case{67, Ctrl | 1, false}, Case{67, Ctrl, true}}) {
        book().SetActiveCell(1, 1);
        key = c.key;
        shift = c.shift;
        table().keyDown(key, shift);
        EXPECT_EQ(key == 0 && shift == 0, c.consumed);
    }
    EXPECT_EQ(table().ClipText, "x");
    book().SetActiveCell(3, 3);
    key = 86;
    shift = Ctrl;
    table().keyDown(key, shift);
    EXPECT_EQ(book().TextRC(3, 3), "x");
}

TEST_F(CommandsTest, SaveAsWritesAnExcelWorkbookThatOpenpyxlReads) {
    book().SetSheetName(1, "Areas");
    book().SetTextRC(1, 1, "Name");
    book().SetNumberRC(2, 1, 4);
    book().SetFormulaRC(2, 2, "A2*2");
    const std::string path = (m_folder / "table.xlsx").string();
    { std::ofstream(path) << "old"; }
    m_boxes->pushFile(path);
    table().toolClick("saveas");
    ASSERT_EQ(m_boxes->fileQuestions().size(), 1u);
    EXPECT_EQ(m_boxes->fileQuestions()[0].caption, "Vezo Save As Dialog");

    if (std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "/usr/bin/python3 cannot import openpyxl";
    const std::string command = "/usr/bin/python3 -c \"import openpyxl,sys; "
                                "w=openpyxl.load_workbook(sys.argv[1]).active; "
                                "print(w.title, w['A1'].value, w['A2'].value, w['B2'].value)\" '" +
                                path + "'";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    EXPECT_EQ(out, "Areas Name 4 =A2*2\n");
}

TEST_F(CommandsTest, ACancelledSaveAsWritesNothing) {
    m_boxes->pushFile(std::optional<std::string>());
    table().toolClick("SaveAs");
    EXPECT_TRUE(std::filesystem::is_empty(m_folder.path()));
}

TEST_F(CommandsTest, PrintPreviewHidesTheInclusionColumnOfAreasAndPeaksOnly) {
    for (const auto& [sheetNo, hidden] : {std::pair{1, true}, {2, true}, {3, false}}) {
        book().SetSheet(sheetNo);
        book().SetTextRC(1, 2, "Inc");
        bool hiddenDuring = false;
        table().showPrintPreview = [&] { hiddenDuring = book().ColHidden(cfInc); };
        table().toolClick("mnuPrintPreview");
        EXPECT_EQ(hiddenDuring, hidden) << sheetNo;
        EXPECT_FALSE(book().ColHidden(cfInc)) << sheetNo;
        EXPECT_EQ(book().GetFont().size, 12) << sheetNo;
    }
    EXPECT_FALSE(table().printSettings.headings);
    EXPECT_FALSE(table().printSettings.gridLines);
}

TEST_F(CommandsTest, TheDesignerOpensAnUnprotectedCopyThatDoesNotReachTheTable) {
    book().SetTextRC(1, 1, "kept");
    book().SetEnableProtection(true);
    table().toolClick("mnuDesigner");
    sheet::F1Book& copy = table().f1bookCopy();
    EXPECT_EQ(copy.TextRC(1, 1), "kept");
    for (int s = 1; s <= copy.NumSheets(); ++s) {
        copy.SetSheet(s);
        EXPECT_FALSE(copy.EnableProtection()) << s;
    }
    ASSERT_NE(table().designerWindow(), nullptr);
    EXPECT_TRUE(table().designerWindow()->isVisible());
    copy.SetSheet(1);
    copy.SetTextRC(1, 1, "changed");
    EXPECT_EQ(book().TextRC(1, 1), "kept");
}

// The copy's file lies in a folder of its own: a folder planted in the shared temporary folder
// under the name a copy's file once had there keeps nothing from opening, and the temporary
// folder is left as it was.
TEST_F(CommandsTest, TheDesignersCopyGoesThroughAFolderOfItsOwn) {
    const testsupport::TempDir temp;
    const char* const saved = std::getenv("TMPDIR");
    const std::string previous = saved ? saved : "";
    setenv("TMPDIR", temp.path().c_str(), 1);
    const auto planted =
        temp /
        ("comptbl-copy-" + std::to_string(reinterpret_cast<std::uintptr_t>(&table())) + ".vts");
    std::filesystem::create_directory(planted);
    book().SetTextRC(1, 1, "kept");
    table().toolClick("mnuDesigner");
    if (saved)
        setenv("TMPDIR", previous.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_EQ(table().f1bookCopy().TextRC(1, 1), "kept");
    std::vector<std::filesystem::path> left;
    for (const auto& entry : std::filesystem::directory_iterator(temp.path()))
        left.push_back(entry.path());
    EXPECT_EQ(left, std::vector<std::filesystem::path>{planted});
}

TEST_F(CommandsTest, OtherToolsDoNothing) {
    book().SetTextRC(1, 1, "a");
    table().toolClick("mnuUnknown");
    EXPECT_EQ(book().TextRC(1, 1), "a");
    EXPECT_TRUE(m_boxes->fileQuestions().empty());
}

// --- with the view and its document

TEST_F(CommandsTest, InclusionEditsReachThePeakAndThePercentagesFollow) {
    follow();
    ASSERT_GE(table().PeakRows.size(), 2u);
    struct Case {
        const char* entry;
        bool included;
    };
    for (const Case c : {Case{"n", false}, Case{"y", true}, Case{"Yes", false}, Case{"*", true}}) {
        IPeak* peak = peakRow(2);
        type(Peaks, 2, cfInc, c.entry);
        EXPECT_EQ(included(peak), c.included) << c.entry;
        EXPECT_EQ(book().Sheet(), Peaks);
    }
    // Every peak of the spectrum included, then one excluded: it leaves the Composition sheet
    // and the others share the whole.
    for (int row = 3; row <= static_cast<int>(table().PeakRows.size()) + 1; ++row)
        type(Peaks, row, cfInc, "Y");
    const auto [rows, sum] = composition();
    EXPECT_GE(rows, 2);
    EXPECT_NEAR(sum, 100, 1e-9);
    type(Peaks, 2, cfInc, "n");
    const auto [fewer, sumAfter] = composition();
    EXPECT_EQ(fewer, rows - 1);
    EXPECT_NEAR(sumAfter, 100, 1e-9);
}

TEST_F(CommandsTest, IncludingAPeakWithoutALineShowsTheMessageOnceAndExcludesIt) {
    follow();
    ASSERT_FALSE(table().PeakRows.empty());
    IPeak* peak = peakRow(2);
    type(Peaks, 2, cfInc, "n");
    com::check(peak->put_SensitivityFactor(999));
    m_boxes->push(ui::Answer::Ok);
    type(Peaks, 2, cfInc, "y");
    EXPECT_FALSE(included(peak));
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(m_boxes->questions()[0].text, "No XPS line has been assigned to this peak.");
    EXPECT_EQ(m_boxes->questions()[0].caption, "Message");
}

TEST_F(CommandsTest, AnExponentEditSetsTheSpectrumsExponentAndMarksItDirty) {
    follow();
    ASSERT_FALSE(table().PeakRows.empty());
    type(Peaks, 2, cfexp, "0.7");
    double exponent = 0;
    com::check(m_view->currentSpectrum()->get_SensFactorExp(&exponent));
    EXPECT_EQ(exponent, 0.7);
    const auto properties = viewctl::member(m_view->currentSpectrum().get(), "Properties");
    const std::vector<com::Variant> name{com::Variant("isDirty")};
    EXPECT_TRUE(com::getProperty(properties.get(), "Item", name).toBool());
    type(Peaks, 2, cfexp, "not a number");
    com::check(m_view->currentSpectrum()->get_SensFactorExp(&exponent));
    EXPECT_EQ(exponent, 0.7);
}

TEST_F(CommandsTest, ChemicalIdEditsTakeTheLineOrRestoreTheOldText) {
    follow();
    ASSERT_FALSE(table().PeakRows.empty());
    IPeak* peak = peakRow(2);
    const double be = beOf(peak);
    com::check(m_view->put_scofield(scofieldTable({{"X 1s", 1.5, be - 1, be + 1}})));
    book().SetSheet(Peaks);
    const std::string before = book().TextRC(2, cfChemID);
    m_boxes->push(ui::Answer::Ok);
    EXPECT_EQ(type(Peaks, 2, cfChemID, "Q 2p"), before);
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(m_boxes->questions()[0].text, "The Chemical Id you have entered is not recognized");

    EXPECT_EQ(type(Peaks, 2, cfChemID, "X 1s"), "X 1s");
    EXPECT_EQ(book().NumberRC(2, CFSenitivity), 1.5);
    EXPECT_EQ(book().TextRC(2, cfXPSLine), "X 1s");
    book().SetActiveCell(2, CFadjedBe);
    EXPECT_EQ(book().GetFont().color, 0u);
}

// Rows of the program database's table may leave the cross-section or the window blank (Null):
// the line is still recognized, a blank cross-section is an unreadable one (999) and a blank
// window has no bounds to check.
TEST_F(CommandsTest, ALineWithBlankCellsIsRecognized) {
    follow();
    ASSERT_FALSE(table().PeakRows.empty());
    const double be = beOf(peakRow(2));
    com::Variant scofield = scofieldTable(
        {{"Au 5d", 0, be + 10, be + 20}, {"Ba a", 2.5, 0, 0}, {"Au 4f7", 9.58, be, be}});
    const auto blank = [&](LONG field, LONG row) {
        LONG at[2] = {field, row};
        com::Variant null = com::Variant::null();
        com::check(SafeArrayPutElement(scofield.parray, at, &null));
    };
    blank(3, 0); // Au 5d: no cross-section
    blank(4, 1); // Ba a: no window
    blank(5, 1);
    com::check(m_view->put_scofield(scofield));
    book().SetSheet(Peaks);
    const struct Case {
        const char* line;
        double crossSection;
    } cases[] = {{"Au 5d", 999}, {"Ba a", 2.5}};
    for (const Case& c : cases) {
        EXPECT_EQ(type(Peaks, 2, cfChemID, c.line), c.line);
        EXPECT_EQ(book().NumberRC(2, CFSenitivity), c.crossSection) << c.line;
        EXPECT_EQ(book().TextRC(2, cfXPSLine), c.line);
        book().SetActiveCell(2, CFadjedBe);
        EXPECT_EQ(book().GetFont().color, c.line == std::string("Au 5d") ? 255u : 0u) << c.line;
    }
    EXPECT_TRUE(m_boxes->questions().empty()) << "no line was refused";
}

TEST_F(CommandsTest, TheBoundsCheckColoursTheChemicalIdsOfTheAreas) {
    follow();
    ASSERT_FALSE(table().PeakRows.empty());
    // The Areas sheet filled by hand from the document's peaks.
    table().AreaPeaks.assign(3, table().PeakRows[0]);
    const double be = beOf(table().AreaPeaks[0].get());
    com::check(m_view->put_scofield(
        scofieldTable({{"In", 1, be - 1, be + 1}, {"Edge", 1, be, be}, {"Out", 1, 0, 1}})));
    book().SetSheet(Peaks);
    book().SetSheet(Areas);
    book().SetEnableProtection(false);
    const std::vector<std::string> ids{"In", "Out", "Unknown"};
    for (int row = 2; row <= 4; ++row) {
        book().SetNumberRC(row, CFObjindex, row);
        book().SetTextRC(row, cfChemID, ids[static_cast<std::size_t>(row - 2)]);
    }
    book().SetSheet(Peaks);
    table().checkChemIDBoundries();
    EXPECT_EQ(book().Sheet(), Peaks);
    book().SetSheet(Areas);
    const std::vector<uint32_t> colours{16777215, 255, 255};
    for (int row = 2; row <= 4; ++row) {
        book().SetActiveCell(row, cfChemID);
        EXPECT_EQ(book().GetPattern().foreground, colours[static_cast<std::size_t>(row - 2)])
            << row;
    }
}

TEST_F(CommandsTest, PopupEntriesOfThePeaksSheetRemoveAGroupAndReload) {
    follow();
    const std::size_t groups = table().FittedGroups.size();
    ASSERT_GE(groups, 1u);
    book().SetSheet(Peaks);
    book().SetActiveCell(1, 1); // the heading: in no block
    table().popupClick(0);
    EXPECT_EQ(table().FittedGroups.size(), groups);
    const int firstRow = table().GroupBlocks.at(1).first;
    book().SetActiveCell(firstRow, 1);
    table().popupClick(0);
    EXPECT_EQ(book().Sheet(), Peaks);
    EXPECT_EQ(table().FittedGroups.size(), groups - 1);
}

TEST_F(CommandsTest, RowSelectionMakesThePeakCurrent) {
    // The interaction modes keep the current peak.
    const auto modes = viewertest::FakeDispatch::create(
        {"ActiveBar", "ChartObj", "PopDualMode", "viewobj", "CurrentPeak"});
    for (const char* method : {"SetviewMode", "Keydown", "KeyUp", "resetDlink"})
        modes->addMethod(method, [](const auto&) { return com::Variant(false); });
    viewer::viewerState().newGraphObject = [modes](const std::string& name) {
        return name == "ViewModeLogic" ? com::ComPtr<IDispatch>(modes.get())
                                       : viewer::MakeGraphObject(name);
    };
    follow();
    ASSERT_GE(table().PeakRows.size(), 2u);
    book().SetSheet(Peaks);
    book().SetActiveCell(3, 4);
    table().selChange();
    const auto current = viewctl::member(view(), "CurrentPeak");
    EXPECT_EQ(current.get(), static_cast<IDispatch*>(peakRow(3)));
}

TEST_F(CommandsTest, PopupEntryTwoStoresTheWidthsOfTheCurrentSheet) {
    std::filesystem::copy_file(testsupport::binDir() / "programdb.mdb", m_folder / "program.mdb");
    const auto db = dao::DBEngine::instance().OpenDatabase((m_folder / "program.mdb").string());
    table().OProgramdb = dao::toAutomation(db);
    book().SetSheet(3);
    for (int col = 1; col <= 26; ++col)
        book().SetColWidth(col, 1000 + col * 256);
    table().popupClick(2);
    const auto rs = db->OpenRecordset(viewer::CompTblNamesQuery);
    int records = 0;
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext(), ++records) {
        const int col = vb::CLng(rs->Fields()("colnumber")->Value());
        EXPECT_EQ(vb::CLng(rs->Fields()("width")->Value()), 1000 + col * 256) << col;
    }
    EXPECT_GT(records, 0);
    db->Close();
}

TEST_F(CommandsTest, TheShiftFieldTakesNumbersOnlyAndShiftsTheCurrentSpectrum) {
    auto* bar = table().comptableView().parentWidget()->findChild<ui::QtToolBar*>("ActiveBar1");
    ASSERT_NE(bar, nullptr);
    ui::Tool& field = bar->Tools("mnuShift");
    m_boxes->push(ui::Answer::Ok);
    table().shiftChanged("abc");
    EXPECT_EQ(field.Text(), "0");
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(m_boxes->questions()[0].text, "You may only enter numeric values in this field.");
    field.SetText("5");
    table().shiftChanged("1.5"); // no view
    EXPECT_EQ(field.Text(), "0");

    follow();
    table().shiftChanged("1.5");
    EXPECT_EQ(com::getProperty(view(), "BeShift").toDouble(), 1.5);
    EXPECT_EQ(field.Text(), "1.5");
    table().shiftChanged("");
    EXPECT_EQ(com::getProperty(view(), "BeShift").toDouble(), 0);
    EXPECT_EQ(field.Text(), "0");
}

} // namespace
