// Opens the set-up form as the capture program's set-up command does, so that the module can be
// looked at and used without an instrument:
//   setup_show [--device sim:<socket>] [--page <0..4>] [--scan] [--screenshot <file.png>]
// The servers of the program folder (libVeltroUsbController.so, libMirlReduce.so,
// libVeltroSetup.so) are registered in a registry of its own in a private folder, with a complete
// configuration whose device is the simulator given, or a veltro-sim-spectrometer it starts there
// (and ends with itself). VeltroSetup.SetupModule is created by ProgID and Execute creates the
// controller.
// --page shows that page first; --scan starts an accumulation from the control panel;
// --screenshot saves each page as <file stem>_<page>.png (and the first as <file>) and closes
// the form.
#include "VeltroCyUsbController/USB_Driver/AdapterHandle.h"
#include "VeltroCyUsbController/interfaces/VeltroController.h"
#include "VeltroCyUsbController/testsupport/ServerConfiguration.h"
#include "VtSetup/interfaces/VeltroSetup.h"
#include "platform/com/Activation.h"
#include "platform/com/Error.h"
#include "platform/forms/Application.h"
#include "platform/registry/Registry.h"
#include "platform/testsupport/Shipped.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/thread/qt/QtEventLoop.h"
#include "platform/uiqt/QtMessageService.h"
#include "sim/spectrometer/SimulatorProcess.h"

#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

namespace {

struct ShowOptions {
    std::string device;
    int page = 0;
    bool scan = false;
    std::string screenshot;
};

ShowOptions parseShowOptions(int argc, char** argv) {
    ShowOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--device" && i + 1 < argc)
            options.device = argv[++i];
        else if (arg == "--page" && i + 1 < argc)
            options.page = std::atoi(argv[++i]);
        else if (arg == "--scan")
            options.scan = true;
        else if (arg == "--screenshot" && i + 1 < argc)
            options.screenshot = argv[++i];
        else
            throw std::runtime_error("usage: setup_show [--device sim:<socket>] [--page <0..4>] "
                                     "[--scan] [--screenshot <file.png>]");
    }
    return options;
}

QWidget* setupWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "SpControllerForm" && widget->isVisible())
            return widget;
    return nullptr;
}

// Once the form is up: the page asked for, the scan, and the pictures of every page.
void driveForm(const ShowOptions& options) {
    QWidget* window = setupWindow();
    if (!window) {
        QTimer::singleShot(200, [options] { driveForm(options); });
        return;
    }
    auto* pages = window->findChild<QTabWidget*>("PageControl1");
    if (pages)
        pages->setCurrentIndex(options.page);
    if (options.scan)
        if (auto* start = window->findChild<QPushButton*>("BT_Accumulate"))
            start->click();
    if (options.screenshot.empty() || !pages)
        return;
    QTimer::singleShot(1500, window, [window, pages, options] {
        const std::filesystem::path shot(options.screenshot);
        window->grab().save(QString::fromStdString(shot.string()));
        for (int page = 0; page < pages->count(); ++page) {
            pages->setCurrentIndex(page);
            QApplication::processEvents();
            const std::filesystem::path file =
                shot.parent_path() /
                (shot.stem().string() + "_" + std::to_string(page) + shot.extension().string());
            window->grab().save(QString::fromStdString(file.string()));
        }
        pages->setCurrentIndex(options.page);
        window->close();
    });
}

} // namespace

int main(int argc, char** argv) {
    try {
        const ShowOptions options = parseShowOptions(argc, argv);
        // A registry and folders of its own, before anything reads the registry.
        testsupport::TempDir folder;
        const std::string store = (folder / "registry.db").string();
        setenv("VELTRO_REGISTRY", store.c_str(), 1);
        setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        setenv("VELTRO_IPC_DIR", (folder / "ipc").c_str(), 1);

        forms::Application application(argc, argv);
        thread::qt::EventLoopJoin join;
        ui::setService(std::make_shared<ui::QtMessageService>());
        CoInitialize(nullptr);

        std::unique_ptr<simspec::SimulatorProcess> simulator;
        std::string device = options.device;
        if (device.empty()) {
            simulator = std::make_unique<simspec::SimulatorProcess>(folder.path(),
                                                                    std::vector<std::string>{});
            device = simulator->deviceAddress();
        }
        // Every server the module creates: the spectrometer's, the reduction server whose engine
        // and peak objects the calibrations use, and the module itself.
        testsupport::registerServers(
            {"libVeltroUsbController.so", "libMirlReduce.so", "libVeltroSetup.so"});
        {
            reg::Key key;
            key.create(HKEY_LOCAL_MACHINE, veltro::ConfigurationKeyPath);
            reg::setString(key.get(), veltro::UsbDeviceValueName, device);
        }
        veltro::testing::writeServerConfiguration(folder.path());

        QTimer::singleShot(0, [options] { driveForm(options); });
        HRESULT hr = S_OK;
        {
            const auto setup = com::createInstance<ISetupModule>("VeltroSetup.SetupModule");
            hr = setup->Execute(nullptr);
        }
        const std::string failure = FAILED(hr) ? com::takeErrorInfo().description : "";
        CoFreeUnusedLibraries(); // the controller ends with its server, before the simulator
        if (FAILED(hr)) {
            std::cerr << "setup_show: " << failure << "\n";
            return 1;
        }
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "setup_show: " << error.what() << "\n";
        return 1;
    }
}
