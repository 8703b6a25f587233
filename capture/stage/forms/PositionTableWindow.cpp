/*
 * Builds the position table editor's window in code and keeps it in step with a
 * PositionTableEditor that it owns. Clicks go to the editor through forms::runHandler, apart from
 * the two auto add options, which call it directly. The editor's Changed signal comes back to
 * refresh, which copies the editor's state into the widgets, so the widgets hold no state of their
 * own that counts. The Unloaded signal closes the window, while a close that starts at the window
 * asks the editor first in QueryUnload. The constructor has to build the widgets before it
 * subscribes, because refresh uses them without a null check.
 */
#include "capture/stage/forms/PositionTableWindow.h"

#include "capture/stage/forms/StageFormParts.h"
#include "platform/forms/ErrorReport.h"
#include "platform/forms/Geometry.h"
#include "platform/grid/qt/SpreadView.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace capture::stageforms {

namespace {

using capture::stage::PositionTableEditor;

} // namespace

PositionTableWindow::PositionTableWindow(std::shared_ptr<dao::Database> project, QWidget* parent)
    : Form(PositionTableEditor::FormName, parent),
      m_editor(std::make_unique<PositionTableEditor>(std::move(project))) {
    setWindowTitle(PositionTableEditor::Caption);
    build();
    // Subscribed before Form_Load so that signals raised while loading are not missed. The refresh
    // at the end of the constructor fills the window even if loading raised none.
    m_changed = m_editor->Changed.subscribe([this] { refresh(); });
    m_unloaded = m_editor->Unloaded.subscribe([this] { unload(); }); // hidden now, deleted later
    forms::runHandler([&] { m_editor->Form_Load(); });
    refresh();
}

PositionTableWindow::~PositionTableWindow() {
    // QWidget deletes its children in its own destructor, which runs after m_editor is gone.
    // Deleting the view by hand also takes it off the child list, so it is not deleted twice.
    delete m_grid; // the view goes before the editor's grid that it shows
}

// Returns true to keep the window open. An editor that is already unloaded is not asked to close
// again, which covers the close that its own Unloaded signal started. Otherwise the editor's Close
// decides, and closed starts as true, so only an answer of false from Close holds the window.
bool PositionTableWindow::QueryUnload(forms::UnloadMode) {
    if (m_editor->unloaded())
        return false;
    bool closed = true;
    forms::runHandler([&] { closed = m_editor->Close(); });
    return !closed;
}

