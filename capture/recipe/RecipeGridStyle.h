// What the recipe grid's code shares: its colours, the border style that blanks a side, and the
// Ev/Chnl of a detector width.
#pragma once

#include <cstdint>
#include <string>

namespace capture::recipe::style {

inline constexpr uint32_t Yellow = 0x00FFFF;    // the marker of the current recipe row
inline constexpr uint32_t LightGrey = 0xC0C0C0; // markers no longer current, button faces
inline constexpr uint32_t White = 0xFFFFFF;     // parameter captions and values
inline constexpr uint32_t Black = 0;            // borders, editable values
// Locked parameter values: the system colour of the application workspace.
inline constexpr uint32_t WorkspaceColor = 0xABABAB;
inline constexpr int16_t BlankBorder = 6;

// The width over 128 channels in single precision, rounded to three decimals, halves to the even
// digit, as text: 8 gives 0.062.
std::string EvPerChannel(const std::string& width);

} // namespace capture::recipe::style
