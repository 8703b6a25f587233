// The registry values of the 6K link under HKLM\SOFTWARE\Norvane\Veltro\Configuration\6kController:
// the controller's address, hardware address and initialisation-string file as the motion side
// reads them (a reader creates a missing key and a missing value, empty), and the settings beside
// them that this system adds: the TCP port of the controller and the serial device behind COM1
// and COM2.
#pragma once

#include "platform/registry/Registry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vmc {

inline constexpr const char* ControllerKey =
    "\\SOFTWARE\\Norvane\\Veltro\\Configuration\\6kController";
inline constexpr const char* DefaultControllerAddress = "192.168.10.31";
// The joystick program's settings: its mappers, direction map and motor accelerations.
inline constexpr const char* JoystickKey = "\\SOFTWARE\\Norvane\\Veltro\\Configuration\\Joystick";

// True when the value is non-empty; opens (creating) the key and writes a missing value empty.
bool ReadRegistryString(const std::string& name, std::string& text, HKEY root = HKEY_LOCAL_MACHINE,
                        const std::string& path = ControllerKey);
// True when written; the key is created when missing.
bool WriteRegistryString(const std::string& name, const std::string& text,
                         HKEY root = HKEY_LOCAL_MACHINE, const std::string& path = ControllerKey);
bool ReadIpAddress(std::string& text);
bool ReadHardwareAddress(std::string& text);
// The strings of the file named by PathToInitStrings: false when none is named. A line starting
// with ";" is dropped, the rest of a line from its first ";" cut off, what remains trimmed.
// Raises the file's error when it cannot be read.
bool ReadInitStrings(std::vector<std::string>& strings);

// The value "Port" (default 5002, the controller's usual command port).
uint16_t ReadControllerPort();
// The value "SerialPortCOM1" or "SerialPortCOM2" (defaults /dev/ttyS0 and /dev/ttyS1).
std::string ReadSerialDevice(int comPort);

} // namespace vmc

namespace vmc {

// Makes sure the neighbour table holds a static entry for the controller's address and the
// registry's hardware address, on the interface that routes towards it: nothing for an empty
// address, no hardware address, a loopback address (no address resolution there), or no route.
// Raises "Invalid ip address", "Invalid hardware address: %s" and the table's errors.
void EnsureArpEntry(const std::string& address);

} // namespace vmc
