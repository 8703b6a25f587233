// Key codes and shift state as the windows' key handlers receive them (KeyDown and KeyUp): the
// Windows virtual-key codes ('A' to 'Z' and '0' to '9' are their characters' codes) and the shift
// state 1 Shift, 2 Ctrl, 4 Alt, added.
#pragma once

#include <cstdint>

namespace ui {

inline constexpr int16_t ShiftMask = 1;
inline constexpr int16_t CtrlMask = 2;
inline constexpr int16_t AltMask = 4;

inline constexpr int16_t KeyBack = 8;
inline constexpr int16_t KeyTab = 9;
inline constexpr int16_t KeyReturn = 13;
inline constexpr int16_t KeyShift = 16;
inline constexpr int16_t KeyControl = 17;
inline constexpr int16_t KeyMenu = 18; // Alt
inline constexpr int16_t KeyEscape = 27;
inline constexpr int16_t KeySpace = 32;
inline constexpr int16_t KeyPageUp = 33;
inline constexpr int16_t KeyPageDown = 34;
inline constexpr int16_t KeyEnd = 35;
inline constexpr int16_t KeyHome = 36;
inline constexpr int16_t KeyLeft = 37;
inline constexpr int16_t KeyUp = 38;
inline constexpr int16_t KeyRight = 39;
inline constexpr int16_t KeyDown = 40;
inline constexpr int16_t KeyInsert = 45;
inline constexpr int16_t KeyDelete = 46;
inline constexpr int16_t KeyF1 = 112; // F2 to F16 follow: KeyF1 + n - 1
inline constexpr int16_t KeyF10 = 121;

} // namespace ui
