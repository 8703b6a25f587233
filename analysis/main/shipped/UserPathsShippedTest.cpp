// The analyst's ways through the analysis program as it is shipped, done as the analyst does them:
// a double click on an analysis in the project tree, Load Data after the tree's view changes, the
// open dialog, the view's axis and marker tools and the commands that answer in a box. Pictures of
// the view are kept in $VELTRO_GRAB_DIR when it is set.
#include "analysis/main/shipped/ShippedAnalysis.h"
#include "analysis/print/PrintQueue.h"
#include "platform/uiqt/QtMessageService.h"

#include <QAbstractItemView>
#include <QAction>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <fstream>

namespace fs = std::filesystem;

namespace {

using shippedtest::clickViewTool;
using shippedtest::drawn;
using shippedtest::keepPicture;
using shippedtest::objectOf;
using shippedtest::whenShown;

QTreeWidget& projectTree(frmOmnira& main) {
    auto* tree = main.controls().site("Gproject1").widget()->findChild<QTreeWidget*>();
    if (!tree)
        throw std::runtime_error("the project pane has no tree");
    return *tree;
}

// The tree's item of that caption, opened and scrolled into sight; null when there is none.
QTreeWidgetItem* shownItem(QTreeWidget& tree, const std::string& caption) {
    const auto items =
        tree.findItems(QString::fromStdString(caption), Qt::MatchExactly | Qt::MatchRecursive);
    if (items.isEmpty())
        return nullptr;
    QTreeWidgetItem* item = items.front();
    for (QTreeWidgetItem* above = item->parent(); above; above = above->parent())
        above->setExpanded(true);
    tree.scrollToItem(item);
    QApplication::processEvents();
    return item;
}

void click(QTreeWidget& tree, QTreeWidgetItem* item) {
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(item).center());
    QApplication::processEvents();
}

void doubleClick(QTreeWidget& tree, QTreeWidgetItem* item) {
    const QPoint at = tree.visualItemRect(item).center();
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
}

// The name of the analysis the view shows; empty when it shows none.
std::string shownAnalysis(frmOmnira& main) {
    const auto doc = objectOf(com::getProperty(main.ViewCtl1(), "cdoc"));
    return doc ? com::getProperty(doc.get(), "DocName").toString() : std::string();
}

QWidget& viewWidget(frmOmnira& main) {
    return *main.controls().site("ViewCtl1").widget();
}

QImage viewPicture(frmOmnira& main, const std::string& name) {
    const QImage picture = viewWidget(main).grab().toImage();
    keepPicture(picture, name);
    return picture;
}

// The boxes of the scripted service, the file dialogs of the program's own service, on screen.
class FileDialogsOnScreen : public ui::MessageService {
public:
    explicit FileDialogsOnScreen(std::shared_ptr<ui::ScriptedMessageService> boxes)
        : m_boxes(std::move(boxes)) {}
    ui::Answer ask(const ui::Question& question) override { return m_boxes->ask(question); }
    std::optional<ui::FileChoice> chooseFile(const ui::FileQuestion& question) override {
        return ui::QtMessageService().chooseFile(question);
    }

private:
    std::shared_ptr<ui::ScriptedMessageService> m_boxes;
};

