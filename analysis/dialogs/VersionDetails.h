// The module VersionDetails: the four hardware-configuration lines of the about boxes, decoded
// from the product name of the program's version information (the configuration code after its
// first comma), and the version information of MirlAnalysis itself.
#pragma once

#include <string>

namespace analysis {

// The two texts of the program's version information the about box shows.
struct VersionInfo {
    std::string ProductName;
    std::string Comments; // version number and release date
};

// MirlAnalysis's own version information.
const VersionInfo& analysisVersion();

std::string SystemInterfaceText(const std::string& productName);
std::string MotorInterfaceText(const std::string& productName);
std::string JoystickText(const std::string& productName);
std::string OperatingSystemText(const std::string& productName);

} // namespace analysis
