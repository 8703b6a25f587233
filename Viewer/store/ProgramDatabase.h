// The viewer's own tables of the program database "programdb.mdb": the line colours of the
// system options and the chart colour table with its query, which returns one row of the
// colours "C0" to "C24".
#pragma once

#include <array>
#include <cstdint>

namespace dao {
class Database;
}

namespace viewer {

inline constexpr const char* SystemOptionsTable = "tblsystemoptions";
inline constexpr const char* BackGroundColorField = "BackGroundColor";
inline constexpr const char* PeakColorField = "PeakColor";
inline constexpr const char* ColorTable = "tblcolor";
inline constexpr const char* ColorQuery = "qrytblcolor";
inline constexpr std::size_t ColorCount = 25;
// The column layout of the composition table (ID, colnumber, colname, visible, width, sheet) and
// the query its column widths are stored through.
inline constexpr const char* CompTblNamesTable = "tblCompTblNames";
inline constexpr const char* CompTblNamesQuery = "qryCompTblNames";
// The composition table's print settings, one row read through qrytblprinter: portrait (holding
// whether to print landscape), Scale in percent, LeftMargin and RightMargin in inches, fittopage.
inline constexpr const char* PrinterTable = "tblprinter";
inline constexpr const char* PrinterQuery = "qrytblprinter";

// The analysis program's most-recent list of project databases: ProjectName (the path) and
// nbrsort (AutoNumber), read newest first through qryMostRecent and trimmed by
// qryMostRecentClean, which removes the rows numbered oparm and below.
inline constexpr const char* MostRecentTable = "tblMostRecent";
inline constexpr const char* MostRecentQuery = "qryMostRecent";
inline constexpr const char* MostRecentCleanQuery = "qryMostRecentClean";

// Windows colour values (0x00bbggrr).
inline constexpr int32_t DefaultBackGroundColor = 65535; // yellow
inline constexpr int32_t DefaultPeakColor = 255;         // red

// The colours of the colour table as the build writes them.
const std::array<int32_t, ColorCount>& DefaultChartColors();

// The shared background-line and peak-line colours.
struct SystemColors {
    int32_t backGround = DefaultBackGroundColor;
    int32_t peak = DefaultPeakColor;
};

// The first row of the system options; the defaults when the table has no row.
SystemColors ReadSystemColors(dao::Database& db);

// Writes the system options (one row of the default colours), the colour table and its query,
// the composition table's column layout and its query,
// replacing them when they exist, in one transaction.
void WriteProgramTables(dao::Database& db);

} // namespace viewer
