// The fitting window's peak table: thirteen columns, the engine parameter code of each column,
// the state texts of the parameter cells and the number formats of the value cells.
#pragma once

#include <string>

namespace PeakTable {

inline constexpr int ColumnCount = 13;
inline constexpr int StateColumnWidth = 26; // pixels; the other columns keep 64
inline constexpr int ColumnWidth = 64;
// Code 6 of the name column, beside the engine's parameter codes 1 to 5.
inline constexpr int NameCode = 6;
inline constexpr int PeakColumn = 0;
inline constexpr int AreaColumn = 12;

// "Peak", "ID", "", "Center", "", "Width", "", "Height", "", "%Asymmetry", "", "%Gauss", "Area".
const char* HeaderText(int column);
// The state columns 2, 4, 6, 8, 10.
bool IsStateColumn(int column);
// The width of a column whose header text needs headerWidth pixels: a state column is always
// StateColumnWidth wide (its header is a picture); any other is ColumnWidth wide, or as wide as
// its header so that the header is never cut.
int WidthOfColumn(int column, int headerWidth);
// Value columns 1->6, 3->1, 5->3, 7->2, 9->5, 11->4; state columns 2->1, 4->3, 6->2, 8->5,
// 10->4; 0 (ptInvalid) for the others.
int CodeOfColumn(int column);
// 1->3, 2->7, 3->5, 4->11, 5->9, 6->1; -1 for other codes. The state column is one to the left.
int ValueColumnOfCode(int code);
int StateColumnOfCode(int code);

// The text of a parameter's state: "" free, "#" fixed, "<-" constrained (ConstraintState 0, 1,
// 2); any other state gives "".
const char* StateText(int constraintState);

// VCL FloatToStrF in the fixed format: the value rounded to `precision` significant digits and
// written with `digits` decimals; the general format when it has more integer digits than the
// precision allows.
std::string FloatToStrFFixed(double value, int precision, int digits);
// VCL FloatToStrF in the general format: the shortest form with at most `precision` significant
// digits, scientific when the exponent is below -5 or not below the precision.
std::string FloatToStrFGeneral(double value, int precision);

} // namespace PeakTable
