// TOKBottomDlg: lists the peaks that a fit region could not take. "Continue..." goes on with the
// peaks that were taken, "Abort" abandons the fit.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TOKBottomDlg : public QDialog {
    Q_OBJECT
public:
    explicit TOKBottomDlg(QWidget* owner = nullptr);

    void SetLines(const std::vector<std::string>& lines);

    QLabel* Label1;
    QLabel* Image1;
    QPlainTextEdit* Memo1;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
};
