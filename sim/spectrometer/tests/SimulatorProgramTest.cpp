// veltro-sim-spectrometer as a user starts it: its options, its socket, its commands.
#include "platform/testsupport/TestSupport.h"
#include "platform/usb/Device.h"
#include "sim/spectrometer/SimulatorProcess.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

using namespace std::chrono_literals;
using simspec::SimulatorProcess;

// Runs the program with the arguments; its output and exit status.
std::pair<std::string, int> run(const std::string& arguments) {
    // Standard error is merged into the output so that tests can search the error messages. The
    // arguments pass through the shell unquoted.
    const std::string commandLine =
        (testsupport::binDir() / "veltro-sim-spectrometer").string() + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(commandLine.c_str(), "r");
    std::string output;
    std::array<char, 512> buffer;
    // Reads until the program closes its output, so only arguments that make it end by itself can
    // be used here; a running server would block the test.
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    return {output, WEXITSTATUS(status)};
}

// One loopback exchange through the USB layer.
bool loopback(usb::Device& device) {
    // Command 3 with tag 0 and two payload bytes from byte 8 on; the electronics send the packet
    // back unchanged.
    std::vector<uint8_t> packet(34, 0);
    packet[1] = 3;
    packet[8] = 0x00;
    packet[9] = 0xE1;
    std::vector<uint8_t> answer(34);
    // The answer is asked for only once the command has gone out, and it has to be complete as
    // well as equal.
    return device.bulkTransfer(usb::CommandPipe, packet, 0ms) &&
           device.bulkTransfer(usb::ResponsePipe, answer, 0ms).transferred == 34 &&
           answer == packet;
}

std::shared_ptr<usb::Device> open(const SimulatorProcess& sim, std::error_code& error) {
    // The address comes from the simulator itself and is taken to parse; the dereference has no
    // check of its own.
    return usb::openDevice(*usb::parseDeviceAddress(sim.deviceAddress()), error);
}

TEST(SimulatorProgramTest, HelpListsTheOptionsAndBadOptionsAreRefused) {
    const auto [help, status] = run("--help");
    EXPECT_EQ(status, 0);
    for (const char* option : {"--socket", "--instrument", "--sample", "--seed", "--time-scale",
                               "--fault", "--no-input", "stalled-response", "supply-failure"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    // This and the next two runs are turned down before the server starts, so they return at once
    // with status 2.
    EXPECT_EQ(run("--fault stall").second, 2);
    EXPECT_EQ(run("--time-scale 0").second, 2);
    const auto [missing, missingStatus] = run("--sample /nonexistent/sample.txt");
    EXPECT_EQ(missingStatus, 2);
    EXPECT_NE(missing.find("/nonexistent/sample.txt: cannot be read"), std::string::npos);
}

TEST(SimulatorProgramTest, ItServesItsOwnUserOnAPrivateSocketAndCleansUp) {
    testsupport::TempDir dir;
    {
        // The inner scope ends the simulator's lifetime before the check that the socket file is
        // gone.
        SimulatorProcess sim(dir.path());
        struct stat info {};
        ASSERT_EQ(::lstat(sim.socketPath().c_str(), &info), 0);
        EXPECT_TRUE(S_ISSOCK(info.st_mode));
        // No permission bit may be set for group or others, so only the owner can connect.
        EXPECT_EQ(info.st_mode & 0077, 0u);
        std::error_code error;
        const auto device = open(sim, error);
        ASSERT_TRUE(device) << error.message();
        EXPECT_TRUE(loopback(*device));
        // A second simulator on the same socket is refused.
        EXPECT_THROW(SimulatorProcess second(dir.path()), std::runtime_error);
        // A requested stop is a normal end with status 0, and the program removes its socket file
        // on the way out.
        EXPECT_EQ(sim.stop(), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "spectrometer.sock"));
}

TEST(SimulatorProgramTest, UnplugDropsTheDeviceAndPlugBringsItBack) {
    testsupport::TempDir dir;
    SimulatorProcess sim(dir.path());
    std::error_code error;
    const auto device = open(sim, error);
    ASSERT_TRUE(device);
    EXPECT_EQ(sim.command("unplug"), "unplugged");
    std::vector<uint8_t> room(34);
    // A handle that was open at the time reports a lost device, while a new open fails because the
    // socket no longer exists.
    EXPECT_EQ(device->bulkTransfer(usb::ResponsePipe, room, 0ms).error, std::errc::no_such_device);
    EXPECT_FALSE(open(sim, error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    EXPECT_EQ(sim.command("plug"), "listening on " + sim.deviceAddress());
    // A new handle is opened after plugging in; the old one belongs to the lost connection.
    const auto again = open(sim, error);
    ASSERT_TRUE(again) << error.message();
    EXPECT_TRUE(loopback(*again));
    // An unknown fault kind is answered with the list of commands and the simulator keeps running,
    // whereas the same text as a start option ends the program.
    EXPECT_EQ(sim.command("fault stall"),
              "commands: fault KIND[@READ], clear, reads, unplug, plug, quit");
    EXPECT_EQ(sim.command("fault stalled-response@2"), "fault stalled-response@2");
    // Loopbacks are not detector reads, so the counter is still 0 after the exchange above.
    EXPECT_EQ(sim.command("reads"), "reads 0");
}

} // namespace
