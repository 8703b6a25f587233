/*
 * Each question builds its dialog on the stack, runs it to the end and turns the result code into
 * a plain answer, so no dialog outlives its call.
 */
#include "DataRed/FitWindow/QtFitDialogs.h"

#include "DataRed/FitWindow/DialogDeletePeak.h"
#include "DataRed/FitWindow/DlgConstraints.h"
#include "DataRed/FitWindow/DlgPeakName.h"
#include "DataRed/FitWindow/OKBottomDlg.h"

#include <QLineEdit>

bool TQtFitDialogs::EditConstraints(TConstraintDialogModel& model) {
    TDlgConstraints dialog(m_owner);
    dialog.Load(model);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Reached only after acceptance; a cancelled dialog stores nothing.
    dialog.Store(model);
    return true;
}

std::optional<std::string> TQtFitDialogs::AskPeakName(const std::string& name, double centre) {
    TDlgPeakName dialog(m_owner, name, centre);
    // Cancelling gives nullopt, which stays distinct from an accepted empty name.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Edit1->text().toStdString();
}

bool TQtFitDialogs::ConfirmDeleteWithDependents(const PKFIT::TDeleteTreeNode& tree) {
    TDialogDeletePeak dialog;
    dialog.SetTree(tree);
    // Every result except ResultNo counts as consent, whereas the other dialogs here require
    // Accepted.
    return dialog.exec() != TDialogDeletePeak::ResultNo;
}

bool TQtFitDialogs::ContinueAfterLoadErrors(const std::vector<std::string>& lines) {
    TOKBottomDlg dialog;
    dialog.SetLines(lines);
    return dialog.exec() == QDialog::Accepted;
}
