#include "platform/forms/OleColor.h"

#include <QGuiApplication>
#include <QPalette>
#include <array>
#include <utility>

namespace forms {

namespace {

constexpr OLE_COLOR SystemColorFlag = 0x80000000;

// The palette role standing for a Windows system colour index (COLOR_...).
QPalette::ColorRole roleOf(unsigned index) {
    static constexpr std::array<std::pair<unsigned, QPalette::ColorRole>, 15> roles{{
        {4, QPalette::Window},           // menu
        {5, QPalette::Base},             // window background
        {7, QPalette::WindowText},       // menu text
        {8, QPalette::Text},             // window text
        {12, QPalette::Dark},            // application workspace
        {13, QPalette::Highlight},       // highlight
        {14, QPalette::HighlightedText}, // highlighted text
        {15, QPalette::Button},          // button face
        {16, QPalette::Mid},             // button shadow
        {17, QPalette::PlaceholderText}, // grey text
        {18, QPalette::ButtonText},      // button text
        {20, QPalette::Light},           // button highlight
        {21, QPalette::Shadow},          // dark shadow
        {23, QPalette::ToolTipText},     // info text
        {24, QPalette::ToolTipBase},     // info background
    }};
    for (const auto& [system, role] : roles) {
        if (system == index)
            return role;
    }
    return QPalette::Window;
}

} // namespace

QColor colorFromOle(OLE_COLOR color) {
    if (color & SystemColorFlag)
        return QGuiApplication::palette().color(roleOf(color & 0xFF));
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

OLE_COLOR oleFromColor(const QColor& color) {
    return OLE_COLOR(color.red()) | (OLE_COLOR(color.green()) << 8) |
           (OLE_COLOR(color.blue()) << 16);
}

} // namespace forms
