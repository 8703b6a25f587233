// The configuration editor frmRegistry on screen over its model (RegistryEditor.h): a tab strip
// over three frames (Detector, X-Rays, Spectrometer), the controls of each, and Update and
// Cancel. Opened without blocking, centred on its owner.
#pragma once

#include "capture/panel/RegistryEditor.h"
#include "platform/forms/Form.h"

#include <QDialog>
#include <array>

class QTabBar;

namespace capture::panelforms {

class RegistryEditorForm : public forms::Form<QDialog> {
public:
    explicit RegistryEditorForm(capture::panel::frmRegistry& model, QWidget* parent = nullptr);

    QWidget& frame(int tab) { return *m_frames.at(std::size_t(tab)); }

protected:
    bool Unload() override;

private:
    void follow();
    QWidget* detectorFrame();
    QWidget* xraysFrame();
    QWidget* spectrometerFrame();

    capture::panel::frmRegistry& m_model;
    QTabBar* m_tabs = nullptr;
    std::array<QWidget*, 3> m_frames{};
    ui::Subscription m_changed;
    bool m_unloading = false;
};

// Loads the program's editor and shows it without blocking, centred on the owner.
RegistryEditorForm& ShowRegistryEditor(QWidget* owner = nullptr);

} // namespace capture::panelforms
