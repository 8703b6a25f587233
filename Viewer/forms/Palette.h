// The sixteen colours of the viewer's colour windows ("Change Color and Line Style" and the
// "Color Selector"), and what both show: the option buttons with colour swatches in two columns
// of eight, positions 0 to 7 and 8 to 15, and the buttons "&Close" and "&Apply". Colours are
// Windows values 0x00bbggrr.
#pragma once

#include "platform/forms/OleColor.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <utility>

namespace viewerforms {

inline constexpr std::array<int32_t, 16> Palette = {
    0,        // black
    8388608,  // blue
    32768,    // green
    8421376,  // cyan
    128,      // red
    8388736,  // magenta
    32896,    // yellow
    12632256, // light grey
    8421504,  // grey
    16711680, // light blue
    65280,    // light green
    16776960, // light cyan
    255,      // light red
    16711935, // light magenta
    65535,    // light yellow
    16777215, // white
};

// The position of the first palette colour equal to color; 0 when none is.
inline int paletteIndexOf(int32_t color) {
    for (std::size_t i = 0; i < Palette.size(); ++i) {
        if (Palette[i] == color)
            return static_cast<int>(i);
    }
    return 0;
}

// The row of the buttons cmdClose "&Close" and cmdApply "&Apply", each running its handler.
template <typename Close, typename Apply>
QHBoxLayout* closeAndApplyButtons(QWidget& owner, Close&& close, Apply&& apply) {
    auto* closeButton = new QPushButton(QStringLiteral("&Close"), &owner);
    closeButton->setObjectName(QStringLiteral("cmdClose"));
    auto* applyButton = new QPushButton(QStringLiteral("&Apply"), &owner);
    applyButton->setObjectName(QStringLiteral("cmdApply"));
    QObject::connect(closeButton, &QPushButton::clicked, &owner, std::forward<Close>(close));
    QObject::connect(applyButton, &QPushButton::clicked, &owner, std::forward<Apply>(apply));
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(closeButton);
    row->addWidget(applyButton);
    return row;
}

// The option buttons optColor0 to optColor15, each beside its swatch picColor0 to picColor15.
class PaletteOptions {
public:
    static constexpr int RowsPerColumn = 8;

    // Builds the buttons and swatches into a grid of the owner, who owns them.
    explicit PaletteOptions(QWidget& owner) {
        m_grid = new QGridLayout;
        for (int i = 0; i < static_cast<int>(Palette.size()); ++i)
            addOption(owner, i);
    }

    QGridLayout* layout() const { return m_grid; }
    QRadioButton& option(int position) const { return *m_options.at(position); }

    void select(int position) { m_options.at(position)->setChecked(true); }
    // The colour of the first selected option, palette colour 0 when none is selected.
    int32_t selectedColor() const {
        for (std::size_t i = 0; i < m_options.size(); ++i) {
            if (m_options[i]->isChecked())
                return Palette[i];
        }
        return Palette[0];
    }

private:
    void addOption(QWidget& owner, int position) {
        auto* button = new QRadioButton(&owner);
        button->setObjectName(QStringLiteral("optColor%1").arg(position));
        auto* swatch = new QFrame(&owner);
        swatch->setObjectName(QStringLiteral("picColor%1").arg(position));
        swatch->setFrameShape(QFrame::Box);
        swatch->setFixedSize(48, 16);
        swatch->setAutoFillBackground(true);
        QPalette colours = swatch->palette();
        colours.setColor(QPalette::Window,
                         forms::colorFromOle(static_cast<OLE_COLOR>(Palette[position])));
        swatch->setPalette(colours);
        m_group.addButton(button, position);
        m_options.at(position) = button;
        const int column = 2 * (position / RowsPerColumn);
        const int row = position % RowsPerColumn;
        m_grid->addWidget(button, row, column);
        m_grid->addWidget(swatch, row, column + 1);
    }

    QButtonGroup m_group;
    QGridLayout* m_grid = nullptr; // owned by the layout it is added to
    std::array<QRadioButton*, 16> m_options{};
};

} // namespace viewerforms
