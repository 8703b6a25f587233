#include "Viewer/forms/SixteenColorForm.h"

#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

namespace viewerforms {

frm16Color::frm16Color(QWidget* parent) : Form("frm16Color", parent) {
    setWindowTitle(QStringLiteral("Color Selector"));
    buildLayout();
}

int32_t frm16Color::selColor() const {
    return m_colors.selectedColor();
}

bool frm16Color::Cancelreg() {
    const bool cancelled = m_cancelled;
    m_cancelled = true;
    return cancelled;
}

void frm16Color::Apply() {
    hide();
}

void frm16Color::Close() {
    m_cancelled = true;
    hide();
}

bool frm16Color::QueryUnload(forms::UnloadMode mode) {
    const bool hideInstead = !m_cancelled && (mode == forms::UnloadMode::FormControlMenu ||
                                              mode == forms::UnloadMode::FormCode);
    if (hideInstead)
        hide();
    return hideInstead;
}

// Centred on its owner each time it is shown.
void frm16Color::showEvent(QShowEvent* event) {
    Form::showEvent(event);
    if (const QWidget* centre = owner() ? owner() : parentWidget())
        move(centre->frameGeometry().center() - rect().center());
}

void frm16Color::buildLayout() {
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(m_colors.layout());
    layout->addLayout(closeAndApplyButtons(
        *this, [this] { Close(); }, [this] { Apply(); }));
}

std::optional<int32_t> ChooseColor(QWidget* owner) {
    const QPointer<frm16Color> selector = &forms::load<frm16Color>(owner);
    forms::showAndWait(*selector, owner);
    if (!selector)
        return std::nullopt; // deleted with its owner meanwhile
    std::optional<int32_t> chosen;
    if (!selector->Cancelreg())
        chosen = selector->selColor();
    selector->unload();
    return chosen;
}

} // namespace viewerforms
