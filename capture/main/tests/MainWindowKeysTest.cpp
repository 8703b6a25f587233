// The main window's key preview: Alt+E opens the recipe grid's active cell for editing, Ctrl+Alt+E
// does not, and each key still reaches the control that has the focus (Alt+E without typing its
// letter there).
#include "capture/main/tests/MainWindowFixture.h"
#include "platform/grid/qt/SpreadView.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace mainwindowtest {
namespace {

// Counts the presses of one key that reach a control.
class KeyCounter : public QObject {
public:
    KeyCounter(QObject& control, int key) : m_key(key) { control.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == m_key)
            ++count;
        return false;
    }

private:
    int m_key;
};

class MainWindowKeysTest : public MainWindowTest {
protected:
    // E pressed on the control with the focus, as the window system delivers it (with Ctrl
    // its text is the control character).
    static void press(Qt::KeyboardModifiers modifiers) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        const QString text = modifiers & Qt::ControlModifier ? QString(QChar(5)) : QString("e");
        QKeyEvent down(QEvent::KeyPress, Qt::Key_E, modifiers, text);
        QApplication::sendEvent(focus, &down);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_E, modifiers, text);
        QApplication::sendEvent(focus, &up);
        QApplication::processEvents();
    }
    void focus(QWidget& control) {
        m_window->activateWindow();
        QApplication::setActiveWindow(m_window.get());
        control.setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), &control);
    }
    // The grid's cell editor, when one is open.
    QWidget* cellEditor() {
        grid::SpreadView& grid = m_window->recipePanel().view();
        QWidget* focused = QApplication::focusWidget();
        return focused && focused != &grid && grid.isAncestorOf(focused) ? focused : nullptr;
    }
    // Makes the first cell that takes an edit the grid's current one; its text.
    std::string chooseEditableCell() {
        grid::SpreadView& grid = m_window->recipePanel().view();
        const QAbstractItemModel* cells = grid.model();
        for (int row = 0; row < cells->rowCount(); ++row)
            for (int col = 1; col < cells->columnCount(); ++col) {
                const QModelIndex index = cells->index(row, col);
                if (grid.isRowHidden(row) || grid.isColumnHidden(col) ||
                    !(cells->flags(index) & Qt::ItemIsEditable))
                    continue;
                grid.setCurrentIndex(index);
                if (grid.currentIndex() == index)
                    return index.data(Qt::EditRole).toString().toStdString();
            }
        ADD_FAILURE() << "no editable cell in the recipe grid";
        return {};
    }
};

TEST_F(MainWindowKeysTest, AltEOpensTheActiveCellAndEveryKeyReachesTheFocusedControl) {
    ASSERT_TRUE(load());
    chooseRecipe(RegionRecipe);
    grid::SpreadView& grid = m_window->recipePanel().view();
    ASSERT_TRUE(grid.isVisible()) << "the recipe shows in the grid";
    const std::string text = chooseEditableCell();
    auto& user = formstest::child<QLineEdit>(*m_window, "UserTxt");
    const QString operatorName = user.text();
    KeyCounter atUser(user, Qt::Key_E);
    KeyCounter atGrid(grid, Qt::Key_E);

    focus(user);
    press(Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(m_window->recipePanel().spread().EditMode());
    EXPECT_FALSE(cellEditor());
    EXPECT_EQ(QApplication::focusWidget(), &user);
    EXPECT_EQ(atUser.count, 1) << "Ctrl+Alt+E reaches the focused box";

    press(Qt::AltModifier);
    EXPECT_EQ(atUser.count, 2) << "Alt+E reaches the focused box too";
    EXPECT_EQ(user.text(), operatorName) << "and types nothing there";
    ASSERT_TRUE(cellEditor()) << "the active cell is open for editing";
    formstest::grab(*m_window, "capture_alt_e");
    EXPECT_TRUE(m_window->recipePanel().spread().EditMode());
    if (auto* editor = qobject_cast<QLineEdit*>(cellEditor())) {
        EXPECT_EQ(editor->text().toStdString(), text);
    }

    // From the grid itself: the cell opens with its text as it was, and the grid sees the key.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(cellEditor(), &escape);
    QApplication::processEvents();
    focus(grid);
    EXPECT_FALSE(m_window->recipePanel().spread().EditMode());
    press(Qt::AltModifier);
    EXPECT_EQ(atGrid.count, 1);
    ASSERT_TRUE(cellEditor());
    EXPECT_TRUE(m_window->recipePanel().spread().EditMode());
    if (auto* editor = qobject_cast<QLineEdit*>(cellEditor())) {
        EXPECT_EQ(editor->text().toStdString(), text) << "the key types nothing into the cell";
    }
}

} // namespace
} // namespace mainwindowtest
