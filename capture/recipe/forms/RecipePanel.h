// The recipe's controls on screen: the recipe grid, the seven row buttons, the run, pause, stop
// and abort buttons, the two time boxes and the overwrite options, each a widget that follows
// its model (RecipeControls.h) and forwards its clicks. The recipe object is bound to the models
// (Controls()) and must be unbound before the panel goes; the main window places this panel,
// recipe_show shows it alone.
#pragma once

#include "capture/recipe/RecipeControls.h"
#include "capture/recipe/VezoScript.h"
#include "platform/grid/Spread.h"

#include <QWidget>
#include <map>
#include <memory>
#include <string>

class QAbstractButton;
class QLineEdit;

namespace grid {
class SpreadView;
}

namespace capture::recipeforms {

class RecipePanel : public QWidget {
public:
    explicit RecipePanel(QWidget* parent = nullptr);
    ~RecipePanel() override;

    // The models, for VezoScript::Bind.
    capture::recipe::VezoScript::Controls Controls();
    grid::Spread& spread() { return m_grid; }
    grid::SpreadView& view() { return *m_view; }
    capture::recipe::BoundControl& control(const std::string& name) { return *m_models.at(name); }

private:
    QAbstractButton* bindButton(QAbstractButton* button, const std::string& name);
    // An option button whose checked state is its model's Text ("True" or "False").
    QAbstractButton* bindOption(QAbstractButton* option, const std::string& name);
    QLineEdit* bindBox(QLineEdit* box, const std::string& name);

    grid::Spread m_grid;
    grid::SpreadView* m_view = nullptr; // a child of the panel
    std::map<std::string, std::unique_ptr<capture::recipe::BoundControl>> m_models;
    std::vector<ui::Subscription> m_subscriptions;
    capture::recipe::TabStrip m_tab;
    std::unique_ptr<capture::recipe::HintMenu> m_hints;
    capture::recipe::DataControl m_experimentRS;
    capture::recipe::DataControl m_expListRS;
};

} // namespace capture::recipeforms
