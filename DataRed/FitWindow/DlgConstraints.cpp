/*
 * Builds the constraint dialog's widgets and carries values between them and a
 * TConstraintDialogModel. The constructor lays everything out with fixed texts and wires the
 * signals; a caller then runs Load, shows the dialog and runs Store. Each relation has a radio
 * button and an edit, and typing into an edit selects its button. The interval and ratio travel as
 * plain strings both ways, so parsing them is left to the caller.
 */
#include "DataRed/FitWindow/DlgConstraints.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

template <typename T> T* withName(T* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

} // namespace

TDlgConstraints::TDlgConstraints(QWidget* owner) : QDialog(owner) {
    setObjectName("DlgConstraints");
    setWindowTitle("Contraints");
    resize(427, 182);
    GBConstraints = withName(new QGroupBox("Constrain Peak Param", this), "GBConstraints");
    Label1 = withName(new QLabel("Master Peak", GBConstraints), "Label1");
    CBMasterPeak = withName(new QComboBox(GBConstraints), "CBMasterPeak");
    Label2 = withName(new QLabel("Master Parameter", GBConstraints), "Label2");
    CBMasterParam = withName(new QComboBox(GBConstraints), "CBMasterParam");
    CBMasterParam->addItems({"Center", "Width", "Height", "%Asymm", "%Gauss"});
    RBInterval = withName(new QRadioButton("Slave Parameter - Master Paremeter =", GBConstraints),
                          "RBInterval");
    RBInterval->setChecked(true);
    EditInterval = withName(new QLineEdit("Interval Value", GBConstraints), "EditInterval");
    RBRatio = withName(new QRadioButton("Slave Parameter / Master Paremeter =", GBConstraints),
                       "RBRatio");
    EditRatio = withName(new QLineEdit("Ratio Value", GBConstraints), "EditRatio");
    ButtonOK = withName(new QPushButton("OK", this), "ButtonOK");
    ButtonOK->setDefault(true);
    ButtonCancel = withName(new QPushButton("Cancel", this), "ButtonCancel");

    auto* grid = new QGridLayout(GBConstraints);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(CBMasterPeak, 0, 1);
    grid->addWidget(Label2, 0, 2);
    grid->addWidget(CBMasterParam, 0, 3);
    grid->addWidget(RBInterval, 1, 0, 1, 3);
    grid->addWidget(EditInterval, 1, 3);
    grid->addWidget(RBRatio, 2, 0, 1, 3);
    grid->addWidget(EditRatio, 2, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GBConstraints);
    layout->addLayout(buttons);

    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    // textEdited fires for the user's typing but not for setText, so Load can fill both edits
    // without the handlers changing the relation it has just set.
    connect(EditInterval, &QLineEdit::textEdited, this, &TDlgConstraints::EditIntervalChange);
    connect(EditRatio, &QLineEdit::textEdited, this, &TDlgConstraints::EditRatioChange);
}

void TDlgConstraints::Load(const TConstraintDialogModel& model) {
    setWindowTitle(QString::fromStdString(model.Caption));
    GBConstraints->setTitle(QString::fromStdString(model.GroupCaption));
    CBMasterPeak->clear();
    for (const auto& item : model.MasterPeaks)
        CBMasterPeak->addItem(QString::fromStdString(item.Text));
    // Items were added in the order of MasterPeaks, so the box's index is also the index into that
    // vector, and Store hands it back on the same terms.
    CBMasterPeak->setCurrentIndex(model.MasterPeakIndex);
    CBMasterParam->clear();
    for (const auto& item : model.MasterParams)
        CBMasterParam->addItem(QString::fromStdString(item));
    CBMasterParam->setCurrentIndex(model.MasterParamIndex);
    // Qt ignores unchecking the checked button of an exclusive group, so when switching back to
    // the interval it is the next line that clears RBRatio.
    RBRatio->setChecked(model.RatioSelected);
    RBInterval->setChecked(!model.RatioSelected);
    EditInterval->setText(QString::fromStdString(model.IntervalText));
    EditRatio->setText(QString::fromStdString(model.RatioText));
    // selectAll acts on the text present, so it runs after both edits are filled; the first key
    // typed then replaces the old value.
    QLineEdit* focus = model.RatioSelected ? EditRatio : EditInterval;
    focus->setFocus();
    focus->selectAll();
}

// Overwrites the selections, relation and texts, leaving captions and item lists alone. An index
// is -1 when its box has no current item.
void TDlgConstraints::Store(TConstraintDialogModel& model) const {
    model.MasterPeakIndex = CBMasterPeak->currentIndex();
    model.MasterParamIndex = CBMasterParam->currentIndex();
    model.RatioSelected = RBRatio->isChecked();
    model.IntervalText = EditInterval->text().toStdString();
    model.RatioText = EditRatio->text().toStdString();
}

void TDlgConstraints::EditIntervalChange() {
    RBInterval->setChecked(true);
    RBRatio->setChecked(false);
}

void TDlgConstraints::EditRatioChange() {
    RBRatio->setChecked(true);
    RBInterval->setChecked(false);
}
