// Shows the capture program's project and recipe tree on a project database, for a look before
// the main window exists:
//   project_tree_show [--experiment] [--screenshot <file>] <database>
// The database is opened as the capture program opens a project (upgraded, compacted when no one
// holds it), from a copy of the program folder's databases in a temporary folder.
// --experiment shows the Experiment view; --screenshot saves the window as a PNG file and ends.
#include "capture/project/ProjectDatabase.h"
#include "capture/project/ProjectTree.h"
#include "capture/project/forms/ProjectTreeWidget.h"
#include "platform/dao/Dao.h"
#include "platform/forms/Application.h"
#include "platform/uiqt/QtMessageService.h"

#include <QApplication>
#include <QMainWindow>
#include <QPixmap>
#include <QTimer>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class ShowHost : public capture::project::ProjectWindowHost {
public:
    void SetCaption(const std::string& caption) override {
        if (window)
            window->setWindowTitle(QString::fromStdString(caption));
    }
    void LoadNewScript(const std::string&, const com::Variant& category, const com::Variant& recipe,
                       bool) override {
        std::cout << "LoadNewScript " << category.toString() << " / "
                  << (recipe.isNull() ? std::string("<Null>") : recipe.toString()) << std::endl;
    }
    // The tree alone: no recipe editor, document or program to follow it.
    void SetRecipeDatabase(const std::shared_ptr<dao::Database>&) override {}
    void SetDocumentDataDir(const std::string&) override {}
    void SetRecentProjects(const std::vector<capture::project::RecentProject>&) override {}
    void StateInit() override {}
    bool SaveDirtyNormalRecipe() override { return true; }
    int32_t RecipeCount() override { return 0; }
    void DiscardLocalRecipes() override {}
    void SaveDocumentInPlace() override {}
    void CloseDocument() override {}
    void ClearRecipeFields() override {}
    void RecipeRenamed(const std::string&, const std::string&, const std::string&,
                       const std::string&) override {}
    void CategoryRenamed(const std::string&, const std::string&, const std::string&) override {}
    void FocusTree() override {}
    void ShowBackupForm(const std::string&) override {}
    void CloseMainWindow() override {}
    QMainWindow* window = nullptr;
};

} // namespace

int main(int argc, char** argv) {
    forms::Application app(argc, argv);
    ui::setService(std::make_shared<ui::QtMessageService>());
    std::string screenshot, database;
    bool experiment = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--screenshot" && i + 1 < argc)
            screenshot = argv[++i];
        else if (arg == "--experiment")
            experiment = true;
        else
            database = arg;
    }
    if (database.empty()) {
        std::cerr << "usage: project_tree_show [--experiment] [--screenshot <file>] <database>\n";
        return 2;
    }
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path();
    const fs::path scratch =
        fs::temp_directory_path() / ("project_tree_show." + std::to_string(::getpid()));
    fs::create_directories(scratch);
    // The program folder is a scratch copy: opening a project upgrades its folder's template.
    for (const char* file : {"programdb.mdb", "VezoTemplate.mdb", "vozorura.mdw"})
        fs::copy_file(program / file, scratch / file);
    int result = 0;
    {
        ShowHost host;
        capture::project::ProjectDatabase project(
            host, dao::DBEngine::instance().OpenDatabase((scratch / "programdb.mdb").string()),
            scratch);
        capture::project::ProjectTree tree(host, project);
        QMainWindow window;
        host.window = &window;
        auto* widget = new capture::project::ProjectTreeWidget(tree, &window);
        window.setCentralWidget(widget);
        window.resize(320, 420);
        if (!project.LoadProject(fs::absolute(database).string()))
            result = 1;
        if (experiment)
            tree.ChooseView(capture::project::TreeKind::Experiment);
        tree.FillList();
        tree.ExpandAll();
        widget->showNodes();
        if (!widget->tree().Nodes().empty())
            widget->treeWidget().setCurrentItem(widget->itemOf(0));
        window.show();
        if (!screenshot.empty()) {
            QTimer::singleShot(300, [&] {
                window.grab().save(QString::fromStdString(screenshot));
                app.quit();
            });
        }
        if (result == 0)
            result = app.exec();
    }
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return result;
}
