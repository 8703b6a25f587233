// TDlgPeakName: renames a peak. Shows "New name for peak at " with the peak's centre and the
// current name; OK gives the edit's text, closing the dialog cancels.
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

class TDlgPeakName : public QDialog {
    Q_OBJECT
public:
    TDlgPeakName(QWidget* owner, const std::string& name, double centre);

    QLabel* Label1;
    QLineEdit* Edit1;
    QPushButton* Button1;
};
