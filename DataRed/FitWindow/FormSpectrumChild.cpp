/*
 * Shows the peak fitting window as a Qt dialog: a chart with one sizing box per peak on top, and
 * below it either an instruction page or a grid of peak parameters. Peaks, states and limits live
 * in m_session; the widgets hold just a picture of them. User input (plot clicks, box drags, cell
 * edits, menu items) is handed to the session, whose OnChanged callback runs Sync to rebuild
 * boxes, grid and controls from it. A chart has to be attached before BeginPeakEdit can succeed.
 * Session rows count from 1 because row 0 is the heading, while Qt table rows count from 0, hence
 * the frequent row + 1 and row - 1.
 */
#include "DataRed/FitWindow/FormSpectrumChild.h"

#include "DataRed/FitWindow/ConstraintEditor.h"
#include "DataRed/FitWindow/PeakTableLayout.h"
#include "DataRed/FitWindow/PeakWindow.h"
#include "DataRed/FitWindow/PlotOverlay.h"
#include "DataRed/FitWindow/SpecWndX.h"
#include "common/Assert.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStatusTipEvent>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using PKFIT::Peak;

namespace {

// Shared by all windows: set by Esc in the cell editor.
bool cellEditCancelled = false;

// These three numbers are row positions in ListBoxCns, so they must stay in the order of the texts
// BuildTablePanel adds to it: Float, Fix, Constrain.
constexpr int ListItemFloat = 0;
constexpr int ListItemFix = 1;
constexpr int ListItemConstrain = 2;

// Sets the object name and hands the same pointer back, so a widget can be created, named and
// assigned in one expression.
template <typename T> T* named(T* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

// Both conversions pass width and height rather than right and bottom, since QRect::right() is
// left + width - 1: Left 10 and Width 5 give a right() of 14. Going through width keeps a round
// trip with toBox exact.
QRect toQRect(const TBoxRect& r) {
    return QRect(r.Left, r.Top, r.Width, r.Height);
}

TBoxRect toBox(const QRect& r) {
    return {r.left(), r.top(), r.width(), r.height()};
}

// Draws a state cell as its picture only: the cell's background as any cell, no text, the
// picture centred.
class TStateCellDelegate : public QStyledItemDelegate {
public:
    // The parent owns the delegate, as setItemDelegate does not take ownership. The image function
    // turns a cell's state text into its picture.
    TStateCellDelegate(QObject* parent, std::function<QPixmap(const QString&)> image)
        : QStyledItemDelegate(parent), m_image(std::move(image)) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The base class paints first and calls initStyleOption below, which strips the text, so
        // background and selection look like any other cell. The picture then goes on top; the
        // other order would cover it.
        QStyledItemDelegate::paint(painter, option, index);
        if (!PeakTable::IsStateColumn(index.column()))
            return;
        // The model still holds the state text, because initStyleOption clears it just in the
        // style option. The text is what selects the picture.
        const QPixmap pixmap = m_image(index.data().toString());
        const QPoint at = option.rect.center() - QPoint(pixmap.width() / 2, pixmap.height() / 2);
        painter->drawPixmap(at, pixmap);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!PeakTable::IsStateColumn(index.column()))
            return;
        option->text.clear();
        // Without HasDisplay the style lays out no text area for the cell, so nothing but the
        // background is left to the base class.
        option->features &= ~QStyleOptionViewItem::HasDisplay;
    }

private:
    std::function<QPixmap(const QString&)> m_image;
};

} // namespace

// The build order matters: the state images come before BuildTablePanel, which copies the chain
// picture into the column headings, and the session callbacks come last, because Sync touches the
// widgets of all three Build methods.
TFormSpectrumChild::TFormSpectrumChild()
    : QDialog(nullptr), m_qtDialogs(this), m_session(m_qtDialogs) {
    setObjectName("FormSpectrumChild");
    resize(789, 624);
    setSizeGripEnabled(true);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    Splitter1 = named(new QSplitter(Qt::Vertical, this), "Splitter1");
    Splitter1->setHandleWidth(3);
    // Dragging the splitter handle can then not shrink a pane below its minimum size and make it
    // vanish.
    Splitter1->setChildrenCollapsible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Splitter1);

    // These labels are hidden and serve as storage for the pictures, which StatePicture and the
    // grid headings read back from them.
    ImgLock = named(new QLabel(this), "ImgLock");
    ImgUnlock = named(new QLabel(this), "ImgUnlock");
    ImgConstrain = named(new QLabel(this), "ImgConstrain");
    ImgChain = named(new QLabel(this), "ImgChain");
    ImgLock->setPixmap(StateImage("#"));
    ImgUnlock->setPixmap(StateImage(""));
    ImgConstrain->setPixmap(StateImage("<-"));
    ImgChain->setPixmap(StateImage("chain"));
    for (QLabel* image : {ImgLock, ImgUnlock, ImgConstrain, ImgChain})
        image->hide();

    BuildInstructions();
    BuildTablePanel();
    BuildMenus();

    m_session.OnChanged = [this](const TFitChange& change) { Sync(change); };
    // The repaint is immediate, not just queued, so the plot can show progress while the session
    // is busy and the event loop is not running.
    m_session.OnRepaint = [this] {
        if (m_chart) {
            m_chart->Invalidate();
            m_chart->PlotPanel()->repaint();
        }
    };
}

