// MdbSelectDlg, "Browse for destination database": a folder tree and file list to pick an existing
// file, with the projects of the database picked shown in the serializer's project tree control
// (VDataSer.PrjBrowse). Select, Cancel and a double click only hide the dialog, so that the next
// showing keeps its folder and selection; closing it by its frame acts as Cancel.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

class QLineEdit;
class QPushButton;
struct IDispatch;

namespace forms {
class ControlHost;
}

namespace dosimport {

class FileView;
class FolderView;

class MdbSelectDlg : public QDialog {
    Q_OBJECT

public:
    // startFolder: the folder the tree opens at first. Throws com::Error when the project tree
    // control cannot be created.
    explicit MdbSelectDlg(const QString& startFolder, QWidget* parent = nullptr);
    ~MdbSelectDlg() override;

    // The file chosen; empty when none is.
    const std::string& FileName() const { return m_fileName; }
    // An existing file becomes the chosen file name; anything else clears it.
    void SetFileName(const std::string& path);

    FolderView& FolderView1() const { return *m_folders; }
    FileView& FileView1() const { return *m_files; }
    QPushButton& cmdSelect() const { return *m_select; }
    IDispatch* PrjBrowse1() const;

    // Escape and the window's frame: as Cancel.
    void reject() override;

private:
    void FileView1_SelectionChanged(const QString& item);
    void FileView1_ItemSelected(const QString& item, bool selected);
    void FileView1_SelectionCleared();
    void FileView1_ItemOpened(const QString& item);
    void cmdSelect_Click();
    void cmdCancel_Click();
    // Chooses an existing file that is no folder and hides the dialog.
    void chooseAndHide(const QString& item);
    void clearChoice();
    void showProjects(const std::string& database);

    QLineEdit* m_path;
    FolderView* m_folders;
    FileView* m_files;
    QPushButton* m_select;
    QWidget* m_projectPane;
    std::unique_ptr<forms::ControlHost> m_controls;
    std::string m_fileName;
};

} // namespace dosimport
