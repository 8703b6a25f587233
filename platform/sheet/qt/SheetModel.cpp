/*
 * Answers Qt's table queries straight from the workbook's current sheet and turns finished edits
 * into workbook entries. Qt counts rows and columns from 0 and the workbook from 1, so each
 * crossing adds one. Cell formats come from a lookup in the sheet's cell map, where a cell without
 * a record gets defaults. The model caches nothing, so its owner must call Reset or
 * ContentsChanged after the workbook changes.
 */
#include "platform/sheet/qt/SheetModel.h"

#include <QBrush>
#include <QColor>
#include <QFont>

namespace sheet {

namespace {

// Red sits in the lowest byte: 0xFF8000 gives red 0, green 128, blue 255. Bits above the third
// byte are ignored.
QColor qtColor(uint32_t color) {
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

} // namespace

QFont qtFont(const CellFont& f) {
    QFont font(QString::fromStdString(f.name));
    font.setPointSizeF(f.size);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeout);
    return font;
}

SheetModel::SheetModel(F1Book& book, QObject* parent) : QAbstractTableModel(parent), m_book(book) {}

int SheetModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : m_book.MaxRow();
}

int SheetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_book.MaxCol();
}

QVariant SheetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const int row = index.row() + 1;
    const int col = index.column() + 1;
    const Cell* c = cell(index);
    switch (role) {
    case Qt::DisplayRole:
        return c ? QString::fromStdString(m_book.TextRC(row, col)) : QString();
    case Qt::EditRole:
        return c ? QString::fromStdString(m_book.EntryRC(row, col)) : QString();
    case Qt::FontRole:
        return c ? QVariant(qtFont(c->format.font)) : QVariant();
    // Colour 0 gives no brush, so the view's palette decides the text colour.
    case Qt::ForegroundRole:
        return c && c->format.font.color != 0 ? QVariant(QBrush(qtColor(c->format.font.color)))
                                              : QVariant();
    // Any pattern other than 0 is painted as a solid fill in its foreground colour.
    case Qt::BackgroundRole:
        return c && c->format.fill.pattern != 0
                   ? QVariant(QBrush(qtColor(c->format.fill.foreground)))
                   : QVariant();
    case BordersRole: {
        if (!c || !c->format.borders.Any()) {
            return {};
        }
        const Borders& b = c->format.borders;
        // BorderDelegate reads these five entries by position, so order and count must match
        // there.
        return QVariantList{b.left, b.right, b.top, b.bottom, qtColor(b.color)};
    }
    case Qt::TextAlignmentRole: {
        // The value's type decides, not the entry's text, so a formula that yields a number is
        // right-aligned too.
        const bool number = c && std::holds_alternative<double>(m_book.ValueRC(row, col));
        return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    }
    default:
        return {};
    }
}

QVariant SheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) {
        return {};
    }
    if (orientation == Qt::Vertical) {
        return section + 1;
    }
    if (section + 1 > m_book.MaxCol()) {
        return {};
    }
    const std::string text = m_book.ColText(section + 1);
    return QString::fromStdString(text.empty() ? ColumnLetters(section + 1) : text);
}

Qt::ItemFlags SheetModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    const Cell* c = cell(index);
    // A cell without a record counts as locked, so a protected sheet accepts edits only in cells
    // stored as unlocked.
    const bool locked = c ? c->format.locked : true;
    if (!(m_book.EnableProtection() && locked)) {
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

bool SheetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) {
        return false;
    }
    std::string entry = value.toString().toStdString();
    // An EndEdit handler set on the model takes precedence over the workbook's own edit events.
    if (!m_endEdit && m_book.HasEditHandlers()) {
        // The workbook's own events answer the edit (UserEntry).
        try {
            return m_book.UserEntry(index.row() + 1, index.column() + 1, entry);
        } catch (const std::exception& error) {
            emit EditRefused(QString::fromUtf8(error.what()));
            return false;
        }
    }
    bool cancel = false;
    if (m_endEdit) {
        m_endEdit(entry, cancel);
    }
    // A cancelled edit ends quietly, without EditRefused.
    if (cancel) {
        return false;
    }
    try {
        m_book.SetEntryRC(index.row() + 1, index.column() + 1, entry);
    } catch (const SheetError& error) {
        emit EditRefused(QString::fromUtf8(error.what()));
        return false;
    }
    return true;
}

void SheetModel::Reset() {
    beginResetModel();
    endResetModel();
}

void SheetModel::ContentsChanged() {
    // An empty sheet has no corner cells to name in the signal.
    if (rowCount() > 0 && columnCount() > 0) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }
}

// The result points into the sheet's cell map, so use it at once and do not keep it across
// workbook changes.
const Cell* SheetModel::cell(const QModelIndex& index) const {
    const auto& cells = m_book.Data().sheets[m_book.Sheet() - 1].cells;
    const auto it = cells.find({index.row() + 1, index.column() + 1});
    return it == cells.end() ? nullptr : &it->second;
}

} // namespace sheet
