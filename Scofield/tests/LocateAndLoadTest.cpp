/*
 * Drives the search for a cross-section database from the remembered registry values, through the
 * dialog, to the loaded or the built-in table. A test prepares registry values, files and scripted
 * answers, calls LocateAndLoad, then checks its answer, the table's rows, the paths the dialog was
 * shown with and the registry values left behind. Answers must be pushed before the call, as the
 * search runs to its end inside it. Both the dialog host and the message service are set from
 * outside, so no real window is needed.
 */
#include "Scofield/LocateAndLoad.h"

#include "Scofield/ProgramMdbFolder.h"
#include "Scofield/SearchMemory.h"
#include "Scofield/tests/ScofieldTestSupport.h"
#include "platform/registry/Registry.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using scofield::TScofileSearchForm;
using scofield::TScofLookup;

constexpr const char* ViewerClsid = "{3C9A1D2E-0B6F-4E0D-9E4A-6F1D2C3B4A59}";

// The empty value name addresses the key's default value. A failed assertion leaves only this
// helper, and the calling test runs on with the failure recorded.
void setClassesDefault(const std::string& key, const std::string& value) {
    reg::Key opened;
    ASSERT_EQ(opened.create(HKEY_CLASSES_ROOT, key), ERROR_SUCCESS);
    ASSERT_EQ(reg::setString(opened.get(), "", value), ERROR_SUCCESS);
}

// Registers the viewer control library as a file of the folder.
void registerViewer(const fs::path& folder) {
    // Two keys form the chain that COM registration uses: the program name leads to the class id,
    // and the class id's InprocServer32 key names the library file. The viewer folder is the
    // folder of that file; the file itself is not created.
    setClassesDefault("VoviZadive.ViewCtl\\Clsid", ViewerClsid);
    setClassesDefault(std::string("CLSID\\") + ViewerClsid + "\\InprocServer32",
                      (folder / "libMirlViewer.so").string());
}

