// The quick print dialog frmQPrntdlg ("Quick Print Dialog"): the four choices of the quick print
// page and the three lines of its company header. Loading it reads "QPrint.ini", the user's copy
// or else the program folder's; "Print" writes the user's copy; "Advanced Print" prints the
// active region through the print hook. The preview page frmQprint reads its boxes.
#pragma once

#include "analysis/print/PrintCommands.h"
#include "analysis/print/QuickPrintSettings.h"

#include <QDialog>
#include <filesystem>

class QCheckBox;
class QLineEdit;

class frmQPrntdlg : public QDialog {
public:
    // host: the main window's print host, for "Advanced Print"; may be null.
    frmQPrntdlg(std::filesystem::path programFolder, analysis::PrintHost* host,
                QWidget* parent = nullptr);

    QCheckBox* Shead() const { return m_shead; }
    QCheckBox* SData() const { return m_sdata; }
    QCheckBox* SGraphic() const { return m_sgraphic; }
    QCheckBox* Sparms() const { return m_sparms; }
    QLineEdit* CompanyName() const { return m_companyName; }
    QLineEdit* InfoLine1() const { return m_infoLine1; }
    QLineEdit* infoline2() const { return m_infoLine2; }

    // The boxes as settings, and the reverse.
    analysis::QuickPrintSettings settings() const;
    void showSettings(const analysis::QuickPrintSettings& settings);

    void PrintBtn_Click();
    void BtnAdvanced_Click();

private:
    std::filesystem::path m_programFolder;
    analysis::PrintHost* m_host;
    QCheckBox* m_shead;
    QCheckBox* m_sdata;
    QCheckBox* m_sgraphic;
    QCheckBox* m_sparms;
    QLineEdit* m_companyName;
    QLineEdit* m_infoLine1;
    QLineEdit* m_infoLine2;
};
