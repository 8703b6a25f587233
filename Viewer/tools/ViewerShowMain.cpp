// Shows the spectrum view control on a document of a project database, with the document panel
// below it and the composition table beside it, for a look or a screenshot:
//   viewer_show [--project <name>] [--experiment <name>] [--screenshot <file>] <database>
//   viewer_show --write-sample <file>
// The first analysis of the project and experiment is loaded through the panel as the analysis
// program loads one (the raw experiment when it has none); its spectra are shown.
#include "Viewer/ViewLateBound.h"
#include "Viewer/ViewerState.h"
#include "Viewer/comptbl/Comptbl.h"
#include "Viewer/docpanel/DocCtl.h"
#include "Viewer/forms/InstallForms.h"
#include "Viewer/store/LoadSaveDoc.h"
#include "Viewer/tools/SampleProject.h"
#include "Viewer/view/ViewCtl.h"
#include "platform/com/Dispatch.h"
#include "platform/dao/Automation.h"
#include "platform/dao/Collection.h"
#include "platform/dao/Constants.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"
#include "platform/dao/Parameter.h"
#include "platform/dao/QueryDef.h"
#include "platform/dao/Recordset.h"
#include "platform/forms/Application.h"
#include "platform/forms/ControlHost.h"
#include "platform/forms/Geometry.h"
#include "platform/uiqt/QtMessageService.h"
#include "serialize/index/MdbIndex.h"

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
    for (const char* library : {"libMirlReduce.so", "libMirlChartPrefs.so", "libMirlViewer.so"}) {
        const std::string command =
            (programFolder() / "regsvr").string() + " -s " + (programFolder() / library).string();
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error(std::string("cannot register ") + library);
    }
}

// Whether the database holds the experiment as a raw experiment. The project index is asked only
// then: its scan brings older databases up to date and drops analysis datasets that belong to no
// raw experiment, as the older whole-document writer of the sample leaves them.
bool hasRawExperiment(const Options& options) {
    const auto db = dao::DBEngine::instance().OpenDatabase(options.database, false, true);
    const auto query = db->CreateQueryDef(
        "", "PARAMETERS p Text ( 255 ), e Text ( 255 ); SELECT DocID FROM RawtblDoc WHERE "
            "Project = [p] AND Experiment = [e];");
    query->Parameters()("p")->SetValue(com::Variant(options.project));
    query->Parameters()("e")->SetValue(com::Variant(options.experiment));
    const auto rows = query->OpenRecordset(dao::dbOpenSnapshot);
    const bool found = !rows->Eof();
    rows->Close();
    db->Close();
    return found;
}

// The project unit to load: the experiment's first analysis, else the raw experiment itself.
com::ComPtr<IDispatch> unitToLoad(const Options& options) {
    com::ComPtr<_MdbIndex> index;
    com::check(serialize::index::MdbIndex::create(nullptr, _MdbIndex::uuid, index.putVoid()));
    com::check(index->ScanFile(com::Bstr(options.database).get()));
    com::ComPtr<_MdbRawDataUnit> raw;
    com::check(index->LookupRawDatasetUnitByProjExp(
        com::Bstr(options.project).get(), com::Bstr(options.experiment).get(), raw.put()));
    if (!raw)
        throw std::runtime_error("no experiment " + options.project + "/" + options.experiment);
    const viewctl::Object analyses = viewctl::member(raw.get(), "Children");
    if (analyses && viewctl::countOf(analyses.get()) > 0)
        return viewctl::itemAt(analyses.get(), 1);
    return com::ComPtr<IDispatch>(static_cast<IDispatch*>(raw.get()));
}

// Sites a control made here under its name at a place in pixels.
forms::ControlSite& place(forms::ControlHost& host, QWidget& window, IUnknown* control,
                          const char* name, const QRect& pixels) {
    forms::ControlSite& site = host.add(com::ComPtr<IUnknown>(control), name);
    site.setBounds(forms::twipsFromPixels(pixels, forms::screenDpi(&window)));
    return site;
}

int show(const Options& options) {
    ui::setService(std::make_shared<ui::QtMessageService>());
    viewerforms::InstallForms();
    viewer::viewerState().libraryFolder = programFolder().string();
    QWidget window;
    window.setObjectName("frmMain");
    window.setWindowTitle(QString::fromStdString(
        "Spectrum view - " + std::filesystem::path(options.database).filename().string()));
    constexpr int panelHeight = 300; // the panel's design height, 4350 twips
    constexpr int tableWidth = 420;
    window.resize(options.width + tableWidth, options.height + panelHeight);
    forms::ControlHost host(window);

    // The panel and the table first: the view binds itself to them when it loads.
    auto panel = DocCtl::create();
    place(host, window, static_cast<forms::IControl*>(panel.get()), "DocCtl1",
          QRect(0, options.height, options.width, panelHeight));
    com::ComPtr<forms::ControlObject<Comptbl>> table;
    try {
        table = Comptbl::create();
        place(host, window, static_cast<forms::IControl*>(table.get()), "Comptbl1",
              QRect(options.width, 0, tableWidth, options.height + panelHeight));
    } catch (const std::exception& e) {
        std::cerr << "viewer_show: no composition table: " << e.what() << "\n";
        table = nullptr;
    }
    auto view = ViewCtl::create();
    forms::ControlSite& site = place(host, window, static_cast<forms::IControl*>(view.get()),
                                     "ViewCtl1", QRect(0, 0, options.width, options.height));

    // Bound as a host binds them.
    IDispatch* viewer = site.dispatch();
    com::putProperty(panel->self(), "miOmnira", com::Variant(viewer));
    com::putProperty(panel->self(), "DefaultDataDir", com::Variant(options.database));
    if (table)
        com::check(table->putref_cdoc(viewer));

    try {
        if (!hasRawExperiment(options))
            throw std::runtime_error("no raw experiment " + options.project + "/" +
                                     options.experiment);
        const auto database = dao::DBEngine::instance().OpenDatabase(options.database);
        bool replace = true;
        panel->justForTestingShouldGoAway(dao::toAutomation(database).get(),
                                          unitToLoad(options).get(), replace);
    } catch (const std::exception& e) {
        // The project index needs the workgroup file of an installed program folder.
        std::cerr << "viewer_show: loaded by the view, not through the panel: " << e.what() << "\n";
        com::ComPtr<IEDoc> doc = view->document();
        LoadSaveDoc::LoadReducedDocument(viewer, doc, options.database, options.project,
                                         options.experiment);
        com::callMethod(viewer, "HookupSpec");
        com::callMethod(viewer, "UpdateDocList");
    }
    com::callMethod(viewer, "Extrescale");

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
        forms::Application app(argc, argv);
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
