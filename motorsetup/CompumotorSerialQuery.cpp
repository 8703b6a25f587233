#include "motorsetup/CompumotorSerialQuery.h"

#include "MotorControlIP/CompumotorRegistry.h"
#include "MotorControlIP/IpUtils.h"
#include "common/Exception.h"

#include <algorithm>
#include <cstdio>

namespace motorsetup {

namespace {

// Four numbers of 0 to 255 and nothing else: the one strict reading every address reader uses.
bool readIp(const std::string& text, std::array<int, 4>& n) {
    uint32_t address = 0;
    try {
        address = vmc::ParseIpAddress(text);
    } catch (const std::exception&) {
        return false;
    }
    for (std::size_t i = 0; i < 4; ++i)
        n[i] = int((address >> (8 * i)) & 0xffu);
    return true;
}

bool readHardware(const std::string& text, std::array<int, 6>& n) {
    unsigned u[6];
    char tail = 0;
    if (std::sscanf(text.c_str(), "%x-%x-%x-%x-%x-%x%c", &u[0], &u[1], &u[2], &u[3], &u[4], &u[5],
                    &tail) != 6)
        return false;
    for (int i = 0; i < 6; ++i)
        n[i] = int(u[i]);
    return true;
}

// Numbers a controller reports are bytes.
template <std::size_t N> bool bytes(const std::array<int, N>& n) {
    return std::all_of(n.begin(), n.end(), [](int v) { return v >= 0 && v <= 255; });
}

std::string ipText(const std::array<int, 4>& n) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d.%d.%d.%d", n[0], n[1], n[2], n[3]);
    return buffer;
}

std::string hardwareText(const std::array<int, 6>& n) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02x-%02x-%02x-%02x-%02x-%02x", n[0], n[1], n[2], n[3],
                  n[4], n[5]);
    return buffer;
}

} // namespace

bool IpTextEquals(const std::string& text, const std::array<int, 4>& numbers) {
    std::array<int, 4> n{};
    return readIp(text, n) && n == numbers;
}

bool HardwareTextEquals(const std::string& text, const std::array<int, 6>& numbers) {
    std::array<int, 6> n{};
    return readHardware(text, n) && n == numbers;
}

CompumotorSerialQuery::CompumotorSerialQuery(sixk::SerialPort& port, Hooks hooks)
    : m_port(port), m_hooks(std::move(hooks)) {
    m_reader.setStopString("\r\n\x1a");
}

void CompumotorSerialQuery::show(int field, const std::string& text) {
    if (m_hooks.showField)
        m_hooks.showField(field, text);
}

void CompumotorSerialQuery::message(const std::string& line) {
    if (m_hooks.addMessage)
        m_hooks.addMessage(line);
}

std::string CompumotorSerialQuery::getAddressString(int index) const {
    if (index < 0 || index > 3)
        throw Exception("CompumotorSerialQuery::getAddressString: Invalid index");
    return m_addresses[std::size_t(index)];
}

void CompumotorSerialQuery::takePackets() {
    std::string packet;
    while (m_readerAttached && m_reader.next(packet)) {
        m_lastReply.text = packet;
        m_lastReply.received = true;
    }
}

bool CompumotorSerialQuery::sendCommand(const std::string& command, std::string& reply,
                                        int timeoutMs) {
    m_port.open();
    std::string text = command;
    if (text.empty() || text.back() != '\n')
        text += '\n';
    m_lastReply.clear();
    // What is still waiting (the late reply of an earlier command) is no reply to this one.
    m_port.read(std::chrono::milliseconds(0));
    m_reader.clear();
    m_port.write(text);
    // Every 200 ms at most the window runs and the reply is looked for; the port's bytes are
    // taken as they come.
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        m_reader.feed(m_port.read(std::chrono::milliseconds(200)));
        takePackets();
        if (m_hooks.processMessages)
            m_hooks.processMessages();
        if (m_lastReply.received) {
            reply = m_lastReply.text;
            m_lastReply.clear();
            return true;
        }
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (elapsed >= std::chrono::milliseconds(timeoutMs))
            return false;
    }
}

bool CompumotorSerialQuery::readControllerIp() {
    m_ip = {};
    std::string reply;
    if (!sendCommand("NTADDR", reply, m_replyTimeout))
        return false;
    const auto at = reply.find("*NTADDR");
    if (at == std::string::npos)
        return false;
    const std::string rest = reply.substr(at + 7);
    if (std::sscanf(rest.c_str(), "%d,%d,%d,%d", &m_ip[0], &m_ip[1], &m_ip[2], &m_ip[3]) != 4 ||
        !bytes(m_ip))
        return false;
    m_addresses[ControllerIp] = ipText(m_ip);
    return true;
}

