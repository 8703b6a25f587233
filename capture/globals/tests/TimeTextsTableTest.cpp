// The time texts of recipes and runs as one table: the recipe object's and the run's whole
// seconds and "H:MM:SS" texts, the main window's conversion of typed durations and the etch
// step's time-of-day value.
#include "capture/globals/TimeConvFunc.h"
#include "platform/com/OleDate.h"
#include "platform/vb/Error.h"

#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

TEST(TimeTextsTable, SecondsOfRecipeTextsAndBack) {
    struct Case {
        const char* text;
        std::optional<int32_t> seconds; // none: the conversion raises
    };
    for (const Case& c :
         {Case{"90", 90}, Case{"1:30", 90}, Case{"0:1:30", 90}, Case{"1:00:00", 3600},
          Case{"0:75", 75}, Case{"-1:30", -30}, Case{"1:2:3:4", 0}, Case{"", 0}, Case{"45", 45},
          Case{"2.5", 2}, Case{"3.5", 4}, Case{" 1 : 30 ", 90}, Case{"1.5:30", 150},
          Case{"1:", std::nullopt}, Case{":30", std::nullopt}, Case{"abc", std::nullopt}}) {
        if (c.seconds)
            EXPECT_EQ(TimeConvFunc::TimeToSeconds(c.text), *c.seconds) << c.text;
        else
            EXPECT_THROW(TimeConvFunc::TimeToSeconds(c.text), vb::Error) << c.text;
    }
    try {
        TimeConvFunc::TimeToSeconds("600000:00:00");
        FAIL() << "beyond 32 bits";
    } catch (const vb::Error& e) {
        EXPECT_EQ(e.number(), vb::errOverflow);
    }

    struct Back {
        int32_t seconds;
        const char* text;
    };
    for (const Back& b : {Back{100, "0:01:40"}, Back{3660, "1:01:00"}, Back{90000, "25:00:00"},
                          Back{-1, "-1:59:59"}, Back{0, "0:00:00"}, Back{59, "0:00:59"},
                          Back{60, "0:01:00"}, Back{3599, "0:59:59"}, Back{-3600, "-1:00:00"}})
        EXPECT_EQ(TimeConvFunc::SecondsToTime(b.seconds), b.text) << b.seconds;
    for (int32_t s : {0, 1, 59, 61, 3599, 3601, 86399, 90061, 123456789})
        EXPECT_EQ(TimeConvFunc::TimeToSeconds(TimeConvFunc::SecondsToTime(s)), s) << s;
}

TEST(TimeTextsTable, TypedDurationsAreCompletedOrRefusedWithTheirMessage) {
    struct Case {
        const char* text;
        double seconds;
        const char* message; // null: converted
        const char* rewritten;
    };
    const char* notConverted = capture::TimeNotConvertedMessage;
    const char* extra = capture::TimeExtraCharactersMessage;
    for (const Case& c : {Case{"90", 90, nullptr, "90"},
                          Case{"2.5", 2.5, nullptr, "2.5"},
                          Case{" 1e2 ", 100, nullptr, " 1e2 "},
                          Case{"1:30", 90, nullptr, "1:30"},
                          Case{"01:30", 90, nullptr, "01:30"},
                          Case{"1:02:03", 3723, nullptr, "1:02:03"},
                          Case{"1:75", 135, nullptr, "1:75"},
                          Case{":30", 30, nullptr, "0:30"},
                          Case{"5:", 300, nullptr, "5:0"},
                          Case{"5::", 18000, nullptr, "5:0:0"},
                          Case{"5::7", 18007, nullptr, "5:0:7"},
                          Case{"1:2:", 3720, nullptr, "1:2:0"},
                          Case{"5::x", 0, extra, "5::x"},
                          Case{"1::2:3", 0, extra, "1::2:3"},
                          Case{"1:x", 0, notConverted, "1:x"},
                          Case{"100:00", 0, notConverted, "100:00"},
                          Case{"1:2::3", 0, notConverted, "1:2::3"},
                          Case{"1:2:3:4", 0, notConverted, "1:2:3:4"},
                          Case{"abc", 0, notConverted, "abc"},
                          Case{"", 0, notConverted, ""}}) {
        std::string time = c.text;
        bool error = !c.message; // each result is written, whatever it held before
        std::string message = "stale";
        EXPECT_EQ(capture::Time_Sec_Convert(time, error, message), c.seconds) << c.text;
        EXPECT_EQ(error, c.message != nullptr) << c.text;
        EXPECT_EQ(message, c.message ? c.message : "") << c.text;
        EXPECT_EQ(time, c.rewritten) << c.text;
    }
}

TEST(TimeTextsTable, SecondsBecomeATimeOfDayThatCarriesWholeDays) {
    const auto timeOf = [](DATE value) {
        SYSTEMTIME st;
        EXPECT_TRUE(VariantTimeToSystemTime(value, &st));
        return std::to_string(st.wDay) + " " + std::to_string(st.wHour) + ":" +
               std::to_string(st.wMinute) + ":" + std::to_string(st.wSecond);
    };
    // The zero date is 30 December 1899.
    EXPECT_EQ(timeOf(capture::SecondsToDate(3723)), "30 1:2:3");
    EXPECT_EQ(timeOf(capture::SecondsToDate(59.6)), "30 0:1:0");
    EXPECT_EQ(timeOf(capture::SecondsToDate(90000)), "31 1:0:0");
    EXPECT_NEAR(capture::SecondsToDate(90000) * 86400, 90000, 1e-6);
}

} // namespace
