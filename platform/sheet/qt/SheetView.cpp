/*
 * Keeps a table, a tab bar and widgets laid over the cells in step with the workbook, in both
 * directions. Workbook changes arrive at bookChanged, which calls the matching show method; what
 * the user does arrives as Qt signals, which the take methods and userAction pass to the workbook.
 * Both directions share m_syncing: a Guard sets it while one side writes to the other, so the echo
 * of that write is ignored. Code that writes to the tabs, selection or column widths needs the
 * same guard.
 */
#include "platform/sheet/qt/SheetView.h"

#include "platform/sheet/qt/SheetModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace sheet {

namespace {

// The workbook's clipboard on the system clipboard: plain text and HTML.
class QtClipboard : public Clipboard {
public:
    void Clear() override { QApplication::clipboard()->clear(); }

    void SetContents(const std::string& text, const std::string& html) override {
        // Both formats go into one object, because each setMimeData replaces the whole clipboard;
        // the pasting program then picks the format it wants.
        auto* data = new QMimeData; // the clipboard takes it
        data->setText(QString::fromStdString(text));
        data->setHtml(QString::fromStdString(html));
        QApplication::clipboard()->setMimeData(data);
    }

    std::string Text() const override { return QApplication::clipboard()->text().toStdString(); }
};

// Draws a cell's edges over its contents: thin styles one pixel wide, the others two.
class BorderDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The contents are painted first, since the cell's background would otherwise cover the
        // lines.
        QStyledItemDelegate::paint(painter, option, index);
        const QVariantList edges = index.data(SheetModel::BordersRole).toList();
        // The model returns an empty list for a cell without edges.
        if (edges.size() != 5) {
            return;
        }
        const QColor color = edges[4].value<QColor>();
        // Moves the right and bottom lines one pixel inwards: for a cell at x 0 that is 20 wide,
        // the right line is drawn at 18 instead of 19.
        const QRect r = option.rect.adjusted(0, 0, -1, -1);
        const auto draw = [&](int style, QPoint from, QPoint to) {
            if (style > 0) {
                painter->setPen(QPen(color, style == 1 ? 1 : 2));
                painter->drawLine(from, to);
            }
        };
        // The view paints other cells with the same painter, so the pen must be put back.
        painter->save();
        draw(edges[0].toInt(), r.topLeft(), r.bottomLeft());
        draw(edges[1].toInt(), r.topRight(), r.bottomRight());
        draw(edges[2].toInt(), r.topLeft(), r.topRight());
        draw(edges[3].toInt(), r.bottomLeft(), r.bottomRight());
        painter->restore();
    }
};

// Restores a flag on leaving a scope.
class Guard {
public:
    // Keeps the earlier value instead of assuming false, so an inner guard that ends does not
    // clear the flag while an outer one still needs it. The destructor also restores it when an
    // exception leaves the scope.
    explicit Guard(bool& flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~Guard() { m_flag = m_old; }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    bool& m_flag;
    bool m_old;
};

} // namespace

SheetView::SheetView(F1Book& book, QWidget* parent)
    : QWidget(parent), m_book(book), m_table(new QTableView(this)), m_tabs(new QTabBar(this)),
      m_model(new SheetModel(book, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_table);
    layout->addWidget(m_tabs);
    // The model must be set before the connections below, because setModel gives the table a new
    // selection model and they attach to that one.
    m_table->setModel(m_model);
    m_table->setItemDelegate(new BorderDelegate(m_table));
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets eventFilter see key presses before the table handles them.
    m_table->installEventFilter(this);
    m_tabs->setShape(QTabBar::RoundedSouth);
    m_tabs->setExpanding(false);
    m_book.SetClipboard(std::make_shared<QtClipboard>());

    connect(m_model, &SheetModel::EditRefused, this, &SheetView::EditRefused);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        // The index is -1 when no tab is current. Tab changes made by showSheets are skipped
        // through m_syncing.
        if (!m_syncing && index >= 0) {
            m_book.SetSheet(index + 1);
        }
    });
    // The current cell can move without the selection changing, and the other way round, so both
    // signals are taken. One click may therefore call takeSelection twice.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { takeSelection(); });
    connect(m_table->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { takeSelection(); });
    connect(m_table->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int pixels) { takeColumnWidth(section, pixels); });
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // Outside the cells indexAt returns an invalid index with row and column -1, so RClick
        // then carries 0, 0.
        const QModelIndex index = m_table->indexAt(at);
        emit RClick(index.row() + 1, index.column() + 1);
    });
    m_book.SetChangeListener([this](Change change) { bookChanged(change); });
    // The objects' widgets are placed in viewport pixels, so scrolling or resizing a row or column
    // means placing them again.
    for (QScrollBar* bar : {m_table->horizontalScrollBar(), m_table->verticalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, this, [this] { placeObjects(); });
    connect(m_table->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this] { placeObjects(); });
    connect(m_table->verticalHeader(), &QHeaderView::sectionResized, this,
            [this] { placeObjects(); });
    // Qt calls slots in the order they were connected, so takeSelection has already given the
    // workbook the new active cell when UserSelect runs. Keep this connection after that one.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (!m_syncing && current.isValid())
                    userAction([this, current] {
                        m_book.UserSelect(current.row() + 1, current.column() + 1);
                    });
            });
    // The sheets come first, because the objects are placed by the column widths that showSheets
    // sets.
    showSheets();
    showObjects();
}

