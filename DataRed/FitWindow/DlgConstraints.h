// TDlgConstraints: ties a peak parameter to a parameter of a master peak. Its caller fills it
// from a TConstraintDialogModel, shows it modally and reads the user's choice back; it tests no
// value itself.
#pragma once

#include "DataRed/FitWindow/FitDialogs.h"

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TDlgConstraints : public QDialog {
    Q_OBJECT
public:
    explicit TDlgConstraints(QWidget* owner);

    // Shows the model: captions, both boxes' items and selections, the relation and the edits;
    // the selected relation's edit gets the focus with its text selected.
    void Load(const TConstraintDialogModel& model);
    // What the user chose, into the model.
    void Store(TConstraintDialogModel& model) const;

    QGroupBox* GBConstraints;
    QLabel* Label1;
    QComboBox* CBMasterPeak;
    QLabel* Label2;
    QComboBox* CBMasterParam;
    QRadioButton* RBInterval;
    QLineEdit* EditInterval;
    QRadioButton* RBRatio;
    QLineEdit* EditRatio;
    QPushButton* ButtonOK;
    QPushButton* ButtonCancel;

private:
    void EditIntervalChange();
    void EditRatioChange();
};
