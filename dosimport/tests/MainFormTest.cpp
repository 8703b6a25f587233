// The main window's panes, check boxes, import button and destination checks; nothing here
// imports (shipped/ does, with the servers).
#include "dosimport/MainForm.h"

#include "dosimport/FolderView.h"
#include "dosimport/ImportFile.h"
#include "dosimport/tests/DosImportFixtures.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using dosimporttest::Fixtures;

namespace {

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

class MainFormTest : public dosimporttest::WithBoxes, public ::testing::Test {
protected:
    MainFormTest() { m_fixtures.write("notes.txt", "not a data file"); }
    ~MainFormTest() override { formstest::deleteDeferred(); }

    template <typename W> W& control(const char* name) { return formstest::child<W>(m_form, name); }
    QPushButton& importButton() { return control<QPushButton>("cmdImport"); }
    void setDestination(const std::string& path) {
        control<QLineEdit>("txtDestination").setText(QString::fromStdString(path));
    }

    testsupport::TempDir m_dir;
    Fixtures m_fixtures{m_dir / "Ravude"};
    dosimport::MainForm m_form{QString::fromStdString(m_fixtures.folder.string())};
};

TEST_F(MainFormTest, StartsAtItsFolderWithTheHelpText) {
    EXPECT_EQ(m_form.windowTitle(), "Ravude Xps file Import Utility for Norvane");
    EXPECT_EQ(control<QLineEdit>("txtPath").text(), "Ravude");
    EXPECT_EQ(m_form.FolderView1().selectedPath().toStdString(), m_fixtures.folder.string());
    EXPECT_EQ(m_form.Messages(), dosimport::HelpText());
    EXPECT_EQ(m_form.Messages().rfind("Messages:\r\n\r\nUse the upper part", 0), 0u);
    EXPECT_FALSE(importButton().isEnabled());
    EXPECT_TRUE(control<QCheckBox>("chkHideRegionFolders").isChecked());
    EXPECT_FALSE(control<QCheckBox>("chkHideRegions").isChecked());
    // A change of folder shows its path.
    m_form.FolderView1().navigate(QString::fromStdString(m_dir.path().string()));
    EXPECT_EQ(control<QLineEdit>("txtPath").text().toStdString(), m_dir.path().string());
}

TEST_F(MainFormTest, RegionFoldersAreHiddenWhileTheBoxIsTicked) {
    dosimporttest::dos::writeFile(m_fixtures.folder / "Mixed" / "1.reg", "x");
    dosimporttest::dos::writeFile(m_fixtures.folder / "Mixed" / "SURVEY.MRS", "x");
    const auto shown = [&](const fs::path& folder) {
        return m_form.FolderView1().isShown(QString::fromStdString(folder.string()));
    };
    auto& box = control<QCheckBox>("chkHideRegionFolders");
    EXPECT_FALSE(shown(m_fixtures.regionFolder));
    EXPECT_TRUE(shown(m_fixtures.folder / "Mixed"));
    box.click();
    EXPECT_TRUE(shown(m_fixtures.regionFolder));
    EXPECT_TRUE(
        m_form.FolderView1().navigate(QString::fromStdString(m_fixtures.regionFolder.string())));
    box.click();
    EXPECT_FALSE(shown(m_fixtures.regionFolder));
    // The selection left the folder that went out of sight for the one above it.
    EXPECT_EQ(m_form.FolderView1().selectedPath().toStdString(), m_fixtures.folder.string());
}

TEST_F(MainFormTest, HideIndividualRegionsLeavesMultiRegionFilesAndProfiles) {
    auto& list = m_form.FileView1();
    ASSERT_TRUE(dosimporttest::waitForItems(list, 6));
    EXPECT_EQ(sorted(dosimporttest::itemNames(list)),
              (std::vector<std::string>{"EMPTY.MRS", "LONE.REG", "PROFILE.DPR", "SURVEY.MRS",
                                        "Wafer.Mrs", "windows.mrs"}));
    control<QCheckBox>("chkHideRegions").click();
    EXPECT_EQ(list.pattern(), "*.MRS;*.Mrs;*.mrs;*.DPR");
    ASSERT_TRUE(dosimporttest::waitForItems(list, 5));
    EXPECT_EQ(sorted(dosimporttest::itemNames(list)),
              (std::vector<std::string>{"EMPTY.MRS", "PROFILE.DPR", "SURVEY.MRS", "Wafer.Mrs",
                                        "windows.mrs"}));
}

// Explorer's order, whatever order the folder lists them in: letter case aside, numbers by value.
TEST_F(MainFormTest, PanesListInNameOrder) {
    const fs::path folder = m_dir / "Order";
    for (const char* name : {"s10", "S9", "a2"})
        dosimporttest::dos::writeFile(folder / name / "x.MRS", "x");
    for (const char* name : {"r10.MRS", "R9.reg", "q2.DPR"})
        dosimporttest::dos::writeFile(folder / name, "x");
    auto& tree = m_form.FolderView1();
    ASSERT_TRUE(tree.navigate(QString::fromStdString(folder.string())));
    tree.expand(tree.currentIndex());
    // Rows move as the folders arrive: the index of the folder is taken anew each time.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return tree.model()->rowCount(tree.currentIndex()) == 3; }, 20000));
    std::vector<std::string> folders;
    for (int row = 0; row < 3; ++row)
        folders.push_back(
            tree.model()->index(row, 0, tree.currentIndex()).data().toString().toStdString());
    EXPECT_EQ(folders, (std::vector<std::string>{"a2", "S9", "s10"}));
    ASSERT_TRUE(dosimporttest::waitForItems(m_form.FileView1(), 3));
    EXPECT_EQ(dosimporttest::itemNames(m_form.FileView1()),
              (std::vector<std::string>{"q2.DPR", "R9.reg", "r10.MRS"}));
}

TEST_F(MainFormTest, ImportButtonNeedsADestinationAndASelection) {
    auto& list = m_form.FileView1();
    ASSERT_TRUE(dosimporttest::waitForItems(list, 6));
    list.setSelected(list.itemPath(0), true);
    EXPECT_FALSE(importButton().isEnabled()) << "no destination";
    setDestination("/somewhere/Lab.mdb");
    EXPECT_TRUE(importButton().isEnabled());
    control<QPushButton>("cmdClearAll").click();
    EXPECT_TRUE(list.selectedPaths().isEmpty());
    EXPECT_FALSE(importButton().isEnabled());
    control<QPushButton>("cmdSelectAll").click();
    EXPECT_EQ(list.selectedPaths().size(), 6);
    EXPECT_TRUE(importButton().isEnabled());
    setDestination("");
    EXPECT_FALSE(importButton().isEnabled());
}

TEST_F(MainFormTest, ImportWithoutAnExistingDestinationSaysWhatIsWrong) {
    const QString file = QString::fromStdString(m_fixtures.nested.string());
    m_boxes->push(ui::Answer::Ok);
    m_form.ImportItem(file);
    const std::string missing = (m_dir / "Missing.mdb").string();
    setDestination(missing);
    m_boxes->push(ui::Answer::Ok);
    m_form.ImportItem(file);
    const auto questions = m_boxes->questions();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].text,
              "Please select or create a destination database before importing files");
    EXPECT_EQ(questions[1].text, "The destination database '" + missing +
                                     "' does not exist.\r\nPlease correct before importing data.");
    EXPECT_EQ(questions[1].icon, ui::Icon::Exclamation);
    EXPECT_EQ(m_form.Messages(), dosimport::HelpText());
    EXPECT_FALSE(m_form.FileView1().isMarked(file));
}

TEST(MessagesAfterImport, FirstImportReplacesTheHelpText) {
    const std::string first = dosimport::MessagesAfterImport("help", false, "\r\nSaved a to b");
    EXPECT_EQ(first, "Messages:\r\n\r\nSaved a to b");
    EXPECT_EQ(dosimport::MessagesAfterImport(first, true, "\r\nSaved c to b"),
              "Messages:\r\n\r\nSaved a to b\r\n\r\nSaved c to b");
    EXPECT_EQ(dosimport::MessagesAfterImport(first, true, ""), first + "\r\n");
}

} // namespace