TFormSpectrumChild::~TFormSpectrumChild() {
    // Both callbacks capture this. They are cleared before the members are destroyed, so that a
    // late notification from the session cannot run Sync on a half destroyed window.
    m_session.OnChanged = nullptr;
    m_session.OnRepaint = nullptr;
}

void TFormSpectrumChild::BuildInstructions() {
    PageControl1 = named(new QWidget(Splitter1), "PageControl1");
    TabSheetEditPk = named(new QWidget(PageControl1), "TabSheetEditPk");
    TabSheetEditPk->setBackgroundRole(QPalette::Base);
    TabSheetEditPk->setAutoFillBackground(true);
    LabelPanel2 = named(new QLabel("Peak Fit -- Edit Peaks", TabSheetEditPk), "LabelPanel2");
    QFont bold = LabelPanel2->font();
    bold.setBold(true);
    bold.setPixelSize(18);
    LabelPanel2->setFont(bold);
    Memo2 = named(new QPlainTextEdit(TabSheetEditPk), "Memo2");
    Memo2->setPlainText(
        "Clicking in the  spectrum will add a peak represented by a sizing box. Right clicking "
        "the mouse in a box \npops up a context menu. Impose constraints for fitting using the "
        "peak list grid. Asymmetry and \nGaussian\npercents are editable as text.");
    // A disabled text box takes neither focus nor input, so the instructions behave like a label
    // that wraps over several lines.
    Memo2->setEnabled(false);
    Memo2->setFrameShape(QFrame::NoFrame);
    ButtonEditPanelCancel =
        named(new QPushButton("Cancel", TabSheetEditPk), "ButtonEditPanelCancel");
    connect(ButtonEditPanelCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* sheet = new QVBoxLayout(TabSheetEditPk);
    sheet->addWidget(LabelPanel2);
    sheet->addWidget(Memo2, 1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ButtonEditPanelCancel);
    sheet->addLayout(row);
    auto* page = new QVBoxLayout(PageControl1);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(TabSheetEditPk);
    PageControl1->setMinimumHeight(130);
    // Stays hidden until SyncControls finds editing under way with no table shown; PanelPkTable
    // below is the counterpart for when the table is shown.
    PageControl1->hide();
}

void TFormSpectrumChild::BuildTablePanel() {
    PanelPkTable = named(new QWidget(Splitter1), "PanelPkTable");
    StringGridPkTable =
        named(new QTableWidget(0, PeakTable::ColumnCount, PanelPkTable), "StringGridPkTable");
    // Qt's own cell editing is off. StringGridPkTableSelectCell instead places ListBoxCns or
    // InputEditor over the clicked cell, so changes reach the session and not just the cell text.
    StringGridPkTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGridPkTable->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGridPkTable->setSelectionBehavior(QAbstractItemView::SelectItems);
    StringGridPkTable->verticalHeader()->hide();
    StringGridPkTable->verticalHeader()->setDefaultSectionSize(20);
    StringGridPkTable->setContextMenuPolicy(Qt::CustomContextMenu);
    // The item view sends the status tip of a hovered cell on mouse moves, and without tracking
    // these arrive just while a button is held. event() turns the tips into text in HintBox.
    StringGridPkTable->setMouseTracking(true);
    for (int c = 0; c < PeakTable::ColumnCount; ++c) {
        auto* header = new QTableWidgetItem(PeakTable::HeaderText(c));
        if (PeakTable::IsStateColumn(c))
            header->setIcon(ImgChain->pixmap());
        StringGridPkTable->setHorizontalHeaderItem(c, header);
        StringGridPkTable->setColumnWidth(
            c,
            PeakTable::WidthOfColumn(c, StringGridPkTable->horizontalHeader()->sectionSizeHint(c)));
    }
    StringGridPkTable->setItemDelegate(new TStateCellDelegate(
        StringGridPkTable, [this](const QString& text) { return StatePicture(text); }));
    // Qt reports the row first and from 0; the handler takes the column first and the row from 1,
    // so a click on table row 0, column 3 becomes (3, 1).
    connect(StringGridPkTable, &QTableWidget::cellClicked, this,
            [this](int row, int column) { StringGridPkTableSelectCell(column, row + 1); });
    connect(StringGridPkTable, &QWidget::customContextMenuRequested, this, [this](QPoint pos) {
        // Must be stored before exec, which emits aboutToShow; PkTablePopupPopup then reads the
        // position to find the row to delete.
        m_lastRightClick = pos;
        PkTablePopup->exec(StringGridPkTable->viewport()->mapToGlobal(pos));
    });

    // The list and the editor are children of the viewport, so the cell rectangles from
    // visualRect, given in viewport coordinates, can be used for them directly.
    ListBoxCns = named(new QListWidget(StringGridPkTable->viewport()), "ListBoxCns");
    ListBoxCns->addItems({"Float", "Fix", "Constrain..."});
    ListBoxCns->setFixedSize(110, 3 * 16 + 4);
    ListBoxCns->hide();
    // The filter is how eventFilter learns that the list lost focus or got a key, both of which
    // close it and apply the choice.
    ListBoxCns->installEventFilter(this);
    connect(ListBoxCns, &QListWidget::itemClicked, this, [this] { ListBoxCnsClick(); });

    InputEditor = named(new QLineEdit(StringGridPkTable->viewport()), "InputEditor");
    InputEditor->setMaxLength(12);
    InputEditor->hide();
    InputEditor->installEventFilter(this);

    ButtonFit = named(new QPushButton("Begin &Fit", PanelPkTable), "ButtonFit");
    BtnSaveFit = named(new QPushButton("&Save", PanelPkTable), "BtnSaveFit");
    ButtonCancelTable = named(new QPushButton("Cancel", PanelPkTable), "ButtonCancelTable");
    RBEditMode = named(new QRadioButton("Edit Peaks", PanelPkTable), "RBEditMode");
    RBDisplayMode = named(new QRadioButton("Display Peaks", PanelPkTable), "RBDisplayMode");
    // Qt refuses to uncheck the checked button of an auto-exclusive group. With that off,
    // SyncControls can set both buttons freely from the session, and the click handlers below keep
    // them opposite.
    RBEditMode->setAutoExclusive(false);
    RBDisplayMode->setAutoExclusive(false);
    RBEditMode->setChecked(true);
    HintBox = named(new QLabel("Hints go here", PanelPkTable), "HintBox");
    HintBox->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    HintBox->setMinimumSize(40, 17);
    connect(ButtonFit, &QPushButton::clicked, this, [this] { ButtonFitClick(); });
    connect(BtnSaveFit, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancelTable, &QPushButton::clicked, this, &QDialog::reject);
    connect(RBEditMode, &QRadioButton::clicked, this, [this] {
        // A click on a button that is already checked would uncheck it, so the handler checks it
        // again. setChecked does not emit clicked, so this does not call itself, and
        // RBEditModeClick reads the settled state.
        RBEditMode->setChecked(true);
        RBDisplayMode->setChecked(false);
        RBEditModeClick();
    });
    connect(RBDisplayMode, &QRadioButton::clicked, this, [this] {
        RBDisplayMode->setChecked(true);
        RBEditMode->setChecked(false);
        RBEditModeClick();
    });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonFit);
    buttons->addWidget(BtnSaveFit);
    buttons->addWidget(ButtonCancelTable);
    buttons->addWidget(RBEditMode);
    buttons->addWidget(RBDisplayMode);
    buttons->addWidget(HintBox, 1);
    auto* panel = new QVBoxLayout(PanelPkTable);
    panel->setContentsMargins(0, 0, 0, 4);
    panel->addWidget(StringGridPkTable, 1);
    panel->addLayout(buttons);
    PanelPkTable->setMinimumHeight(150);
    PanelPkTable->hide();
}

