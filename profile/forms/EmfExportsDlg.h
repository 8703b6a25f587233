// TFormChartExportsDlg ("Metafile Exports Dialog"): asks for the folder, the base name of the
// files and whether to write the text files of the chart exports of an element; OK is enabled
// (checked every 200 ms) and accepted only while the folder exists and the base name is given.
// The dialog writes nothing; the main window exports.
#pragma once

#include <QDialog>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTimer;

namespace profile {

class TFormChartExportsDlg : public QDialog {
public:
    explicit TFormChartExportsDlg(QWidget* owner = nullptr);

    void SetBaseName(const std::string& name);
    std::string GetDirName() const;
    std::string GetBaseName() const;
    bool GetDataExport() const;
    bool IsInputValid() const;

    void Button1Click();
    void Timer1Timer();

    QLineEdit* edtDirName;
    QLineEdit* edtBaseName;
    QCheckBox* optDataExport;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QTimer* Timer1;

protected:
    // A close with OK only while the input is valid; any other close always.
    void done(int result) override;
};

} // namespace profile
