// Shows the project pane (Gproject2) on a project database, as the analysis program's main window
// carries it, for a look or a screenshot:
//   project_browser_show [options] <database>
//   project_browser_show --write-sample <file>
// The pane's LoadRequested is printed; with --screenshot the window is drawn into a picture file
// and the program ends.
#include "platform/com/Dispatch.h"
#include "platform/com/EventSink.h"
#include "platform/forms/Application.h"
#include "platform/forms/ControlHost.h"
#include "platform/forms/Geometry.h"
#include "platform/uiqt/QtMessageService.h"
#include "serialize/browse/Gproject2.h"
#include "serialize/browse/SampleDatabase.h"
#include "serialize/schema/TemplateDatabase.h"

#include <QApplication>
#include <QPixmap>
#include <QTreeWidget>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

namespace {

const char* const usage =
    "usage: project_browser_show [options] <database>\n"
    "       project_browser_show --write-sample <file>\n"
    "\n"
    "Shows the project pane on a project database.\n"
    "\n"
    "options:\n"
    "  --screenshot <file>   draw the window into a PNG file and end\n"
    "  --size <w>x<h>        the window's inner size in pixels (default 420x520)\n"
    "  --expand              show every node of the tree expanded\n"
    "  --workgroup <file>    the workgroup file, when the viewer library is not registered\n"
    "  --write-sample <file> write a small project database to try the pane on, and end\n"
    "  --help                show this text\n";

struct Options {
    std::string database;
    std::string screenshot;
    std::string workgroup;
    std::string sample;
    int width = 420;
    int height = 520;
    bool expand = false;
    bool help = false;
};

// Gives no options on a usage error, which main answers with the usage text and exit code 2.
// Options and the database path may come in either order.
std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the following argument and moves i past it, so the loop doesn't read the value
        // again as an option or as the database. At the end of the line there is nothing to take.
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc)
                return std::nullopt;
            return std::string(argv[++i]);
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--expand") {
            options.expand = true;
        } else if (arg == "--screenshot" || arg == "--workgroup" || arg == "--write-sample" ||
                   arg == "--size") {
            const auto v = value();
            // An option that needs a value but stands last on the line is a usage error.
            if (!v)
                return std::nullopt;
            if (arg == "--screenshot")
                options.screenshot = *v;
            else if (arg == "--workgroup")
                options.workgroup = *v;
            else if (arg == "--write-sample")
                options.sample = *v;
            else if (std::sscanf(v->c_str(), "%dx%d", &options.width, &options.height) != 2 ||
                     options.width <= 0 || options.height <= 0)
                return std::nullopt;
        } else if (!arg.empty() && arg[0] == '-') {
            // Reached by a dashed word that matched none of the options above, so a mistyped
            // option isn't taken for a database path.
            return std::nullopt;
        } else if (options.database.empty()) {
            options.database = arg;
        } else {
            // A second path is refused, since the window shows one database.
            return std::nullopt;
        }
    }
    // A database is needed unless the run ends early, with the help text or with a written sample.
    if (!options.help && options.sample.empty() && options.database.empty())
        return std::nullopt;
    return options;
}

// Follows the link Linux keeps to the running program, so the template database is looked for
// beside the program and not in the current folder.
std::filesystem::path programFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

// The windowed message service, answering the question for the workgroup file with the one given
// on the command line.
class ShowMessageService : public ui::QtMessageService {
public:
    explicit ShowMessageService(std::string workgroup) : m_workgroup(std::move(workgroup)) {}

    std::optional<ui::FileChoice> chooseFile(const ui::FileQuestion& question) override {
        // Answers without a dialog only when a workgroup file was given, the question is for
        // opening a file and its filter offers *.mdw. Other questions go to the normal dialog.
        if (!m_workgroup.empty() && question.kind == ui::FileDialogKind::Open &&
            question.filter.find("*.mdw") != std::string::npos)
            return ui::FileChoice{m_workgroup, 1};
        return QtMessageService::chooseFile(question);
    }

private:
    std::string m_workgroup;
};

