// The fitting window's dialogs shown for real: each question of TFitDialogs opens its Qt dialog
// modally over the window.
#pragma once

#include "DataRed/FitWindow/FitDialogs.h"

class QWidget;

class TQtFitDialogs : public TFitDialogs {
public:
    explicit TQtFitDialogs(QWidget* owner) : m_owner(owner) {}

    bool EditConstraints(TConstraintDialogModel& model) override;
    std::optional<std::string> AskPeakName(const std::string& name, double centre) override;
    bool ConfirmDeleteWithDependents(const PKFIT::TDeleteTreeNode& tree) override;
    bool ContinueAfterLoadErrors(const std::vector<std::string>& lines) override;

private:
    QWidget* m_owner;
};