// Adds one submenu for a single peak parameter; code is the PKFIT parameter number its three
// actions work on. The suffix makes the object names distinct, for example FloatallPos and
// FloatallWidth.
void TFormSpectrumChild::AddShortcutMenu(const char* name, const char* title, const char* suffix,
                                         int code) {
    QMenu* menu = PkTablePopup->addMenu(title);
    menu->setObjectName(name);
    auto* floatAll = menu->addAction("Float all");
    floatAll->setObjectName(QString("Floatall") + suffix);
    auto* fixAll = menu->addAction("Fix all");
    fixAll->setObjectName(QString("Fixall") + suffix);
    auto* constrainAll = menu->addAction("Constrain all ...");
    constrainAll->setObjectName(QString("Constrainall") + suffix);
    // The code is kept in the action itself and read back when it is triggered, unlike the two
    // actions above, which capture it.
    constrainAll->setData(code);
    ConstrainAllItems[code] = constrainAll;
    connect(floatAll, &QAction::triggered, this, [this, code] {
        TConstraintEditor(m_session).FloatAll(code);
        Sync({});
    });
    connect(fixAll, &QAction::triggered, this, [this, code] {
        TConstraintEditor(m_session).FixAll(code);
        Sync({});
    });
    connect(constrainAll, &QAction::triggered, this, [this, constrainAll] {
        TConstraintEditor(m_session).ConstrainAll(constrainAll->data().toInt());
        Sync({});
    });
}