SheetView::~SheetView() {
    // The workbook outlives the view and the listener captures this, so it must be removed here.
    m_book.SetChangeListener(nullptr);
    m_book.SetClipboard(nullptr);
}

void SheetView::SetEndEditHandler(std::function<void(std::string& entry, bool& cancel)> handler) {
    m_model->SetEndEditHandler(std::move(handler));
}

bool SheetView::eventFilter(QObject* watched, QEvent* event) {
    // Returning true stops the key before the table sees it; false lets the table handle it as
    // usual.
    if (watched == m_table && event->type() == QEvent::KeyPress && m_keyDown) {
        return m_keyDown(static_cast<QKeyEvent*>(event));
    }
    return QWidget::eventFilter(watched, event);
}

void SheetView::bookChanged(Change change) {
    // The view caused this change itself and already shows it.
    if (m_syncing) {
        return;
    }
    switch (change) {
    case Change::Cells:
        m_model->ContentsChanged();
        break;
    case Change::Selection:
        showSelection();
        break;
    case Change::Sheets:
        showSheets();
        break;
    case Change::Layout:
        m_model->headerDataChanged(Qt::Horizontal, 0, m_book.MaxCol() - 1);
        m_model->ContentsChanged(); // protection changes what can be edited
        showColumns();
        placeObjects();
        break;
    case Change::Objects:
        showObjects();
        break;
    }
}

// Measures the headings, rows and columns as they are now, so call it after the widths are set;
// later changes do not resize the view. With a row heading of 30, two columns of 60 and a frame of
// 1, the width is 30 + 120 + 2 + 2 = 154.
void SheetView::FitToCells(int rows, int cols) {
    m_tabs->hide();
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    int width = m_table->verticalHeader()->sizeHint().width();
    for (int col = 0; col < cols; ++col)
        width += m_table->columnWidth(col);
    int height = m_table->horizontalHeader()->sizeHint().height();
    for (int row = 0; row < rows; ++row)
        height += m_table->rowHeight(row);
    setFixedSize(width + 2 * m_table->frameWidth() + 2, height + 2 * m_table->frameWidth() + 2);
}

void SheetView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeObjects();
}

void SheetView::userAction(const std::function<void()>& action) {
    // Nothing may leave through Qt's event loop: a failure of a handler is shown as a refusal.
    try {
        action();
    } catch (const std::exception& error) {
        emit EditRefused(QString::fromUtf8(error.what()));
    }
}

