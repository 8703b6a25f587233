// The position table editor's window TblPosM ("Position Table - Multi Recipe") over its rules
// (PositionTableEditor.h): the table list and its buttons, the mode options, the capture and step
// controls and the grid of rows. It shows the rules' state, forwards every click and edit, and
// unloads itself when the editor has closed.
#pragma once

#include "capture/stage/PositionTableEditor.h"
#include "platform/forms/Form.h"

#include <QWidget>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace grid {
class SpreadView;
}

namespace capture::stageforms {

class PositionTableWindow : public forms::Form<QWidget> {
public:
    PositionTableWindow(std::shared_ptr<dao::Database> project, QWidget* parent = nullptr);
    ~PositionTableWindow() override;

    capture::stage::PositionTableEditor& editor() { return *m_editor; }
    grid::SpreadView& grid() { return *m_grid; }

protected:
    bool QueryUnload(forms::UnloadMode mode) override;

private:
    void build();
    void refresh();

    std::unique_ptr<capture::stage::PositionTableEditor> m_editor;
    ui::Subscription m_changed, m_unloaded;
    bool m_showing = false;
    capture::stage::PositionTableEditor::Place m_place{-1, -1, -1, -1};

    QComboBox* m_tables = nullptr;
    QRadioButton* m_positions = nullptr;
    QRadioButton* m_recipes = nullptr;
    QRadioButton* m_autoAdd = nullptr;
    QRadioButton* m_update = nullptr;
    QLabel* m_stepMode = nullptr;
    QLineEdit* m_rowNumber = nullptr;
    grid::SpreadView* m_grid = nullptr;
};

} // namespace capture::stageforms
