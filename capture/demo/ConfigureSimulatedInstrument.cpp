// configure_simulated_instrument: points this user's instrument configuration at the simulators
// that `./run capture` started, as a workstation's set-up points it at the real instrument:
//   configure_simulated_instrument --spectrometer sim:SOCKET --stage-port PORT
// The spectrometer server's configuration block is read and written back through its
// configurator (values stored before are kept, missing ones get their defaults), with a flat
// detector signature in the user's data folder when the configured one is missing; the USB
// device names the spectrometer simulator, the 6K controller is 127.0.0.1 with PORT its command
// port (the variable port below it, the status and watchdog ports above it, as the simulator
// listens), the stage a 6K4 with its four axes, the X-ray source table in place. The
// spectrometer server must be registered.
#include "VeltroCyUsbController/interfaces/VeltroController.h"
#include "capture/globals/GlobalDeclares.h"
#include "capture/panel/XrayConf.h"
#include "capture/stage/StageState.h"
#include "common/UserDataFolder.h"
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/registry/Registry.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

void writeValue(const std::string& path, const std::string& name, const std::string& text) {
    reg::Key key;
    if (key.create(HKEY_LOCAL_MACHINE, path) != ERROR_SUCCESS ||
        reg::setString(key.get(), name, text) != ERROR_SUCCESS)
        throw std::runtime_error("cannot write the registry value " + path + "\\" + name);
}

// A signature of ones for the 128 channels, written whole or not at all.
void writeFlatSignature(const fs::path& file) {
    fs::create_directories(file.parent_path());
    fs::path partial = file;
    partial += ".part";
    {
        std::ofstream out(partial);
        for (int i = 0; i < 128; ++i)
            out << "1.0\n";
        if (!out)
            throw std::runtime_error("cannot write " + partial.string());
    }
    fs::rename(partial, file);
}

void configureSpectrometer(const std::string& device) {
    const auto configurator =
        com::createInstance<ISpectrometerConfigurator>("VeltroController.SpectrometerConfigurator");
    com::check(configurator->ReadFromRegistry());
    com::Variant signature;
    com::check(configurator->get_ValueEntry(com::Bstr("SignatureFilePath").get(), &signature));
    std::error_code error;
    if (signature.vt != VT_BSTR || !fs::is_regular_file(signature.toString(), error)) {
        const fs::path flat = common::UserDataFolder() / "sig.txt";
        if (!fs::is_regular_file(flat, error))
            writeFlatSignature(flat);
        com::check(configurator->put_ValueEntry(com::Bstr("SignatureFilePath").get(),
                                                com::Variant(flat.string())));
    }
    com::check(configurator->WriteToRegistry());
    writeValue(GlobalDeclares::ConfigurationKey, "UsbDevice", device);
}

void configureStage(const std::string& port) {
    const std::string configuration = GlobalDeclares::ConfigurationKey;
    writeValue(configuration + "\\6kController", "IpAddress", "127.0.0.1");
    writeValue(configuration + "\\6kController", "Port", port);
    writeValue(configuration, capture::stage::InterfaceTypeValue, capture::stage::Interface6K4);
    for (const char* axis : capture::stage::AxisValues)
        writeValue(configuration, axis, "1");
}

void configureXrays() {
    GlobalDeclares::EnsureRegKey(GlobalDeclares::ConfigurationKey, "XRays");
    XrayConf::InitSourceTable();
    reg::Key key;
    std::string spot;
    if (key.open(HKEY_LOCAL_MACHINE, XrayConf::XRaysKey) != ERROR_SUCCESS ||
        reg::getString(key.get(), "SpotType", &spot) != ERROR_SUCCESS || spot.empty())
        writeValue(XrayConf::XRaysKey, "SpotType", "4");
}

} // namespace

int main(int argc, char** argv) {
    std::string device, port;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--spectrometer")
            device = argv[i + 1];
        else if (option == "--stage-port")
            port = argv[i + 1];
    }
    const bool portIsNumber = !port.empty() && port.size() <= 5 &&
                              port.find_first_not_of("0123456789") == std::string::npos;
    if (argc != 5 || device.rfind("sim:", 0) != 0 || !portIsNumber) {
        std::cerr << "Usage: configure_simulated_instrument --spectrometer sim:SOCKET "
                     "--stage-port PORT\n";
        return 2;
    }
    try {
        configureSpectrometer(device);
        configureStage(port);
        configureXrays();
        std::cout << "The instrument configuration points at the simulators (" << device
                  << ", 127.0.0.1:" << port << ")\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "configure_simulated_instrument: " << e.what() << "\n";
        return 1;
    }
}