void expandAll(QWidget& window) {
    // Looks through all descendants of the window, since the tree sits inside the hosted pane;
    // without a tree nothing happens.
    if (auto* tree = window.findChild<QTreeWidget*>())
        tree->expandAll();
}

int show(const Options& options) {
    // Installed before the pane exists, so a question asked while the database opens already
    // reaches this service.
    ui::setService(std::make_shared<ShowMessageService>(options.workgroup));
    QWidget window;
    window.setObjectName("frmMain");
    window.setWindowTitle(QString::fromStdString(
        "Project pane - " + std::filesystem::path(options.database).filename().string()));
    window.resize(options.width, options.height);
    forms::ControlHost host(window);
    auto pane = Gproject2::create();
    forms::ControlSite& site =
        host.add(com::ComPtr<IUnknown>(static_cast<forms::IControl*>(pane.get())), "Gproject1");
    // The site takes its bounds in twips, so the pixel size is converted with the window's own
    // resolution. At 96 dpi a pixel is 15 twips, and 420x520 becomes 6300x7800.
    site.setBounds(forms::twipsFromPixels(QRect(0, 0, options.width, options.height),
                                          forms::screenDpi(&window)));

    // Connected before the database is set, so no request from the pane is missed.
    auto sink = com::EventSink::create(__Gproject2::info());
    sink->on("LoadRequested", [](com::EventArgs& args) {
        const com::Variant req = args[0];
        // The arguments come in the order request, database path, replace flag. A request with ID
        // 12 and the flag set prints "Load 12 from" and the path; with the flag clear it starts
        // with "Add".
        std::cout << (args[2].toBool() ? "Load " : "Add ")
                  << com::getProperty(req.pdispVal, "ID").toString() << " from "
                  << args[1].toString() << std::endl;
    });
    const com::Connection events = sink->advise(site.dispatch());

    // As the analysis program opens a database: the tree, the view, the path box.
    try {
        com::putProperty(site.dispatch(), "SetCurrentDatabase", com::Variant(options.database));
        com::putProperty(site.dispatch(), "SetCurrentView", com::Variant(""));
    } catch (const std::exception& e) {
        // A database that fails to open is reported but doesn't end the program: the window still
        // appears, showing what the tree holds by then.
        std::cerr << "project_browser_show: " << e.what() << "\n";
    }
    com::callMethod(site.dispatch(), "DispPath",
                    std::vector<com::Variant>{com::Variant(options.database)});
    // Done after the fill, because expandAll reaches only the items that exist when it is called.
    if (options.expand)
        expandAll(window);

    window.show();
    if (options.screenshot.empty())
        return QApplication::exec();
    // No event loop runs on the screenshot path, so the pending show and layout events are handled
    // here before the window is drawn.
    QApplication::processEvents();
    if (!window.grab().save(QString::fromStdString(options.screenshot), "PNG")) {
        std::cerr << "project_browser_show: cannot write " << options.screenshot << "\n";
        return 1;
    }
    return 0;
}

} // namespace

// Exit codes: 0 for success, 1 for a failure while running, 2 for a wrong command line.
int main(int argc, char** argv) {
    const auto options = parse(argc, argv);
    if (!options) {
        std::cerr << usage;
        return 2;
    }
    if (options->help) {
        std::cout << usage;
        return 0;
    }
    try {
        // The sample is written without creating the application object, as no window is needed; a
        // database named on the same line is ignored.
        if (!options->sample.empty()) {
            browse::writeSampleDatabase(
                (programFolder() / serialize::schema::TemplateDatabase::fileName).string(),
                options->sample);
            return 0;
        }
        // Must exist before show builds its window, since Qt allows widgets only once there is an
        // application object.
        forms::Application app(argc, argv);
        QApplication::setApplicationName("project_browser_show");
        return show(*options);
    } catch (const std::exception& e) {
        std::cerr << "project_browser_show: " << e.what() << "\n";
        return 1;
    }
}
