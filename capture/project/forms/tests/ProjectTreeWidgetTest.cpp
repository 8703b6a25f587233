// The tree's Qt view offscreen: the nodes with their images and the view options, a click, an
// in-place rename committed, the Delete key, and a drop.
#include "capture/project/forms/ProjectTreeWidget.h"

#include "capture/project/tests/ProjectFixture.h"
#include "platform/forms/tests/TestApplication.h"

#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

using capture::project::ProjectTreeWidget;
using capture::project::TreeKind;

class ProjectTreeWidgetTest : public projecttest::ProjectFixture, formstest::WithApplication {
protected:
    ProjectTreeWidgetTest() {
        const std::string path = makeProjectFile("Project.mdb");
        {
            auto db = open(path);
            m_survey = addRecipe(*db, "Alpha", "Survey", "alpha", 2);
            addRecipe(*db, "Beta", "Depth", "beta", 1);
            db->Close();
        }
        EXPECT_TRUE(m_project.LoadProject(path));
        m_tree.FillList();
        m_widget.resize(300, 400);
        m_widget.show();
        settle();
    }
    static void settle() {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QTreeWidget& view() { return m_widget.treeWidget(); }
    QTreeWidgetItem* item(const std::string& key) {
        return m_widget.itemOf(m_tree.Find(key).value());
    }
    QPoint centre(QTreeWidgetItem* it) { return view().visualItemRect(it).center(); }

    capture::project::ProjectDatabase m_project{m_host, m_programDb, m_program};
    capture::project::ProjectTree m_tree{m_host, m_project};
    ProjectTreeWidget m_widget{m_tree};
    int32_t m_survey = 0;
};

TEST_F(ProjectTreeWidgetTest, TheNodesShowWithTheirImagesAndAClickLoadsTheRecipe) {
    ASSERT_EQ(view().topLevelItemCount(), 2);
    EXPECT_EQ(view().topLevelItem(0)->text(0), "Alpha");
    EXPECT_FALSE(view().topLevelItem(0)->icon(0).isNull());
    EXPECT_TRUE(m_widget.recipeOption().isChecked());
    QTreeWidgetItem* survey = item("E" + std::to_string(m_survey));
    view().expandAll();
    QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, centre(survey));
    settle();
    ASSERT_FALSE(m_host.calls.empty());
    EXPECT_EQ(m_host.calls.back(),
              "LoadNewScript " + m_project.CurrentProject() + "|Alpha|Survey|False");

    m_widget.experimentOption().click();
    settle();
    EXPECT_EQ(m_tree.View(), TreeKind::Experiment);
    EXPECT_EQ(view().topLevelItemCount(), 0);
}

TEST_F(ProjectTreeWidgetTest, AnEditedLabelRenamesTheRecipeAndARefusedOneGoesBack) {
    view().expandAll();
    QTreeWidgetItem* survey = item("E" + std::to_string(m_survey));
    EXPECT_TRUE(survey->flags() & Qt::ItemIsEditable);
    // What the item editor does when the edit is committed.
    survey->setText(0, "Wide scan");
    settle();
    EXPECT_EQ(count(*m_project.ProjectDb(),
                    "SELECT Count(*) FROM tblExperiment WHERE [experiment name] = 'Wide scan'"),
              1);
    EXPECT_EQ(item("E" + std::to_string(m_survey))->text(0), "Wide scan");

    item("PBeta")->setText(0, "alpha");
    settle();
    EXPECT_EQ(item("PBeta")->text(0), "Beta");
    EXPECT_EQ(boxes(), std::vector<std::string>{
                           "This project name is already in use.  Please choose another."});
    m_widget.experimentOption().click();
    settle();
    m_tree.FillList();
    settle();
    for (QTreeWidgetItemIterator it(&view()); *it; ++it)
        EXPECT_FALSE((*it)->flags() & Qt::ItemIsEditable);
}

TEST_F(ProjectTreeWidgetTest, TwoRenamesInARowThroughTheItemEditorBothStand) {
    for (const char* key : {"PAlpha", "PBeta"}) {
        view().setCurrentItem(item(key));
        QTest::keyClick(&view(), Qt::Key_F2);
        QLineEdit* editor = nullptr;
        for (QLineEdit* shown : view().viewport()->findChildren<QLineEdit*>())
            if (shown->isVisible())
                editor = shown;
        ASSERT_NE(editor, nullptr) << key;
        editor->setText(QString(key + 1) + " new");
        QTest::keyClick(editor, Qt::Key_Return);
        settle();
    }
    EXPECT_EQ(count(*m_project.ProjectDb(), "SELECT Count(*) FROM tblExperiment WHERE [project "
                                            "name] IN ('Alpha new', 'Beta new')"),
              2);
    EXPECT_EQ(view().topLevelItem(1)->text(0), "Beta new");
    EXPECT_TRUE(boxes().empty());
}

TEST_F(ProjectTreeWidgetTest, DeleteAndADropReachTheTree) {
    view().expandAll();
    // A press on the recipe makes it the drag's source; a drop on Beta copies it there.
    QTreeWidgetItem* survey = item("E" + std::to_string(m_survey));
    QTest::mousePress(view().viewport(), Qt::LeftButton, {}, centre(survey));
    QTest::mouseRelease(view().viewport(), Qt::LeftButton, {}, centre(survey));
    m_widget.dropAt(centre(item("PBeta")));
    settle();
    EXPECT_EQ(count(*m_project.ProjectDb(), "SELECT Count(*) FROM tblExperiment WHERE [project "
                                            "name] = 'Beta' AND [experiment name] = 'Survey'"),
              1);
    EXPECT_EQ(item("PBeta")->childCount(), 2);

    view().setCurrentItem(item("PBeta"));
    m_boxes->push(ui::Answer::Yes);
    QTest::keyClick(&view(), Qt::Key_Delete);
    settle();
    EXPECT_EQ(count(*m_project.ProjectDb(), "SELECT Count(*) FROM tblExperiment"), 1);
    EXPECT_EQ(view().topLevelItemCount(), 1);
}

} // namespace