// Matches the widgets to the workbook's objects by identifier: widgets whose object is gone are
// deleted, the others are reused and updated. Signals are connected only where a widget is
// created, so repeated calls do not make one click count twice.
void SheetView::showObjects() {
    const std::vector<SheetObject>& objects = m_book.Objects();
    for (auto it = m_objectWidgets.begin(); it != m_objectWidgets.end();) {
        const bool kept = std::any_of(objects.begin(), objects.end(),
                                      [&](const SheetObject& o) { return o.id == it->first; });
        if (kept) {
            ++it;
        } else {
            delete it->second;
            it = m_objectWidgets.erase(it);
        }
    }
    for (const SheetObject& object : objects) {
        // A new identifier gets a null entry here. Being a reference, the pointer assigned in the
        // cases below lands in the map.
        QWidget*& widget = m_objectWidgets[object.id];
        const int id = object.id;
        switch (object.type) {
        case ObjectType::CheckBox: {
            auto* box = qobject_cast<QCheckBox*>(widget);
            if (!box) {
                box = new QCheckBox(m_table->viewport());
                widget = box;
                // The clicked signal comes from the user and not from setChecked, so showing the
                // value does not run ClickObject. The identifier is captured by value, because
                // object refers to an element of the workbook's list.
                connect(box, &QCheckBox::clicked, this,
                        [this, id] { userAction([this, id] { m_book.ClickObject(id); }); });
            }
            box->setText(QString::fromStdString(object.text));
            box->setChecked(object.value != 0);
            break;
        }
        case ObjectType::DropDown: {
            auto* list = qobject_cast<QComboBox*>(widget);
            if (!list) {
                list = new QComboBox(m_table->viewport());
                widget = list;
                // Like clicked, activated is raised by the user's choice and not by
                // setCurrentIndex below.
                connect(list, &QComboBox::activated, this, [this, id](int index) {
                    userAction([this, id, index] { m_book.ChooseObjectItem(id, index); });
                });
            }
            QStringList items;
            for (const std::string& item : object.items)
                items << QString::fromStdString(item);
            QStringList shown;
            for (int i = 0; i < list->count(); ++i)
                shown << list->itemText(i);
            // Clearing the list also drops its current item, so it is refilled only when the texts
            // differ.
            if (shown != items) {
                list->clear();
                list->addItems(items);
            }
            // The value is the item's index from 0, the same count that activated passes to
            // ChooseObjectItem.
            list->setCurrentIndex(object.value);
            break;
        }
        case ObjectType::Button: {
            auto* button = qobject_cast<QPushButton*>(widget);
            if (!button) {
                button = new QPushButton(m_table->viewport());
                widget = button;
                connect(button, &QPushButton::clicked, this,
                        [this, id] { userAction([this, id] { m_book.ClickObject(id); }); });
            }
            button->setText(QString::fromStdString(object.text));
            break;
        }
        }
        widget->setObjectName(QString::fromStdString(object.name));
        // A child widget created after its parent is on screen stays hidden until it is shown
        // explicitly.
        widget->setVisible(object.visible);
    }
    placeObjects();
}

// Object coordinates count cells from 0, with the fraction lying inside the cell. If column 2
// starts at pixel 200 and is 80 wide, x 2.5 becomes 200 + 40 = 240. The result is drawn in by one
// pixel on every side.
QRect SheetView::objectRect(const SheetObject& object) const {
    // A fractional cell coordinate to a viewport pixel: the cell's edge plus the fraction of it.
    const auto xAt = [this](double x) {
        const int col = static_cast<int>(x);
        return m_table->columnViewportPosition(col) +
               static_cast<int>((x - col) * m_table->columnWidth(col));
    };
    const auto yAt = [this](double y) {
        const int row = static_cast<int>(y);
        return m_table->rowViewportPosition(row) +
               static_cast<int>((y - row) * m_table->rowHeight(row));
    };
    return QRect(QPoint(xAt(object.x1), yAt(object.y1)), QPoint(xAt(object.x2), yAt(object.y2)))
        .adjusted(1, 1, -1, -1);
}

void SheetView::placeObjects() {
    for (const SheetObject& object : m_book.Objects()) {
        // Uses find, because operator[] would add a null widget for an object that showObjects has
        // not handled yet.
        const auto found = m_objectWidgets.find(object.id);
        if (found != m_objectWidgets.end())
            found->second->setGeometry(objectRect(object));
    }
}

void SheetView::showSheets() {
    {
        // The inner block ends the guard before showColumns and showSelection, which take their
        // own.
        const Guard guard(m_syncing);
        // Surplus tabs go from the end and the rest are renamed in place: with three tabs and two
        // sheets, the third is removed and the first two get the current names.
        while (m_tabs->count() > m_book.NumSheets()) {
            m_tabs->removeTab(m_tabs->count() - 1);
        }
        for (int n = 1; n <= m_book.NumSheets(); ++n) {
            const QString name = QString::fromStdString(m_book.SheetName(n));
            if (n > m_tabs->count()) {
                m_tabs->addTab(name);
            } else {
                m_tabs->setTabText(n - 1, name);
            }
        }
        m_tabs->setCurrentIndex(m_book.Sheet() - 1);
        // A reset makes the table drop its selection and take the new column count, so widths and
        // selection are set again only after it.
        m_model->Reset();
    }
    showColumns();
    showSelection();
}

