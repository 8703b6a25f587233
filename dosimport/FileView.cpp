#include "dosimport/FileView.h"

#include "dosimport/FolderView.h"
#include "dosimport/NameOrder.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFont>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <algorithm>

namespace dosimport {

// The model's items in the order of the column sorted by (folders first, then by name for equal
// values), also as they arrive; the marked ones in bold.
class MarkedItemsModel : public QSortFilterProxyModel {
public:
    explicit MarkedItemsModel(QObject* parent) : QSortFilterProxyModel(parent) {
        setDynamicSortFilter(true);
    }

    void mark(const QString& path) {
        m_marked.insert(path);
        const QModelIndex source = model().index(path);
        if (source.isValid()) {
            const QModelIndex first = mapFromSource(source);
            emit dataChanged(first, first.siblingAtColumn(columnCount(first.parent()) - 1),
                             {Qt::FontRole});
        }
    }
    bool isMarked(const QString& path) const { return m_marked.contains(path); }

    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::FontRole && isMarked(model().filePath(mapToSource(index)))) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return QSortFilterProxyModel::data(index, role);
    }

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
        const QFileSystemModel& files = model();
        if (files.isDir(left) != files.isDir(right))
            return files.isDir(left);
        switch (left.column()) {
        case 1:
            if (files.size(left) != files.size(right))
                return files.size(left) < files.size(right);
            break;
        case 2:
            if (files.type(left) != files.type(right))
                return NameBefore(files.type(left), files.type(right));
            break;
        case 3:
            if (files.lastModified(left) != files.lastModified(right))
                return files.lastModified(left) < files.lastModified(right);
            break;
        default:
            break;
        }
        return NameBefore(files.fileName(left), files.fileName(right));
    }

private:
    const QFileSystemModel& model() const {
        return *static_cast<const QFileSystemModel*>(sourceModel());
    }

    QSet<QString> m_marked;
};

FileView::FileView(Content content, QWidget* parent)
    : QTreeView(parent), m_model(new QFileSystemModel(this)), m_marks(new MarkedItemsModel(this)) {
    QDir::Filters filter = QDir::Files | QDir::NoDotAndDotDot;
    if (content == Content::FoldersAndFiles)
        filter |= QDir::AllDirs;
    m_model->setFilter(filter);
    m_model->setNameFilterDisables(false);
    m_model->setReadOnly(true);
    m_marks->setSourceModel(m_model);
    setModel(m_marks);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setSortingEnabled(true);
    sortByColumn(0, Qt::AscendingOrder);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Name, size and date; the kind a file's content suggests says nothing about DOS-era files.
    hideColumn(2);
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    header()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &FileView::onSelectionChanged);
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        const QString path = pathOf(index);
        if (path.isEmpty())
            return;
        if (m_tree && isFolder(path))
            m_tree->navigate(path);
        emit itemOpened(path);
    });
    connect(m_model, &QFileSystemModel::directoryLoaded, this, [this](const QString& loaded) {
        if (QDir::cleanPath(loaded) == folder())
            emit folderLoaded(loaded);
    });
}

FileView::~FileView() = default;

void FileView::linkTo(FolderView& tree) {
    m_tree = &tree;
    connect(&tree, &FolderView::selectedFolderChanged, this, &FileView::setFolder);
    if (!tree.selectedPath().isEmpty())
        setFolder(tree.selectedPath());
}

void FileView::setFolder(const QString& path) {
    const QString cleaned = QDir::cleanPath(path);
    clearSelection();
    setRootIndex(m_marks->mapFromSource(m_model->setRootPath(cleaned)));
}

QString FileView::folder() const {
    return QDir::cleanPath(m_model->rootPath());
}

void FileView::setPattern(const std::string& pattern) {
    m_pattern = pattern;
    QStringList patterns;
    for (const QString& part : QString::fromStdString(pattern).split(';', Qt::SkipEmptyParts))
        patterns.append(part.trimmed());
    m_model->setNameFilters(patterns);
}

int FileView::itemCount() const {
    return model()->rowCount(rootIndex());
}

QString FileView::itemPath(int row) const {
    return pathOf(model()->index(row, 0, rootIndex()));
}

bool FileView::isFolder(const QString& path) const {
    return QFileInfo(path).isDir();
}

QStringList FileView::selectedPaths() const {
    QModelIndexList rows = selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList paths;
    for (const QModelIndex& row : rows)
        paths.append(pathOf(row));
    return paths;
}

QString FileView::currentPath() const {
    const QModelIndex current = currentIndex();
    if (current.isValid() && selectionModel()->isSelected(current))
        return pathOf(current);
    const QStringList selected = selectedPaths();
    return selected.isEmpty() ? QString() : selected.front();
}

void FileView::setSelected(const QString& path, bool selected) {
    const QModelIndex index = indexOf(path);
    if (index.isValid())
        selectionModel()->select(
            index, (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                       QItemSelectionModel::Rows);
}

void FileView::mark(const QString& path) {
    m_marks->mark(QDir::cleanPath(path));
}

bool FileView::isMarked(const QString& path) const {
    return m_marks->isMarked(QDir::cleanPath(path));
}

QModelIndex FileView::indexOf(const QString& path) const {
    return m_marks->mapFromSource(m_model->index(QDir::cleanPath(path)));
}

QString FileView::pathOf(const QModelIndex& index) const {
    return index.isValid() ? m_model->filePath(m_marks->mapToSource(index)) : QString();
}

void FileView::onSelectionChanged(const QItemSelection& selected,
                                  const QItemSelection& deselected) {
    for (const QModelIndex& index : deselected.indexes())
        if (index.column() == 0)
            emit itemSelected(pathOf(index), false);
    for (const QModelIndex& index : selected.indexes())
        if (index.column() == 0)
            emit itemSelected(pathOf(index), true);
    if (!selectionModel()->hasSelection())
        emit selectionCleared();
    emit selectionChangedFor(currentPath());
}

} // namespace dosimport
