#include "analysis/dialogs/VersionDetails.h"

#include "platform/vb/Conversions.h"

#include <cstddef>

namespace analysis {

namespace {

// Mid$(name, position, length) with positions from 1; characters past the end read as nothing.
std::string mid(const std::string& name, std::size_t position, std::size_t length) {
    if (position < 1 || position > name.size())
        return {};
    return name.substr(position - 1, length);
}

// Position from 1 of the first comma, 0 when the name has none.
std::size_t commaPosition(const std::string& name) {
    const std::size_t comma = name.find(',');
    return comma == std::string::npos ? 0 : comma + 1;
}

std::string codeLetter(const std::string& name) {
    return mid(name, commaPosition(name) + 2, 1);
}

} // namespace

const VersionInfo& analysisVersion() {
    static const VersionInfo info{"Mirl Data Analysis 7",
                                  "Version 7.0.0, released 16 December 2026"};
    return info;
}

std::string SystemInterfaceText(const std::string& productName) {
    const std::size_t comma = commaPosition(productName);
    if (comma == 0)
        return "None";
    const std::string code = vb::Trim(mid(productName, comma + 2, 2));
    if (code.size() == 1)
        return "GPIO To ISA";
    if (code.size() == 2)
        return code[1] == 'U' ? "USB Adaptor" : "None";
    return {};
}

std::string MotorInterfaceText(const std::string& productName) {
    const std::string letter = codeLetter(productName);
    if (letter == "G")
        return "NI PCI GPIB to 2100";
    if (letter == "E")
        return mid(productName, commaPosition(productName) + 6, 2) == "05"
                   ? "Ethernet to 6K6 for Model O5"
                   : "Ethernet to 6K4";
    return "None";
}

std::string JoystickText(const std::string& productName) {
    const std::string letter = codeLetter(productName);
    if (letter == "E")
        return "USB Joystick";
    if (letter == "G")
        return "8603 Joystick";
    return "None";
}

std::string OperatingSystemText(const std::string& productName) {
    return productName.find('7') != std::string::npos ? "Win XP or Win 7" : "Win 2000 or XP";
}

} // namespace analysis
