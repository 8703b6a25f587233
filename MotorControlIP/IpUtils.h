// Addresses of the 6K controller as text, and the static ARP entry that lets the workstation
// reach the controller without address resolution. Shared by the motor server, the joystick
// program and the set-up wizard. Addresses are parsed strictly: anything but four numbers 0..255
// (or six hexadecimal byte pairs) is refused, never read as some other address.
#pragma once

#include "platform/iphlp/NeighbourTable.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vmc {

// The first dotted number in the lowest byte. Raises "Invalid ip address".
uint32_t ParseIpAddress(const std::string& text);
// The result code of the interface lookup (0 on success).
int BestInterfaceIndex(const std::string& text, uint32_t& index);
// The pieces between the delimiters that are not empty; the number of delimiters found (a
// delimiter directly after another belongs to the next piece).
int SplitText(const std::string& text, const std::string& delimiter,
              std::vector<std::string>& pieces);
// Six bytes written as hexadecimal numbers of one or two digits joined by "-" (00-90-55-00-1a-2b).
// Raises "Invalid hardware address: %s".
void ParseHardwareAddress(const std::string& text, std::vector<uint8_t>& bytes);
bool MatchesArpRow(const iphlp::IpNetRow& row, uint32_t interfaceIndex, uint32_t address,
                   uint32_t hardwareLength, const std::vector<uint8_t>& hardware);
// Makes sure the table holds the entry; true. Raises "Error retrieving arp table: %s" or
// "Error creating arp table entry: %s" with the system's text.
bool CreateArpEntry(uint32_t interfaceIndex, const std::string& addressText,
                    const std::string& hardwareText);

} // namespace vmc
