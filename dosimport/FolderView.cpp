#include "dosimport/FolderView.h"

#include "dosimport/NameOrder.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTimer>

namespace dosimport {

// The folders of the model less those the handler hides, in name order also as they arrive.
class FolderFilterModel : public QSortFilterProxyModel {
public:
    explicit FolderFilterModel(QObject* parent) : QSortFilterProxyModel(parent) {
        setDynamicSortFilter(true);
    }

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
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
        const auto* model = static_cast<const QFileSystemModel*>(sourceModel());
        return NameBefore(model->fileName(left), model->fileName(right));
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
    m_filter->sort(0);
    setModel(m_filter);
    for (int column = 1; column < m_model->columnCount(); ++column)
        hideColumn(column);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    emit selectedFolderChanged(selectedPath());
            });
    // The folders around the one navigated to are read in the background, and their rows move
    // it out of sight, until the user takes the tree over.
    connect(m_model, &QFileSystemModel::directoryLoaded, this, &FolderView::keepInSight);
    connect(m_filter, &QAbstractItemModel::rowsInserted, this, &FolderView::keepInSight);
    connect(m_filter, &QAbstractItemModel::layoutChanged, this, &FolderView::keepInSight);
}

void FolderView::keepInSight() {
    if (!m_revealing || m_revealPending)
        return;
    m_revealPending = true;
    QTimer::singleShot(0, this, [this] {
        m_revealPending = false;
        if (m_revealing)
            reveal();
    });
}

void FolderView::reveal() {
    // A folder whose parent the model had not listed yet gets its row when the listing arrives,
    // and the rows inserted before it carry the current index away: it is made current again.
    if (!m_navigatedTo.isEmpty() && selectedPath() != m_navigatedTo) {
        if (const QModelIndex index = indexOf(m_navigatedTo); index.isValid())
            setCurrentIndex(index);
    }
    if (!currentIndex().isValid())
        return;
    scrollTo(currentIndex(), QAbstractItemView::PositionAtCenter);
    horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
}

void FolderView::mousePressEvent(QMouseEvent* event) {
    m_revealing = false;
    QTreeView::mousePressEvent(event);
}

void FolderView::keyPressEvent(QKeyEvent* event) {
    m_revealing = false;
    QTreeView::keyPressEvent(event);
}

void FolderView::wheelEvent(QWheelEvent* event) {
    m_revealing = false;
    QTreeView::wheelEvent(event);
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
    m_navigatedTo = folder;
    m_revealing = true;
    reveal();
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
