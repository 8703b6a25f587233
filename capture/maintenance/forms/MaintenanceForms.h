// The windows of the project-database maintenance: ImportDlg ("Get Category/Recipe"), the dialog
// "Import Tables", and the capture program's frmBackup (the analysis program's form with the
// capture's backup request). They show the rules' state (ImportDlg.h, BackupRequest.h) and
// forward the user's keys and buttons.
#pragma once

#include "capture/maintenance/ImportDlg.h"
#include "platform/forms/Form.h"

#include <QDialog>
#include <string>
#include <vector>

class QTreeWidget;

namespace capture::maintenanceforms {

// A tree of the import's nodes whose space bar flips the selected node's mark.
class ImportTree;

class ImportDlg : public forms::Form<QDialog> {
public:
    explicit ImportDlg(QWidget* parent = nullptr);
    // The form's load: the file choice; false when the dialog is to close.
    bool FormLoad();
    // The load on a file chosen beforehand.
    bool Open(const std::string& path);
    capture::maintenance::ImportDlgRules& rules() { return m_rules; }
    void FillList();
    void Copy();

private:
    capture::maintenance::ImportDlgRules m_rules;
    ImportTree* m_tree = nullptr;
};

class ImportTables : public forms::Form<QDialog> {
public:
    explicit ImportTables(QWidget* parent = nullptr);
    bool Open(const std::string& path);
    capture::maintenance::ImportTablesRules& rules() { return m_rules; }
    void Copy();

private:
    capture::maintenance::ImportTablesRules m_rules;
    ImportTree* m_tree = nullptr;
};

// The capture program's backup command past its checks: frmBackup shown modally over the
// current project; when a request was written, the main window is closed, which ends the
// program.
void ShowCaptureBackupForm(const std::string& currentProject, QWidget* owner);

} // namespace capture::maintenanceforms
