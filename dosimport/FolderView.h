// The folder tree of the import's panes: the folders of the file system from its root, read as
// they are opened by Qt's file-system model. A handler can hide folders as they are about to be
// shown; the selected folder is reported whenever it changes.
#pragma once

#include <QTreeView>
#include <functional>

class QFileSystemModel;

namespace dosimport {

class FolderFilterModel;

class FolderView : public QTreeView {
    Q_OBJECT

public:
    explicit FolderView(QWidget* parent = nullptr);
    ~FolderView() override;

    // Asked for each folder about to be shown: true hides it. None shows every folder.
    using HideFolder = std::function<bool(const QString& path)>;
    void setHideFolder(HideFolder hide);

    // Opens the tree down to the folder and selects it; a folder that is hidden or does not exist
    // selects the nearest folder above it that is shown. False when nothing could be selected.
    bool navigate(const QString& path);
    // Asks the handler again about every folder read so far.
    void refresh();

    // The selected folder's path and its display name (its own name; the root's path); empty
    // when none is selected.
    QString selectedPath() const;
    QString selectedDisplayName() const;
    // Whether the folder is in the tree and not hidden.
    bool isShown(const QString& path) const;

signals:
    void selectedFolderChanged(const QString& path);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QModelIndex indexOf(const QString& path) const;
    void keepInSight();
    void reveal();

    QFileSystemModel* m_model;
    FolderFilterModel* m_filter;
    bool m_revealing = false; // the folder navigated to is kept in sight, and current
    QString m_navigatedTo;
    bool m_revealPending = false;
};

} // namespace dosimport
