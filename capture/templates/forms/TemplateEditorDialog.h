// The window of a template editor (HiresDlg, HiSenDlg, Survey, UnScanned, Scanned, IOControl,
// Netralizer, frmSystem, Etch and frmDepthProfile), built from the editor's row of the editors'
// table: the navigator, the bound fields, the buttons and, for depth profiles, the grid of region
// rows. It shows the rules' state (TemplateEditor.h) and forwards the user's edits and buttons;
// it unloads itself when the editor is done.
#pragma once

#include "capture/templates/DepthProfileEditor.h"
#include "capture/templates/TemplateEditor.h"
#include "platform/forms/Form.h"

#include <QDialog>
#include <map>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace capture::templatesforms {

class TemplateEditorDialog : public forms::Form<QDialog> {
public:
    // The editor of that form name over the project database; the set is opened at once (the
    // form's load).
    TemplateEditorDialog(const capture::templates::EditorDefinition& definition,
                         std::shared_ptr<dao::Database> project, QWidget* parent = nullptr);
    ~TemplateEditorDialog() override;

    capture::templates::TemplateEditor& editor() { return *m_editor; }
    // The depth-profile editor, null for the others.
    capture::templates::DepthProfileEditor* depthProfile() { return m_depthProfile; }

protected:
    bool QueryUnload(forms::UnloadMode mode) override;

private:
    void buildLayout();
    QWidget* buildFields();
    QWidget* buildRegions();
    void refresh();
    void showRegions();
    void edited(const std::string& field, const com::Variant& value);

    const capture::templates::EditorDefinition& m_definition;
    std::unique_ptr<capture::templates::TemplateEditor> m_editor;
    capture::templates::DepthProfileEditor* m_depthProfile = nullptr;
    ui::Subscription m_changed;
    ui::Subscription m_unloaded;
    bool m_showing = false;

    QLabel* m_position = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_created = nullptr;
    QLineEdit* m_modified = nullptr;
    QPlainTextEdit* m_comment = nullptr;
    std::map<int, QLineEdit*> m_captions;
    std::map<int, QLineEdit*> m_values;
    std::map<int, QComboBox*> m_lists;
    std::map<int, QCheckBox*> m_flags;
    QToolButton* m_lock = nullptr;
    QLineEdit* m_defaultText = nullptr;
    QTableWidget* m_regions = nullptr;
};

// The editor of a form name over the project database, loaded and owned by the Forms collection
// (deleted after its unload); null for a name that is no template editor.
TemplateEditorDialog* LoadTemplateEditor(const std::string& form,
                                         std::shared_ptr<dao::Database> project);

} // namespace capture::templatesforms
