// The scan list of the document panel: the rows of the view's current document in the grid
// (plain rows, a depth-profile group row "DP(+)"/"DP(-)" with its element rows "EL1", "EL2" ...),
// opening and closing a group, showing one element of a group and the highest cycle of a group.
// The panel calls these with its grid and the view's document; its handlers read the columns
// named below.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "platform/grid/Spread.h"

#include <cstdint>
#include <optional>
#include <string>

namespace viewer {

// Columns of the scan list (0 to 11; 7 to 11 hidden).
namespace scancol {
inline constexpr int32_t Kind = 0; // the kind button: "" plain, "DP" group, "EL" element row
inline constexpr int32_t Name = 1;
inline constexpr int32_t In = 2;
inline constexpr int32_t Visible = 3;
inline constexpr int32_t XOffset = 4;
inline constexpr int32_t YOffset = 5;
inline constexpr int32_t YScale = 6;
inline constexpr int32_t State = 7;
inline constexpr int32_t ElementCount = 8;
inline constexpr int32_t SpectrumIndex = 9; // 1-based position in the document's Datasets
inline constexpr int32_t CurrentCycle = 10;
inline constexpr int32_t Count = 11;
} // namespace scancol

inline constexpr uint32_t PlainButtonColor = 0xC0C0C0; // light grey
inline constexpr uint32_t MarkedButtonColor = 0xFFFF;  // yellow, the current spectrum's row

// True from the start of a fill until the panel's list handler clears it after the fill; the
// check-box handler ignores clicks meanwhile.
extern bool ScanListFilling;

// Lists the document's spectra (sorted first) in the grid. A null document or one without
// spectra only clears the existing rows. Failures before the first group row reach the caller;
// from it on, a failing step is skipped.
void FillScanList(IEDoc* document, grid::Spread& grid);

// The spectra given by the name rule of the list: an empty name becomes the region ("Regn" and
// the region when it is a number), else "Regn" and the script line; a numeric name gets "Regn"
// in front. Anything else is kept.
std::string ScanName(const std::string& name, const std::string& region, int32_t scriptLine);

// Opens (state 1) or closes (any other state) the group whose element rows follow groupRow;
// first and count are the group's first spectrum position and its element count. A failure shows
// a box titled "Toggle_DP_Branching()". Always 0.
int16_t Toggle_DP_Branching(grid::Spread& grid, IEDoc* document, int16_t first, int16_t count,
                            int16_t groupRow, int16_t state);

// Shows or hides the spectra of one element of a group (every cycle, or the given one); the
// result is the position of the last spectrum matched, 0 for none or no document.
int16_t SetGroupVisible(IEDoc* document, int32_t groupId, const std::string& element, bool visible,
                        std::optional<int32_t> cycle = std::nullopt,
                        std::optional<bool> seriesFlag = std::nullopt);

// The highest Cycle of the document's spectra in the group; 0 for none or no document.
int16_t MaxCycleOfGroup(IEDoc* document, int32_t groupId);

} // namespace viewer
