// Shows the spectrum view control on a document of a project database, for a look or a
// screenshot:
//   viewer_show [--project <name>] [--experiment <name>] [--screenshot <file>] <database>
//   viewer_show --write-sample <file>
// The document of the project and experiment is loaded as the analysis program loads an
// analysis; its spectra are shown.
#include "Viewer/LoadSaveDoc.h"
#include "Viewer/ViewerState.h"
#include "Viewer/forms/InstallForms.h"
#include "Viewer/tools/SampleProject.h"
#include "Viewer/view/ViewCtl.h"
#include "platform/com/Dispatch.h"
#include "platform/forms/ControlHost.h"
#include "platform/forms/Geometry.h"
#include "platform/uiqt/QtMessageService.h"

#include <QApplication>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <tclap/CmdLine.h>

namespace {

struct Options {
    std::string database;
    std::string project;
    std::string experiment;
    std::string screenshot;
    std::string sample;
    int width = 900;
    int height = 600;
};

std::filesystem::path programFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

// The servers the view creates by name, registered from the program folder as setup does.
void registerServers() {
    for (const char* library : {"libMirlReduce.so", "libMirlChartPrefs.so"}) {
        const std::string command =
            (programFolder() / "regsvr").string() + " -s " + (programFolder() / library).string();
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error(std::string("cannot register ") + library);
    }
}

int show(const Options& options) {
    ui::setService(std::make_shared<ui::QtMessageService>());
    viewerforms::InstallForms();
    viewer::viewerState().libraryFolder = programFolder().string();
    QWidget window;
    window.setObjectName("frmMain");
    window.setWindowTitle(QString::fromStdString(
        "Spectrum view - " + std::filesystem::path(options.database).filename().string()));
    window.resize(options.width, options.height);
    forms::ControlHost host(window);
    auto view = ViewCtl::create();
    forms::ControlSite& site =
        host.add(com::ComPtr<IUnknown>(static_cast<forms::IControl*>(view.get())), "ViewCtl1");
    site.setBounds(forms::twipsFromPixels(QRect(0, 0, options.width, options.height),
                                          forms::screenDpi(&window)));

    com::ComPtr<IEDoc> doc = view->document();
    LoadSaveDoc::LoadReducedDocument(site.dispatch(), doc, options.database, options.project,
                                     options.experiment);
    com::callMethod(site.dispatch(), "HookupSpec");
    com::callMethod(site.dispatch(), "Extrescale");

    window.show();
    if (options.screenshot.empty())
        return QApplication::exec();
    QApplication::processEvents();
    if (!window.grab().save(QString::fromStdString(options.screenshot), "PNG")) {
        std::cerr << "viewer_show: cannot write " << options.screenshot << "\n";
        return 1;
    }
    return 0;
}

Options parse(int argc, char** argv) {
    TCLAP::CmdLine cmd("Shows the spectrum view on a document of a project database.", ' ', "1.0");
    TCLAP::UnlabeledValueArg<std::string> database("database", "the project database", false, "",
                                                   "file", cmd);
    TCLAP::ValueArg<std::string> project("", "project", "the project of the document", false,
                                         viewer::sample::ProjectName, "name", cmd);
    TCLAP::ValueArg<std::string> experiment("", "experiment", "the experiment of the document",
                                            false, viewer::sample::ExperimentName, "name", cmd);
    TCLAP::ValueArg<std::string> screenshot(
        "", "screenshot", "draw the window into a PNG file and end", false, "", "file", cmd);
    TCLAP::ValueArg<std::string> sample(
        "", "write-sample", "write a small fitted project database to try the view on, and end",
        false, "", "file", cmd);
    TCLAP::ValueArg<std::string> size("", "size", "the window's size in pixels (900x600)", false,
                                      "900x600", "WxH", cmd);
    cmd.parse(argc, argv);
    Options options{database.getValue(), project.getValue(), experiment.getValue(),
                    screenshot.getValue(), sample.getValue()};
    if (std::sscanf(size.getValue().c_str(), "%dx%d", &options.width, &options.height) != 2 ||
        options.width <= 0 || options.height <= 0)
        throw TCLAP::ArgException("expected WxH", "size");
    if (options.sample.empty() && options.database.empty())
        throw TCLAP::ArgException("a project database is needed", "database");
    return options;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const Options options = parse(argc, argv);
        registerServers();
        if (!options.sample.empty()) {
            viewer::sample::WriteSampleProject(options.sample);
            return 0;
        }
        QApplication app(argc, argv);
        QApplication::setApplicationName("viewer_show");
        return show(options);
    } catch (const TCLAP::ArgException& e) {
        std::cerr << "viewer_show: " << e.error() << " (" << e.argId() << "); see --help\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "viewer_show: " << e.what() << "\n";
        return 1;
    }
}
