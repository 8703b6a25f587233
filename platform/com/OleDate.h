// OLE dates: days since 30 December 1899 as a double, the fraction being the time of day.
#pragma once

#include "platform/com/Types.h"

#include <ctime>
#include <optional>

struct SYSTEMTIME {
    USHORT wYear = 0;
    USHORT wMonth = 0;     // 1..12
    USHORT wDayOfWeek = 0; // 0 = Sunday
    USHORT wDay = 0;
    USHORT wHour = 0;
    USHORT wMinute = 0;
    USHORT wSecond = 0;
    USHORT wMilliseconds = 0;
};

// Both answer TRUE (non-zero) on success and FALSE for values outside years 100 to 9999.
// SystemTimeToVariantTime ignores the milliseconds, as OLE does.
int SystemTimeToVariantTime(const SYSTEMTIME* st, double* pvtime);
int VariantTimeToSystemTime(double vtime, SYSTEMTIME* st);

namespace com {
// The local time of a moment as an OLE date, to the second; none outside years 100 to 9999. A
// leap second reads as the second before it.
std::optional<DATE> localDate(std::time_t moment);
// The current local time as an OLE date.
DATE now();
} // namespace com
