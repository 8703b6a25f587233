/*
 * Puts a SourceInfoModel on screen in three frames: the texts of the experiment, the choice of
 * regions and the format buttons. The frames are filled from the model while they are built, and
 * their signals then write edits straight back to it. A format button can therefore run its model
 * method on current values and hide the form. The model is held by reference and must outlive the
 * form.
 */
#include "analysis/export/frmSourceInfo.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr QRgb LightYellow = 0xFFFFFFC0; // the read-only box's background

QString sourceText(const std::string& s) {
    return QString::fromStdString(s);
}

QLineEdit* textBox(QWidget* parent, const char* name, const std::string& text) {
    // The text is given at construction, before the caller connects textChanged, so the initial
    // value does not count as an edit.
    auto* box = new QLineEdit(sourceText(text), parent);
    box->setObjectName(QString::fromUtf8(name));
    box->setMinimumWidth(box->fontMetrics().averageCharWidth() * 44);
    return box;
}

} // namespace

frmSourceInfo::frmSourceInfo(exportcmd::SourceInfoModel& model, QWidget* parent)
    : Form("frmSourceInfo", parent), m_rules(model) {
    setWindowTitle(QStringLiteral("Review Source Information - EXPORTER"));
    buildLayout();
}

void frmSourceInfo::buildLayout() {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sourceFrame());
    layout->addWidget(regionFrame());
    layout->addWidget(formatFrame());
}

QWidget* frmSourceInfo::sourceFrame() {
    auto* frame = new QGroupBox(QStringLiteral("Active Experiment in Capture Viewer"), this);
    m_project = textBox(frame, "txtSourcePrj", m_rules.project);
    m_project->setReadOnly(true);
    // Changes one role on a copy of the box's own palette, which keeps its other colours.
    QPalette palette = m_project->palette();
    palette.setColor(QPalette::Base, QColor::fromRgb(LightYellow));
    m_project->setPalette(palette);
    m_experiment = textBox(frame, "txtSourceExp", m_rules.experiment);
    m_description = textBox(frame, "txtSourceDesc", m_rules.description);
    connect(m_experiment, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_rules.experiment = text.toStdString(); });
    connect(m_description, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_rules.description = text.toStdString(); });

    auto* boxes = new QFormLayout(frame);
    boxes->addRow(QStringLiteral("Source Project"), m_project);
    boxes->addRow(QStringLiteral("Source Experiment"), m_experiment);
    boxes->addRow(QStringLiteral("Experiment Description"), m_description);
    return frame;
}

QWidget* frmSourceInfo::regionFrame() {
    auto* frame = new QGroupBox(QStringLiteral("Region Control for Active Experiment"), this);
    m_all = new QRadioButton(QStringLiteral("All regions"), frame);
    m_all->setObjectName(QStringLiteral("optRegAll_0"));
    m_visibleOnly = new QRadioButton(QStringLiteral("Only visible regions"), frame);
    m_visibleOnly->setObjectName(QStringLiteral("optRegAll_1"));
    m_all->setChecked(m_rules.allRegions);
    m_visibleOnly->setChecked(!m_rules.allRegions);
    m_visibleOnly->setEnabled(m_rules.visibleOnlyEnabled);
    // One connection serves both options. The buttons share a parent and so exclude each other:
    // choosing "Only visible regions" unchecks m_all, and its toggled(false) sets allRegions to
    // false.
    connect(m_all, &QRadioButton::toggled, this,
            [this](bool checked) { m_rules.allRegions = checked; });

    auto* options = new QHBoxLayout(frame);
    options->addWidget(m_all);
    options->addWidget(m_visibleOnly);
    options->addStretch();
    return frame;
}

QWidget* frmSourceInfo::formatFrame() {
    using Model = exportcmd::SourceInfoModel;
    struct Button {
        const char* name;
        const char* caption;
        void (Model::*click)();
    };
    static constexpr Button buttons[] = {{"cmdCancel", "Cancel", &Model::cmdCancel_Click},
                                         {"cmdVamas", "VAMAS", &Model::cmdVamas_Click},
                                         {"cmdExcel", "EXCEL", &Model::cmdExcel_Click},
                                         {"cmdFakedata", "Fakedata", &Model::cmdFakedata_Click}};
    auto* frame = new QGroupBox(QStringLiteral("Export Format"), this);
    auto* row = new QHBoxLayout(frame);
    for (const Button& b : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(b.caption), frame);
        button->setObjectName(QString::fromUtf8(b.name));
        // With auto-default off on every button here the dialog has no default button, so Enter in
        // a text box cannot start an export.
        button->setAutoDefault(false);
        // Captures the method pointer by value, for example &Model::cmdVamas_Click for the button
        // "VAMAS".
        connect(button, &QPushButton::clicked, this, [this, click = b.click] { choose(click); });
        row->addWidget(button);
    }
    return frame;
}

void frmSourceInfo::choose(void (exportcmd::SourceInfoModel::*button)()) {
    (m_rules.*button)();
    // Hidden after the model's method has run, so the result is set by the time the modal display
    // ends.
    hide();
}
