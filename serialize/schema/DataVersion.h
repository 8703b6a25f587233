// The layout version of a project database: the text property NorvaneDataVersion of the database
// ("major.minor.build", current 2.0.3), read, compared and written by these routines of MdbUtils.
// None raises an error: reads answer False, writes fail silently.
#pragma once

#include <cstdint>
#include <string>

namespace dao {
class Database;
}

namespace MdbUtils {

inline constexpr const char* dataVersionProperty = "NorvaneDataVersion";
inline constexpr int32_t currentMajor = 2;
inline constexpr int32_t currentMinor = 0;
inline constexpr int32_t currentBuild = 3;

bool ReadDataVersionText(dao::Database& db, std::string& text);
// Up to three "."-separated parts, missing ones 0; the empty text gives 0.0.0.
bool ReadDataVersion(dao::Database& db, int32_t& major, int32_t& minor, int32_t& build);
// Exactly three parts.
bool ParseDataVersion(const std::string& text, int32_t& major, int32_t& minor, int32_t& build);
int CompareVersion(int32_t major1, int32_t minor1, int32_t build1, int32_t major2, int32_t minor2,
                   int32_t build2);
// -99 when either text does not parse.
int CompareVersionText(const std::string& text1, const std::string& text2);
bool IsCurrentDataVersion(dao::Database& db);
void WriteDataVersion(dao::Database& db, int32_t major, int32_t minor, int32_t build);
// Writes the version when the stored one is unreadable or lower.
void EnsureDataVersion(dao::Database& db, int32_t major, int32_t minor, int32_t build);
void EnsureCurrentDataVersion(dao::Database& db);

} // namespace MdbUtils