void PositionTableWindow::build() {
    // Makes a push button whose object name is the control's name. The window is the context of
    // the connection, so the click handler goes when the window does. The button starts as a child
    // of the window and moves to a group box if it is added to that box's layout.
    const auto button = [this](const char* name, const char* text, const char* tip,
                               std::function<void()> click) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setToolTip(tip);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this,
                [click = std::move(click)] { forms::runHandler(click); });
        return b;
    };
    auto* layout = new QVBoxLayout(this);

    auto* tables = new QHBoxLayout;
    tables->addWidget(
        button("cmdNewTbl", "&New", "Creates new table.", [this] { m_editor->cmdNewTbl_Click(); }));
    tables->addWidget(button("cmdClearTbl", "&Clear", "Clear all table entries.",
                             [this] { m_editor->cmdClearTbl_Click(); }));
    tables->addWidget(button("cmdDelTbl", "&Del", "Deleate table from list.",
                             [this] { m_editor->cmdDelTbl_Click(); }));
    auto* nameLabel = new QLabel("Table Name", this);
    nameLabel->setObjectName("lblTablePM");
    tables->addWidget(nameLabel);
    m_tables = new QComboBox(this);
    m_tables->setObjectName("cboNamePosTblM");
    m_tables->setMinimumWidth(120);
    // Qt emits activated only for a choice by the user, not when refresh changes the list, and it
    // does so even if the same entry is picked again. The entry's text is passed on, so the editor
    // does not depend on list positions.
    connect(m_tables, &QComboBox::activated, this, [this](int index) {
        if (!m_showing)
            forms::runHandler(
                [&] { m_editor->ChooseTable(m_tables->itemText(index).toStdString()); });
    });
    tables->addWidget(m_tables, 1);
    layout->addLayout(tables);

    auto* controls = new QHBoxLayout;
    // Radio buttons exclude one another within the same parent. The two group boxes therefore keep
    // the mode pair and the auto add pair independent, without a QButtonGroup.
    auto* modes = new QGroupBox("Modes", this);
    auto* modesLayout = new QVBoxLayout(modes);
    m_positions = new QRadioButton(" &Positions", modes);
    m_positions->setObjectName("optEntTbl");
    m_positions->setToolTip("Select to view coordinate values.");
    m_recipes = new QRadioButton(" &Recipes  ", modes);
    m_recipes->setObjectName("optEntResipe");
    m_recipes->setToolTip("Select to enter Recipe name.");
    // Both modes use clicked rather than toggled, because setChecked in refresh emits toggled too
    // and would send the editor its own state back as a command.
    connect(m_positions, &QRadioButton::clicked, this,
            [this] { forms::runHandler([&] { m_editor->optEntTbl_Click(); }); });
    connect(m_recipes, &QRadioButton::clicked, this,
            [this] { forms::runHandler([&] { m_editor->optEntResipe_Click(); }); });
    m_stepMode = new QLabel(modes);
    m_stepMode->setObjectName("lblStepMode");
    modesLayout->addWidget(m_positions);
    modesLayout->addWidget(m_recipes);
    modesLayout->addWidget(m_stepMode);
    controls->addWidget(modes);

    auto* capture = new QGroupBox("Get Current Position ", this);
    auto* captureLayout = new QVBoxLayout(capture);
    m_autoAdd = new QRadioButton("&Auto add", capture);
    m_autoAdd->setObjectName("optAutoPos");
    m_update = new QRadioButton("&Update ", capture);
    m_update->setObjectName("optUpdatePos");
    connect(m_autoAdd, &QRadioButton::clicked, this, [this] { m_editor->SetAutoAdd(true); });
    connect(m_update, &QRadioButton::clicked, this, [this] { m_editor->SetAutoAdd(false); });
    auto* getPos =
        button("cmdGetPos", "Get   * Position", "", [this] { m_editor->cmdGetPos_Click(); });
    getPos->setDefault(true);
    captureLayout->addWidget(m_autoAdd);
    captureLayout->addWidget(m_update);
    captureLayout->addWidget(getPos);
    controls->addWidget(capture);

    auto* step = new QGroupBox("Step Positions", this);
    auto* stepLayout = new QGridLayout(step);
    auto* back = new QToolButton(step);
    back->setObjectName("fmsStepUpDnBack");
    back->setArrowType(Qt::UpArrow);
    back->setToolTip("Next / Back Buttons.  These buttons always active.");
    auto* next = new QToolButton(step);
    next->setObjectName("fmsStepUpDnNext");
    next->setArrowType(Qt::DownArrow);
    next->setToolTip(back->toolTip());
    // The argument true steps back, on the up arrow, and false steps on, on the down arrow.
    connect(back, &QToolButton::clicked, this,
            [this] { forms::runHandler([&] { m_editor->StepPosUpDown(true); }); });
    connect(next, &QToolButton::clicked, this,
            [this] { forms::runHandler([&] { m_editor->StepPosUpDown(false); }); });
    m_rowNumber = new QLineEdit(step);
    m_rowNumber->setObjectName("txtRowNbr");
    m_rowNumber->setReadOnly(true);
    m_rowNumber->setToolTip("Current Position");
    m_rowNumber->setMaximumWidth(50);
    // The label spans both columns of row 0. The arrows take rows 1 and 2 of column 0, and the
    // number box spans those two rows in column 1.
    stepLayout->addWidget(new QLabel("Pos #", step), 0, 0, 1, 2);
    stepLayout->addWidget(back, 1, 0);
    stepLayout->addWidget(m_rowNumber, 1, 1, 2, 1);
    stepLayout->addWidget(next, 2, 0);
    controls->addWidget(step);
    layout->addLayout(controls);

    auto* rows = new QHBoxLayout;
    rows->addWidget(button("cmdAddPos", "Add Line",
                           "Add new row to bottom of table.  Use Get* Position to enter values.",
                           [this] { m_editor->cmdAddPos_Click(); }));
    rows->addWidget(button("cmdDelPos", "Del Line", "Deleate Row form table.",
                           [this] { m_editor->cmdDelPos_Click(); }));
    rows->addWidget(button("cmdMvupPos", "Move Up", "Move active position up one row in table.",
                           [this] { m_editor->cmdMvupPos_Click(); }));
    rows->addWidget(button("cmdMvdnPos", "Move Down", "Move active position down one row in table.",
                           [this] { m_editor->cmdMvdnPos_Click(); }));
    layout->addLayout(rows);

    // The view works on the editor's own grid, so rows changed by the editor need no copying in
    // refresh. The stretch of 1 gives the grid the spare height.
    m_grid = new grid::SpreadView(m_editor->vaPosTab(), this);
    m_grid->setObjectName("vaPosTab");
    layout->addWidget(m_grid, 1);

    auto* exits = new QHBoxLayout;
    exits->addStretch();
    exits->addWidget(button("cmdCancel", "Cancel", "", [this] { m_editor->cmdCancel_Click(); }));
    exits->addWidget(button("cmdExitTbl", "Save > &Exit", "Save table and exit.",
                            [this] { m_editor->cmdExitTbl_Click(); }));
    layout->addLayout(exits);
}

