#include "common/HrCheck.h"

#include "ScriptedBoxes.h"
#include "common/Assert.h"
#include "platform/com/Error.h"

#include <gtest/gtest.h>

namespace {

const std::string ThisFile = "common/tests/HrCheckTest";

HRESULT call(HRESULT hr) {
    return hr;
}

TEST(HrCheck, SuccessCodesPassSilently) {
    ScriptedBoxes s;
    for (const HRESULT hr : {S_OK, S_FALSE, HRESULT(0x00040200)})
        EXPECT_EQ(HRCHECK(call(hr)), hr);
    EXPECT_TRUE(s.boxes->questions().empty());
}

TEST(HrCheck, FailureWithSystemTextIsReportedAndReturnedOnNo) {
    const std::string text = com::systemMessage(E_NOINTERFACE);
    ASSERT_FALSE(text.empty());
    ScriptedBoxes s;
    s.boxes->push(ui::Answer::No);
    const int line = __LINE__ + 1;
    EXPECT_EQ(HRCHECK(call(E_NOINTERFACE)), E_NOINTERFACE);
    const auto questions = s.boxes->questions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].caption, "HRCHECK: ");
    EXPECT_EQ(questions[0].text, "'call(E_NOINTERFACE)': " + text + " @ " + ThisFile + "/" +
                                     std::to_string(line) + AssertPrompt);
    EXPECT_EQ(questions[0].buttons, ui::Buttons::YesNoCancel);
    EXPECT_EQ(questions[0].modality, ui::Modality::Task);
}

TEST(HrCheck, FailureWithoutSystemTextShowsTheCodeInHexAndDecimal) {
    ASSERT_TRUE(com::systemMessage(HRESULT(0x80041234)).empty());
    ScriptedBoxes s;
    s.boxes->push(ui::Answer::Cancel);
    const int line = __LINE__ + 1;
    EXPECT_EQ(HRCHECK(call(HRESULT(0x80041234))), HRESULT(0x80041234));
    const auto questions = s.boxes->questions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, "(call(HRESULT(0x80041234))) Error: 80041234 (-2147216844) @ " +
                                     ThisFile + "/" + std::to_string(line) + AssertPrompt);
}

TEST(HrCheck, YesThrowsTerminationWithTheReport) {
    ScriptedBoxes s;
    s.boxes->push(ui::Answer::Yes);
    int line = 0;
    try {
        line = __LINE__ + 1;
        HRCHECK(call(HRESULT(0x8004ABCD)));
        FAIL() << "Yes did not terminate";
    } catch (const common::AssertionTermination& termination) {
        EXPECT_EQ(termination.message(),
                  "(call(HRESULT(0x8004ABCD))) Error: 8004ABCD (-2147177523) @ " + ThisFile + "/" +
                      std::to_string(line));
    }
}

} // namespace