void TFormSpectrumChild::BuildMenus() {
    PopupPkWnd = named(new QMenu(this), "PopupPkWnd");
    TMINamePk = PopupPkWnd->addAction("Name Peak...");
    TMINamePk->setObjectName("TMINamePk");
    TMIDeletePk = PopupPkWnd->addAction("Delete Peak");
    TMIDeletePk->setObjectName("TMIDeletePk");
    connect(TMINamePk, &QAction::triggered, this, [this] {
        // m_popupBox is the box whose menu was opened last, set by the OnPopup handler from
        // CreateBox. With no box, or a box without a peak, the action does nothing.
        if (m_popupBox && m_popupBox->Peak())
            m_session.NamePeak(m_popupBox->Peak());
    });
    connect(TMIDeletePk, &QAction::triggered, this, [this] {
        if (m_popupBox && m_popupBox->Peak())
            m_session.DeletePeakWithConfirmation(m_popupBox->Peak());
    });

    PkTablePopup = named(new QMenu(this), "PkTablePopup");
    DeleteRow1 = PkTablePopup->addAction("Delete row");
    DeleteRow1->setObjectName("DeleteRow1");
    Deleteallpeaks1 = PkTablePopup->addAction("Delete all peaks");
    Deleteallpeaks1->setObjectName("Deleteallpeaks1");
    AddShortcutMenu("Pkpositionshortcuts1", "Position shortcuts", "Pos", PKFIT::ptMean);
    AddShortcutMenu("Pkfwhmshortcuts1", "Width shortcuts", "Width", PKFIT::ptWidth);
    AddShortcutMenu("Heightshortcuts1", "Height shortcuts", "Height", PKFIT::ptHeight);
    AddShortcutMenu("Gaussianshortcuts1", "Gaussian shortcuts", "Gauss", PKFIT::ptGauss);
    AddShortcutMenu("Asymmetryshortcuts1", "Asymmetry shortcuts", "Symm", PKFIT::ptAsymm);
    connect(PkTablePopup, &QMenu::aboutToShow, this, [this] { PkTablePopupPopup(); });
    connect(DeleteRow1, &QAction::triggered, this, [this] { DeleteRowClick(); });
    connect(Deleteallpeaks1, &QAction::triggered, this, [this] { DeleteAllPeaksClick(); });
}

// Draws a 16 by 16 picture for a state: "chain" gives two links, "<-" an arrow to the left, "#" a
// closed padlock. Any other text, the empty one included, gives an open padlock.
QPixmap TFormSpectrumChild::StateImage(const QString& text) const {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(60, 60, 60);
    p.setPen(QPen(ink, 1.5));
    if (text == "chain") {
        p.drawRoundedRect(QRectF(1.5, 5.5, 7, 5), 2.5, 2.5);
        p.drawRoundedRect(QRectF(7.5, 5.5, 7, 5), 2.5, 2.5);
    } else if (text == "<-") {
        p.setPen(QPen(QColor(0, 0, 160), 2));
        p.drawLine(QPointF(13, 8), QPointF(3, 8));
        p.drawLine(QPointF(3, 8), QPointF(7, 4));
        p.drawLine(QPointF(3, 8), QPointF(7, 12));
    } else {
        const bool locked = text == "#";
        p.setBrush(locked ? QColor(200, 150, 40) : QColor(120, 190, 90));
        p.drawRect(QRectF(3.5, 7.5, 9, 7));
        p.setBrush(Qt::NoBrush);
        QPainterPath shackle;
        shackle.moveTo(5.5, 7.5);
        shackle.lineTo(5.5, 4.5);
        // Starts at the left end of the arc and sweeps 180 degrees clockwise over the top, ending
        // at (10.5, 4.5). The locked form adds a right leg down to the body at 7.5; the open one
        // leaves that gap.
        shackle.arcTo(QRectF(5.5, 1.5, 5, 6), 180, -180);
        if (locked)
            shackle.lineTo(10.5, 7.5);
        p.drawPath(shackle);
    }
    return pixmap;
}

