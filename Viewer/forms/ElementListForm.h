// The "Element List" window (frmElementList): the tool window of the marking modes, showing the
// element list model (Viewer/modes/ElementList.h) at the positions of its design. Its widgets
// call the model's control events; it shows the model again after each of them and whenever the
// model reports a change. Closing it by its frame unloads the model; when the model unloads, the
// window goes with it. installElementListForm makes the model's window from then on.
#pragma once

#include "Viewer/forms/ModelWindow.h"

#include <QWidget>
#include <array>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace viewer {
class ElementList;
}

namespace viewerforms {

class frmElementList : public ModelForm<viewer::ElementList> {
public:
    explicit frmElementList(viewer::ElementList& model, QWidget* parent = nullptr);

    // Shows the model's state: caption, place, options, boxes, buttons and scroll position.
    void showModel() override;

    // The controls, for the tests.
    QPushButton& ESelectBtn(int index) { return *m_buttons.at(static_cast<std::size_t>(index)); }
    QPushButton& CloseBtn() { return *m_close; }
    QPushButton& Slammer() { return *m_slammer; }
    QPushButton& findBtn() { return *m_find; }
    QPushButton& MeasureBtn() { return *m_measure; }
    QPushButton& UndoBtn() { return *m_undo; }
    QPushButton& ApplyBtn() { return *m_apply; }
    QLineEdit& txtOffset() { return *m_offset; }
    QLineEdit& txtBeShift() { return *m_beShift; }
    QLineEdit& findTxt() { return *m_findText; }
    QCheckBox& AddThird() { return *m_addThird; }
    QButtonGroup& BGck() { return *m_background; }
    QScrollArea& SSScroll1() { return *m_scroll; }

protected:
    // The frame, the session's end or another form's code closes the window: the model unloads.
    bool Unload() override;

private:
    void buildLayout();
    QWidget& buildButtonList();
    void showButtons();
    void showScrollPosition();

    int m_shownLeft = -1;
    int m_shownTop = -1;
    int m_shownScroll = -1;

    // The widgets, owned by the window.
    QButtonGroup* m_background = nullptr;
    QPushButton* m_close = nullptr;
    QLineEdit* m_offset = nullptr;
    QPushButton* m_slammer = nullptr;
    QLineEdit* m_beShift = nullptr;
    QPushButton* m_measure = nullptr;
    QPushButton* m_undo = nullptr;
    QPushButton* m_apply = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_buttonList = nullptr;
    std::array<QPushButton*, 41> m_buttons{};
    QLineEdit* m_findText = nullptr;
    QPushButton* m_find = nullptr;
    QCheckBox* m_addThird = nullptr;
};

// The window of the library's element list, from its next load on.
void installElementListForm();

} // namespace viewerforms
