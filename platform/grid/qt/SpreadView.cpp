/*
 * Shows a grid in a Qt table view and carries the user's actions back to it. The grid holds the
 * state: painting and editing read its cells through a model and a delegate, while clicks, moves,
 * keys and finished edits go to its User... members. Changes come back through the grid's Updated
 * event, on which the view copies size, hidden rows and columns, widths, current cell and top row.
 * Those updates set off the same Qt notifications as a user's action, so m_syncing is raised
 * around them to keep them from being reported to the grid as input.
 */
#include "platform/grid/qt/SpreadView.h"

#include "platform/uiqt/QtKeys.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>

namespace grid {

namespace {

// A Windows colour value (0x00BBGGRR).
QColor colorOf(uint32_t value) {
    // The lowest byte is red, the reverse of the usual 0xRRGGBB order: 0x000080FF gives red 255,
    // green 128, blue 0.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// Model rows are the grid's data rows (grid row = model row + 1); model columns the grid's.
int32_t gridRow(const QModelIndex& index) {
    return index.row() + 1;
}

// Cells that show and take text.
bool holdsText(CellType type) {
    // A type not named here gets no text and no edit flag from the model, and the delegate draws
    // it itself: as a button, or else as a check box.
    return type == CellType::Edit || type == CellType::Number || type == CellType::Integer ||
           type == CellType::ComboBox;
}

// The items of a combo box cell: its list cut at the tabs, the empty text after the last left out.
QStringList itemsOf(const std::string& list) {
    QStringList items = QString::fromStdString(list).split(QLatin1Char('\t'));
    // Just one empty entry is dropped: "Au\tAg\t" gives Au and Ag, while an empty entry between
    // two tabs stays a choice.
    if (!items.isEmpty() && items.back().isEmpty())
        items.removeLast();
    return items;
}

// The pixels of one character of a column width.
constexpr int pixelsPerCharacter = 8;

void drawBorders(QPainter* painter, const QRect& rect, const Spread::Cell& cell) {
    if (!cell.borders)
        return;
    // The painter goes on to draw other cells, so the border pen must not outlast this call.
    painter->save();
    painter->setPen(QPen(colorOf(cell.borderColor), 1));
    const QRect r = rect.adjusted(0, 0, -1, -1);
    if (cell.borders & BorderLeft)
        painter->drawLine(r.topLeft(), r.bottomLeft());
    if (cell.borders & BorderRight)
        painter->drawLine(r.topRight(), r.bottomRight());
    if (cell.borders & BorderTop)
        painter->drawLine(r.topLeft(), r.topRight());
    if (cell.borders & BorderBottom)
        painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->restore();
}

} // namespace

// Holds no cell data, only the size last announced to Qt; cells are read from the grid at each
// request. m_rows and m_cols may therefore change only inside the reset in refresh.
class SpreadView::Model : public QAbstractTableModel {
public:
    Model(Spread& spread, QObject* parent) : QAbstractTableModel(parent), m_spread(spread) {}

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : m_cols;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        const Spread::Cell& cell = m_spread.CellAt(index.column(), gridRow(index));
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            // Number cells are given as strings too, so Qt's default editor for them is a line
            // edit, on which createEditor can set a length limit, and not a spin box.
            return holdsText(cell.type) ? QString::fromStdString(cell.text) : QVariant();
        case Qt::BackgroundRole:
            // An empty value leaves the colour to the view's palette and style.
            return cell.backColor ? QVariant(colorOf(*cell.backColor)) : QVariant();
        case Qt::ForegroundRole:
            return cell.foreColor ? QVariant(colorOf(*cell.foreColor)) : QVariant();
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return QString::fromStdString(m_spread.CellAt(section, 0).text);
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        const Spread::Cell& cell = m_spread.CellAt(index.column(), gridRow(index));
        // Without the edit flag Qt opens no editor on the cell, but it can still be selected and
        // clicked.
        if (holdsText(cell.type) && !cell.locked)
            result |= Qt::ItemIsEditable;
        return result;
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (role != Qt::EditRole)
            return false;
        const std::string text = value.toString().toStdString();
        // A combo box cell reports a choice even when the text was typed. No dataChanged is
        // emitted here; the repaint comes through refresh when the grid raises Updated.
        if (m_spread.CellAt(index.column(), gridRow(index)).type == CellType::ComboBox)
            m_spread.UserChoose(index.column(), gridRow(index), text);
        else
            m_spread.UserEdit(index.column(), gridRow(index), text);
        return true;
    }

