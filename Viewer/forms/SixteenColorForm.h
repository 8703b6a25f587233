// The "Color Selector" window (frm16Color): one of the sixteen palette colours for another
// window. The caller shows it, waits until it is hidden, reads Cancelreg and, when that is
// False, selColor, then unloads it (ChooseColor does all of this). "&Apply" and the window's
// frame hide it with the choice standing; "&Close" cancels.
#pragma once

#include "Viewer/forms/Palette.h"
#include "platform/forms/Form.h"

#include <QDialog>
#include <cstdint>
#include <optional>

namespace viewerforms {

class frm16Color : public forms::Form<QDialog> {
public:
    explicit frm16Color(QWidget* parent = nullptr);

    // The colour of the first selected option, palette colour 0 when none is selected.
    int32_t selColor() const;
    // The cancelled flag; reading it sets the flag, so that the caller's unload goes through.
    bool Cancelreg();

    // The buttons.
    void Apply();
    void Close();

protected:
    // While the flag is clear, the frame and code hide the window instead of unloading it.
    bool QueryUnload(forms::UnloadMode mode) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildLayout();

    PaletteOptions m_colors{*this};
    bool m_cancelled = false;
};

// Shows the selector owned by owner and waits, the other windows working, until it is hidden;
// the colour chosen, none when the selector was cancelled. The selector is unloaded.
std::optional<int32_t> ChooseColor(QWidget* owner);

} // namespace viewerforms