// The names a file dialog lists in its folder, once the folder is read.
std::vector<std::string> listedNames(QFileDialog& dialog) {
    auto* model = dialog.findChild<QFileSystemModel*>();
    auto* list = dialog.findChild<QListView*>("listView");
    if (!model || !list)
        return {};
    const QModelIndex folder = model->index(dialog.directory().absolutePath());
    // The model reads the folder on a thread of its own: the events are served until it has.
    QElapsedTimer waited;
    waited.start();
    while (model->rowCount(folder) == 0 && waited.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    std::vector<std::string> names;
    for (int row = 0; row < model->rowCount(folder); ++row)
        names.push_back(model->index(row, 0, folder).data().toString().toStdString());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

namespace shippedtest {

// The view shows the analysis double-clicked in the tree, and a double click on another replaces
// it; a double click on a project label loads nothing.
TEST_F(ShippedAnalysis, ADoubleClickOnAnAnalysisInTheTreeLoadsIt) {
    frmOmnira& main = withDemoProject();
    QTreeWidget& tree = projectTree(main);
    const auto& experiments = analysis::demo::Experiments();
    QTreeWidgetItem* label = shownItem(tree, "Project:" + experiments.front().project);
    ASSERT_TRUE(label);
    doubleClick(tree, label);
    EXPECT_EQ(shownAnalysis(main), "");

    for (const auto& experiment : experiments) {
        if (experiment.analysis.empty())
            continue;
        QTreeWidgetItem* item = shownItem(tree, experiment.analysis);
        ASSERT_TRUE(item) << experiment.analysis;
        doubleClick(tree, item);
        EXPECT_EQ(shownAnalysis(main), experiment.analysis);
        EXPECT_TRUE(drawn(viewPicture(main, "ShippedDoubleClick")));
    }
    EXPECT_TRUE(m_boxes->questions().empty());
}

// After View > ScanSet and View > Project the tree is filled anew and selects its item again: Load
// Data is enabled at once and loads the selected analysis.
TEST_F(ShippedAnalysis, LoadDataFollowsTheSelectionWhenTheTreesViewChanges) {
    frmOmnira& main = withDemoProject();
    const std::string name = analysis::demo::Experiments().front().analysis;
    click(projectTree(main), shownItem(projectTree(main), name));
    EXPECT_TRUE(loadDataButton(main).isEnabled());
    for (const char* view : {"mnuRecipe", "mnuProject"}) {
        main.ActiveBar1_ToolClick(view);
        QApplication::processEvents();
        EXPECT_TRUE(loadDataButton(main).isEnabled()) << view;
    }
    loadDataButton(main).click();
    QApplication::processEvents();
    EXPECT_EQ(shownAnalysis(main), name);
}

// File > Open shows the project databases of the folder and no other file; the one chosen becomes
// the current project.
TEST_F(ShippedAnalysis, TheOpenDialogListsTheProjectDatabasesOfItsFolder) {
    frmOmnira& main = withDemoProject();
    const fs::path folder = m_shipped.scratch() / "projects";
    fs::create_directories(folder);
    fs::copy_file(demoProject(), folder / "Wafers.mdb");
    std::ofstream(folder / "notes.txt") << "not a project\n";

    const ui::ScopedService dialogs{std::make_shared<FileDialogsOnScreen>(m_boxes)};
    std::vector<std::string> listed;
    QStringList filters;
    whenShown<QFileDialog>([&](QFileDialog& dialog) {
        dialog.setDirectory(QString::fromStdString(folder.string()));
        listed = listedNames(dialog);
        filters = dialog.nameFilters();
        formstest::child<QLineEdit>(dialog, "fileNameEdit").setText(QStringLiteral("Wafers.mdb"));
        static_cast<QDialog&>(dialog).accept();
    });
    main.ActiveBar1_ToolClick("open");
    EXPECT_EQ(filters, QStringList{"*.mdb"});
    EXPECT_EQ(listed, std::vector<std::string>{"Wafers.mdb"});
    EXPECT_EQ(fs::path(main.CurrentProject()), folder / "Wafers.mdb");
}

// Zero Y Origin starts the count axis at zero and SubBkGnd at the smallest count, Markers shows and
// hides the element lines: each is seen on the chart.
TEST_F(ShippedAnalysis, TheViewsAxisAndMarkerToolsChangeTheChart) {
    frmOmnira& main = withDemoAnalysis();
    const QImage first = viewPicture(main, "ShippedViewLoaded");
    struct Step {
        const char* tool;
        const char* picture;
    };
    QImage before = first;
    for (const Step& step :
         {Step{"mnuZeroOrg", "ShippedZeroYOrigin"}, Step{"mnuSubBkGnd", "ShippedSubBkGnd"},
          Step{"mnuMarkers", "ShippedMarkersOn"}, Step{"mnuMarkers", "ShippedMarkersOff"}}) {
        clickViewTool(main, step.tool);
        const QImage after = viewPicture(main, step.picture);
        EXPECT_NE(after, before) << step.tool << " changes nothing that is seen";
        before = after;
    }
    EXPECT_TRUE(m_boxes->questions().empty());
}

// Set Analyst and Design Template say in a box what there is on this system.
TEST_F(ShippedAnalysis, SetAnalystAndDesignTemplateAnswer) {
    frmOmnira& main = withDemoAnalysis();
    m_boxes->push(ui::Answer::Ok);
    m_boxes->push(ui::Answer::Ok);
    main.ActiveBar1_ToolClick("prAnalyst");
    main.ActiveBar1_ToolClick("prDesign");
    const auto boxes = m_boxes->questions();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "Set Analyst");
    EXPECT_FALSE(boxes[0].text.empty());
    EXPECT_EQ(boxes[1].text, analysis::NoReportDesignerText);
}

} // namespace shippedtest