QPixmap TFormSpectrumChild::StatePicture(const QString& stateText) const {
    if (stateText == "#")
        return ImgLock->pixmap();
    if (stateText == "<-")
        return ImgConstrain->pixmap();
    return ImgUnlock->pixmap();
}

// Null switches back to the Qt dialogs that belong to this window.
void TFormSpectrumChild::SetDialogs(TFitDialogs* dialogs) {
    m_session.SetDialogs(dialogs ? *dialogs : static_cast<TFitDialogs&>(m_qtDialogs));
}

// Replaces the current chart; passing the same one again keeps its boxes. Null removes the old
// chart and sets up nothing new.
void TFormSpectrumChild::AttachChart(TSpecWndX* chart) {
    if (m_chart && m_chart != chart) {
        // The boxes are children of the old chart's plot panel and would be deleted along with it,
        // so they go first and m_boxes is emptied; otherwise it would keep dangling pointers.
        for (auto& [peak, box] : m_boxes)
            delete box;
        m_boxes.clear();
        delete m_chart;
    }
    m_chart = chart;
    if (!chart)
        return;
    // Index 0 puts the chart above both lower panels, and the splitter becomes its parent. The
    // stretch factor gives it the extra height when the window grows.
    Splitter1->insertWidget(0, chart);
    Splitter1->setStretchFactor(0, 1);
    // Box geometry is in pixels, so a changed plot size or a moved splitter needs the boxes placed
    // again from their peaks.
    connect(chart, &TSpecWnd::PlotResized, this, [this] { PlaceAllBoxes(); });
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] { PlaceAllBoxes(); });
    m_session.AttachChart(&chart->Model());
    chart->Invalidate();
}

// Returns false without a chart or when the session refuses the range. After success the chart's
// selection rectangle handler is dropped, so that the mouse is free for peaks, and its right click
// menu becomes the one of the peak table.
bool TFormSpectrumChild::BeginPeakEdit(int32_t first, int32_t last,
                                       std::optional<std::span<const int32_t>> bck) {
    if (!m_chart)
        return false;
    m_chart->SetScrollBarShown(false);
    m_chart->SetTrackingCursorEnabled(false);
    if (!m_session.BeginPeakEdit(first, last, bck))
        return false;
    m_chart->OnSelectionRectangle = nullptr;
    m_chart->SetPopupMenu(PkTablePopup);
    Sync({});
    m_chart->Invalidate();
    return true;
}

void TFormSpectrumChild::ShowPeakTable() {
    m_session.ShowPeakTable();
}

Peak* TFormSpectrumChild::AddFitPeak(std::unique_ptr<Peak> peak) {
    return m_session.AddFitPeak(std::move(peak));
}

// Gives null for a peak that has no box yet, which is how SyncBoxes knows to create one.
PeakWindow* TFormSpectrumChild::BoxOf(const Peak* peak) const {
    const auto box = m_boxes.find(peak);
    return box == m_boxes.end() ? nullptr : box->second;
}

// The one way from session to widgets. It reads the session and writes the widgets, so it can be
// called again at any time; change just tells which existing boxes need a new position.
void TFormSpectrumChild::Sync(const TFitChange& change) {
    SyncBoxes(change);
    SyncTable();
    SyncControls();
    if (m_chart)
        m_chart->Invalidate();
}

PeakWindow* TFormSpectrumChild::CreateBox(Peak* peak) {
    auto* box = new PeakWindow(m_chart->PlotPanel(), m_chart->Overlay());
    box->SetPeak(peak);
    box->SetPopupMenu(PopupPkWnd);
    box->OnPopup = [this](PeakWindow* sender) { m_popupBox = sender; };
    m_boxes[peak] = box;
    // Placed before the move and resize handlers are connected, so the first placement is not
    // reported as a drag by the user.
    PlaceBox(box);
    box->OnWindowPosChanging = [this](PeakWindow* sender, QRect& proposed) {
        BoxPosChanging(sender, proposed);
    };
    box->OnMove = [this](PeakWindow* sender) { BoxMovedOrResized(sender); };
    box->OnResize = [this](PeakWindow* sender) { BoxMovedOrResized(sender); };
    // A new child widget lies on top of its siblings, so the overlay is brought to the front again
    // after a box is added.
    m_chart->Overlay()->raise();
    return box;
}

