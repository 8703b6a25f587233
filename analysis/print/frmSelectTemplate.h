// The template choice form frmSelectTemplate ("Select Template Dialog"): seven picture buttons
// for the standard templates, "Browse" for a custom one, "Save and Close" and "Cancel". The form
// shows and forwards; its rules are TemplateSelection's. prSelectTemplate loads it, hands it the
// current template (LoadTempName), shows it modally and reads TemplateName and TemplatePath.
#pragma once

#include "analysis/print/TemplateSelection.h"

#include <QDialog>
#include <array>

class QLabel;
class QLineEdit;
class QPushButton;

class frmSelectTemplate : public QDialog {
public:
    // standardFolder: the program folder's Templates folder, ending with the separator.
    explicit frmSelectTemplate(std::string standardFolder, QWidget* parent = nullptr);

    void LoadTempName(const std::string& name, const std::string& folder);
    const std::string& TemplateName() const { return m_rules.TemplateName(); }
    const std::string& TemplatePath() const { return m_rules.TemplatePath(); }

    QPushButton* cmdBtn1(int index) const { return m_buttons[static_cast<size_t>(index)]; }
    QLineEdit* txtNameTemplate() const { return m_name; }
    QLabel* lblStandardVsCustom() const { return m_kind; }
    const analysis::TemplateSelection& rules() const { return m_rules; }

    void clickStandard(int index);
    void browse();
    void saveAndClose();
    void cancel();

private:
    void showChoice();

    analysis::TemplateSelection m_rules;
    std::array<QPushButton*, analysis::TemplateSelection::ButtonCount> m_buttons{};
    QLineEdit* m_name;
    QLabel* m_kind;
};