bool CompumotorSerialQuery::readControllerHardware() {
    m_hardware = {};
    std::string reply;
    if (!sendCommand("TNTMAC", reply, m_replyTimeout))
        return false;
    const auto at = reply.find("*TNTMAC");
    if (at == std::string::npos)
        return false;
    const std::string rest = reply.substr(at + 7);
    auto& h = m_hardware;
    if (std::sscanf(rest.c_str(), "%d,%d,%d,%d,%d,%d", &h[0], &h[1], &h[2], &h[3], &h[4], &h[5]) !=
            6 ||
        !bytes(h))
        return false;
    m_addresses[ControllerHardware] = hardwareText(h);
    return true;
}

void CompumotorSerialQuery::refreshAddresses() {
    std::string text;
    m_addresses[RegistryHardware] = vmc::ReadHardwareAddress(text) ? text : "";
    m_addresses[RegistryIp] = vmc::ReadIpAddress(text) ? text : "";
    show(RegistryIp, m_addresses[RegistryIp].empty() ? "failed" : m_addresses[RegistryIp]);
    show(RegistryHardware,
         m_addresses[RegistryHardware].empty() ? "failed" : m_addresses[RegistryHardware]);

    m_readerAttached = false;
    m_port.open();
    m_port.write("PORT0:ECHO0:EOT13,10,26:ERROK13,10,62,32:ERRBAD13,10,63,32:NTFEN2\n");
    m_lastReply.clear();
    m_reader.clear();
    m_reader.setStopString("\r\n\x1a");
    // What came before the reader was attached again (the echo of the set-up line) is not a reply.
    m_port.read(std::chrono::milliseconds(50));
    m_readerAttached = true;

    std::string reply;
    if (!sendCommand("TVER", reply, m_replyTimeout))
        throw Exception("6K controller not responding to serial connection");

    m_addresses[ControllerIp] = readControllerIp() ? m_addresses[ControllerIp] : "";
    m_addresses[ControllerHardware] =
        readControllerHardware() ? m_addresses[ControllerHardware] : "";
    show(ControllerIp, m_addresses[ControllerIp].empty() ? "failed" : m_addresses[ControllerIp]);
    show(ControllerHardware,
         m_addresses[ControllerHardware].empty() ? "failed" : m_addresses[ControllerHardware]);

    if (!m_addresses[ControllerHardware].empty()) {
        if (!HardwareTextEquals(m_addresses[RegistryHardware], m_hardware)) {
            const bool written =
                vmc::WriteRegistryString("HardwareAddress", m_addresses[ControllerHardware]);
            m_addresses[RegistryHardware] = vmc::ReadHardwareAddress(text) ? text : "";
            show(RegistryHardware, m_addresses[RegistryHardware]);
            message(written ? "Corrected 6K's hardware address in registry to " +
                                  m_addresses[ControllerHardware]
                            : "Found a conflict between registry value for 6K's hardware address "
                              "and that reported from 6K, but correction failed.");
            if (OnHardwareConflict)
                OnHardwareConflict(*this);
        }
    } else {
        message("Unable to retrieve hardware address from 6K controller.");
    }
    if (!m_addresses[ControllerIp].empty() && !IpTextEquals(m_addresses[RegistryIp], m_ip) &&
        OnIpConflict)
        OnIpConflict(*this);
    m_port.close();
}

bool CompumotorSerialQuery::setControllerIp(const std::string& text) {
    // Four numbers of 0 to 255 and nothing else, as every reader of the registry's address wants.
    std::array<int, 4> wanted{};
    if (!readIp(text, wanted))
        throw Exception("Bad ip address: " + text);
    char command[64];
    std::snprintf(command, sizeof command, "NTADDR%d,%d,%d,%d\n", wanted[0], wanted[1], wanted[2],
                  wanted[3]);
    m_port.open();
    m_port.write(command);
    // Its prompt is no reply; the reading below waits for the packet of the query. A controller
    // that kept another address (it refused the new one) has not taken it: the registry keeps its
    // value.
    if (!readControllerIp() || m_ip != wanted)
        throw Exception("Failure sending NTADDR command to 6K controller with RS232");
    show(ControllerIp, m_addresses[ControllerIp]);
    if (!vmc::WriteRegistryString("IpAddress", ipText(wanted)))
        throw Exception("Failure writing ip address to the registry");
    std::string back;
    m_addresses[RegistryIp] = vmc::ReadIpAddress(back) ? back : ipText(wanted);
    show(RegistryIp, m_addresses[RegistryIp]);
    return true;
}

bool CompumotorSerialQuery::promptIpAddress(const std::string& caption, const std::string& prompt,
                                            std::string& address) {
    return m_hooks.promptIpAddress && m_hooks.promptIpAddress(caption, prompt, address);
}

} // namespace motorsetup
