#include "platform/com/OleDate.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

SYSTEMTIME at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    SYSTEMTIME st;
    st.wYear = USHORT(y);
    st.wMonth = USHORT(mo);
    st.wDay = USHORT(d);
    st.wHour = USHORT(h);
    st.wMinute = USHORT(mi);
    st.wSecond = USHORT(s);
    st.wMilliseconds = USHORT(ms);
    return st;
}

struct Known {
    SYSTEMTIME time;
    double value;
    int dayOfWeek;
};

const Known KnownDates[] = {
    {at(1899, 12, 30), 0.0, 6},
    {at(1899, 12, 31), 1.0, 0},
    {at(1900, 1, 1), 2.0, 1},
    {at(1900, 1, 2, 6), 3.25, 2},
    {at(1980, 1, 2, 2, 3, 55), 29222.0 + (2 * 3600 + 3 * 60 + 55) / 86400.0, 3},
    {at(2000, 2, 29, 12), 36585.5, 2},
    {at(1899, 12, 29), -1.0, 5},
    {at(1899, 12, 29, 6), -1.25, 5},
    {at(1899, 12, 29, 18), -1.75, 5},
    {at(1800, 1, 1), -36522.0, 3},
    {at(100, 1, 1), -657434.0, 5},
    {at(9999, 12, 31, 23, 59, 59), 2958465.0 + 86399 / 86400.0, 5},
};

TEST(OleDate, KnownDatesGiveKnownValues) {
    for (const auto& k : KnownDates) {
        double value = 99.0;
        ASSERT_TRUE(SystemTimeToVariantTime(&k.time, &value)) << k.value;
        EXPECT_DOUBLE_EQ(value, k.value);
    }
}

TEST(OleDate, KnownValuesGiveKnownDates) {
    for (const auto& k : KnownDates) {
        SYSTEMTIME st;
        ASSERT_TRUE(VariantTimeToSystemTime(k.value, &st)) << k.value;
        EXPECT_EQ(st.wYear, k.time.wYear) << k.value;
        EXPECT_EQ(st.wMonth, k.time.wMonth) << k.value;
        EXPECT_EQ(st.wDay, k.time.wDay) << k.value;
        EXPECT_EQ(st.wHour, k.time.wHour) << k.value;
        EXPECT_EQ(st.wMinute, k.time.wMinute) << k.value;
        EXPECT_EQ(st.wSecond, k.time.wSecond) << k.value;
        EXPECT_EQ(st.wMilliseconds, 0) << k.value;
        EXPECT_EQ(st.wDayOfWeek, k.dayOfWeek) << k.value;
    }
}

TEST(OleDate, SampleDateMatchesItsPublishedValue) {
    double value = 0.0;
    const SYSTEMTIME st = at(1980, 1, 2, 2, 3, 55);
    ASSERT_TRUE(SystemTimeToVariantTime(&st, &value));
    EXPECT_NEAR(value, 29222.086053, 1e-6);
}

TEST(OleDate, TimeRoundsToNearestSecond) {
    struct Case {
        double value;
        SYSTEMTIME expected;
    };
    const Case cases[] = {
        {29222.086053, at(1980, 1, 2, 2, 3, 55)},
        {0.4 / 86400.0, at(1899, 12, 30, 0, 0, 0)},
        {0.6 / 86400.0, at(1899, 12, 30, 0, 0, 1)},
        {0.9999999, at(1899, 12, 31)},  // rounds up into the next day
        {-1.9999999, at(1899, 12, 30)}, // 29 December at 24:00
        {-0.25, at(1899, 12, 30, 6)},   // between -1 and 0 the day is day zero
        {36585.9999999, at(2000, 3, 1)},
    };
    for (const auto& c : cases) {
        SYSTEMTIME st;
        ASSERT_TRUE(VariantTimeToSystemTime(c.value, &st)) << c.value;
        EXPECT_EQ(st.wYear, c.expected.wYear) << c.value;
        EXPECT_EQ(st.wMonth, c.expected.wMonth) << c.value;
        EXPECT_EQ(st.wDay, c.expected.wDay) << c.value;
        EXPECT_EQ(st.wHour, c.expected.wHour) << c.value;
        EXPECT_EQ(st.wMinute, c.expected.wMinute) << c.value;
        EXPECT_EQ(st.wSecond, c.expected.wSecond) << c.value;
    }
}

TEST(OleDate, MillisecondsAreIgnored) {
    double with = 0.0, without = 0.0;
    const SYSTEMTIME a = at(2001, 5, 6, 7, 8, 9, 999);
    const SYSTEMTIME b = at(2001, 5, 6, 7, 8, 9, 0);
    ASSERT_TRUE(SystemTimeToVariantTime(&a, &with));
    ASSERT_TRUE(SystemTimeToVariantTime(&b, &without));
    EXPECT_EQ(with, without);
}

