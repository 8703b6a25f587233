#include "common/DebugTrace.h"

#include "ScriptedBoxes.h"
#include "common/Assert.h"
#include "platform/trace/Trace.h"

#include <gtest/gtest.h>

namespace {

TEST(DebugTrace, FormatsTheLineIntoTheDebuggerOutput) {
    ScriptedBoxes s;
    trace::ScopedCapture capture;
    common::debugTrace("CComOwnedObject<%s>(): %x", "TAnnotationImpl", 0x1234abu);
    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{"CComOwnedObject<TAnnotationImpl>(): 1234ab"});
    EXPECT_TRUE(s.boxes->questions().empty());
}

TEST(DebugTrace, LineOf511CharactersFits) {
    ScriptedBoxes s;
    trace::ScopedCapture capture;
    const std::string text(511, 'x');
    common::debugTrace("%s", text.c_str());
    EXPECT_EQ(capture.lines(), std::vector<std::string>{text});
    EXPECT_TRUE(s.boxes->questions().empty());
}

TEST(DebugTrace, LongerLineAssertsAndIsWrittenTruncated) {
    ScriptedBoxes s;
    s.boxes->push(ui::Answer::No);
    trace::ScopedCapture capture;
    const std::string text(512, 'y');
    common::debugTrace("%s", text.c_str());
    EXPECT_EQ(capture.lines(), std::vector<std::string>{text.substr(0, 511)});
    const auto questions = s.boxes->questions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].caption, "_ASSERTE: ");
    EXPECT_TRUE(questions[0].text.starts_with("nBuf < sizeof(szBuffer) @ common/DebugTrace/"))
        << questions[0].text;
}

TEST(DebugTrace, TerminatingTheOverflowWritesNothing) {
    ScriptedBoxes s;
    s.boxes->push(ui::Answer::Yes);
    trace::ScopedCapture capture;
    const std::string text(600, 'z');
    EXPECT_THROW(common::debugTrace("%s", text.c_str()), common::AssertionTermination);
    EXPECT_TRUE(capture.lines().empty());
}

TEST(DebugTrace, WithTheOutputOffNothingIsFormattedOrAsked) {
    ScriptedBoxes s;
    const auto previous = trace::setSink({});
    const std::string text(600, 'w');
    common::debugTrace("%s", text.c_str());
    trace::setSink(previous);
    EXPECT_TRUE(s.boxes->questions().empty());
}

} // namespace
