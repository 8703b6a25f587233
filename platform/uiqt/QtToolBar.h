// The tool bar of a window on Qt: each band a QToolBar (a QMenuBar for a menu band), each tool a
// QAction, named as the band and the tool (object names); a drop-down is a tool button with a
// QMenu, a text box a QLineEdit, a combo box a QComboBox, a label a QLabel, each the default widget
// of a QWidgetAction. The bands stack from the top in layout order. The state and its rules are
// ui::ToolBar's; this widget shows them and reports clicks, committed texts (Return or leaving the
// box, a combo box's choice) and layouts. Accelerators act only through PreviewKeyDown (see
// KeyPreview). The widget of a text box, combo box or label carries the tool's name too; a box's
// caption is its placeholder. A combo box shows the item its text names (without regard to case),
// or none.
#pragma once

#include "platform/ui/ToolBar.h"

#include <QWidget>
#include <unordered_map>
#include <vector>

class QAction;
class QMenu;
class QToolBar;
class QVBoxLayout;

namespace ui {

class QtToolBar : public QWidget, public ToolBar {
public:
    explicit QtToolBar(const ToolBarLayout& layout, QWidget* parent = nullptr);
    ~QtToolBar() override;

    // Applies the bands' visibility to the layout and takes the height it needs.
    void RecalcLayout() override;
    int32_t FirstBandHeight() const override;

    QWidget& bandWidget(const Band& band) const; // the QToolBar or QMenuBar
    QAction& action(const Tool& tool) const;

protected:
    void toolChanged(Tool& tool, ToolProperty property) override;
    void bandChanged(Band& band) override;

private:
    void addTool(QWidget& container, Tool& tool);
    QAction* makeAction(QWidget& container, Tool& tool);
    QAction* makeDropDown(QWidget& container, Tool& tool);
    QAction* makeWidgetAction(QWidget& container, Tool& tool);
    QWidget* makeToolWidget(Tool& tool);
    void showText(Tool& tool);
    void showCaption(Tool& tool);

    QVBoxLayout* layout_;
    QWidget* makeBandWidget(const Band& band);

    std::vector<QWidget*> bandWidgets_; // children of this widget, in band order
    std::unordered_map<const Tool*, QAction*> actions_;
    std::vector<QMetaObject::Connection> reports_; // from the widgets to the tools
};

} // namespace ui
