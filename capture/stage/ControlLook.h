// How the stage windows' labels and buttons look, as their rules set it: text, colours (Windows
// colour values 0x00BBGGRR, or system colours), tag and enabled state. The windows draw it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace capture::stage {

inline constexpr uint32_t ColorRed = 0x0000FF;
inline constexpr uint32_t ColorGreen = 0x00FF00;
inline constexpr uint32_t ColorYellow = 0x00FFFF;
inline constexpr uint32_t ColorDarkGreen = 0x008000;
inline constexpr uint32_t ColorLightCyan = 0xFFFFC0;
inline constexpr uint32_t ColorInactiveTitleBar = 0x80000003;
inline constexpr uint32_t ColorButtonFace = 0x8000000F;
inline constexpr uint32_t ColorButtonText = 0x80000012;
inline constexpr uint32_t ColorWindow = 0x80000005;
inline constexpr uint32_t ColorWindowText = 0x80000008;

struct ControlLook {
    std::string text;
    uint32_t backColor = ColorButtonFace;
    uint32_t foreColor = ColorButtonText;
    std::string tag;
    bool enabled = true;

    ControlLook() = default;
    ControlLook(std::string caption, uint32_t back = ColorButtonFace,
                uint32_t fore = ColorButtonText, std::string mark = {}, bool on = true)
        : text(std::move(caption)), backColor(back), foreColor(fore), tag(std::move(mark)),
          enabled(on) {}
};

} // namespace capture::stage
