// MainForm, "Ravude Xps file Import Utility for Norvane": the folder tree and file list of DOS-era
// data files above, the import commands, the destination database and the messages box below,
// and a status bar for the errors of single files. A double click imports one file, the import
// button every selected one, each into the destination database (dosimport/ImportFile.h).
#pragma once

#include <QMainWindow>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace dosimport {

class FileView;
class FolderView;
class MdbSelectDlg;

class MainForm : public QMainWindow {
    Q_OBJECT

public:
    // startFolder: the folder the tree opens at.
    explicit MainForm(const QString& startFolder, QWidget* parent = nullptr);
    ~MainForm() override;

    FolderView& FolderView1() const { return *m_folders; }
    FileView& FileView1() const { return *m_files; }
    // The destination chooser once "Browse..." has made it; null before.
    MdbSelectDlg* Chooser() const { return m_chooser; }

    // The messages box's text, lines ended with CR LF; the status bar's text.
    std::string Messages() const;
    std::string StatusText() const;

    // The commands, as their buttons run them.
    void ImportItem(const QString& path);
    void cmdImport_Click();
    void cmdSelectAll_Click();
    void cmdClearAll_Click();
    void cmdBrowse_Click();
    void cmdNew_Click();

private:
    void buildControls();
    void connectControls();
    void setMessages(const std::string& text);
    void setStatus(const std::string& text);
    std::string destination() const;
    // The import button's state after a change of the selection (or the destination).
    void UpdateImportButton(const QString& changedItem);
    void chkHideRegionFolders_Click();
    void chkHideRegions_Click();
    bool hidesFolder(const QString& path) const;

    QLineEdit* m_path = nullptr;
    FolderView* m_folders = nullptr;
    FileView* m_files = nullptr;
    QPushButton* m_import = nullptr;
    QCheckBox* m_hideRegionFolders = nullptr;
    QCheckBox* m_hideRegions = nullptr;
    QLineEdit* m_destination = nullptr;
    QPlainTextEdit* m_messages = nullptr;
    QLabel* m_status = nullptr;
    MdbSelectDlg* m_chooser = nullptr;
    bool m_importedSomething = false;
};

} // namespace dosimport
