// The stage's windows on screen: StageWindows (StageWindows.h) with the limit notice and the
// dialogs, owned by the main window, the motion panel or the position table as the rules ask; the
// opening and closing of the motion panel; and the recipe grid's windows with the
// position table and the motion panel added (StageRecipeWindows), which the program installs for
// its recipe grid. User-interface thread only.
#pragma once

#include "capture/recipe/forms/QtRecipeWindows.h"
#include "capture/stage/StageWindows.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

namespace capture::stageforms {

class MotionPanelWindow;
class PositionTableWindow;
class frmMotorLimit;

class QtStageWindows : public capture::stage::StageWindows {
public:
    explicit QtStageWindows(QWidget* mainWindow);
    ~QtStageWindows() override;

    void ShowLimit(const std::string& text, bool removeButton,
                   capture::stage::WindowOwner owner) override;
    void UnloadLimit() override;
    bool LimitLoaded() override;
    void ShowModal(capture::stage::SetUpMotorsForm& form) override;
    void ShowModal(capture::stage::TableNameForm& form) override;
    void ShowModal(capture::stage::MoveWarningForm& form) override;
    void ShowModeless(capture::stage::TiltSetupForm& form) override;
    void DoEvents() override;
    void LogEvent(const std::string& text) override;

    // The motion panel (mnuMotionPnl, ShowMotionControlPnl): opened on the controller and shown
    // modeless, owned by the main window, with the main window's tool ticked, when it is not
    // loaded; closed (when it agrees) when it is. The panel, or null when it is not open.
    MotionPanelWindow* ShowMotionControlPnl(bool show);
    MotionPanelWindow* motionPanel() const;
    // The position table editor over the project database, loaded when it is not.
    PositionTableWindow* positionTable(const std::shared_ptr<dao::Database>& project);

    QWidget* mainWindow() const { return m_main; }

private:
    QWidget* owner(capture::stage::WindowOwner owner) const;

    QPointer<QWidget> m_main;
    QPointer<frmMotorLimit> m_limit;
};

// The recipe grid's windows with the stage's: "TblPosM" is the position table editor, "frmMotion"
// the motion panel, and the motors button's tag is the panel's.
class StageRecipeWindows : public capture::recipeforms::QtRecipeWindows {
public:
    StageRecipeWindows(QWidget* owner, QtStageWindows& stage);

    bool IsFormLoaded(std::string_view name) override;
    void Bind(const std::string& form, grid::Spread& grid, int32_t row, int32_t col) override;
    void Show(const std::string& form) override;
    std::string MotorButtonTag() override;

private:
    QtStageWindows& m_stage;
};

} // namespace capture::stageforms
