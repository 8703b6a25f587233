/*
 * Edits an InstrumentInfoModel through two text boxes. The constructor builds the widgets, fills
 * the boxes from the model and then forwards text changes to it, so the model is already current
 * when Next closes the form. Cancel and a plain Escape take the same path and tell the model
 * before the form is hidden. The model is held by reference and must outlive the form.
 */
#include "analysis/export/frmInstrumentInfo.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr const char* Explanation =
    "The following information will be part of the exported data.  This information is not "
    "currently available.  Please enter information and click next.  Your will not be asked for "
    "this information again.  Future changes can be made in \"Setup VEZO\".";

QString qtext(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

frmInstrumentInfo::frmInstrumentInfo(exportcmd::InstrumentInfoModel& model, QWidget* parent)
    : Form("frmInstrumentInfo", parent), m_rules(model) {
    setWindowTitle(QStringLiteral("Instrument Information "));
    buildLayout();
    m_institution->setText(qtext(m_rules.institution()));
    m_model->setText(qtext(m_rules.model()));
    // Connected after the boxes are filled, so that the two setText calls above do not reach the
    // model as if the user had typed.
    connect(m_institution, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_rules.txtInstitution_Change(text.toStdString()); });
    connect(m_model, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_rules.txtModel_Change(text.toStdString()); });
}

void frmInstrumentInfo::cmdCancel_Click() {
    m_rules.cmdCancel_Click();
    hide();
}

void frmInstrumentInfo::cmdNext_Click() {
    close();
}

void frmInstrumentInfo::keyPressEvent(QKeyEvent* event) {
    // Handled before the base class sees the key: QDialog would reject the dialog on Escape by
    // itself, and the model would not learn of the cancel.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cmdCancel_Click(); // Cancel is the form's cancel button
        return;
    }
    Form::keyPressEvent(event);
}

void frmInstrumentInfo::buildLayout() {
    m_institution = new QLineEdit(this);
    m_institution->setObjectName(QStringLiteral("txtInstitution"));
    m_model = new QLineEdit(this);
    m_model->setObjectName(QStringLiteral("txtModel"));
    m_institution->setMinimumWidth(m_institution->fontMetrics().averageCharWidth() * 40);

    auto* explanation = new QLabel(QString::fromUtf8(Explanation), this);
    explanation->setObjectName(QStringLiteral("lblExplanation"));
    explanation->setWordWrap(true);

    auto* boxes = new QGridLayout;
    boxes->addWidget(new QLabel(QStringLiteral("Institution that owns VEZO:"), this), 0, 0);
    boxes->addWidget(m_institution, 0, 1);
    boxes->addWidget(new QLabel(QStringLiteral("VEZO Make and Model:"), this), 1, 0);
    boxes->addWidget(m_model, 1, 1);

    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    // Push buttons in a dialog are auto-default unless told otherwise, and a focused one takes
    // over Enter. With this off, Enter stays with Next.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    auto* next = new QPushButton(QStringLiteral("Next"), this);
    next->setObjectName(QStringLiteral("cmdNext"));
    next->setDefault(true);
    connect(next, &QPushButton::clicked, this, [this] { cmdNext_Click(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(next);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addLayout(boxes);
    layout->addLayout(buttons);
}
