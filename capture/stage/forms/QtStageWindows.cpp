/*
 * Puts the stage rules' windows on screen and finds the right owner for each. Windows that stay
 * open are looked up by form name in forms::Forms and loaded only if absent, whereas modal dialogs
 * live just for the length of one call. The limit notice is the exception: it is held in a
 * QPointer, which turns null when the notice is deleted elsewhere. StageRecipeWindows handles the
 * position table's name itself and passes other names to its base class, so both routes reach the
 * same editor window.
 */
#include "capture/stage/forms/QtStageWindows.h"

#include "capture/globals/MainWindowHost.h"
#include "capture/stage/MotionPanel.h"
#include "capture/stage/forms/MotionPanelWindow.h"
#include "capture/stage/forms/PositionTableWindow.h"
#include "capture/stage/forms/StageDialogs.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/forms/Forms.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <iostream>

namespace capture::stageforms {

namespace {

// Shows a dialog modal, owned as told, until its form has answered.
template <typename Window, typename F> void showModal(F& form, QWidget* owner) {
    // The window is a local and ends with the call, while the form belongs to the caller, who
    // reads the answer from it afterwards.
    Window window(form, owner);
    forms::showModal(window, owner);
}

} // namespace

QtStageWindows::QtStageWindows(QWidget* mainWindow) : m_main(mainWindow) {}

QtStageWindows::~QtStageWindows() {
    // The notice may already have been deleted along with its owner. The QPointer is then null,
    // and deleting null does nothing.
    delete m_limit.data();
}

// Falls back from the window asked for to the next one that is loaded. A request for the position
// table gives the table, else the motion panel, else the main window; a request for the panel
// skips the first step.
QWidget* QtStageWindows::owner(capture::stage::WindowOwner owner) const {
    using capture::stage::WindowOwner;
    if (owner == WindowOwner::PositionTable)
        if (QWidget* table = forms::Forms::find(capture::stage::PositionTableEditor::FormName))
            return table;
    if (owner != WindowOwner::MainWindow)
        if (QWidget* panel = forms::Forms::find(capture::stage::MotionPanel::FormName))
            return panel;
    return m_main;
}

void QtStageWindows::ShowLimit(const std::string& text, bool removeButton,
                               capture::stage::WindowOwner owner) {
    // A notice can have been unloaded and still exist, so the pointer alone is not enough. Such a
    // leftover is deleted and replaced, while a loaded notice is reused and just takes the new
    // text.
    if (!m_limit || !m_limit->loaded()) {
        delete m_limit.data();
        m_limit = new frmMotorLimit(this->owner(owner));
    }
    m_limit->show(text, removeButton);
    forms::showModeless(*m_limit, this->owner(owner));
}

void QtStageWindows::UnloadLimit() {
    if (m_limit)
        delete m_limit.data();
}

bool QtStageWindows::LimitLoaded() {
    return m_limit && m_limit->loaded();
}

void QtStageWindows::ShowModal(capture::stage::SetUpMotorsForm& form) {
    showModal<frmSetUpMotors>(form, owner(capture::stage::WindowOwner::MotionPanel));
}

void QtStageWindows::ShowModal(capture::stage::TableNameForm& form) {
    showModal<frmTableName>(form, owner(capture::stage::WindowOwner::PositionTable));
}

void QtStageWindows::ShowModal(capture::stage::MoveWarningForm& form) {
    showModal<frmAvoidTruble1>(form, owner(capture::stage::WindowOwner::PositionTable));
}

// The form is not handed on, since frmTiltSetup reaches its rules through its own form(). A dialog
// that is already loaded is brought up again instead of being made twice.
void QtStageWindows::ShowModeless(capture::stage::TiltSetupForm&) {
    QWidget* panel = owner(capture::stage::WindowOwner::MotionPanel);
    QWidget* shown = forms::Forms::find(capture::stage::TiltSetupForm::FormName);
    if (!shown)
        shown = &forms::load<frmTiltSetup>(panel);
    forms::showModeless(*shown, panel);
}

void QtStageWindows::DoEvents() {
    // Handlers of other windows, timers included, can run before this returns, so a caller must
    // expect its state to have changed.
    QApplication::processEvents();
}

void QtStageWindows::LogEvent(const std::string& text) {
    std::cerr << text << '\n'; // the application's event log
}

MotionPanelWindow* QtStageWindows::motionPanel() const {
    return dynamic_cast<MotionPanelWindow*>(
        forms::Forms::find(capture::stage::MotionPanel::FormName));
}

// With show false, the panel is asked to unload and then looked up again, so a result that is not
// null means it is still loaded. With show true, a panel already loaded is returned as it is.
MotionPanelWindow* QtStageWindows::ShowMotionControlPnl(bool show) {
    MotionPanelWindow* panel = motionPanel();
    if (!show) {
        if (panel)
            panel->unload(forms::UnloadMode::FormCode);
        return motionPanel();
    }
    if (panel)
        return panel;
    auto& made = forms::load<MotionPanelWindow>(m_main);
    // A failed open has already closed the window, so made must not be used after it. The tool is
    // ticked only once the panel is open.
    if (!made.open())
        return nullptr;
    forms::showModeless(made, m_main);
    capture::mainWindow().SetToolChecked(capture::stage::MotionTool, true);
    return &made;
}

// Loads the editor without showing it. A table that is already loaded is returned whatever project
// is passed; the project matters only for a new one, and null then gives a message and a null
// result.
PositionTableWindow* QtStageWindows::positionTable(const std::shared_ptr<dao::Database>& project) {
    if (auto* table = dynamic_cast<PositionTableWindow*>(
            forms::Forms::find(capture::stage::PositionTableEditor::FormName)))
        return table;
    if (!project) {
        MsgBox("You must open a project database before using this function.");
        return nullptr;
    }
    return &forms::load<PositionTableWindow>(project, m_main);
}

// --- the recipe grid's windows

StageRecipeWindows::StageRecipeWindows(QWidget* owner, QtStageWindows& stage)
    : QtRecipeWindows(owner), m_stage(stage) {}

bool StageRecipeWindows::IsFormLoaded(std::string_view name) {
    return forms::IsFormLoaded(name);
}

// Tells the position table editor which grid cell it was called for. This may load the editor,
// still hidden, and Show then displays the same window. With no project open nothing is bound.
void StageRecipeWindows::Bind(const std::string& form, grid::Spread& grid, int32_t row,
                              int32_t col) {
    if (!com::equalsNoCase(form, capture::stage::PositionTableEditor::FormName))
        return QtRecipeWindows::Bind(form, grid, row, col);
    if (PositionTableWindow* table = m_stage.positionTable(capture::mainWindow().ProjectDb())) {
        table->editor().SetCcontrol(&grid);
        table->editor().SetCRow(row);
        table->editor().SetcCol(col);
    }
}

void StageRecipeWindows::Show(const std::string& form) {
    if (!com::equalsNoCase(form, capture::stage::PositionTableEditor::FormName))
        return QtRecipeWindows::Show(form);
    if (PositionTableWindow* table = m_stage.positionTable(capture::mainWindow().ProjectDb()))
        forms::showModeless(*table, m_stage.mainWindow());
}

std::string StageRecipeWindows::MotorButtonTag() {
    // Without a loaded panel there is no button to read, so the motors count as "Off".
    const capture::stage::MotionPanel* panel = capture::stage::MotionPanel::loaded();
    return panel ? panel->cmdEnableMotors().tag : "Off";
}

} // namespace capture::stageforms
