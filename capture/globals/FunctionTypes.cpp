/*
 * Keeps the table of function types and answers every question about a code by searching it from
 * the top. FindFunctionType matches a row's code or one of its aliases, and the predicates and
 * TemplateTypeOf build on it, while FindEditorType searches by form name instead. A code without a
 * row gives null, false or, from TemplateTypeOf, the code itself.
 */
#include "capture/globals/FunctionTypes.h"

#include "platform/com/CaseInsensitive.h"

namespace capture {

namespace {

std::vector<FunctionType> makeTable() {
    using L = EditorLaunch;
    using T = ScanTimeRule;
    // Absent texts are empty strings and must not be null, because the lookups read the first
    // character of editor and templateType unchecked. The order of the fixed parameters sets their
    // columns: for IOSystem, Aperture goes to column 2, XRay to 3 and Interlock to 4.
    return {
        {"ResHi", "ResHi", "HiresDlg", "HiRes Scan Dialog", L::Standard, false, T::Scanned},
        {"Depth Profile", "Depth Profile", "frmDepthProfile", "Depth Profile Dialog", L::Standard,
         false, T::None},
        {"HiSen", "HiSen", "HiSenDlg", "High Sensitivity Dialog", L::Standard, false, T::Scanned},
        {"Scanned", "Scanned", "Scanned", "Scanned Dialog", L::Standard, false, T::None},
        {"UnScanned", "UnScanned", "UnScanned", "UnScanned Dialog", L::Standard, false,
         T::Unscanned},
        {"Survey", "Survey", "Survey", "Survey Dialog", L::Standard, false, T::Scanned},
        {"System", "System", "frmSystem", "System Dialog", L::Standard, true, T::None},
        {"Etch",
         "Etch",
         "Etch",
         "Etch Dialog",
         L::Standard,
         true,
         T::None,
         {{"Etch   ", "Off"}, {"Rotation", "Off"}}},
        {"Neutralizer",
         "Neutralizer",
         "Netralizer",
         "Neutralizer Dialog",
         L::Standard,
         true,
         T::None,
         {{"Flood  ", "Off"}},
         {"Netralizer"}},
        {"PT M", "PT M", "TblPosM", "", L::PositionTable, false, T::None},
        {"IOSystem",
         "IOControl",
         "IOControl",
         "System Dialog",
         L::ShownFirst,
         true,
         T::None,
         {{"Aperture", "None"}, {"XRay", "Operate"}, {"Interlock", "Off"}}},
        {"label", "", "", "", L::None, true, T::None, {{"Label   ", ""}}},
        {"Bloop", "", "", "", L::None, true, T::None, {{"Destination", ""}, {"Criteria", ""}}},
        {"xpause", "", "", "", L::None, true, T::None, {{"Label   ", ""}}},
    };
}

bool same(std::string_view a, std::string_view b) {
    return com::equalsNoCase(a, b);
}

} // namespace

const std::vector<FunctionType>& FunctionTypes() {
    // Built on the first call and constant from then on, so the pointers the Find functions return
    // stay valid while the program runs.
    static const std::vector<FunctionType> table = makeTable();
    return table;
}

const FunctionType* FindFunctionType(std::string_view code) {
    for (const FunctionType& type : FunctionTypes()) {
        if (same(type.code, code))
            return &type;
        for (const char* alias : type.aliases)
            if (same(alias, code))
                return &type;
    }
    return nullptr;
}

// Rows without an editor are passed over, so an empty name finds nothing rather than the label
// row.
const FunctionType* FindEditorType(std::string_view editorName) {
    for (const FunctionType& type : FunctionTypes())
        if (*type.editor && same(type.editor, editorName))
            return &type;
    return nullptr;
}

// "neutralizer" gives true; "Netralizer" finds the same row through its alias but fails the
// comparison with the code, so it gives false.
bool IsTemplateLess(std::string_view code) {
    const FunctionType* type = FindFunctionType(code);
    return type && type->templateLess && same(type->code, code);
}

// The scan-time rule decides, not the name: the code "Scanned" has the rule None and gives false.
bool IsScannedRegion(std::string_view code) {
    const FunctionType* type = FindFunctionType(code);
    return type && type->scanTime == ScanTimeRule::Scanned;
}

bool IsUnscannedRegion(std::string_view code) {
    const FunctionType* type = FindFunctionType(code);
    return type && type->scanTime == ScanTimeRule::Unscanned;
}

// "IOSystem" gives "IOControl" and the alias "Netralizer" gives "Neutralizer". A known type
// without templates, such as "label", also gets its own code back, in the caller's spelling.
std::string TemplateTypeOf(std::string_view code) {
    const FunctionType* type = FindFunctionType(code);
    return type && *type->templateType ? type->templateType : std::string(code);
}

} // namespace capture
