// The rules of a template editor: the templates of one function type in the current project
// database, browsed with a navigator, edited in bound fields, created with their defaults,
// deleted, locked, marked as the default of their type, and pasted into the recipe-grid cell that
// opened the editor. The editor window shows the fields and forwards its buttons here; the editor
// tells the window when its fields or state change (Changed) and when it is unloaded (Unloaded).
// Edits are saved when another template is shown, on Paste and when the window is closed; Cancel
// discards them. Template names are taken as plain values throughout. User-interface thread only.
#pragma once

#include "capture/templates/TemplateEditors.h"
#include "platform/com/Variant.h"
#include "platform/ui/Event.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace dao {
class Database;
}
namespace grid {
class Spread;
}

namespace capture::templates {

inline constexpr const char* DuplicateNameMessage =
    " Duplicate Template Name used.  Please correct and try again.";
inline constexpr const char* InUseMessage =
    "This template is being referenced by one or more VEZO scripts.  It may not be deleted.";
inline constexpr const char* InUseQuestion =
    "This template is being referenced by one or more VEZO scripts.  Do you want to delete it "
    "all the same?";
inline constexpr const char* NoRecordMessage =
    "This button does not work until a record is created.";
inline constexpr const char* NameUsedMessage =
    "The Template Name is already used in this or another templates.  Please select an unused "
    "Template Name.";

class TemplateEditor {
public:
    TemplateEditor(const EditorDefinition& definition, std::shared_ptr<dao::Database> project);
    TemplateEditor(const TemplateEditor&) = delete;
    TemplateEditor& operator=(const TemplateEditor&) = delete;
    virtual ~TemplateEditor();

    const EditorDefinition& definition() const { return m_definition; }
    dao::Database& database() const { return *m_db; }

    // Loading: opens the set of the editor's type; an empty set gets a default template.
    void Open();

    // The opener's bindings. Ccontrol shows the first template named as the grid's current
    // cell reads, when it has text and such a template exists.
    void SetCcontrol(grid::Spread* grid);
    void SetCRow(int32_t row) { m_cRow = row; }
    void SetcCol(int32_t col) { m_cCol = col; }

    // The navigator: positions from 0 in the set's order; -1 with no template.
    int32_t Count() const { return int32_t(m_ids.size()); }
    int32_t Position() const { return m_position; }
    const std::string& NavigatorCaption() const { return m_caption; }
    // Each move first saves changed fields; a save that fails is reported and the move stops.
    void MoveFirst();
    void MovePrevious();
    void MoveNext();
    void MoveLast();

    // The bound fields as shown: templateName, CreateDate, LastModified, comment, o<n>, ov<n>,
    // s<n>. An edit is refused while the fields are locked.
    com::Variant Field(const std::string& name) const;
    void SetField(const std::string& name, const VARIANT& value);
    bool FieldsLocked() const { return m_fieldsLocked; }
    bool LockPressed() const { return m_lockPressed; }
    // "Yes" or "No" after the current template's default flag (editors with Set As Default).
    const std::string& DefaultText() const { return m_defaultText; }

    // The buttons.
    void New();
    void Delete();
    void Lock(bool pressed);
    void SetAsDefault();
    void Paste();
    void Cancel();
    // The window's close button: saves changed fields; false (the window stays) when that fails.
    bool Close();
    bool unloaded() const { return m_unloaded; }

    ui::Event<> Changed;
    ui::Event<> Unloaded;

protected:
    // The current template's ID; none without one.
    std::optional<int32_t> currentId() const;
    // Saves the changed fields of the current template (stamped LastModified in the editors
    // that stamp), in one transaction with what saveRelated adds; false after reporting the
    // duplicate-name message.
    bool saveChanges(bool stamp = true);
    // Shows the template at the position (or none) without saving.
    void show(int32_t position);
    // Re-reads the set of the editor's type.
    void reloadSet();
    void changed() { Changed.fire(); }
    void unload();

    // Hooks of the depth-profile editor.
    virtual void templateShown() {}
    // Inside the transaction of a save: the old and the new name of the current template.
    virtual void saveRelated(const com::Variant& oldName, const com::Variant& newName) {}
    // Inside the transaction of a delete.
    virtual void deleteRelated(const com::Variant& name) {}
    virtual bool checkBeforePaste() { return true; }
    // Stores edits of what belongs to the current template (before a move, Paste, close);
    // false after reporting a failure. discardRelated drops them (Cancel).
    virtual bool storeRelated() { return true; }
    virtual void discardRelated() {}
    // The name a new template gets.
    virtual com::Variant newTemplateName();

private:
    void addrec();
    void move(int32_t position);
    void readCurrent();
    void applyLockState();
    bool namedByOtherType(const std::string& name);
    bool namedByAnother(const std::string& name);
    bool inUse(const std::string& name);
    std::string templateList();
    void writeGrid();

    const EditorDefinition& m_definition;
    std::shared_ptr<dao::Database> m_db;
    std::vector<int32_t> m_ids; // the set, in its order
    int32_t m_position = -1;
    std::map<std::string, com::Variant> m_stored; // the current template as stored
    std::map<std::string, com::Variant> m_shown;  // as the bound fields show it
    std::set<std::string> m_edited;               // bound fields edited since shown
    std::string m_caption;
    std::string m_defaultText;
    bool m_fieldsLocked = false;
    bool m_lockPressed = false;
    bool m_unloaded = false;
    grid::Spread* m_grid = nullptr;
    int32_t m_cRow = 0;
    int32_t m_cCol = 0;
};

// Today's date, without the time of day.
DATE Today();

} // namespace capture::templates