// Matches boxes to the session's peaks by address. With boxes for A and B and a list of B and C, B
// keeps its box, C gets a new one and the box of A is deleted. A null list removes every box.
void TFormSpectrumChild::SyncBoxes(const TFitChange& change) {
    if (!m_chart)
        return;
    PKFIT::TPeakList* list = m_session.PeakList();
    std::map<const Peak*, PeakWindow*> kept;
    if (list) {
        for (const auto& owned : list->Peaks()) {
            Peak* peak = owned.get();
            PeakWindow* box = BoxOf(peak);
            if (!box)
                box = CreateBox(peak);
            else if (change.PlaceAllBoxes || change.PlaceBox == peak)
                PlaceBox(box);
            kept[peak] = box;
            const QString name = QString::fromStdString(peak->PeakName());
            box->setToolTip(name);
            box->setStatusTip(name);
        }
    }
    for (auto& [peak, box] : m_boxes) {
        // The peak behind a leftover key may already be gone, so the key is just compared here and
        // not dereferenced. Boxes made above are in both maps and survive.
        if (!kept.count(peak))
            delete box;
    }
    m_boxes = std::move(kept);
    const bool visible = m_session.BoxesVisible();
    for (auto& [peak, box] : m_boxes)
        box->setVisible(visible);
}

void TFormSpectrumChild::SyncTable() {
    // RowCount includes the heading: a count of 4 gives 3 table rows, with table row 0 showing
    // session row 1.
    const int rows = m_session.RowCount() - 1;
    StringGridPkTable->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        const auto texts = m_session.RowTexts(r + 1);
        for (int c = 0; c < PeakTable::ColumnCount; ++c) {
            QTableWidgetItem* item = StringGridPkTable->item(r, c);
            // Items are created once and then reused; setItem passes ownership to the table.
            if (!item) {
                item = new QTableWidgetItem;
                StringGridPkTable->setItem(r, c, item);
            }
            item->setText(QString::fromStdString(texts[static_cast<std::size_t>(c)]));
            if (PeakTable::IsStateColumn(c)) {
                // Shown as the cell's tooltip and, as every hint, in the hint box.
                const QString hint = QString::fromStdString(m_session.StateCellHint(r + 1, c));
                item->setToolTip(hint);
                item->setStatusTip(hint);
            }
        }
    }
    StringGridPkTable->setEnabled(m_session.TableEnabled());
}

void TFormSpectrumChild::SyncControls() {
    const bool table = m_session.TableShown();
    // In the states None and ChartAttached no peaks are edited, so both lower panels are hidden.
    // In the others exactly one is visible, depending on TableShown.
    const bool editing = m_session.State() != TFitWindowState::None &&
                         m_session.State() != TFitWindowState::ChartAttached;
    PanelPkTable->setVisible(editing && table);
    PanelPkTable->setEnabled(editing && table);
    PageControl1->setVisible(editing && !table);
    RBEditMode->setChecked(m_session.EditModeSelected());
    RBDisplayMode->setChecked(m_session.DisplayModeSelected());
    // A session hint is written just once, when it changes. Otherwise each Sync would overwrite a
    // newer hover hint in HintBox with the same old text.
    if (!m_session.Hint().empty() && m_session.Hint() != m_shownHint) {
        m_shownHint = m_session.Hint();
        HintBox->setText(QString::fromStdString(m_shownHint));
    }
    if (!m_chart)
        return;
    if (m_session.PlotHandler() == TPlotHandler::None)
        m_chart->OnPlotMouseDown = nullptr;
    else
        m_chart->OnPlotMouseDown = [this](Qt::MouseButton button, Qt::KeyboardModifiers, int x,
                                          int y) { PlotMouseDown(button, x, y); };
}

void TFormSpectrumChild::PlaceBox(PeakWindow* box) {
    if (!box->Peak())
        return;
    // The old flag is saved and restored, not simply cleared, so a placement nested in another
    // leaves the outer one still marked. While it is set, BoxPosChanging and BoxMovedOrResized
    // ignore the box, so a rectangle rounded to pixels is not written back into its peak.
    const bool updating = m_updating;
    m_updating = true;
    box->setGeometry(toQRect(m_session.PeakBoxRect(*box->Peak())));
    m_updating = updating;
}

void TFormSpectrumChild::PlaceAllBoxes() {
    for (auto& [peak, box] : m_boxes)
        PlaceBox(box);
}

