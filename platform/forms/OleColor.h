// Colours as the programs give them: OLE_COLOR values 0x00BBGGRR, or a system colour 0x800000nn
// (the index of a Windows system colour) taken from the application's palette.
#pragma once

#include "platform/com/Types.h"

#include <QColor>

using OLE_COLOR = ULONG;

namespace forms {

// System colours the suite names.
inline constexpr OLE_COLOR vbButtonFace = 0x8000000F;
inline constexpr OLE_COLOR vbButtonText = 0x80000012;
inline constexpr OLE_COLOR vbWindowBackground = 0x80000005;
inline constexpr OLE_COLOR vbWindowText = 0x80000008;

// The colour of a value; a system colour the palette has no role for gives the window colour.
QColor colorFromOle(OLE_COLOR color);
// The OLE_COLOR of a colour (never a system colour).
OLE_COLOR oleFromColor(const QColor& color);

} // namespace forms
