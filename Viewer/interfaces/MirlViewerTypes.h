// Public enumerations of the viewer library's type library, shared by its interfaces and their
// classes. The axis scale modes (enuScaleMode) live with DynamicPref.
#pragma once

#include <cstdint>

// The three looks of the spectrum view's chart.
enum SettingRole : int32_t { WorkSpaceSetting = 1, PrintSetting = 2, ChartCopySetting = 3 };

// The chart captions whose look PassThroughTitle switches; a bit set.
enum TitleSelector : int32_t { TopTitle = 1, FooterTitle = 2, BothTopFotter = 3 };
