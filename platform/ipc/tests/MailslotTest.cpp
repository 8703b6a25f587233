/*
 * Tests mailslots between this process and ipc_child, which is told by text lines to open a
 * reader, send or read. Records travel as hex text in those commands, and record() turns the same
 * text into the bytes the reader should return. errorOf() reduces a failing call to its error
 * number, so that a test can tell a missing reader from a name already taken.
 */
#include "platform/ipc/Mailslot.h"

#include "platform/ipc/tests/ChildProcess.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

using ipc::MailslotReader;
using ipc::MailslotWriter;
using ipctest::ChildProcess;

// The folder member is built before the test body, so before the slots and child processes made
// there.
class MailslotTest : public ::testing::Test {
protected:
    ipctest::ScopedIpcFolder folder;
};

// Two digits make one byte: "0011" gives 0x00, 0x11. An odd last digit is ignored.
std::vector<std::uint8_t> record(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(std::uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// 0 means that nothing was thrown; exceptions other than std::system_error pass through.
int errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::system_error& e) {
        return e.code().value();
    }
    return 0;
}

// Three button records (12 bytes each, as the joystick program writes them) from another process.
TEST_F(MailslotTest, RecordsFromAnotherProcessArriveWholeAndInOrder) {
    // The reader is opened with the full Win32 path and the child sends to the bare name, so both
    // forms must lead to one slot.
    MailslotReader reader("\\\\.\\mailslot\\MtrBtnJyPress", 12);
    EXPECT_EQ(reader.name(), "MtrBtnJyPress");
    const std::vector<std::string> sent = {"010000000100000010270000", "010000000000000020270000",
                                           "020000000100000030270000"};
    ChildProcess child;
    for (const auto& hex : sent)
        ASSERT_EQ(child.call("send MtrBtnJyPress " + hex), "ok");
    // info() takes nothing out: the three records of 24 digits, 12 bytes each, are still there for
    // the loop.
    const auto info = reader.info();
    EXPECT_EQ(info.maxMessageSize, 12u);
    EXPECT_EQ(info.nextSize, 12u);
    EXPECT_EQ(info.count, 3u);
    for (const auto& hex : sent)
        EXPECT_EQ(reader.read(), record(hex));
    EXPECT_EQ(reader.read(), std::nullopt); // never waits
    EXPECT_EQ(reader.info().count, 0u);
    EXPECT_EQ(reader.info().nextSize, 0u);
}

TEST_F(MailslotTest, ANameHasOneReaderUntilItEndsCrashIncluded) {
    const std::string name = "Norvane\\JyVelMapper0";
    ChildProcess child;
    ASSERT_EQ(child.call("reader " + name + " 56"), "ok");
    EXPECT_EQ(errorOf([&] { MailslotReader second(name, 56); }), EEXIST);
    ChildProcess other;
    EXPECT_EQ(other.call("reader " + name + " 56"), "error File exists");
    // 112 digits are 56 bytes, exactly the reader's limit, so a record of full size must pass.
    ASSERT_EQ(other.call("send " + name + " " + std::string(112, '7')), "ok");
    EXPECT_EQ(child.call("read " + name), std::string(112, '7'));
    child.kill();
    MailslotReader mine(name, 56); // the killed reader's name is free
    EXPECT_EQ(mine.info().count, 0u);
    // Differs from the name above in its last digit alone and must count as a separate slot.
    MailslotReader otherIndex("Norvane\\JyVelMapper3", 56);
}

TEST_F(MailslotTest, WritingWithoutAReaderFails) {
    EXPECT_EQ(errorOf([] { MailslotWriter writer("MtrBtnJyPress"); }), ENOENT);
    auto reader = std::make_unique<MailslotReader>("MtrBtnJyPress", 12);
    MailslotWriter writer("MtrBtnJyPress");
    // The writer was made while a reader existed. It must not keep the slot alive, so the send
    // fails as if there had been no reader.
    reader.reset();
    EXPECT_EQ(errorOf([&] { writer.send(record("000000000000000000000000")); }), ENOENT);
}

TEST_F(MailslotTest, ARecordTooLongIsDroppedAndAShortOneKeepsItsSize) {
    MailslotReader reader("MtrBtnJyPress", 12);
    MailslotWriter writer("MtrBtnJyPress");
    // Too long for the limit of 12, yet send() does not throw: the sender is not told.
    writer.send(record("00112233445566778899aabbccdd")); // 14 bytes: never delivered
    writer.send(record("0011"));
    const auto info = reader.info();
    EXPECT_EQ(info.count, 1u);
    EXPECT_EQ(info.nextSize, 2u); // the reader's caller sees the wrong size and drops it
    EXPECT_EQ(reader.read(), record("0011"));
}

TEST_F(MailslotTest, RecordsOfAnotherUserAreDropped) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to send as another user";
    MailslotReader reader("MtrBtnJyPress", 12);
    ChildProcess stranger;
    // Changes the user of that child for good, which is why the accepted record comes from a
    // second child.
    ASSERT_EQ(stranger.call("setuid 65534"), "ok");
    // The sender gets "ok" although its record is dropped; the count of 1 below shows that the
    // reader leaves it out.
    EXPECT_EQ(stranger.call("send MtrBtnJyPress 010000000100000010270000"), "ok");
    ChildProcess same;
    ASSERT_EQ(same.call("send MtrBtnJyPress 020000000100000010270000"), "ok");
    EXPECT_EQ(reader.info().count, 1u);
    EXPECT_EQ(reader.read(), record("020000000100000010270000"));
}

} // namespace
