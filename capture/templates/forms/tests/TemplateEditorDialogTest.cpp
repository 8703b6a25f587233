// The editor windows offscreen, used as an operator does: typing into the fields, pressing the
// buttons. With VELTRO_SHOTS naming a folder, the windows are saved there as PNG files.
#include "capture/templates/forms/TemplateEditorDialog.h"

#include "capture/testsupport/CaptureFixture.h"
#include "platform/forms/Forms.h"
#include "platform/forms/tests/TestApplication.h"
#include "platform/grid/Spread.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <cstdlib>

namespace {

using capture::templatesforms::LoadTemplateEditor;
using capture::templatesforms::TemplateEditorDialog;

// Both bases are constructed before the members, so m_dir is ready when m_db is made from it.
class TemplateEditorDialogTest : public capturetest::CaptureFixture, formstest::WithApplication {
protected:
    // Each test gets its own project and a grid large enough for the cell at row 3, column 1 used
    // below.
    TemplateEditorDialogTest() : m_db(capturetest::makeProject(m_dir / "Project.mdb")) {
        m_grid.SetMaxRows(6);
        m_grid.SetMaxCols(25);
    }
    // Uses EXPECT_NE because the ASSERT macros of GoogleTest need a function that returns void; a
    // missing widget is reported by name.
    template <typename W> W* child(QWidget& form, const char* name) {
        W* widget = form.findChild<W*>(QString::fromUtf8(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Does nothing unless the variable is set. Saving does not create the folder, so it must
    // exist.
    void shot(QWidget& form, const char* name) {
        if (const char* folder = std::getenv("VELTRO_SHOTS"))
            form.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
    }

    std::shared_ptr<dao::Database> m_db;
    grid::Spread m_grid;
};

TEST_F(TemplateEditorDialogTest, TypingANameAndPastingWritesTheRecipeCellAndUnloads) {
    TemplateEditorDialog* form = LoadTemplateEditor("HiresDlg", m_db);
    ASSERT_NE(form, nullptr);
    form->show();
    EXPECT_EQ(form->windowTitle(), "HiRes Scan Dialog");
    EXPECT_EQ(child<QLabel>(*form, "Data1")->text(), "New Record");
    EXPECT_EQ(child<QLineEdit>(*form, "o2")->text(), "Wnd Width");
    EXPECT_TRUE(child<QLineEdit>(*form, "o2")->isReadOnly());
    // The grid's current cell and the editor's target are set to the same place, so Text below
    // reads the cell that Paste is expected to fill.
    m_grid.SetRow(3);
    m_grid.SetCol(1);
    form->editor().SetCRow(3);
    form->editor().SetcCol(1);
    form->editor().SetCcontrol(&m_grid);
    // The quotes and spaces must reach the recipe cell unchanged.
    QTest::keyClicks(child<QLineEdit>(*form, "Tname"), "C 1s 'fine'");
    // The default for ov4 in HiresDlg is 15 and typing appends to it, so the stored value expected
    // below is 150.
    QTest::keyClicks(child<QLineEdit>(*form, "ov4"), "0");
    shot(*form, "template_editor");
    // The name is in lower case on purpose: finding a loaded form must not depend on case.
    EXPECT_TRUE(forms::IsFormLoaded("hiresdlg"));
    QTest::mouseClick(child<QPushButton>(*form, "PastBtn"), Qt::LeftButton);
    // The window has been unloaded by now, so the remaining checks use only the grid and the
    // database.
    EXPECT_FALSE(forms::IsFormLoaded("HiresDlg"));
    EXPECT_EQ(m_grid.Text(), "C 1s 'fine'");
    auto stored = m_db->OpenRecordset("SELECT ov4 FROM tblTemplate", dao::dbOpenSnapshot);
    EXPECT_EQ(stored->Fields()(0)->Value().toString(), "150");
}

TEST_F(TemplateEditorDialogTest, TheDepthProfileGridTakesRegionsAndCancelDiscards) {
    TemplateEditorDialog* form = LoadTemplateEditor("frmDepthProfile", m_db);
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->depthProfile(), nullptr);
    form->show();
    QTest::mouseClick(child<QPushButton>(*form, "AddBtn"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(*form, "AddBtn"), Qt::LeftButton);
    auto* regions = child<QTableWidget>(*form, "SSDBGrid1");
    ASSERT_EQ(regions->rowCount(), 2);
    // Setting an item outside a refresh raises itemChanged just as a user's edit does, so these
    // lines go through the editor cell by cell.
    regions->item(0, 0)->setText("Ta 4f");
    regions->item(0, 1)->setText("25");
    regions->item(0, 2)->setCheckState(Qt::Checked);
    // Nothing here types into column 3, so the 20 comes from the editor; the next check shows that
    // refresh carried it to the grid.
    EXPECT_EQ(form->depthProfile()->RegionText(0, 3), "20");
    EXPECT_EQ(regions->item(0, 3)->text(), "20");
    shot(*form, "depth_profile_editor");
    QTest::mouseClick(child<QPushButton>(*form, "CancelBtn"), Qt::LeftButton);
    EXPECT_FALSE(forms::IsFormLoaded("frmDepthProfile"));
    auto stored = m_db->OpenRecordset("SELECT RegionName FROM tblDepthProfile ORDER BY ID",
                                      dao::dbOpenSnapshot);
    // A row must still exist after Cancel, but with a Null name in place of Ta 4f.
    ASSERT_FALSE(stored->Eof());
    EXPECT_TRUE(stored->Fields()(0)->Value().isNull()) << "the typed region was not stored";
}

} // namespace