    // Follows the grid: a new size resets the model, anything else repaints it.
    void refresh() {
        const int rows = std::max(m_spread.MaxRows(), 0);
        // Column 0 counts as a column, but header row 0 is no model row: MaxRows 45 and MaxCols 4
        // give 45 rows and 5 columns.
        const int cols = m_spread.MaxCols() + 1;
        // A reset makes the view drop its selection and current cell, so it is kept for a real
        // change of size; gridChanged sets the current cell again afterwards.
        if (rows != m_rows || cols != m_cols) {
            beginResetModel();
            m_rows = rows;
            m_cols = cols;
            endResetModel();
            return;
        }
        // With no rows there is no valid last index to name, though the header may still have
        // changed.
        if (m_rows > 0)
            emit dataChanged(index(0, 0), index(m_rows - 1, m_cols - 1));
        emit headerDataChanged(Qt::Horizontal, 0, m_cols - 1);
    }

private:
    Spread& m_spread;
    int m_rows = 0;
    int m_cols = 0;
};

class SpreadView::Delegate : public QStyledItemDelegate {
public:
    Delegate(Spread& spread, QObject* parent) : QStyledItemDelegate(parent), m_spread(spread) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const Spread::Cell& cell = m_spread.CellAt(index.column(), gridRow(index));
        if (holdsText(cell.type)) {
            QStyledItemDelegate::paint(painter, option, index);
            drawBorders(painter, option.rect, cell);
            return;
        }
        // The base class is not called for buttons and check boxes, so the cell's background has
        // to be filled here.
        if (cell.backColor)
            painter->fillRect(option.rect, colorOf(*cell.backColor));
        QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        QStyleOptionButton button;
        button.state = QStyle::State_Enabled;
        if (cell.type == CellType::Button) {
            button.rect = option.rect.adjusted(1, 1, -1, -1);
            button.text = QString::fromStdString(cell.buttonText);
            if (!cell.buttonPicture.empty()) {
                button.icon = QIcon(QString::fromStdString(cell.buttonPicture));
                // The picture stays clear of the button's frame: a cell 30 pixels high gets an
                // icon of 24.
                button.iconSize = QSize(option.rect.height() - 6, option.rect.height() - 6);
            }
            button.palette = option.palette;
            button.palette.setColor(QPalette::Button, colorOf(cell.buttonColor));
            style->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
            drawBorders(painter, option.rect, cell);
            return;
        }
        // Only the size of this rectangle is used; the position is worked out below from the cell.
        const QRect box =
            style->subElementRect(QStyle::SE_CheckBoxIndicator, &button, option.widget);
        // Centred, a 16-pixel box in a cell from x 100 to 159 starts at 129 - 8 = 121; otherwise
        // it starts at 103.
        const int left =
            cell.checkCenter ? option.rect.center().x() - box.width() / 2 : option.rect.left() + 3;
        button.rect =
            QRect(left, option.rect.center().y() - box.height() / 2, box.width(), box.height());
        button.state |= cell.text == "1" ? QStyle::State_On : QStyle::State_Off;
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &button, painter, option.widget);
        drawBorders(painter, option.rect, cell);
    }

    // A combo box cell edits in a list that takes typed text; a cell with a length limit in a
    // line that keeps to it.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        const Spread::Cell& cell = m_spread.CellAt(index.column(), gridRow(index));
        if (cell.type == CellType::ComboBox) {
            auto* combo = new QComboBox(parent);
            combo->setEditable(true);
            combo->addItems(itemsOf(cell.comboList));
            if (cell.maxEditLen > 0)
                combo->lineEdit()->setMaxLength(cell.maxEditLen);
            return combo;
        }
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // A limit of 0 or less means none is set, so the editor keeps Qt's own.
        if (auto* line = qobject_cast<QLineEdit*>(editor); line && cell.maxEditLen > 0)
            line->setMaxLength(cell.maxEditLen);
        return editor;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // The combo box is editable, so a cell text that is not among its items is shown as
            // well.
            combo->setCurrentText(index.data(Qt::EditRole).toString());
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            model->setData(index, combo->currentText(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    Spread& m_spread;
};

SpreadView::SpreadView(Spread& spread, QWidget* parent)
    : QTableView(parent), m_spread(spread), m_model(new Model(spread, this)),
      m_delegate(new Delegate(spread, this)) {
    // The model must be in place before gridChanged, since hiding and sizing sections needs the
    // headers to know their rows and columns.
    setModel(m_model);
    setItemDelegate(m_delegate);
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    // Qt changes the current cell on the press and emits clicked on the release, so the grid hears
    // of the move before the click.
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        m_spread.UserClick(index.column(), gridRow(index));
    });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        m_spread.UserDoubleClick(index.column(), gridRow(index));
    });
    m_updated = m_spread.Updated.subscribe([this] { gridChanged(); });
    // The model starts with no rows or columns; this first call gives it the grid's size and
    // settings.
    gridChanged();
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_syncing)
            m_spread.SetTopRow(value + 1);
    });
}