void SheetView::showColumns() {
    // Without the guard, each width set here would come back through takeColumnWidth and be stored
    // again, rounded.
    const Guard guard(m_syncing);
    const int perCharacter = pixelsPerCharacter();
    for (int col = 1; col <= m_book.MaxCol(); ++col) {
        m_table->setColumnHidden(col - 1, m_book.ColHidden(col));
        // Column widths are in 1/256 of a character. A width of 2560 at 8 pixels per character
        // with 6 pixels of padding gives 2560 * 8 / 256 + 6 = 86 pixels; takeColumnWidth does the
        // reverse.
        m_table->setColumnWidth(col - 1, m_book.ColWidth(col) * perCharacter / 256 + cellPadding());
    }
}

// The workbook's selection shown where the view is: a program that selects cells to format
// them does not scroll the view to the last one (what the user selects scrolls as ever).
void SheetView::showSelection() {
    const Guard guard(m_syncing);
    const Area a = m_book.SelectionArea();
    QItemSelectionModel* selection = m_table->selectionModel();
    const QModelIndex current = m_model->index(m_book.Row() - 1, m_book.Col() - 1);
    const bool autoScroll = m_table->hasAutoScroll();
    m_table->setAutoScroll(false);
    // NoUpdate moves only the current cell; the select call below then sets exactly the workbook's
    // rectangle.
    selection->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    selection->select(
        QItemSelection(m_model->index(a.r1 - 1, a.c1 - 1), m_model->index(a.r2 - 1, a.c2 - 1)),
        QItemSelectionModel::ClearAndSelect);
    m_table->setAutoScroll(autoScroll);
}

// The workbook's selection is one rectangle: the one around what the user selected.
void SheetView::takeSelection() {
    if (m_syncing) {
        return;
    }
    // Keeps bookChanged from answering the calls below by setting the selection again, which would
    // replace the user's own choice of cells with the rectangle.
    const Guard guard(m_syncing);
    const QModelIndexList chosen = m_table->selectionModel()->selectedIndexes();
    const QModelIndex current = m_table->selectionModel()->currentIndex();
    if (chosen.isEmpty() && !current.isValid()) {
        return;
    }
    // With nothing selected, the area is the current cell alone. Otherwise it grows around the
    // chosen cells: rows 2 and 5 with columns 2 and 4 give the rectangle from 2, 2 to 5, 4.
    Area a{current.row() + 1, current.column() + 1, current.row() + 1, current.column() + 1};
    if (!chosen.isEmpty()) {
        a = {chosen.front().row() + 1, chosen.front().column() + 1, chosen.front().row() + 1,
             chosen.front().column() + 1};
        for (const QModelIndex& index : chosen) {
            a.r1 = std::min(a.r1, index.row() + 1);
            a.c1 = std::min(a.c1, index.column() + 1);
            a.r2 = std::max(a.r2, index.row() + 1);
            a.c2 = std::max(a.c2, index.column() + 1);
        }
    }
    if (current.isValid()) {
        // Must come before SetSelection, which keeps an active cell inside the area.
        m_book.SetActiveCell(current.row() + 1, current.column() + 1);
    }
    m_book.SetSelection(a.r1, a.c1, a.r2, a.c2); // keeps the active cell when it lies inside
    if (m_selChange) {
        m_selChange();
    }
}

void SheetView::takeColumnWidth(int section, int pixels) {
    // Hiding a column reports a size of 0, which must not overwrite its stored width.
    if (m_syncing || pixels <= 0) {
        return;
    }
    const Guard guard(m_syncing);
    // The reverse of showColumns: 86 pixels with 6 of padding at 8 per character give 80 * 256 / 8
    // = 2560. A column narrower than the padding is stored as 0.
    m_book.SetColWidth(section + 1,
                       std::max(0, pixels - cellPadding()) * 256 / pixelsPerCharacter());
}

// The room a cell keeps beside its text, on both sides together.
int SheetView::cellPadding() const {
    // Qt's item delegate keeps this style margin plus one pixel on each side of the text, so a
    // margin of 2 gives 6 in all.
    return 2 * (m_table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_table) + 1);
}

// A width unit is one character as the cells show their text: the widest of a digit of the
// workbook's standard font and an average character of the table's own.
int SheetView::pixelsPerCharacter() const {
    const QFontMetrics digits(qtFont(CellFont{}));
    // The lower bound of 1 keeps takeColumnWidth from dividing by zero.
    return std::max(
        {1, m_table->fontMetrics().averageCharWidth(), digits.horizontalAdvance(QLatin1Char('0'))});
}

} // namespace sheet
