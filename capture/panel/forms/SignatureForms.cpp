/*
 * Shows a signature chart window and a history chart window over their models. The ChartWidgets
 * draw the charts held by the models, so titles and legend are set on the model's chart and not on
 * the widget. Buttons call the model's handlers, and the model's Changed signal updates the path
 * or closes the window when the model is no longer loaded. ShowSignature loads its own model,
 * while ShowSignatureHistory takes one from its caller.
 */
#include "capture/panel/forms/SignatureForms.h"

#include "platform/chart/qt/ChartWidget.h"
#include "platform/forms/ErrorReport.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace capture::panelforms {

namespace {

// Uses the window's current size, so call it after resize(). On a free area of 1920 by 1040 at the
// origin, a 720 by 460 window goes to (959 - 359, 519 - 229) = (600, 290). Without a screen the
// window stays where it is.
void centreOnScreen(QWidget& window) {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
}

QPushButton* button(const char* name, const char* caption, QWidget* parent) {
    auto* made = new QPushButton(caption, parent);
    made->setObjectName(name);
    return made;
}

void styleSignatureChart(chart::Chart& c, const char* title) {
    c.Header.Text = {title};
    c.BottomAxis.Title.Caption = "Detector channel";
    c.LeftAxis.Title.Caption = "Correction factor";
}

} // namespace

SignatureForm::SignatureForm(capture::panel::frmSignature& model, QWidget* parent)
    : Form(capture::panel::frmSignature::Name, parent), m_model(model),
      m_changed(model.Changed.subscribe([this] { follow(); })) {
    setWindowTitle(capture::panel::frmSignature::Caption);
    styleSignatureChart(model.gCTL(), "Detector Signature");
    auto* chart = new chart::ChartWidget(model.ChartPtr(), this);
    chart->setObjectName("gCTL");
    chart->setMinimumSize(560, 320);
    auto* path = new QHBoxLayout;
    path->addWidget(new QLabel("Current Signature File:"));
    m_path = new QLabel;
    m_path->setObjectName("SigPath");
    path->addWidget(m_path, 1);
    auto* buttons = new QHBoxLayout;
    // Connects a button to a model method and returns the button, so that the call can sit inside
    // addWidget. The connected lambda copies the method pointer and stays valid after the
    // constructor returns.
    const auto act = [this](QPushButton* b, void (capture::panel::frmSignature::*handler)()) {
        connect(b, &QPushButton::clicked, this,
                [this, handler] { forms::runHandler([&] { (m_model.*handler)(); }); });
        return b;
    };
    buttons->addWidget(
        act(button("ShowBtn", "Show History", this), &capture::panel::frmSignature::ShowBtn_Click));
    buttons->addWidget(
        act(button("ReloadBtn", "Reload", this), &capture::panel::frmSignature::ReloadBtn_Click));
    buttons->addWidget(act(button("Capturebtn", "Capture", this),
                           &capture::panel::frmSignature::Capturebtn_Click));
    buttons->addWidget(
        act(button("EndBtn", "Cancel", this), &capture::panel::frmSignature::EndBtn_Click));
    buttons->addWidget(
        act(button("SaveBtn", "Save", this), &capture::panel::frmSignature::SaveBtn_Click));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(chart, 1);
    layout->addLayout(path);
    layout->addLayout(buttons);
    resize(720, 460);
    centreOnScreen(*this);
    follow();
}

// The constructor calls this before the window is shown, when the model may still be unloaded;
// isVisible() prevents a close at that point.
void SignatureForm::follow() {
    m_path->setText(QString::fromStdString(m_model.SigPath()));
    if (!m_model.Loaded() && isVisible() && !m_unloading)
        close();
}

// Unloads the model only if it is still loaded, which it no longer is when follow() started the
// close. The flag stops follow() from asking for another close while the model unloads.
bool SignatureForm::Unload() {
    m_unloading = true;
    if (m_model.Loaded())
        forms::runHandler([&] { m_model.Unload(); });
    m_unloading = false;
    return false;
}

SignatureHistoryForm::SignatureHistoryForm(capture::panel::frmShowAllSig& model, QWidget* parent)
    : Form(capture::panel::frmShowAllSig::Name, parent), m_model(model),
      m_changed(model.Changed.subscribe([this] {
          // The visibility test ignores changes that arrive before the window is first shown or
          // after it has closed.
          if (!m_model.Loaded() && isVisible())
              close();
      })) {
    setWindowTitle(capture::panel::frmShowAllSig::Caption);
    styleSignatureChart(model.Chart(), "Signature History");
    model.Chart().Legend.Visible = true;
    auto* chart = new chart::ChartWidget(model.ChartPtr(), this);
    chart->setObjectName("Chart1");
    chart->setMinimumSize(640, 360);
    auto* close = button("cmdClose", "Close", this);
    connect(close, &QPushButton::clicked, this,
            [this] { forms::runHandler([&] { m_model.Close_Click(); }); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(chart, 1);
    layout->addWidget(close, 0, Qt::AlignRight);
    resize(760, 460);
    centreOnScreen(*this);
}

// Closing by the window frame runs the same handler as the Close button, unless the model is
// already unloaded.
bool SignatureHistoryForm::Unload() {
    if (m_model.Loaded())
        forms::runHandler([&] { m_model.Close_Click(); });
    return false;
}

SignatureForm& ShowSignature(QWidget* owner, com::ComPtr<IDispatch> viewer) {
    static capture::panel::frmSignature model;
    static QPointer<SignatureForm> form;
    if (!form)
        form = new SignatureForm(model, owner);
    // The window is built before the load, so its follow() picks up whatever changes the load
    // signals. This runs on each call, even for a window that is already open.
    forms::runHandler([&] { model.Form_Load(); });
    forms::showModeless(*form, owner);
    // The pointer is handed over here, so viewer must not be used after this line.
    model.SetViewer(std::move(viewer));
    return *form;
}

// Does no loading of its own: the caller must have loaded the model, since a change from an
// unloaded one closes the visible window. The QPointer lets a new window be built after the old
// one is destroyed.
void ShowSignatureHistory(capture::panel::frmShowAllSig& model, QWidget* owner) {
    static QPointer<SignatureHistoryForm> form;
    if (!form)
        form = new SignatureHistoryForm(model, owner);
    forms::showModeless(*form, owner);
}

} // namespace capture::panelforms
