// CompumotorSerialQuery: the set-up wizard's dialogue with the 6K controller over its RS232 port.
// It reads the controller's IPv4 and Ethernet addresses, compares them with the registry, corrects
// the registry's hardware address, and gives the controller a new IPv4 address. The wizard owns
// the displays; the query fills them through the hooks below.
#pragma once

#include "platform/sixk/SerialPort.h"

#include <array>
#include <chrono>
#include <functional>
#include <string>

namespace motorsetup {

class CompumotorSerialQuery {
public:
    // Index of the four address texts (and display fields).
    enum AddressIndex {
        RegistryIp = 0,
        ControllerIp = 1,
        RegistryHardware = 2,
        ControllerHardware = 3
    };

    struct Hooks {
        std::function<void(int field, const std::string& text)> showField; // may be empty
        std::function<void(const std::string& line)> addMessage;           // may be empty
        // The address prompt: true on OK, with the text entered in `address`.
        std::function<bool(const std::string& caption, const std::string& prompt,
                           std::string& address)>
            promptIpAddress;
        // Lets the window run while a reply is awaited.
        std::function<void()> processMessages;
    };

    CompumotorSerialQuery(sixk::SerialPort& port, Hooks hooks);

    void refreshAddresses();
    std::string getAddressString(int index) const;
    bool setControllerIp(const std::string& text);
    bool sendCommand(const std::string& command, std::string& reply, int timeoutMs);
    bool promptIpAddress(const std::string& caption, const std::string& prompt,
                         std::string& address);

    std::function<void(CompumotorSerialQuery&)> OnIpConflict;
    std::function<void(CompumotorSerialQuery&)> OnHardwareConflict;

    // The replies' time-out (2000 ms); tests of a silent controller shorten it.
    void setReplyTimeout(int milliseconds) { m_replyTimeout = milliseconds; }

private:
    struct TlPacket {
        bool received = false;
        std::string text;
        void clear() {
            received = false;
            text.clear();
        }
    };

    bool readControllerIp();
    bool readControllerHardware();
    void show(int field, const std::string& text);
    void message(const std::string& line);
    void takePackets();

    sixk::SerialPort& m_port;
    Hooks m_hooks;
    sixk::PacketReader m_reader;
    bool m_readerAttached = true;
    std::array<std::string, 4> m_addresses;
    std::array<int, 4> m_ip{};
    std::array<int, 6> m_hardware{};
    TlPacket m_lastReply;
    int m_replyTimeout = 2000;
};

// Text forms: "%d.%d.%d.%d" and "%02x-%02x-%02x-%02x-%02x-%02x"; a text equals numbers when
// it reads as the whole pattern and every number is equal.
bool IpTextEquals(const std::string& text, const std::array<int, 4>& numbers);
bool HardwareTextEquals(const std::string& text, const std::array<int, 6>& numbers);

} // namespace motorsetup
