// OLE dates: conversion between SYSTEMTIME and the day count since 30 December 1899.
//
// Before the epoch the whole part counts days backwards while the fraction still counts the time
// forward: -1.25 is 29 December 1899, 06:00.
#include "platform/com/OleDate.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace {

constexpr int MinYear = 100;
constexpr int MaxYear = 9999;
constexpr double MinDay = -657434.0; // 1 January 100
constexpr double MaxDay = 2958465.0; // 31 December 9999
constexpr long SecondsPerDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
long daysFromCivil(long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

struct CivilDate {
    long year;
    unsigned month;
    unsigned day;
};

CivilDate civilFromDays(long z) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<long>(yoe) + era * 400 + (m <= 2), m, d};
}

const long EpochDays = daysFromCivil(1899, 12, 30);

} // namespace

// Days 0 to 31 are accepted and carried into the neighbouring month (day 0 is the last day of the
// previous month, 31 February is early March), as OLE does; other fields must be in range.
int SystemTimeToVariantTime(const SYSTEMTIME* st, double* pvtime) {
    if (!st || !pvtime)
        return 0;
    if (st->wYear < MinYear || st->wYear > MaxYear || st->wMonth < 1 || st->wMonth > 12 ||
        st->wDay > 31 || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59)
        return 0;
    const long day = daysFromCivil(st->wYear, st->wMonth, 1) + (long(st->wDay) - 1) - EpochDays;
    if (day < MinDay || day > MaxDay)
        return 0;
    const double fraction =
        double(st->wHour * 3600L + st->wMinute * 60L + st->wSecond) / double(SecondsPerDay);
    *pvtime = day >= 0 ? double(day) + fraction : double(day) - fraction;
    return 1;
}

// The time of day is rounded to the nearest second; a time that rounds to midnight moves to the
// next day.
int VariantTimeToSystemTime(double vtime, SYSTEMTIME* st) {
    if (!st || !std::isfinite(vtime) || vtime <= MinDay - 1.0 || vtime >= MaxDay + 1.0)
        return 0;
    const double whole = std::trunc(vtime);
    long day = static_cast<long>(whole);
    long seconds = std::lround(std::fabs(vtime - whole) * double(SecondsPerDay));
    if (seconds >= SecondsPerDay) {
        seconds -= SecondsPerDay;
        ++day;
    }
    const CivilDate date = civilFromDays(day + EpochDays);
    if (date.year < MinYear || date.year > MaxYear)
        return 0;
    *st = SYSTEMTIME{};
    st->wYear = static_cast<USHORT>(date.year);
    st->wMonth = static_cast<USHORT>(date.month);
    st->wDay = static_cast<USHORT>(date.day);
    st->wDayOfWeek = static_cast<USHORT>(((day + 6) % 7 + 7) % 7); // 30 December 1899: Saturday
    st->wHour = static_cast<USHORT>(seconds / 3600);
    st->wMinute = static_cast<USHORT>(seconds / 60 % 60);
    st->wSecond = static_cast<USHORT>(seconds % 60);
    return 1;
}

namespace com {

std::optional<DATE> localDate(std::time_t moment) {
    std::tm local{};
    if (!localtime_r(&moment, &local) || local.tm_year + 1900 < MinYear ||
        local.tm_year + 1900 > MaxYear)
        return std::nullopt;
    SYSTEMTIME st;
    st.wYear = static_cast<USHORT>(local.tm_year + 1900);
    st.wMonth = static_cast<USHORT>(local.tm_mon + 1);
    st.wDay = static_cast<USHORT>(local.tm_mday);
    st.wHour = static_cast<USHORT>(local.tm_hour);
    st.wMinute = static_cast<USHORT>(local.tm_min);
    st.wSecond = static_cast<USHORT>(local.tm_sec > 59 ? 59 : local.tm_sec); // leap second
    double value = 0.0;
    if (!SystemTimeToVariantTime(&st, &value))
        return std::nullopt;
    return value;
}

DATE now() {
    // Always in range for the system clock's years.
    return localDate(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()))
        .value_or(0.0);
}

} // namespace com
