// The import dialog offscreen: the space bar marks a node of the tree, Copy brings the marked
// experiment over and closes the dialog.
#include "capture/maintenance/forms/MaintenanceForms.h"
#include "capture/testsupport/CaptureFixture.h"
#include "capture/testsupport/FakeMainWindow.h"
#include "platform/forms/Forms.h"
#include "platform/forms/tests/TestApplication.h"

#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

class ImportDlgWindowTest : public capturetest::CaptureFixture, formstest::WithApplication {};

TEST_F(ImportDlgWindowTest, TheSpaceBarMarksAndCopyBringsTheExperiment) {
    const auto source = m_dir / "Source.mdb";
    {
        // The experiment is stored under the project 'Lab', a name that must not turn up in the
        // target at the end.
        auto db = capturetest::makeProject(source);
        db->Execute("INSERT INTO tblExperiment ([project name], [experiment name]) VALUES "
                    "('Lab', 'Au 4f')");
    }
    const auto target = m_dir / "Target.mdb";
    capturetest::makeProject(target)->Close();
    capturetest::FakeMainWindow main;
    main.open(target.string());
    // The file choice is queued before FormLoad, which asks for it.
    m_boxes->pushFile(source.string());
    auto& form = forms::load<capture::maintenanceforms::ImportDlg>();
    ASSERT_TRUE(form.FormLoad());
    form.show();
    auto* tree = form.findChild<QTreeWidget*>("TreeView1");
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* experiment = tree->topLevelItem(0)->child(0);
    EXPECT_EQ(experiment->text(0), "(-)Au 4f");
    // The tree's key handler acts on the current item only, so the experiment is selected before
    // the key is sent.
    tree->setCurrentItem(experiment);
    QTest::keyClick(tree, Qt::Key_Space);
    // The same item pointer can be read again because a toggle rewrites the text in place and does
    // not rebuild the tree.
    EXPECT_EQ(experiment->text(0), "(+)Au 4f");
    // The copied experiment is expected under the project selected in the main window, not under
    // the source's 'Lab'.
    main.selectedProject = "Mine";
    QTest::mouseClick(form.findChild<QPushButton*>("CopyBtn"), Qt::LeftButton);
    // A successful copy has unloaded the form, so the result is read from the target database and
    // no longer from the window.
    EXPECT_FALSE(forms::IsFormLoaded("ImportDlg"));
    auto db = dao::DBEngine::instance().OpenDatabase(target.string());
    auto rows = db->OpenRecordset("SELECT [project name] FROM tblExperiment", dao::dbOpenSnapshot);
    ASSERT_FALSE(rows->Eof());
    EXPECT_EQ(rows->Fields()(0)->Value().toString(), "Mine");
}

} // namespace