// Reads the registry directly instead of through ReadMdbPath, which gives the empty text both for
// a missing value and for one that is too long. Here a missing value is nullopt.
std::optional<std::string> rememberedPath() {
    reg::Key key;
    std::string value;
    if (key.open(HKEY_CURRENT_USER, scofield::SearchMemoryKey) != ERROR_SUCCESS ||
        reg::getString(key.get(), "Mdb path", &value) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

// Tells a value never written (nullopt) from a written 0; ReadHidePrompt answers false to both.
std::optional<DWORD> hidePrompt() {
    reg::Key key;
    DWORD value = 0;
    if (key.open(HKEY_CURRENT_USER, scofield::SearchMemoryKey) != ERROR_SUCCESS ||
        reg::getDword(key.get(), "Hide prompt", &value) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

// A private registry and folder, the dialog played from a script and boxes answered by a
// scripted message service that fails the test on any box or file dialog it did not expect.
class LocateAndLoadTest : public ::testing::Test {
protected:
    // The host is shared by the whole process, so the destructor takes the form out again and the
    // next test does not meet this one's script.
    LocateAndLoadTest() { scofield::setScofileSearchFormHost(m_form); }
    ~LocateAndLoadTest() override { scofield::setScofileSearchFormHost(nullptr); }
    // Runs while the members are still alive, and also after a test body that ended early at a
    // failed assertion.
    void TearDown() override {
        EXPECT_EQ(m_form->unscripted, 0) << "the dialog was shown more often than scripted";
        for (const auto& q : m_boxes->unscripted())
            ADD_FAILURE() << "unexpected box " << q.caption << ": " << q.text;
        for (const auto& q : m_boxes->unscriptedFiles())
            ADD_FAILURE() << "unexpected open-file dialog for " << q.fileName;
    }

    std::string path(const std::string& name) const { return (m_dir / name).string(); }
    // A database file with a one-row Scofield table.
    std::string database(const std::string& name) const {
        // A single row is enough to tell this table from the built-in one with its 832 rows.
        scofieldtest::writeDatabase(path(name), {scofieldtest::entry("Zz 1s", 1, 50, 1.0)});
        return path(name);
    }
    static bool holdsTheDatabaseRow(const TScofLookup& table) {
        return table.Entries().size() == 1 && table.Entries()[0].Line == "Zz 1s";
    }
    static bool holdsTheBuiltInTable(const TScofLookup& table) {
        return table.Entries().size() == 832;
    }
    void expectLoadErrorBox(const std::string& text) {
        // Only the last box is compared; a test that cares how many were shown must count them
        // itself.
        const auto boxes = m_boxes->questions();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back().caption, "Error loading table");
        EXPECT_EQ(boxes.back().text, text);
        EXPECT_EQ(boxes.back().icon, ui::Icon::Error);
        EXPECT_EQ(boxes.back().buttons, ui::Buttons::Ok);
    }

    testsupport::ScopedRegistry m_registry;
    testsupport::TempDir m_dir;
    // Must stay declared above m_scope, which is built from it. Members are destroyed in reverse
    // order, so the scope also ends before this pointer goes.
    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService m_scope{m_boxes};
    std::shared_ptr<scofieldtest::ScriptedSearchForm> m_form =
        std::make_shared<scofieldtest::ScriptedSearchForm>();
};

TEST_F(LocateAndLoadTest, TheProgramDatabaseIsFoundBesideTheViewerOrAboveIt) {
    const fs::path parent = m_dir.path();
    const fs::path viewer = parent / "Viewer";
    fs::create_directories(viewer);
    EXPECT_EQ(scofield::FindProgramMdbFolder(), ""); // the viewer is not registered
    registerViewer(viewer);
    EXPECT_EQ(scofield::FindViewerFolder(), viewer.string());
    EXPECT_EQ(scofield::FindProgramMdbFolder(), ""); // no folder holds the file
    // The mixed-case name must be found as well. The file added to the viewer's own folder
    // afterwards then wins over this one in the parent.
    std::ofstream(parent / "ProgramDB.mdb") << "";
    EXPECT_EQ(scofield::FindProgramMdbFolder(), parent.string());
    std::ofstream(viewer / "programdb.mdb") << "";
    EXPECT_EQ(scofield::FindProgramMdbFolder(), viewer.string());
}

TEST_F(LocateAndLoadTest, TheMemoryKeepsThePathAndTheHidePrompt) {
    EXPECT_EQ(scofield::ReadMdbPath(), "");
    EXPECT_FALSE(scofield::ReadHidePrompt());
    EXPECT_FALSE(scofield::WriteMdbPath("")); // an empty path is not written
    EXPECT_FALSE(rememberedPath());
    EXPECT_TRUE(scofield::WriteMdbPath("/data/programdb.mdb"));
    EXPECT_TRUE(scofield::WriteHidePrompt(true));
    EXPECT_EQ(scofield::ReadMdbPath(), "/data/programdb.mdb");
    EXPECT_TRUE(scofield::ReadHidePrompt());
    EXPECT_EQ(hidePrompt(), 1u);
    // False is stored as 0 and the value is not removed, though both read back as false.
    EXPECT_TRUE(scofield::WriteHidePrompt(false));
    EXPECT_FALSE(scofield::ReadHidePrompt());

    // A path that does not fit the buffer of 1024 bytes with its terminating zero reads as empty.
    EXPECT_TRUE(scofield::WriteMdbPath(std::string(1023, 'p')));
    EXPECT_EQ(scofield::ReadMdbPath().size(), 1023u);
    // The write accepts the longer path; the limit applies on reading only.
    EXPECT_TRUE(scofield::WriteMdbPath(std::string(1024, 'p')));
    EXPECT_EQ(scofield::ReadMdbPath(), "");
}

// No button press is scripted here, so a dialog shown by mistake would also be caught in TearDown.
TEST_F(LocateAndLoadTest, ARememberedFileLoadsWithoutTheDialogWhenThePromptIsHidden) {
    const std::string file = database("tables.mdb");
    scofield::WriteMdbPath(file);
    scofield::WriteHidePrompt(true);
    TScofLookup table;
    EXPECT_TRUE(scofield::LocateAndLoad(table));
    EXPECT_TRUE(holdsTheDatabaseRow(table));
    EXPECT_TRUE(m_form->shownPaths.empty());
    EXPECT_EQ(rememberedPath(), file);
    EXPECT_EQ(hidePrompt(), 1u);
}

TEST_F(LocateAndLoadTest, AGoneRememberedFileOpensTheDialogAtTheProgramDatabase) {
    fs::create_directories(m_dir / "Viewer");
    registerViewer(m_dir / "Viewer");
    // The database lies one level above the registered viewer folder, so the search has to climb
    // to the parent to find it.
    database("programdb.mdb");
    scofield::WriteMdbPath(path("gone.mdb"));
    scofield::WriteHidePrompt(true);
    m_form->pushPress(TScofileSearchForm::mrCancel);

    TScofLookup table;
    EXPECT_FALSE(scofield::LocateAndLoad(table));
    // The dialog opens although the prompt is hidden, because the remembered file is gone, and it
    // starts at the program database instead of at the dead path.
    EXPECT_EQ(m_form->shownPaths, std::vector<std::string>{path("programdb.mdb")});
    EXPECT_TRUE(holdsTheBuiltInTable(table));
    EXPECT_EQ(hidePrompt(), 0u); // finishing the dialog unticked turns the silent load off
    // Cancelling leaves the remembered path alone, even though it points to no file.
    EXPECT_EQ(rememberedPath(), path("gone.mdb"));
}

TEST_F(LocateAndLoadTest, AMissingFileIsReportedAndTheDialogShownAgainAsTheUserLeftIt) {
    // The first showing ends with Yes, a path to no file and the box ticked. The second must find
    // the box still ticked, then unticks it and cancels, which is why 0 is stored at the end.
    m_form->pushPress(TScofileSearchForm::mrYes, path("nowhere.mdb"), true);
    m_form->push([](TScofileSearchForm& form) {
        EXPECT_TRUE(form.HideChecked());
        form.SetHideChecked(false);
        return TScofileSearchForm::mrCancel;
    });
    m_boxes->push(ui::Answer::Ok);
    TScofLookup table;
    // The table starts with one database row, so finding 832 rows afterwards proves that the
    // cancelled search replaced its contents and did not merely leave it untouched.
    table.LoadFromDatabase(database("tables.mdb"));

    EXPECT_FALSE(scofield::LocateAndLoad(table));
    // Without a registered viewer the dialog starts at the bare file name.
    const std::string start = std::string(1, fs::path::preferred_separator) + "programdb.mdb";
    EXPECT_EQ(m_form->shownPaths, (std::vector<std::string>{start, path("nowhere.mdb")}));
    expectLoadErrorBox("File " + path("nowhere.mdb") + " doesn't exist");
    EXPECT_TRUE(holdsTheBuiltInTable(table));
    // A path is remembered only after a successful load, so the failed one leaves no value.
    EXPECT_FALSE(rememberedPath());
    EXPECT_EQ(hidePrompt(), 0u);
}

TEST_F(LocateAndLoadTest, AFailedLoadInTheDialogShowsTheFailureAndCancelGivesTheBuiltInTable) {
    // The file exists, so it passes the check that the previous test fails and is refused only
    // when it is opened as a database, with a different message.
    std::ofstream(path("notes.mdb")) << "not a database\n";
    m_form->pushPress(TScofileSearchForm::mrYes, path("notes.mdb"));
    // No path is given, so only the tick changes before the dialog is cancelled.
    m_form->pushPress(TScofileSearchForm::mrCancel, std::nullopt, true);
    m_boxes->push(ui::Answer::Ok);
    TScofLookup table;

    EXPECT_FALSE(scofield::LocateAndLoad(table));
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    expectLoadErrorBox("Unrecognized database format '" + path("notes.mdb") + "'.");
    EXPECT_TRUE(holdsTheBuiltInTable(table));
    EXPECT_EQ(hidePrompt(), 1u); // written on cancel too
    EXPECT_FALSE(rememberedPath());
}

TEST_F(LocateAndLoadTest, ALoadThroughTheDialogIsRememberedForTheNextSearch) {
    const std::string file = database("tables.mdb");
    m_form->pushPress(TScofileSearchForm::mrYes, file, true);
    TScofLookup table;
    EXPECT_TRUE(scofield::LocateAndLoad(table));
    EXPECT_TRUE(holdsTheDatabaseRow(table));
    EXPECT_EQ(rememberedPath(), file);
    EXPECT_EQ(hidePrompt(), 1u);

    // A fresh table shows that the second search really loads the file again, using just the two
    // registry values the first one stored.
    TScofLookup next;
    EXPECT_TRUE(scofield::LocateAndLoad(next));
    EXPECT_TRUE(holdsTheDatabaseRow(next));
    EXPECT_EQ(m_form->shownPaths.size(), 1u); // the second search showed no dialog
}

TEST_F(LocateAndLoadTest, BrowsePutsTheChosenFileIntoTheDialog) {
    const std::string file = database("chosen.mdb");
    // This file is never created, yet its path is shown: it is the starting text of the dialog and
    // not a file to load.
    scofield::WriteMdbPath(path("earlier.mdb")); // shown, as the prompt is not hidden
    m_boxes->pushFile(file);
    m_form->push([](TScofileSearchForm& form) {
        // Browsing takes the scripted file answer and puts it into the form, so the Yes that
        // follows loads chosen.mdb and not the path first shown.
        form.BtnBrowseClick();
        return TScofileSearchForm::mrYes;
    });
    TScofLookup table;
    EXPECT_TRUE(scofield::LocateAndLoad(table));
    EXPECT_TRUE(holdsTheDatabaseRow(table));
    EXPECT_EQ(m_form->shownPaths, std::vector<std::string>{path("earlier.mdb")});
    ASSERT_EQ(m_boxes->fileQuestions().size(), 1u);
    const ui::FileQuestion asked = m_boxes->fileQuestions()[0];
    EXPECT_EQ(asked.caption, "Open Scofield Table");
    EXPECT_EQ(asked.filter, "jet database (*.mdb)|*.mdb|any file (*.*)|*.*");
    // The file dialog starts from the path that stood in the form when Browse was pressed.
    EXPECT_EQ(asked.fileName, path("earlier.mdb"));
    EXPECT_EQ(rememberedPath(), file);
    EXPECT_EQ(hidePrompt(), 0u);
}

// With no host to show the dialog, the search ends as if cancelled: the earlier database row is
// replaced by the built-in table and the prompt value is still written as 0.
TEST_F(LocateAndLoadTest, WithoutAWindowTheSearchEndsWithTheBuiltInTable) {
    scofield::setScofileSearchFormHost(nullptr);
    TScofLookup table;
    table.LoadFromDatabase(database("tables.mdb"));
    EXPECT_FALSE(scofield::LocateAndLoad(table));
    EXPECT_TRUE(holdsTheBuiltInTable(table));
    EXPECT_EQ(hidePrompt(), 0u);
}

TEST(TScofileSearchForm, IsMadeWithItsFieldListAndTheCheckBoxUnticked) {
    const TScofileSearchForm form;
    EXPECT_FALSE(form.HideChecked());
    EXPECT_EQ(form.GetTablePath(), "");
    const auto& grid = form.Grid();
    const std::vector<std::string> firstColumn = {"Field Name", "Element",  "Atomic", "TipicalEv",
                                                  "CrossSec",   "Lbe",      "Ube",    "Symol",
                                                  "Name",       "Principle"};
    // The grid is one flat list of three columns, so the cell at row r and column c is r * 3 + c.
    // Index 20 is therefore row 6, column 2: the use of "Ube".
    for (std::size_t row = 0; row < firstColumn.size(); ++row)
        EXPECT_EQ(grid[row * 3], firstColumn[row]);
    EXPECT_EQ(grid[1], "Type");
    EXPECT_EQ(grid[2], "Use");
    EXPECT_EQ(grid[7], "floating point");
    EXPECT_EQ(grid[8], "atomic number,  e.g. 79");
    EXPECT_EQ(grid[20], "high end of range, e.g. 88");
    EXPECT_EQ(grid[29], "true if this is strong line");
}

} // namespace
