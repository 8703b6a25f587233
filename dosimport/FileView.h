// The file list of the import's panes: the files of one folder (with its subfolders, when asked
// for) that match a pattern, read by Qt's file-system model, in a list of several selectable
// items. Linked to a folder tree, it shows the tree's selected folder and opens a double-clicked
// folder there. Items can be marked (shown in bold).
#pragma once

#include <QSet>
#include <QStringList>
#include <QTreeView>
#include <string>

class QFileSystemModel;

namespace dosimport {

class FolderView;
class MarkedItemsModel;

class FileView : public QTreeView {
    Q_OBJECT

public:
    enum class Content { Files, FoldersAndFiles };
    explicit FileView(Content content, QWidget* parent = nullptr);
    ~FileView() override;

    // Shows the tree's selected folder from now on.
    void linkTo(FolderView& tree);
    void setFolder(const QString& path);
    QString folder() const;

    // Patterns separated by ";" ("*.MRS;*.DPR"), matched without regard to letter case; folders
    // are listed whatever their name.
    void setPattern(const std::string& pattern);
    std::string pattern() const { return m_pattern; }

    // The items shown, in list order (those read so far: the model reads a folder in the
    // background and says so with folderLoaded).
    int itemCount() const;
    QString itemPath(int row) const;
    bool isFolder(const QString& path) const;

    // The selected items in list order; the current item when it is selected, else the first
    // selected one (empty when none is); the selection of one item.
    QStringList selectedPaths() const;
    QString currentPath() const;
    void setSelected(const QString& path, bool selected);

    void mark(const QString& path);
    bool isMarked(const QString& path) const;

signals:
    // After every change of the selection: each item deselected and selected, then, when none is
    // left selected, selectionCleared, then selectionChangedFor with currentPath().
    void itemSelected(const QString& path, bool selected);
    void selectionCleared();
    void selectionChangedFor(const QString& path);
    // A double click on an item.
    void itemOpened(const QString& path);
    // The folder shown has been read.
    void folderLoaded(const QString& folder);

private:
    QModelIndex indexOf(const QString& path) const;
    QString pathOf(const QModelIndex& index) const;
    void onSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);

    QFileSystemModel* m_model;
    MarkedItemsModel* m_marks;
    FolderView* m_tree = nullptr;
    std::string m_pattern;
};

} // namespace dosimport
