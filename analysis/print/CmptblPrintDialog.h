// The table choice form CmptblPrintDialog ("Select Table to Print"): asks whether a printed
// region carries the peak table or the composition table when the shown page does not settle
// it. The print host creates it on first use and then only hides and shows it again, so its
// option buttons keep the last choice until the next preselection.
#pragma once

#include <QDialog>

class QRadioButton;

class CmptblPrintDialog : public QDialog {
public:
    explicit CmptblPrintDialog(QWidget* parent = nullptr);

    QRadioButton* OptionPeakTbl() const { return m_peakTable; }
    QRadioButton* OptionCompTbl() const { return m_compositionTable; }

    // Preselects the peak table or the composition table, shows the form modally and answers
    // whether the composition table is chosen.
    bool ask(bool peakTablePreselected);

private:
    QRadioButton* m_peakTable;
    QRadioButton* m_compositionTable;
};
