#include "MotorControlIP/IpUtils.h"

#include "common/Exception.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace vmc {

namespace {

// One to `most` characters that satisfy `digit`, as a number in `base`; false otherwise.
bool readNumber(const std::string& text, std::size_t most, int base, unsigned& value) {
    if (text.empty() || text.size() > most)
        return false;
    value = 0;
    for (const char c : text) {
        const bool ok = base == 10 ? std::isdigit(static_cast<unsigned char>(c))
                                   : std::isxdigit(static_cast<unsigned char>(c));
        if (!ok)
            return false;
        value = value * unsigned(base) +
                unsigned(std::isdigit(static_cast<unsigned char>(c))
                             ? c - '0'
                             : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    }
    return true;
}

// The text split at every single delimiter, empty pieces kept.
std::vector<std::string> fields(const std::string& text, char delimiter) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(delimiter, start);
        out.push_back(text.substr(start, at == std::string::npos ? at : at - start));
        if (at == std::string::npos)
            return out;
        start = at + 1;
    }
}

} // namespace

uint32_t ParseIpAddress(const std::string& text) {
    const auto numbers = fields(text, '.');
    if (numbers.size() != 4)
        throw Exception("Invalid ip address");
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) {
        unsigned value = 0;
        if (!readNumber(numbers[i], 3, 10, value) || value > 255)
            throw Exception("Invalid ip address");
        bytes[i] = uint8_t(value);
    }
    uint32_t address = 0;
    std::memcpy(&address, bytes, sizeof address);
    return address;
}

int BestInterfaceIndex(const std::string& text, uint32_t& index) {
    return iphlp::GetBestInterface(ParseIpAddress(text), &index);
}

int SplitText(const std::string& text, const std::string& delimiter,
              std::vector<std::string>& pieces) {
    if (delimiter.empty())
        return 0;
    std::vector<std::size_t> found;
    for (auto at = text.find(delimiter); at != std::string::npos;
         at = text.find(delimiter, at + delimiter.size() + 1))
        found.push_back(at);
    if (found.empty())
        return 0;
    auto add = [&](std::size_t from, std::size_t to) {
        if (to > from)
            pieces.push_back(text.substr(from, to - from));
    };
    add(0, found.front());
    for (std::size_t i = 0; i + 1 < found.size(); ++i)
        add(found[i] + delimiter.size(), found[i + 1]);
    add(found.back() + delimiter.size(), text.size());
    return int(found.size());
}

void ParseHardwareAddress(const std::string& text, std::vector<uint8_t>& bytes) {
    const auto pairs = fields(text, '-');
    std::vector<uint8_t> parsed;
    for (const auto& pair : pairs) {
        unsigned value = 0;
        if (!readNumber(pair, 2, 16, value))
            break;
        parsed.push_back(uint8_t(value));
    }
    if (pairs.size() != 6 || parsed.size() != 6)
        throw Exception("Invalid hardware address: " + text);
    bytes.insert(bytes.end(), parsed.begin(), parsed.end());
}

bool MatchesArpRow(const iphlp::IpNetRow& row, uint32_t interfaceIndex, uint32_t address,
                   uint32_t hardwareLength, const std::vector<uint8_t>& hardware) {
    return row.index == interfaceIndex && row.addr == address &&
           row.physAddrLen == hardwareLength && hardwareLength <= row.physAddr.size() &&
           hardware.size() >= hardwareLength &&
           std::equal(hardware.begin(), hardware.begin() + hardwareLength, row.physAddr.begin());
}

bool CreateArpEntry(uint32_t interfaceIndex, const std::string& addressText,
                    const std::string& hardwareText) {
    const uint32_t address = ParseIpAddress(addressText);
    std::vector<uint8_t> hardware;
    ParseHardwareAddress(hardwareText, hardware);
    std::vector<iphlp::IpNetRow> table;
    if (const int rc = iphlp::GetIpNetTable(table); rc != 0)
        throw Exception("Error retrieving arp table: " + iphlp::systemText(rc));
    const auto length = uint32_t(hardware.size());
    for (const auto& row : table)
        if (MatchesArpRow(row, interfaceIndex, address, length, hardware))
            return true;
    iphlp::IpNetRow row;
    row.index = interfaceIndex;
    row.physAddrLen = length;
    std::copy(hardware.begin(), hardware.end(), row.physAddr.begin());
    row.addr = address;
    row.type = iphlp::NetTypeStatic;
    if (const int rc = iphlp::CreateIpNetEntry(row); rc != 0)
        throw Exception("Error creating arp table entry: " + iphlp::systemText(rc));
    return true;
}

} // namespace vmc
