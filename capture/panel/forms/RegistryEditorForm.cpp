/*
 * Lays out a tabbed settings editor whose values are kept in a frmRegistry model. The constructor
 * builds the three frames, binds their fields to the model's controls and then calls follow(),
 * which runs again on each Changed signal to show the right frame and to close the window once the
 * model is unloaded. Tab and button clicks go only to the model, and their visible effect comes
 * back through follow(). ShowRegistryEditor keeps one model for the program and reloads it on
 * every call.
 */
#include "capture/panel/forms/RegistryEditorForm.h"

#include "capture/panel/forms/ControlBinding.h"
#include "platform/forms/ErrorReport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

namespace capture::panelforms {

namespace {

QLabel* caption(const char* text) {
    return new QLabel(QString::fromUtf8(text));
}

// A satellite list label: one satellite a line, in a fixed-width font so the columns line up.
QLabel* satelliteList(capture::panel::Control& control) {
    // The binding supplies the text from the control, so only the look is set here.
    auto* list = bound(control, new QLabel);
    list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    list->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    list->setMinimumSize(120, 90);
    return list;
}

} // namespace

// The frames must exist before the closing follow() call, which sets the visibility of every one
// of them.
RegistryEditorForm::RegistryEditorForm(capture::panel::frmRegistry& model, QWidget* parent)
    : Form(capture::panel::frmRegistry::Name, parent), m_model(model),
      m_changed(model.Changed.subscribe([this] { follow(); })) {
    setWindowTitle(capture::panel::frmRegistry::Caption);
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName("TabStrip1");
    for (const char* tab : capture::panel::frmRegistry::Tabs)
        m_tabs->addTab(tab);
    // tabBarClicked reports only the user's presses. currentChanged would also fire when follow()
    // calls setCurrentIndex, and the model's own change would come back to it as a click. Qt
    // passes -1 for a press beside the tabs.
    connect(m_tabs, &QTabBar::tabBarClicked, this,
            [this](int tab) { forms::runHandler([&] { m_model.TabStrip1_Click(tab); }); });
    // The order here is the tab index: frame 1, X-Rays, is shown when FrameVisible(1) is true.
    // Keep it in step with the order of frmRegistry::Tabs.
    m_frames = {detectorFrame(), xraysFrame(), spectrometerFrame()};
    auto* update = new QPushButton("&Update");
    update->setObjectName("cmdUpdate");
    update->setDefault(true);
    connect(update, &QPushButton::clicked, this,
            [this] { forms::runHandler([&] { m_model.cmdUpdate_Click(); }); });
    auto* cancel = new QPushButton("&Cancel");
    cancel->setObjectName("cmdCancel");
    connect(cancel, &QPushButton::clicked, this,
            [this] { forms::runHandler([&] { m_model.cmdCancel_Click(); }); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(update);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    // All frames share the one column with equal stretch. A hidden widget takes no room in a
    // layout, so the visible frame fills the space.
    for (QWidget* frame : m_frames)
        layout->addWidget(frame, 1);
    layout->addLayout(buttons);
    follow();
}

QWidget* RegistryEditorForm::detectorFrame() {
    auto* frame = new QWidget;
    frame->setObjectName("FrameDetector");
    auto* layout = new QGridLayout(frame);
    layout->addWidget(caption("Signature File Path:"), 0, 0);
    auto* path = bound(m_model.spathtxt, new QLineEdit);
    path->setMinimumWidth(360);
    layout->addWidget(path, 0, 1);
    // The check boxes are placed by row, not by index: Check1[1] comes first, then Check1[0], then
    // Check1[2]. The index is what ties a box to its control, so move rows without renumbering.
    layout->addWidget(bound(m_model.Check1[1], new QCheckBox), 1, 1);
    layout->addWidget(bound(m_model.Check1[0], new QCheckBox), 2, 1);
    layout->addWidget(bound(m_model.Check1[2], new QCheckBox), 3, 1);
    // The empty row 4 takes the spare height and keeps the fields together at the top.
    layout->setRowStretch(4, 1);
    return frame;
}

// The grid has four columns: two caption and field pairs in row 0, while the title, heading and
// satellite rows span all four.
QWidget* RegistryEditorForm::xraysFrame() {
    auto* frame = new QWidget;
    frame->setObjectName("FrameXRays");
    auto* layout = new QGridLayout(frame);
    layout->addWidget(caption("Source Type"), 0, 0);
    layout->addWidget(bound(m_model.cmbSourceElem, new QComboBox), 0, 1);
    layout->addWidget(caption("Reference Energy"), 0, 2);
    layout->addWidget(bound(m_model.txtRefEng, new QLineEdit), 0, 3);
    layout->addWidget(caption("Spot controller"), 1, 0);
    layout->addWidget(bound(m_model.cmbSpotCont, new QComboBox), 1, 1, 1, 3);
    auto* title = caption("Satellite Subtraction Parameters");
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title, 2, 0, 1, 4);
    layout->addWidget(caption("Filter"), 3, 0);
    layout->addWidget(bound(m_model.cmbFilter, new QComboBox), 3, 1);
    // One label heads all the columns below it; its words are spaced by hand in the same
    // fixed-width font as the lists, so a change to the blanks or the font shifts them.
    auto* heading = caption("  Satellite         Offset         Amplitude       Filter "
                            "Transmission Fraction");
    heading->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(heading, 4, 0, 1, 4);
    auto* satellites = new QHBoxLayout;
    satellites->addWidget(satelliteList(m_model.lblSatName));
    satellites->addWidget(satelliteList(m_model.lblSatOffset));
    satellites->addWidget(satelliteList(m_model.lblSatAmp));
    auto* fractions = new QGridLayout;
    // Spans both entry columns: the near fraction is entered in column 0 and the far one in column
    // 1.
    auto* near = caption("     Near Pk           Far Pk");
    fractions->addWidget(near, 0, 0, 1, 2);
    fractions->addWidget(bound(m_model.txtFractNear, new QLineEdit), 1, 0);
    fractions->addWidget(bound(m_model.txtFractFar, new QLineEdit), 1, 1);
    fractions->setRowStretch(2, 1);
    satellites->addLayout(fractions);
    layout->addLayout(satellites, 5, 0, 1, 4);
    return frame;
}

QWidget* RegistryEditorForm::spectrometerFrame() {
    auto* frame = new QWidget;
    frame->setObjectName("FrameSpectrometer");
    auto* layout = new QGridLayout(frame);
    layout->addWidget(caption("Spectrometer Power Supply"), 0, 0);
    layout->addWidget(bound(m_model.cmbSpecPw, new QComboBox), 0, 1);
    layout->addWidget(caption("Lens Type"), 1, 0);
    layout->addWidget(bound(m_model.cmbLens, new QComboBox), 1, 1);
    layout->setRowStretch(2, 1);
    return frame;
}

// Copies the model's tab state to the screen. A negative SelectedTab leaves the tab strip as it
// is.
void RegistryEditorForm::follow() {
    for (int tab = 0; tab < int(m_frames.size()); ++tab)
        m_frames[std::size_t(tab)]->setVisible(m_model.FrameVisible(tab));
    if (m_model.SelectedTab() >= 0 && m_tabs->currentIndex() != m_model.SelectedTab())
        m_tabs->setCurrentIndex(m_model.SelectedTab());
    if (!m_model.Loaded() && isVisible() && !m_unloading)
        close();
}

// Closing the window while the model is loaded counts as Cancel. When follow() asked for the close
// the model is already unloaded, and Cancel is not run again.
bool RegistryEditorForm::Unload() {
    m_unloading = true;
    if (m_model.Loaded())
        forms::runHandler([&] { m_model.cmdCancel_Click(); });
    m_unloading = false;
    return false;
}

RegistryEditorForm& ShowRegistryEditor(QWidget* owner) {
    static capture::panel::frmRegistry model;
    static QPointer<RegistryEditorForm> form;
    if (!form)
        form = new RegistryEditorForm(model, owner);
    // Runs on every call, also when the window already exists, and before adjustSize() so that the
    // size fits the loaded contents.
    forms::runHandler([&] { model.Form_Load(); });
    form->adjustSize();
    // Subtracting the form's own centre turns the owner's centre into a top-left corner. An 800 by
    // 600 owner at (100, 100) has its centre at (499, 399); a 400 by 300 form has its at (199,
    // 149), so the form moves to (300, 250).
    if (owner)
        form->move(owner->geometry().center() - form->rect().center());
    forms::showModeless(*form, owner);
    return *form;
}

} // namespace capture::panelforms
