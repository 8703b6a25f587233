// The readout and notice windows on screen over their models (NoticeWindows.h): BigDisplay, the
// large readout; frmConfSpot, the spot controller type choice; frmUSBFailure, the interface
// failure notice. QtPanelWindows shows the modal ones and the history window for the models.
#pragma once

#include "capture/panel/NoticeWindows.h"
#include "capture/panel/PanelWindows.h"
#include "platform/forms/Form.h"

#include <QDialog>
#include <QPointer>

class QPlainTextEdit;

namespace capture::panelforms {

class BigDisplayForm : public forms::Form<QDialog> {
public:
    explicit BigDisplayForm(capture::panel::BigDisplay& model, QWidget* parent = nullptr);

protected:
    bool Unload() override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    capture::panel::BigDisplay& m_model;
    QPlainTextEdit* m_stat1 = nullptr;
    ui::Subscription m_changed;
    bool m_unloading = false;
};

// Shows the readout (loading its model), made on first use, without blocking.
BigDisplayForm& ShowBigDisplay(QWidget* owner = nullptr);

class ConfSpotForm : public forms::Form<QDialog> {
public:
    explicit ConfSpotForm(capture::panel::frmConfSpot& model, QWidget* parent = nullptr);

private:
    capture::panel::frmConfSpot& m_model;
    ui::Subscription m_changed;
};

class UsbFailureForm : public forms::Form<QDialog> {
public:
    explicit UsbFailureForm(capture::panel::frmUSBFailure& model, QWidget* parent = nullptr);

protected:
    bool Unload() override;

private:
    capture::panel::frmUSBFailure& m_model;
    ui::Subscription m_changed;
};

// The panels' windows for their models, installed for the object's lifetime: modal notices over
// the named owner window, the history window, DoEvents as the event loop's pass.
class QtPanelWindows : public capture::panel::PanelWindows {
public:
    explicit QtPanelWindows(QWidget* mainWindow = nullptr);
    ~QtPanelWindows() override;

    void ShowModal(capture::panel::frmConfSpot& form) override;
    void ShowModal(capture::panel::frmUSBFailure& form, const char* owner) override;
    void ShowModeless(capture::panel::frmShowAllSig& form) override;
    void DoEvents() override;

private:
    QWidget* ownerNamed(const char* name) const;
    QPointer<QWidget> m_main;
    capture::panel::PanelWindows* m_previous;
};

} // namespace capture::panelforms