void TFormSpectrumChild::PlotMouseDown(Qt::MouseButton button, int x, int y) {
    // Text still open in a cell is applied before the click is handled, so the session works on
    // the edited values.
    FocusTableIfEditing();
    const TMouseButton which = button == Qt::LeftButton    ? TMouseButton::Left
                               : button == Qt::RightButton ? TMouseButton::Right
                                                           : TMouseButton::Middle;
    m_session.PlotMouseDown(which, x, y);
}

// Runs before a box takes its new place. The session's answer replaces the proposed rectangle,
// which holds a drag within its limits; placements by PlaceBox pass unchanged.
void TFormSpectrumChild::BoxPosChanging(PeakWindow*, QRect& proposed) {
    if (m_updating)
        return;
    proposed = toQRect(m_session.ConstrainBoxPosition(toBox(proposed)));
}

// Turns the geometry a user gave the box back into peak values, the reverse of PlaceBox. An open
// cell edit is closed first, even when the move came from PlaceBox.
void TFormSpectrumChild::BoxMovedOrResized(PeakWindow* box) {
    FocusTableIfEditing();
    if (m_updating || !box->Peak())
        return;
    m_session.PeakFromBox(*box->Peak(), toBox(box->geometry()));
}

void TFormSpectrumChild::FocusTableIfEditing() {
    if (m_editActive)
        InputEditorExit();
}

void TFormSpectrumChild::ButtonFitClick() {
    m_session.Fit();
}

void TFormSpectrumChild::RBEditModeClick() {
    if (RBEditMode->isChecked())
        m_session.EditPeaksAgain();
    else
        m_session.DisplayPeaks();
}

// Opens the right editor for a clicked cell: the state list for a state column, the text editor
// for a parameter column. The row counts from 1.
void TFormSpectrumChild::StringGridPkTableSelectCell(int column, int row) {
    const QRect cell =
        StringGridPkTable->visualRect(StringGridPkTable->model()->index(row - 1, column));
    const QString text = StringGridPkTable->item(row - 1, column)
                             ? StringGridPkTable->item(row - 1, column)->text()
                             : QString();
    if (PeakTable::IsStateColumn(column)) {
        ShowHint(QString::fromStdString(m_session.StateCellHint(row, column)));
        ListBoxCns->move(cell.topLeft());
        // Preselects the current state, so closing the list without a new choice applies what the
        // cell already shows.
        ListBoxCns->setCurrentRow(text == "#"    ? ListItemFix
                                  : text == "<-" ? ListItemConstrain
                                                 : ListItemFloat);
        m_listRow = row;
        m_listColumn = column;
        m_listActive = true;
        ListBoxCns->show();
        ListBoxCns->raise();
        ListBoxCns->setFocus();
        return;
    }
    // Applies a choice still pending in the state list before another cell is edited.
    HideListBox();
    // A row without a peak, or a column that stands for no peak parameter, is not editable.
    if (!m_session.PeakOfRow(row) || PeakTable::CodeOfColumn(column) == PKFIT::ptInvalid)
        return;
    InputEditor->setGeometry(cell);
    InputEditor->setText(text);
    InputEditor->selectAll();
    m_editRow = row;
    m_editColumn = column;
    // Kept so that InputEditorExit can tell an untouched cell and leave the peak alone; the
    // displayed text may be rounded.
    m_editOriginal = text;
    m_editActive = true;
    // The flag is shared by all windows and may still be set from an earlier Esc, which would
    // discard this edit.
    cellEditCancelled = false;
    InputEditor->show();
    InputEditor->raise();
    InputEditor->setFocus();
}

void TFormSpectrumChild::HideListBox() {
    if (m_listActive)
        ListBoxCnsChange();
}

// An empty hint leaves the last one standing, for example when the mouse moves on to a widget
// without a tip.
void TFormSpectrumChild::ShowHint(const QString& hint) {
    if (!hint.isEmpty())
        HintBox->setText(hint);
}

void TFormSpectrumChild::ListBoxCnsClick() {
    const int chosen = ListBoxCns->currentRow();
    // The target cell is copied first, since the calls below may run handlers that open the list
    // elsewhere. ListBoxCnsChange closes the list and applies Float or Fix; Constrain is left to
    // the end, once the list is gone and the grid has the focus.
    const int row = m_listRow;
    const int column = m_listColumn;
    ListBoxCnsChange();
    StringGridPkTable->setFocus();
    if (chosen == ListItemConstrain)
        m_session.ApplyStateChoice(row, column, TStateChoice::Constrain);
}

