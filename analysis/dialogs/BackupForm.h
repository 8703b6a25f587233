// The backup form frmBackup ("Backup the current database."), shown modally by the mnuBak command:
// the analyst names the copy of the current project database, and "&Backup Now" records the
// backup request that the launcher carries out after the program has ended. Its rules live in
// TBackupFormRules (BackupCommands.h).
#pragma once

#include "analysis/dialogs/BackupCommands.h"
#include "platform/forms/Form.h"

#include <QDialog>
#include <functional>
#include <string>

class QLineEdit;

namespace analysisforms {

class frmBackup : public forms::Form<QDialog> {
public:
    // What "&Backup Now" does with the text of Backuptxt: true when the form is to unload. The
    // analysis program's rule when none is given; the capture program gives its own.
    using BackupNowRule = std::function<bool(const std::string& destination)>;

    explicit frmBackup(std::string currentProject, QWidget* parent = nullptr,
                       BackupNowRule backupNow = {});

    // The form's load: fills Backuptxt; false when the form refused to open (no project).
    bool FormLoad();

    // The buttons.
    void DbBrowse();
    void UpdateBtn();
    void CancelBtn();

private:
    void buildLayout();

    analysis::TBackupFormRules m_rules;
    BackupNowRule m_backupNow;
    QLineEdit* m_destination = nullptr; // owned by the window
};

// The form of the mnuBak command: loaded and shown modally, owned by owner; returns when it has
// closed, or at once when its load refused to open it.
void ShowBackupForm(const std::string& currentProject, QWidget* owner);

} // namespace analysisforms