SpreadView::~SpreadView() = default;

// Runs on each Updated event and once at construction. The model is refreshed first, because the
// hidden flags, widths and current cell below refer to its rows and columns.
void SpreadView::gridChanged() {
    // The old value is put back at the end, not false, so that a call nested in another update
    // does not lower the guard of the outer one.
    const bool wasSyncing = std::exchange(m_syncing, true);
    m_model->refresh();
    for (int32_t row = 1; row <= m_spread.MaxRows(); ++row)
        setRowHidden(row - 1, m_spread.IsRowHidden(row));
    for (int32_t col = 0; col <= m_spread.MaxCols(); ++col) {
        setColumnHidden(col, m_spread.IsColHidden(col));
        if (!m_spread.HasColWidth(col))
            continue;
        // Rounded to the nearest pixel: 14.3 characters are 114.4 pixels, set as 114. A column
        // without a width of its own keeps the one the view gave it.
        const int width = int(m_spread.ColWidth(col) * pixelsPerCharacter + 0.5);
        if (columnWidth(col) != width)
            setColumnWidth(col, width);
    }
    showActiveCell();
    if (m_spread.TopRow() - 1 != verticalScrollBar()->value())
        verticalScrollBar()->setValue(m_spread.TopRow() - 1);
    m_syncing = wasSyncing;
}

void SpreadView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    // Rows are counted at the default height and only when they fit whole: 305 pixels at 30 a row
    // make 10. The limits of 1 prevent a division by zero and a report of no rows.
    const int row = std::max(verticalHeader()->defaultSectionSize(), 1);
    m_spread.SetVisibleRows(std::max(viewport()->height() / row, 1));
}

void SpreadView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    // 1440 twips to the inch at 96 pixels to the inch; a click at x 100 is reported as 1500.
    constexpr int twipsPerPixel = 15;
    m_spread.UserRightClick(0, index.column(), gridRow(index), event->pos().x() * twipsPerPixel,
                            event->pos().y() * twipsPerPixel);
    event->accept();
}

void SpreadView::showActiveCell() {
    // An active cell outside the model, such as one in header row 0, gives an invalid index and
    // leaves the view's current cell alone.
    const QModelIndex active = m_model->index(m_spread.ActiveRow() - 1, m_spread.ActiveCol());
    if (active.isValid() && active != currentIndex())
        setCurrentIndex(active);
}

void SpreadView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (m_syncing || !current.isValid())
        return;
    m_spread.UserMoveTo(current.column(), gridRow(current));
    // Setting the current cell calls currentChanged again; the raised flag ends that inner call
    // before it reports a second move.
    const bool wasSyncing = std::exchange(m_syncing, true);
    showActiveCell(); // back to the old cell when a handler cancelled the move
    m_syncing = wasSyncing;
}

bool SpreadView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Qt asks this for triggers that may open nothing, so edit mode is raised only when the base
    // class says that editing began.
    const bool editing = QTableView::edit(index, trigger, event);
    if (editing)
        m_spread.SetEditMode(true);
    return editing;
}

void SpreadView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    QTableView::closeEditor(editor, hint);
    m_spread.SetEditMode(false);
}

void SpreadView::keyPressEvent(QKeyEvent* event) {
    // The key is offered as a key code first, then as a character, and reaches Qt only if neither
    // was consumed; a consumed key thus neither moves the current cell nor opens an editor. Code 0
    // skips the first offer.
    const int16_t code = ui::keyCodeFromQt(event->key());
    if (code != 0 && m_spread.UserKeyDown(code, ui::shiftFromQt(event->modifiers())) == 0) {
        event->accept();
        return;
    }
    const QString text = event->text();
    // Only single characters from 0x20 to 0x7F are offered: "a" arrives as 97, while Enter (0x0D)
    // and accented letters go straight to Qt.
    if (text.size() == 1 && text[0].unicode() < 0x80 && text[0].unicode() >= 0x20 &&
        m_spread.UserKeyPress(int16_t(text[0].unicode())) == 0) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void SpreadView::keyReleaseEvent(QKeyEvent* event) {
    const int16_t code = ui::keyCodeFromQt(event->key());
    if (code != 0 && m_spread.UserKeyUp(code, ui::shiftFromQt(event->modifiers())) == 0) {
        event->accept();
        return;
    }
    QTableView::keyReleaseEvent(event);
}

} // namespace grid
