#include "common/Assert.h"

#include "ScriptedBoxes.h"

#include <gtest/gtest.h>
#include <type_traits>

namespace {

static_assert(!std::is_base_of_v<std::exception, common::AssertionTermination>,
              "member boundaries catch std::exception; termination must pass them");

const std::string ThisFile = "common/tests/AssertTest";

TEST(Assert, TrueConditionShowsNoBoxAndIsEvaluatedOnce) {
    ScriptedBoxes s;
    int evaluated = 0;
    MIRL_ASSERTE(++evaluated == 1);
    EXPECT_EQ(evaluated, 1);
    EXPECT_TRUE(s.boxes->questions().empty());
}

TEST(Assert, FailureAsksTheTaskModalYesNoCancelQuestion) {
    ScriptedBoxes s;
    s.boxes->push(ui::Answer::No);
    const int line = __LINE__ + 1;
    MIRL_ASSERTE(1 + 1 == 3);
    const auto questions = s.boxes->questions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].caption, "_ASSERTE: ");
    EXPECT_EQ(questions[0].text,
              "1 + 1 == 3 @ " + ThisFile + "/" + std::to_string(line) + AssertPrompt);
    EXPECT_EQ(questions[0].buttons, ui::Buttons::YesNoCancel);
    EXPECT_EQ(questions[0].modality, ui::Modality::Task);
    EXPECT_TRUE(s.boxes->unscripted().empty());
}

TEST(Assert, NoAndCancelContinueAfterTheCheck) {
    for (const auto answer : {ui::Answer::No, ui::Answer::Cancel}) {
        ScriptedBoxes s;
        s.boxes->push(answer);
        bool continued = false;
        EXPECT_NO_THROW({
            MIRL_ASSERTE(false);
            continued = true;
        });
        EXPECT_TRUE(continued);
    }
}

TEST(Assert, UnansweredBoxContinues) {
    ScriptedBoxes s;
    EXPECT_NO_THROW(MIRL_ASSERTE(false));
    EXPECT_EQ(s.boxes->unscripted().size(), 1u);
}

TEST(Assert, YesThrowsTerminationPastStdExceptionHandlers) {
    ScriptedBoxes s;
    s.boxes->push(ui::Answer::Yes);
    const long m_dwRef = -1L;
    int line = 0;
    std::string message;
    try {
        try {
            line = __LINE__ + 1;
            MIRL_ASSERTE(m_dwRef != -1L);
        } catch (const std::exception&) {
            FAIL() << "a member boundary caught the termination";
        }
    } catch (const common::AssertionTermination& termination) {
        message = termination.message();
    }
    EXPECT_EQ(message, "m_dwRef != -1L failed - " + ThisFile + "/" + std::to_string(line));
}

TEST(Assert, SourceNameIsRelativeToTheRootWithoutExtension) {
    struct Case {
        std::string file;
        std::string expected;
    };
    const std::string root = VELTRO_SOURCE_ROOT;
    const Case cases[] = {
        {root + "DataRed/OwnedObject.cpp", "DataRed/OwnedObject"},
        {root + "DataRed/PkListClone/pkfit.h", "DataRed/PkListClone/pkfit"},
        {"DataRed/OwnedObject.cpp", "DataRed/OwnedObject"},
        {"/elsewhere/v1.2/Makefile", "/elsewhere/v1.2/Makefile"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(common::sourceName(c.file.c_str()), c.expected);
}

} // namespace
