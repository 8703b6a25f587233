// The detector signature windows on screen over their models (Signature.h): frmSignature with its
// chart, the current file's path and the five buttons; frmShowAllSig with the chart of every
// signature, the legend naming each, and Close. Both open centred on the screen.
#pragma once

#include "capture/panel/Signature.h"
#include "platform/forms/Form.h"

#include <QDialog>

class QLabel;

namespace chart {
class ChartWidget;
}

namespace capture::panelforms {

class SignatureForm : public forms::Form<QDialog> {
public:
    explicit SignatureForm(capture::panel::frmSignature& model, QWidget* parent = nullptr);

protected:
    bool Unload() override;

private:
    void follow();
    capture::panel::frmSignature& m_model;
    QLabel* m_path = nullptr;
    ui::Subscription m_changed;
    bool m_unloading = false;
};

class SignatureHistoryForm : public forms::Form<QDialog> {
public:
    explicit SignatureHistoryForm(capture::panel::frmShowAllSig& model, QWidget* parent = nullptr);

protected:
    bool Unload() override;

private:
    capture::panel::frmShowAllSig& m_model;
    ui::Subscription m_changed;
};

// Opens frmSignature without blocking (loading its model, the program's one) and hands it the
// viewer control; the window is returned.
SignatureForm& ShowSignature(QWidget* owner, com::ComPtr<IDispatch> viewer);
// Shows the history window of a loaded history model without blocking.
void ShowSignatureHistory(capture::panel::frmShowAllSig& model, QWidget* owner);

} // namespace capture::panelforms
