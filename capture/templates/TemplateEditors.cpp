/*
 * Builds one constant table of editor definitions on first request and hands out that same table
 * afterwards. Each row takes its template type from the function-type table while the rows are
 * being made, so a form unknown there makes the request throw instead of giving an incomplete
 * table. FindEditor searches through EditorDefinitions, so it can be the call that triggers the
 * build. The table is not changed once built, which keeps the pointers and references handed out
 * usable until the program ends.
 */
#include "capture/templates/TemplateEditors.h"

#include "capture/globals/FunctionTypes.h"
#include "platform/com/CaseInsensitive.h"

#include <stdexcept>

namespace capture::templates {

namespace {

// Counts from 1, as the o, ov and s field numbers do: upTo(3) gives {1, 2, 3}, and upTo(0) gives
// an empty list.
std::vector<int> upTo(int last) {
    std::vector<int> numbers;
    for (int n = 1; n <= last; ++n)
        numbers.push_back(n);
    return numbers;
}

// The template type of an editor, from the function-type table.
const char* typeOf(const char* form) {
    const capture::FunctionType* type = capture::FindEditorType(form);
    // Throwing here leaves the table unbuilt, so no row can carry a null template type; the next
    // call of EditorDefinitions tries the build again.
    if (!type)
        throw std::logic_error(std::string("no function type has the editor ") + form);
    // The row keeps this pointer, not a copy of the text, so the function type's string has to
    // live as long as the table.
    return type->templateType;
}

// These are captions 2 to 8; the first differs between editors and is passed to regionCaptions.
const char* const scannedCaptions[] = {"Wnd Width", "Spot Size", "Scans",    "Res#",
                                       "Ev/Step",   "Tm/Step",   "Scan Time"};

// regionCaptions("CBE") gives CBE followed by the seven shared captions, eight in all, to pair
// with the eight default values in the rows that use it.
std::vector<const char*> regionCaptions(const char* start) {
    std::vector<const char*> captions{start};
    captions.insert(captions.end(), std::begin(scannedCaptions), std::end(scannedCaptions));
    return captions;
}

// Rows are filled by position, in the order of EditorDefinition's fields. Neighbouring fields
// often share a type, such as the number lists and the bools, so two swapped values would still
// compile. In the HiresDlg row, captions and values run to 8 but flags only to 7, so parameter 8
// gets a value box and no check box.
std::vector<EditorDefinition> makeSpecs() {
    using L = LockButton;
    using P = PasteCheck;
    const char* const unscannedNote =
        "Detector Width and EV/Channel are computed from Calibration values.";
    return {
        {"HiresDlg",
         "HiRes Scan Dialog",
         typeOf("HiresDlg"),
         8,
         upTo(8),
         upTo(7),
         {},
         L::TwoState,
         true,
         false,
         P::OtherType,
         false,
         "",
         {},
         {"", regionCaptions("CBE"), {"285", "20", "300", "15", "2", "0.02", "100", ""}, 8, {}}},
        {"HiSenDlg",
         "High Sensitivity Dialog",
         typeOf("HiSenDlg"),
         8,
         upTo(8),
         upTo(7),
         {},
         L::TwoState,
         true,
         false,
         P::OtherType,
         false,
         "",
         {},
         {"", regionCaptions("LBE"), {"285", "40", "300", "5", "2", "0.4", "100", ""}, 8, {}}},
        {"Survey",
         "Survey Dialog",
         typeOf("Survey"),
         8,
         upTo(8),
         upTo(8),
         {},
         L::TwoState,
         true,
         false,
         P::OtherType,
         false,
         "",
         {},
         {"", regionCaptions("LBE"), {"0", "1000", "800", "5", "4", "1", "100", ""}, 8, {}}},
        {"UnScanned",
         "UnScanned Dialog",
         typeOf("UnScanned"),
         8,
         upTo(8),
         upTo(7),
         {2, 6},
         L::TwoState,
         true,
         false,
         P::OtherType,
         false,
         unscannedNote,
         {},
         {"",
          {"CBE", "Det Width", "Spot Size", "Time", "Res#", "Ev/Chnl", "Tm/Step", "Scan Time"},
          {"285", "20", "800", "00:15", "4", "0.156", "100", ""},
          8,
          {2, 6}}},
        {"Scanned",
         "Scanned Dialog",
         typeOf("Scanned"),
         6,
         upTo(6),
         upTo(6),
         {},
         L::TwoState,
         false,
         false,
         P::Own,
         true,
         "",
         {},
         {"",
          {"LBE", "Window Width", "Spot Size", "Scans/Time", "Res#", "EV/Step"},
          {"285", "40", "300", "01:00", "4", "1"},
          0,
          upTo(6)}},
        {"IOControl",
         "System Dialog",
         typeOf("IOControl"),
         2,
         {1, 2},
         {1, 2},
         {},
         L::TwoState,
         false,
         false,
         P::None,
         true,
         "",
         {},
         {"", {"Aperture", "Interlock"}, {"OFF", "OFF"}, 0, {1, 2}}},
        {"Netralizer",
         "Neutralizer Dialog",
         typeOf("Netralizer"),
         6,
         {1},
         {1},
         {},
         L::TwoState,
         false,
         false,
         P::None,
         true,
         "",
         {{1, "ov1", {"Continuous", "Off"}}},
         {"", {"Neutralizer", "Emission", "Energy"}, {"Off", "0", "0"}, 0, {1, 2, 3}}},
        {"frmSystem",
         "System Dialog",
         typeOf("frmSystem"),
         6,
         {1, 2},
         {1, 2},
         {},
         L::None,
         false,
         true,
         P::None,
         true,
         "",
         {{1, "Aperture", {"None", "Fixed", "Both"}}, {2, "Interlock", {"On", "Off"}}},
         {"", {"Aperture", "Interlock"}, {"None", "Off"}, 0, {1, 2}}},
        {"Etch",
         "Etch Dialog",
         typeOf("Etch"),
         4,
         upTo(4),
         upTo(4),
         {},
         L::None,
         false,
         true,
         P::None,
         true,
         "",
         {{1, "ov1", {"Continuous", "Off"}}},
         {"",
          {"Etch", "Emission", "Energy", "Rotation"},
          {"00:01:00", "0", "0", "No"},
          0,
          upTo(4)}},
        {"frmDepthProfile",
         "Depth Profile Dialog",
         typeOf("frmDepthProfile"),
         8,
         upTo(8),
         upTo(8),
         {},
         L::OneWay,
         true,
         false,
         P::Regions,
         false,
         "",
         {},
         {"New Template",
          {"Spot Size", "Etch", "Flood Gun", "Cycles", "Rotate"},
          {"400", "0", "off", "1", "no"},
          0,
          upTo(6)}},
    };
}

} // namespace

const std::vector<EditorDefinition>& EditorDefinitions() {
    // A local static is initialised once, on the first call, even with several threads; the
    // function-type table is therefore needed only from then on.
    static const std::vector<EditorDefinition> specs = makeSpecs();
    return specs;
}

// The first row whose name matches wins. The result points into the shared table, so the caller
// must not delete it.
const EditorDefinition* FindEditor(std::string_view form) {
    for (const EditorDefinition& definition : EditorDefinitions())
        if (com::equalsNoCase(definition.form, form))
            return &definition;
    return nullptr;
}

} // namespace capture::templates
