#include "common/HrCheck.h"

#include "ScriptedBoxes.h"
#include "common/Assert.h"
#include "platform/com/Error.h"

#include <gtest/gtest.h>

namespace {

const std::string HrCheckFile = "common/tests/HrCheckTest";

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
    EXPECT_EQ(questions[0].text, "'call(E_NOINTERFACE)': " + text + " @ " + HrCheckFile + "/" +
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
                                     HrCheckFile + "/" + std::to_string(line) + AssertPrompt);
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
                  "(call(HRESULT(0x8004ABCD))) Error: 8004ABCD (-2147177523) @ " + HrCheckFile +
                      "/" + std::to_string(line));
    }
}

TEST(HrCheck, ExplicitTextIsReportedInPlaceOfTheCall) {
    ScriptedBoxes s;
    s.boxes->push(ui::Answer::No);
    const int line = __LINE__ + 1;
    EXPECT_EQ(HRCHECK_TEXT(call(HRESULT(0x80041234)), "pObj->Go()"), HRESULT(0x80041234));
    const auto questions = s.boxes->questions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, "(pObj->Go()) Error: 80041234 (-2147216844) @ " + HrCheckFile +
                                     "/" + std::to_string(line) + AssertPrompt);
}

TEST(HrCheck, ThrowingFormsReportThenRaiseAFailure) {
    ScriptedBoxes s;
    EXPECT_EQ(HRCHECK_THROW(call(S_FALSE)), S_FALSE);
    EXPECT_EQ(HRCHECK_THROW_TEXT(call(S_OK), "x"), S_OK);
    EXPECT_TRUE(s.boxes->questions().empty());
    com::setErrorInfo(GUID_NULL, "Source", "Described failure");
    s.boxes->push(ui::Answer::No);
    s.boxes->push(ui::Answer::No);
    try {
        HRCHECK_THROW(call(DISP_E_EXCEPTION));
        FAIL() << "not raised";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.hr(), DISP_E_EXCEPTION);
        EXPECT_STREQ(e.what(), "Described failure");
    }
    EXPECT_THROW(HRCHECK_THROW_TEXT(call(E_FAIL), "y"), com::Error);
    const auto questions = s.boxes->questions();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[1].text.rfind("'y': ", 0), 0u) << questions[1].text;
}

TEST(HrCheck, IgnoredFailureForgetsItsErrorInformation) {
    com::setErrorInfo(GUID_NULL, "Source", "Left by an earlier call");
    common::ignoreFailure(S_FALSE); // a success leaves the thread's information alone
    EXPECT_TRUE(com::takeErrorInfo().present);
    com::setErrorInfo(GUID_NULL, "Source", "Left by the ignored call");
    common::ignoreFailure(DISP_E_EXCEPTION);
    EXPECT_FALSE(com::takeErrorInfo().present);
}

} // namespace