void TFormSpectrumChild::ListBoxCnsChange() {
    if (!m_listActive)
        return;
    // Cleared before hide(), which takes the focus away: the resulting FocusOut then finds the
    // list inactive and does not apply the choice twice. A queued call from eventFilter returns
    // early for the same reason.
    m_listActive = false;
    ListBoxCns->hide();
    const int chosen = ListBoxCns->currentRow();
    if (chosen == ListItemFloat)
        m_session.ApplyStateChoice(m_listRow, m_listColumn, TStateChoice::Float);
    else if (chosen == ListItemFix)
        m_session.ApplyStateChoice(m_listRow, m_listColumn, TStateChoice::Fix);
}

// Ends the cell edit and applies its text once, however many events ask for it: the flag is
// cleared before hide() causes a FocusOut. Cancelled or unchanged text does not reach the session.
void TFormSpectrumChild::InputEditorExit() {
    if (!m_editActive)
        return;
    m_editActive = false;
    InputEditor->hide();
    const QString text = InputEditor->text();
    if (cellEditCancelled || text == m_editOriginal)
        return;
    m_session.ApplyCellText(m_editRow, m_editColumn, text.toStdString());
}

bool TFormSpectrumChild::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListBoxCns) {
        if (event->type() == QEvent::FocusOut && m_listActive) {
            // Applied once the focus has moved on, so a message box does not nest in the
            // focus change.
            QTimer::singleShot(0, this, [this] { ListBoxCnsChange(); });
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            int step = 0;
            // These keys close the list, apply its choice and move one column back or on. Up and
            // Down are not among them and still move within the list.
            if (key == Qt::Key_PageUp || key == Qt::Key_Left)
                step = -1;
            else if (key == Qt::Key_Tab || key == Qt::Key_Escape || key == Qt::Key_Return ||
                     key == Qt::Key_Enter || key == Qt::Key_PageDown || key == Qt::Key_Right)
                step = 1;
            if (step != 0) {
                const int row = m_listRow - 1;
                // Clamping keeps the move inside the row: a step left from column 0 stays at 0,
                // and a step right from the last column stays there.
                const int column = std::clamp(m_listColumn + step, 0, PeakTable::ColumnCount - 1);
                ListBoxCnsChange();
                StringGridPkTable->setCurrentCell(row, column);
                StringGridPkTable->setFocus();
                return true;
            }
        }
    } else if (watched == InputEditor) {
        if (event->type() == QEvent::FocusOut && m_editActive) {
            QTimer::singleShot(0, this, [this] { InputEditorExit(); });
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape) {
                // Must be set before the editor closes, as InputEditorExit checks it to drop the
                // text. Returning true keeps Esc from reaching QDialog, which would close the
                // whole window.
                cellEditCancelled = true;
                StringGridPkTable->setFocus();
                InputEditorExit();
                return true;
            }
            // Enter is consumed too, because QDialog would otherwise press its default button.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                StringGridPkTable->setFocus();
                InputEditorExit();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormSpectrumChild::PkTablePopupPopup() {
    const int lastRow = m_session.RowCount() - 1;
    // rowAt gives -1 when no row lies at that height, which becomes 0 and is then clamped to 1; a
    // click on table row 2 gives session row 3.
    int row = StringGridPkTable->rowAt(m_lastRightClick.y()) + 1;
    // std::clamp needs an upper bound not below the lower one, so an empty table uses 1 for both.
    // PeakOfRow then decides whether there is a peak to offer.
    row = std::clamp(row, 1, std::max(lastRow, 1));
    Peak* peak = m_session.PeakOfRow(row);
    DeleteRow1->setText(QString::fromStdString("Delete peak " + (peak ? peak->PeakName() : "")));
    m_deleteRowPeak = peak;
    m_deleteRow = row;
}

void TFormSpectrumChild::DeleteRowClick() {
    // The row is looked up again from the remembered peak, since rows may have shifted after the
    // menu was opened. A result below 1 means there is no such row and nothing is deleted.
    if (m_deleteRowPeak && m_session.RowOfPeak(m_deleteRowPeak) >= 1)
        m_session.DeleteRow(m_session.RowOfPeak(m_deleteRowPeak));
    m_deleteRowPeak = nullptr;
}

void TFormSpectrumChild::DeleteAllPeaksClick() {
    m_session.DeleteAllPeaks();
}

// Qt passes status tips from a child widget up through its parents. Taking them here shows the
// hints of boxes and state cells in HintBox, and returning true ends their way.
bool TFormSpectrumChild::event(QEvent* event) {
    if (event->type() == QEvent::StatusTip) {
        ShowHint(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QDialog::event(event);
}
