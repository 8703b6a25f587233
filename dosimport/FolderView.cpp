#include "dosimport/FolderView.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QSortFilterProxyModel>

namespace dosimport {

// The folders of the model less those the handler hides.
class FolderFilterModel : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void setHideFolder(FolderView::HideFolder hide) {
        m_hide = std::move(hide);
        refresh();
    }
    void refresh() { invalidateRowsFilter(); }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        if (!m_hide)
            return true;
        const auto* model = static_cast<const QFileSystemModel*>(sourceModel());
        return !m_hide(model->filePath(model->index(row, 0, parent)));
    }

private:
    FolderView::HideFolder m_hide;
};

FolderView::FolderView(QWidget* parent)
    : QTreeView(parent), m_model(new QFileSystemModel(this)),
      m_filter(new FolderFilterModel(this)) {
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_model->setRootPath(QDir::rootPath());
    m_filter->setSourceModel(m_model);
    setModel(m_filter);
    for (int column = 1; column < m_model->columnCount(); ++column)
        hideColumn(column);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                m_revealing.clear();
                if (current.isValid())
                    emit selectedFolderChanged(selectedPath());
            });
    // The folders above the one navigated to are read in the background; their rows move it.
    connect(m_model, &QFileSystemModel::directoryLoaded, this, [this](const QString& loaded) {
        if (!m_revealing.isEmpty() && m_revealing.startsWith(loaded) && currentIndex().isValid())
            scrollTo(currentIndex(), QAbstractItemView::PositionAtCenter);
    });
}

FolderView::~FolderView() = default;

void FolderView::setHideFolder(HideFolder hide) {
    m_filter->setHideFolder(std::move(hide));
}

void FolderView::refresh() {
    const QString selected = selectedPath();
    m_filter->refresh();
    // The selection stays where it was unless its folder is now hidden.
    if (!selected.isEmpty() && selectedPath() != selected)
        navigate(selected);
}

QModelIndex FolderView::indexOf(const QString& path) const {
    return m_filter->mapFromSource(m_model->index(path));
}

bool FolderView::navigate(const QString& path) {
    QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QModelIndex index = QFileInfo(folder).isDir() ? indexOf(folder) : QModelIndex();
    while (!index.isValid() && !QDir(folder).isRoot() && !folder.isEmpty()) {
        folder = QFileInfo(folder).path();
        index = QFileInfo(folder).isDir() ? indexOf(folder) : QModelIndex();
    }
    if (!index.isValid())
        return false;
    for (QModelIndex above = index.parent(); above.isValid(); above = above.parent())
        expand(above);
    setCurrentIndex(index);
    scrollTo(index, QAbstractItemView::PositionAtCenter);
    m_revealing = folder;
    return true;
}

QString FolderView::selectedPath() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? m_model->filePath(m_filter->mapToSource(current)) : QString();
}

QString FolderView::selectedDisplayName() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? m_model->fileName(m_filter->mapToSource(current)) : QString();
}

bool FolderView::isShown(const QString& path) const {
    return indexOf(QDir::cleanPath(path)).isValid();
}

} // namespace dosimport