TEST(OleDate, DaysBeyondTheMonthCarryOver) {
    struct Case {
        SYSTEMTIME given;
        SYSTEMTIME same;
    };
    const Case cases[] = {
        {at(2001, 2, 29), at(2001, 3, 1)},
        {at(2001, 4, 31), at(2001, 5, 1)},
        {at(2001, 3, 0), at(2001, 2, 28)},
        {at(2000, 1, 0), at(1999, 12, 31)},
    };
    for (const auto& c : cases) {
        double a = 0.0, b = 1.0;
        ASSERT_TRUE(SystemTimeToVariantTime(&c.given, &a));
        ASSERT_TRUE(SystemTimeToVariantTime(&c.same, &b));
        EXPECT_EQ(a, b);
    }
}

TEST(OleDate, OutOfRangeFieldsFail) {
    const SYSTEMTIME bad[] = {
        at(99, 12, 31),     at(10000, 1, 1),       at(2000, 0, 1),
        at(2000, 13, 1),    at(2000, 1, 32),       at(100, 1, 0),
        at(2000, 1, 1, 24), at(2000, 1, 1, 0, 60), at(2000, 1, 1, 0, 0, 60),
    };
    for (const auto& st : bad) {
        double value = 42.0;
        EXPECT_FALSE(SystemTimeToVariantTime(&st, &value)) << st.wYear << "-" << st.wMonth;
        EXPECT_EQ(value, 42.0);
    }
}

TEST(OleDate, OutOfRangeValuesFail) {
    const double bad[] = {-657435.0, -700000.0, 2958466.0, 1e12, NAN, INFINITY};
    for (const double v : bad) {
        SYSTEMTIME st;
        EXPECT_FALSE(VariantTimeToSystemTime(v, &st)) << v;
    }
    SYSTEMTIME st;
    EXPECT_TRUE(VariantTimeToSystemTime(-657434.5, &st)); // 1 January 100, noon
    EXPECT_EQ(st.wYear, 100);
    EXPECT_EQ(st.wHour, 12);
}

TEST(OleDate, NowIsAValidRecentDate) {
    const DATE now = com::now();
    EXPECT_GT(now.value, 43831.0); // after 1 January 2020
    SYSTEMTIME st;
    EXPECT_TRUE(VariantTimeToSystemTime(now, &st));
}

// The process's time zone for the lifetime of the object.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;
    ~TimeZone() {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_old;
};

TEST(OleDate, LocalDateOfAMomentInItsTimeZone) {
    struct Case {
        const char* zone;
        std::time_t moment;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"UTC0", 0, 25569.0},
        {"UTC0", 315626635, 29222.0 + (2 * 3600 + 3 * 60 + 55) / 86400.0}, // 1980-01-02 02:03:55
        {"XST-2", 0, 25569.0 + 2.0 / 24},                                  // two hours east
        {"XST5", 0, 25568.0 + 19.0 / 24},                                  // five hours west
        {"UTC0", -2209161600, 0.0},                                        // 1899-12-30
        {"UTC0", -59011459200, -657434.0},                                 // 1 January 100
        {"UTC0", -59011459201, std::nullopt},                              // in the year 99
        {"UTC0", 253402300799, 2958465.0 + 86399 / 86400.0},               // 9999-12-31 23:59:59
        {"UTC0", 253402300800, std::nullopt},                              // 1 January 10000
    };
    for (const auto& c : cases) {
        const TimeZone zone(c.zone);
        const std::optional<DATE> value = com::localDate(c.moment);
        ASSERT_EQ(value.has_value(), c.value.has_value()) << c.zone << " " << c.moment;
        if (value) {
            EXPECT_DOUBLE_EQ(*value, *c.value) << c.zone << " " << c.moment;
        }
    }
}

TEST(OleDate, LeapSecondReadsAsTheSecondBefore) {
    if (!std::filesystem::exists("/usr/share/zoneinfo/right/UTC"))
        GTEST_SKIP() << "no time zone that counts leap seconds";
    const TimeZone zone("right/UTC");
    const std::optional<DATE> before = com::localDate(1483228825); // 2016-12-31 23:59:59
    const std::optional<DATE> leap = com::localDate(1483228826);   // 2016-12-31 23:59:60
    ASSERT_TRUE(before && leap);
    EXPECT_DOUBLE_EQ(*before, 42735.0 + 86399 / 86400.0);
    EXPECT_DOUBLE_EQ(*leap, *before);
}

} // namespace
