// The function types of recipe rows, in one table that the recipe grid, its editor launch and the
// template editors share: each code as a row's FuncType holds it, the template editor that edits
// its templates (with the TemplateType those templates carry), whether the grid builds the row
// without a template chooser (and the fixed parameters it then gets), and which scan-time rule
// a row of the type follows. Codes compare without regard to letter case and untrimmed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace capture {

// How a row's scan time is computed (the recipe grid's time rules).
enum class ScanTimeRule { None, Scanned, Unscanned };

// How the editor of a type is opened from the grid.
enum class EditorLaunch {
    None,          // the type has no editor
    Standard,      // placed over the template cell, bound, then shown
    ShownFirst,    // shown first, then placed and bound (the I/O editor)
    PositionTable, // the position table, with the motion panel's checks
};

// Parameter n of a template-less row (n from 1, in the table's order), shown in column n + 1.
struct FixedParameter {
    const char* caption; // blanks included, as the rows store them
    const char* value;
};

struct FunctionType {
    const char* code;                    // the recipe row's FuncType
    const char* templateType;            // TemplateType of its templates; empty: no templates
    const char* editor;                  // form name of its editor; empty: none
    const char* editorCaption;           // the editor's window caption
    EditorLaunch launch;                 // how the grid opens the editor
    bool templateLess;                   // the grid builds no template chooser for the row
    ScanTimeRule scanTime;               // the rule of its Scan Time
    std::vector<FixedParameter> fixed{}; // parameters set when a template-less type is chosen
    std::vector<const char*> aliases{};  // other spellings that name the type (earlier editors')
};

// Every function type, in the order the editor launch and the layouts list them.
const std::vector<FunctionType>& FunctionTypes();

// The type of a code or alias, null for a code the table does not know.
const FunctionType* FindFunctionType(std::string_view code);
// The type whose editor is the form of that name, null for none.
const FunctionType* FindEditorType(std::string_view editorName);

// Whether the grid builds a row of that code without a template chooser and gives it the type's
// fixed parameters: the code itself names such a type (another spelling of it does not, so that
// a row spelled as its editor is gets the chooser of the type's templates and its editor).
bool IsTemplateLess(std::string_view code);

// The function types of the region templates' layouts.
bool IsScannedRegion(std::string_view code);   // "Survey", "ResHi", "HiSen"
bool IsUnscannedRegion(std::string_view code); // "UnScanned"

// The template type whose templates a row of that function type lists and copies: the table's,
// or the code itself for a code the table does not know.
std::string TemplateTypeOf(std::string_view code);

} // namespace capture