// Copies the editor's whole state into the widgets and can be run at any time after build. While
// m_showing is set, the table list's handler does nothing, so filling the list cannot choose a
// table.
void PositionTableWindow::refresh() {
    m_showing = true;
    const PositionTableEditor& e = *m_editor;
    QStringList names;
    for (const std::string& name : e.TableNames())
        names << qtext(name);
    QStringList shown;
    for (int i = 0; i < m_tables->count(); ++i)
        shown << m_tables->itemText(i);
    // The list is rebuilt only when the names or their order differ, so an ordinary refresh leaves
    // the combo box undisturbed.
    if (shown != names) {
        m_tables->clear();
        m_tables->addItems(names);
    }
    // Must follow the rebuild: in a list that cannot be edited, setCurrentText selects an entry
    // only if the text is already there, and otherwise leaves the selection as it was.
    m_tables->setCurrentText(qtext(e.stgTblName()));
    // Qt ignores an attempt to uncheck the checked button of an exclusive group, so both buttons
    // are set. On a change to recipes the first call does nothing, and the second checks
    // m_recipes, which clears m_positions.
    m_positions->setChecked(!e.RecipesMode());
    m_recipes->setChecked(e.RecipesMode());
    applyLook(*m_recipes, e.optEntResipe(), false);
    m_autoAdd->setChecked(e.AutoAdd());
    m_update->setChecked(!e.AutoAdd());
    applyLook(*m_stepMode, e.lblStepMode());
    m_rowNumber->setText(qtext(e.txtRowNbr()));
    const auto& place = e.place();
    // m_place holds the last place applied, and the window moves only when the editor's place
    // differs from it. Without this test each refresh would undo a move or resize by the user. The
    // initial -1 values make the first real place count as a change.
    if (place.left != m_place.left || place.top != m_place.top || place.width != m_place.width ||
        place.height != m_place.height) {
        m_place = place;
        forms::setBoundsTwips(*this, {double(place.left), double(place.top), double(place.width),
                                      double(place.height)});
    }
    m_grid->setSelectionBehavior(e.RowSelectionDisplay() ? QAbstractItemView::SelectRows
                                                         : QAbstractItemView::SelectItems);
    m_showing = false;
}

} // namespace capture::stageforms
