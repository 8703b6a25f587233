#include "MotorControlIP/CompumotorRegistry.h"

#include "common/Exception.h"
#include "platform/registry/TRegistry.h"
#include "platform/sixk/Net.h"

#include <charconv>
#include <fstream>

namespace vmc {

namespace {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A setting this system adds: read when present, never written.
std::string readSetting(const std::string& name) {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKeyReadOnly(ControllerKey) || !registry.ValueExists(name))
        return {};
    return registry.ReadString(name);
}

} // namespace

bool ReadRegistryString(const std::string& name, std::string& text, HKEY root,
                        const std::string& path) {
    try {
        TRegistry registry;
        registry.SetRootKey(root);
        if (!registry.OpenKey(path, true))
            return false;
        if (!registry.ValueExists(name))
            registry.WriteString(name, "");
        text = registry.ReadString(name);
        return !text.empty();
    } catch (const std::exception&) {
        return false;
    }
}

bool WriteRegistryString(const std::string& name, const std::string& text, HKEY root,
                         const std::string& path) {
    try {
        TRegistry registry;
        registry.SetRootKey(root);
        if (!registry.OpenKey(path, true))
            return false;
        registry.WriteString(name, text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool ReadIpAddress(std::string& text) {
    return ReadRegistryString("IpAddress", text);
}

bool ReadHardwareAddress(std::string& text) {
    return ReadRegistryString("HardwareAddress", text);
}

bool ReadInitStrings(std::vector<std::string>& strings) {
    std::string path;
    if (!ReadRegistryString("PathToInitStrings", path))
        return false;
    std::ifstream file(path);
    if (!file)
        throw Exception("Cannot open file \"" + path + "\". No such file or directory");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == ';')
            continue;
        lines.push_back(trimmed(line.substr(0, line.find(';'))));
    }
    strings.insert(strings.end(), lines.begin(), lines.end());
    return true;
}

uint16_t ReadControllerPort() {
    const std::string text = readSetting("Port");
    unsigned port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || port == 0 ||
        port > 65535)
        return sixk::Net::DefaultPort;
    return uint16_t(port);
}

std::string ReadSerialDevice(int comPort) {
    const std::string name = "SerialPortCOM" + std::to_string(comPort);
    const std::string device = readSetting(name);
    if (!device.empty())
        return device;
    return comPort == 2 ? "/dev/ttyS1" : "/dev/ttyS0";
}

} // namespace vmc

#include "MotorControlIP/IpUtils.h"

namespace vmc {

void EnsureArpEntry(const std::string& address) {
    if (address.empty())
        return;
    std::string hardware;
    if (!ReadHardwareAddress(hardware))
        return;
    // Loopback (the simulator) has no address resolution, so no table to put an entry in.
    if ((ParseIpAddress(address) & 0xff) == 127)
        return;
    uint32_t index = 0;
    if (BestInterfaceIndex(address, index) != 0)
        return;
    CreateArpEntry(index, address, hardware);
}

} // namespace vmc
