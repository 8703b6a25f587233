// The control panel frmVezoControlPnl on screen over its model (VezoControlPanel.h): the live
// chart, the instrument controls, the parameter fields, the progress labels and the buttons,
// each a widget following its control. A close of the window asks the model (QueryUnload) and
// unloads it; the model's own Exit closes the window. ShowControlPanel opens the program's panel
// modeless, owned by the main window, loading it first.
#pragma once

#include "capture/panel/VezoControlPanel.h"
#include "platform/forms/Form.h"

#include <QDialog>

namespace chart {
class ChartWidget;
}

namespace capture::panelforms {

class VezoControlPanelForm : public forms::Form<QDialog> {
public:
    explicit VezoControlPanelForm(capture::panel::frmVezoControlPnl& model,
                                  QWidget* parent = nullptr);
    ~VezoControlPanelForm() override;

    capture::panel::frmVezoControlPnl& model() { return m_model; }
    chart::ChartWidget& chartWidget() { return *m_chart; }

protected:
    bool QueryUnload(forms::UnloadMode mode) override;
    bool Unload() override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void build();

    capture::panel::frmVezoControlPnl& m_model;
    chart::ChartWidget* m_chart = nullptr;
    ui::Subscription m_unloaded;
    bool m_unloading = false;
};

// Loads the program's panel (ControlPanel()) and shows its window, made on first use, without
// blocking; a panel that is loaded already comes forward. Returns the window.
VezoControlPanelForm& ShowControlPanel(QWidget* owner = nullptr);

} // namespace capture::panelforms
