// The ten template editors of the capture program, in one table: each editor's form name and
// window caption, the function type whose templates it edits (from the function-type table), the
// parameters it shows, its buttons and checks, and the default template it writes for a new
// template. The editor rules (TemplateEditor.h) and the editor windows are built from it.
#pragma once

#include <string_view>
#include <vector>

namespace capture::templates {

enum class LockButton {
    None,     // no lock button
    TwoState, // locks and unlocks
    OneWay,   // locks for good, after a question
};

enum class PasteCheck {
    None,      // saves at once
    OtherType, // no template of another function type may hold the name
    Own,       // no other template at all may hold the name
    Regions,   // the depth-profile regions are checked first
};

// A value offered in a list that also takes typed text.
struct ValueList {
    int parameter; // n of ov<n>
    const char* control;
    std::vector<const char*> items;
};

// What addrec writes for a new template.
struct DefaultTemplate {
    const char* name; // empty: no name (Null)
    std::vector<const char*> captions;
    std::vector<const char*> values;
    int flagsWritten;           // s1..s<flagsWritten> are written, false unless listed true
    std::vector<int> flagsTrue; // the flags written true
};

struct EditorDefinition {
    const char* form;            // the form's name, as the launch and IsFormLoaded know it
    const char* caption;         // its window caption
    const char* templateType;    // the TemplateType of its templates
    int captions;                // o1..o<captions> shown read-only
    std::vector<int> values;     // the ov<n> shown
    std::vector<int> flags;      // the s<n> shown
    std::vector<int> fixedFlags; // of those, shown but not editable
    LockButton lock;
    bool defaultButton;     // Set As Default with Defaulttxt
    bool refuseDeleteInUse; // a template named by a recipe row cannot be deleted
    PasteCheck paste;
    bool stamps;      // LastModified := today when changed fields are saved
    const char* note; // a fixed note shown in place of the comment; empty: none
    std::vector<ValueList> lists;
    DefaultTemplate defaults;
};

const std::vector<EditorDefinition>& EditorDefinitions();
// The editor of that form name (without regard to case), null for none.
const EditorDefinition* FindEditor(std::string_view form);

} // namespace capture::templates
