// The control panel sheet of the set-up form: its cells and objects, the fill from the
// spectrometer, the idle handlers and the setters of resolution, binding energy, V0 and V1.
#include "VtSetup/ControlForm.h"
#include "VtSetup/ErrorReporting.h"
#include "common/Exception.h"
#include "common/HrCheck.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vtsetup {

namespace {

using sheet::ObjectType;

// Rows count from 1 here, while PanelObjects and the layout tables count from 0, so the control
// for sheet row 8 sits at y 7.
struct PanelRow {
    int row;
    const char* label;
    const char* value; // the design value of column B, null for none
};

// The row numbers are repeated as literals in FillControlPanel, SheetControlPanelEndEdit and the
// setters, so moving a row means changing those too. Row 13, for example, is read back by Read
// Once.
constexpr PanelRow PanelRows[] = {
    {1, "Spectrometer Control Panel", nullptr},
    {3, "CenterBe", "278"},
    {4, "WindowWidth", "20"},
    {5, "NumberOfPoints", "128"},
    {6, "Nscans | Nreads", "1"},
    {7, "Resolution", "1"},
    {8, "Scanned", nullptr},
    {9, "HorizLinearization", nullptr},
    {10, "Dithered", nullptr},
    {11, "Signature", nullptr},
    {12, "Play Mode", nullptr},
    {13, "BindingEnergy", "278"},
    {14, "Resolution", nullptr},
    {15, "Vr", nullptr},
    {16, "V1", nullptr},
    {17, "Vr long", nullptr},
    {18, "V1 long", nullptr},
    {19, "pass energy", nullptr},
    {21, "FilterCoefficient", "0"},
    {22, "Accessories", nullptr},
    {23, "Xray", "XRayOff"},
    {24, "Aperture", "None"},
    {25, "FloodGun", nullptr},
    {26, "IonGun", nullptr},
    {27, "Interlock", nullptr},
    {28, "AccessoryMask", nullptr},
};

struct PanelObject {
    int id;
    const char* name;
    ObjectType type;
    double x1, y1, x2, y2; // the design place, fractional cell coordinates from 0
    // For a drop-down this is the item list, parted by semicolons; for the other types it is the
    // caption.
    const char* text;
};

// List items are matched to hardware values by position: LB_Res index 0 means resolution 1, and
// the indexes of LB_Aperture and LB_Xray are cast straight to EnumAperture and EnumSpotSize.
// Reordering the items changes what is sent to the instrument.
constexpr PanelObject PanelObjects[] = {
    {panel::CB_Scanned, "CB_Scanned", ObjectType::CheckBox, 1, 7, 2, 8, ""},
    {panel::CB_HL, "CB_HL", ObjectType::CheckBox, 1, 8, 2, 9, ""},
    {panel::CB_Dither, "CB_Dither", ObjectType::CheckBox, 1, 9, 2, 10, ""},
    {panel::CB_Sig, "CB_Sig", ObjectType::CheckBox, 1, 10, 2, 11, ""},
    {panel::LB_Res, "LB_Res", ObjectType::DropDown, 1, 6, 2, 7, "1;2;3;4;5"},
    {panel::BT_Accumulate, "BT_Accumulate", ObjectType::Button, 0, 1, 1.55, 2,
     "Start Accumulation"},
    {panel::CB_Pause, "CB_Pause", ObjectType::CheckBox, 1.6, 1, 2.6, 2, "Pause"},
    {panel::LB_Res2, "LB_Res2", ObjectType::DropDown, 1, 13, 2, 14, "1;2;3;4;5"},
    {panel::BT_ReadOnce, "BT_ReadOnce", ObjectType::Button, 1, 19, 3, 20, "Read Once"},
    {panel::CB_Collect, "CB_Collect", ObjectType::CheckBox, 0, 19, 1, 20, "Collect Data"},
    {panel::LB_Aperture, "LB_Aperture", ObjectType::DropDown, 1, 23, 2, 24, "None;One;Both"},
    {panel::CB_Fg, "CB_Fg", ObjectType::CheckBox, 1, 24, 2, 25, ""},
    {panel::CB_IonGun, "CB_IonGun", ObjectType::CheckBox, 1, 25, 2, 26, ""},
    {panel::CB_Interlock, "CB_Interlock", ObjectType::CheckBox, 1, 26, 2, 27, ""},
    {panel::LB_Xray, "LB_Xray", ObjectType::DropDown, 1, 22, 2, 23,
     "XRayOff;XRay100;XRay200;XRay400;XRay800;XRay50;XRayL;XRayL2;XRayL3"},
    {panel::CB_XrayOperate, "CB_XrayOperate", ObjectType::CheckBox, 2, 22, 3, 23, "Operate"},
};

// The layout tables: identifier, 0-based row and column, move flag; the check boxes first, then
// the lists.
struct LayoutEntry {
    int id;
    int row;
    int col;
    bool move;
};

constexpr LayoutEntry CheckBoxLayout[] = {
    {panel::CB_Scanned, 7, 1, true},    {panel::CB_HL, 8, 1, true},
    {panel::CB_Dither, 9, 1, true},     {panel::CB_Sig, 10, 1, true},
    {panel::CB_Pause, 1, 1, false},     {panel::CB_Collect, 19, 0, false},
    {panel::CB_Fg, 24, 1, true},        {panel::CB_IonGun, 25, 1, true},
    {panel::CB_Interlock, 26, 1, true}, {panel::CB_XrayOperate, 22, 2, false},
};

constexpr LayoutEntry ListLayout[] = {
    {panel::LB_Res, 6, 1, true},
    {panel::LB_Res2, 13, 1, true},
    {panel::LB_Aperture, 23, 1, true},
    {panel::LB_Xray, 22, 1, true},
};

// The cell number of a cell, (row - 1) * 5 + (column - 1).
constexpr int cellNumber(int row, int col) {
    // The factor 5 is the column limit set in LayoutControlPanel, so each cell gets its own
    // number: row 13, column 2 gives 12 * 5 + 1 = 61. Being constexpr, it can serve as a case
    // label in SheetControlPanelEndEdit.
    return (row - 1) * 5 + (col - 1);
}

// The leading decimal number of a text, as strtod reads it; false when none is there.
bool leadingDouble(const std::string& text, double& value) {
    // Text after the number is ignored, so "20 eV" gives 20, while "abc" and an empty text return
    // false and leave value at 0.
    const char* start = text.c_str();
    char* end = nullptr;
    value = std::strtod(start, &end);
    return end != start;
}

// Reads base 10 and stops at the first character that does not fit: "12.7" gives 12 and is
// accepted, "x1" is refused.
bool leadingInteger(const std::string& text, long& value) {
    const char* start = text.c_str();
    char* end = nullptr;
    value = std::strtol(start, &end, 10);
    return end != start;
}

std::string panelHexCode(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof(text), "%08X", static_cast<unsigned>(hr));
    return text;
}

// The cast shows a negative word as its two's complement bits, so -1 becomes 0xFFFFFFFF or
// 0xffffffff. The accessory mask is shown in capitals, the long values of V0 and V1 in small
// letters.
std::string panelHexWord(LONG word, bool upper) {
    char text[16];
    std::snprintf(text, sizeof(text), upper ? "0x%X" : "0x%x", static_cast<unsigned>(word));
    return text;
}

} // namespace

// Builds the sheet in order: cells, objects, corrected positions, handlers, then the accessory
// state if a spectrometer is present. The objects must exist before they are moved or filled,
// because both steps address them by their panel identifiers.
void TSpControllerForm::LayoutControlPanel() {
    sheet::F1Book& book = SheetControlPanel;
    book.SetMaxCol(5);
    book.SetMaxRow(28);
    book.SetColWidth(1, 4096);
    book.SetColWidth(2, 2800);
    book.SetColWidth(3, 1800);
    for (const PanelRow& row : PanelRows) {
        book.SetTextRC(row.row, 1, row.label);
        if (row.value)
            book.SetEntryRC(row.row, 2, row.value);
    }
    book.SetActiveCell(1, 1);
    // SetFont is given no cell, so the SetActiveCell before each call chooses what it formats: the
    // headings in rows 1, 12 and 22.
    book.SetFont("Arial", 10, true, false, false, false, 0, false, false);
    for (int row : {12, 22}) {
        book.SetActiveCell(row, 1);
        book.SetFont("Arial", 10, true, false, false, false, 0, false, false);
    }
    for (const PanelObject& object : PanelObjects) {
        // The object is asked for under its panel identifier, and the layout steps below,
        // FillControlPanel and the switches in the handlers use that constant instead of the
        // returned id. They depend on the two being the same.
        const int id =
            book.ObjCreate(object.type, object.x1, object.y1, object.x2, object.y2, object.id);
        book.SetObjName(id, object.name);
        if (object.type == ObjectType::DropDown) {
            book.SetObjItems(id, object.text);
            book.SetObjValue(id, 0);
        } else {
            book.SetObjText(id, object.text);
        }
    }

    // 1. The moved check boxes start 0.2 column into their column and are 480 width units wide.
    const int anchorCol = static_cast<int>(book.Object(panel::CB_Scanned).x1) + 1;
    // With the width of 2800 set above, r is 480 / 2800, about 0.171, so CB_Scanned runs from x
    // 1.2 to about 1.371 and from y 7 to 8. Dividing by the actual width keeps the boxes the same
    // size if the column is changed; a width of zero skips the moves.
    const int width = book.ColWidth(anchorCol);
    if (width > 0) {
        const double r = 480.0 / width;
        for (const LayoutEntry& entry : CheckBoxLayout)
            if (entry.move)
                book.SetObjPos(entry.id, entry.col + 0.2, entry.row, entry.col + 0.2 + r,
                               entry.row + 1);
    }
    // 2. The lists fill exactly their column, from their row to their bottom edge.
    for (const LayoutEntry& entry : ListLayout) {
        double x1, y1, x2, y2;
        book.ObjPos(entry.id, x1, y1, x2, y2);
        // The floor drops any fraction of the left edge, so a list with x1 of 1 spans 1 to 2. The
        // bottom edge is read back first because SetObjPos sets all four coordinates at once.
        const double x = std::floor(x1);
        book.SetObjPos(entry.id, x, entry.row, x + 1, y2);
    }
    // 3.
    book.SetObjVisible(panel::CB_Pause, false);
    book.SetActiveCell(3, 2);
    AttachIdlePanelHandlers();
    // 4.
    if (Spectrometer)
        FillControlPanel();
}

void TSpControllerForm::AttachIdlePanelHandlers() {
    sheet::F1Book& book = SheetControlPanel;
    book.SetOnStartEdit({});
    book.SetOnEndEdit([this](std::string& entry, bool& cancel) {
        // Refusal is set before RunHandler is entered, so an edit handler that is left early by an
        // exception does not let the text into the cell.
        cancel = true;
        RunHandler([&] { SheetControlPanelEndEdit(entry, cancel); });
    });
    book.SetOnObjClick(
        [this](const std::string&, int id) { RunHandler([&] { SheetControlPanelObjClick(id); }); });
    book.SetOnObjValueChanged([this](const std::string&, int id) {
        RunHandler([&] { SheetControlPanelObjValueChanged(id); });
    });
}

// Refreshes the accessory rows 23 to 28 only; resolution, binding energy and the supply rows are
// left to the setters. Without a spectrometer the sheet stays as it is.
void TSpControllerForm::FillControlPanel(bool fromSetController) {
    if (!Spectrometer)
        return;
    sheet::F1Book& book = SheetControlPanel;
    LONG mask = 0;
    SETUP_HRCHECK(Spectrometer->get_AccessoryMask(&mask));
    book.SetTextRC(28, 2, panelHexWord(mask, true));

    EnumAperture aperture = ApNone;
    SETUP_HRCHECK(Spectrometer->get_ApertureSetting(&aperture));
    book.SetObjValue(panel::LB_Aperture, aperture);

    EnumSpotSize spot = XRayOff;
    // With fromSetController true, an unreadable spot size is logged and shown as XRayOff, and the
    // remaining accessories are still filled in. Otherwise the same failure goes through
    // SETUP_HRCHECK like the other reads.
    if (fromSetController) {
        if (FAILED(Spectrometer->get_XRaySpotSetting(&spot))) {
            common::ignoreFailure(E_FAIL);
            static_cast<void>(com::takeErrorInfo());
            LogSetupError("Problem reading Xray spot. Not yet set?");
            spot = XRayOff;
        }
    } else {
        SETUP_HRCHECK(Spectrometer->get_XRaySpotSetting(&spot));
    }
    book.SetObjValue(panel::LB_Xray, spot);

    VARIANT_BOOL on = VARIANT_FALSE;
    SETUP_HRCHECK(Spectrometer->get_XRayActive(&on));
    // Comparing with VARIANT_FALSE turns the COM truth value, where true is -1, into the 0 or 1 of
    // a check box.
    book.SetObjValue(panel::CB_XrayOperate, on != VARIANT_FALSE);
    // Cleared before each read so that a getter which succeeds without writing cannot pass on the
    // previous accessory's state.
    on = VARIANT_FALSE;
    SETUP_HRCHECK(Spectrometer->get_ChargeCompensatorGunOn(&on));
    book.SetObjValue(panel::CB_Fg, on != VARIANT_FALSE);
    on = VARIANT_FALSE;
    SETUP_HRCHECK(Spectrometer->get_IonGunEtching(&on));
    book.SetObjValue(panel::CB_IonGun, on != VARIANT_FALSE);
    on = VARIANT_FALSE;
    SETUP_HRCHECK(Spectrometer->get_InterlockOn(&on));
    book.SetObjValue(panel::CB_Interlock, on != VARIANT_FALSE);
}

// An edit is refused unless a branch clears cancel. Rows 3 to 6 are only checked for a leading
// number, while rows 13, 15 and 16 go to the instrument at once and are accepted only if the
// setter returns without throwing.
void TSpControllerForm::SheetControlPanelEndEdit(std::string& editString, bool& cancel) {
    cancel = true;
    if (spState == ST_ACCUMULATING) {
        SetupMessage("Data is being accumulated");
        return;
    }
    const sheet::F1Book& book = SheetControlPanel;
    const int cell = cellNumber(book.Row(), book.Col());
    double number = 0;
    long integer = 0;
    // A setter's failure during an edit is shown, and the edit refused.
    const auto runSetter = [&](void (TSpControllerForm::*setter)(double)) {
        if (!leadingDouble(editString, number))
            return; // refused silently
        try {
            (this->*setter)(number);
            cancel = false;
        } catch (const std::exception& error) {
            SetupMessage(error.what());
        }
    };
    switch (cell) {
    case cellNumber(3, 2):
    case cellNumber(4, 2):
        if (!leadingDouble(editString, number))
            SetupMessage("Invalid Number");
        else
            cancel = false;
        break;
    case cellNumber(5, 2):
    case cellNumber(6, 2):
        if (!leadingInteger(editString, integer))
            SetupMessage("Invalid Number");
        else
            cancel = false;
        break;
    case cellNumber(13, 2):
        runSetter(&TSpControllerForm::SetBindingEnergy);
        break;
    case cellNumber(15, 2):
        runSetter(&TSpControllerForm::SetAnalyzerV0);
        break;
    case cellNumber(16, 2):
        runSetter(&TSpControllerForm::SetAnalyzerV1);
        break;
    // Rows 17 and 18 are written by the setters, and in rows 23 and 24 the lists LB_Xray and
    // LB_Aperture lie over the cells.
    case cellNumber(17, 2):
    case cellNumber(18, 2):
    case cellNumber(23, 2):
    case cellNumber(24, 2):
        SetupMessage("Cell is read only");
        break;
    default:
        break; // refused silently
    }
}

void TSpControllerForm::SheetControlPanelObjClick(int objId) {
    if (!Spectrometer) {
        SetupMessage("Spectrometer not available");
        return;
    }
    EnumAcquisitionMode mode = AcqModeNone;
    switch (objId) {
    case panel::BT_Accumulate:
        SETUP_HRCHECK(Spectrometer->get_AcquisitionMode(&mode));
        // Starting needs both the controller and the form to be idle, while stopping looks only at
        // the form's state. If the form is idle but the controller is busy, the click does
        // nothing.
        if (mode == AcqModeNone && spState == ST_IDLE)
            StartAccumulation();
        else if (spState == ST_ACCUMULATING)
            StopAccumulation();
        break;
    case panel::BT_ReadOnce: {
        SETUP_HRCHECK(Spectrometer->get_AcquisitionMode(&mode));
        if (mode != AcqModeNone || PanelObjectValue(panel::CB_Collect) != 0) {
            Beep();
            break;
        }
        const double be = SheetControlPanel.NumberRC(13, 2);
        const int res = PanelObjectValue(panel::LB_Res) + 1;
        // Resolution and energy are both set before the read starts, and since either setter
        // throws on failure, no read begins after a refused setting. FillChannelEnergies then gets
        // the same two numbers.
        SetResolution(res);
        SetBindingEnergy(be);
        StartSingleRead();
        FillChannelEnergies(be, res);
        break;
    }
    default:
        break; // CB_Collect's value change is answered instead; other objects do nothing
    }
}

void TSpControllerForm::SheetControlPanelObjValueChanged(int objId) {
    const int v = PanelObjectValue(objId);
    const bool accumulating = spState == ST_ACCUMULATING;
    // Writes the opposite of the value just read: a box ticked during accumulation has v 1 and is
    // returned to 0. This suits check boxes only; the list branches leave without touching the
    // hardware.
    const auto setBack = [&] { SetPanelObjectValue(objId, v == 0 ? 1 : 0); };
    switch (objId) {
    case panel::CB_Scanned:
    case panel::CB_HL:
    case panel::CB_Dither:
    case panel::CB_Sig:
        if (accumulating)
            setBack();
        break;
    case panel::LB_Res: {
        if (accumulating)
            break;
        SetResolution(v + 1);
        const sheet::Value be = SheetControlPanel.ValueRC(13, 2);
        // Setting the energy again after a resolution change also refreshes rows 15 to 18 from the
        // analyser. An empty or text cell holds no double and is passed over.
        if (const double* number = std::get_if<double>(&be))
            SetBindingEnergy(*number);
        break;
    }
    case panel::CB_Pause:
        if (accumulating && Spectrometer)
            common::ignoreFailure(
                Spectrometer->PauseDataAccumulation(v != 0 ? VARIANT_TRUE : VARIANT_FALSE));
        break;
    case panel::CB_Collect:
        ui::service()->ask(ui::Question{"", "Not yet implemented"}); // a plain message box
        break;
    case panel::LB_Aperture: {
        if (accumulating || !Spectrometer)
            break;
        com::ComPtr<IAperture> aperture;
        SETUP_HRCHECK_TEXT(Spectrometer->GetAperture(aperture.put()),
                           "Spectrometer->GetAperture(&aperture)");
        // The index is checked before the cast, because the list has entries for 0 to 2 only. If
        // the assertion returns, the hardware is left unchanged.
        if (v < 0 || v > 2) {
            SETUP_ASSERTE_TEXT(false, "Wrong value selected for aperture setting");
            break;
        }
        // Covers a call that succeeds without handing back an object; the gun, interlock and X-ray
        // branches do the same.
        if (!aperture)
            break;
        const HRESULT hr = aperture->put_Aperture(static_cast<EnumAperture>(v));
        CheckHardwareResult(hr, aperture.get(), IAperture::uuid, "Error setting aperture");
        break;
    }
    case panel::CB_Fg: {
        if (accumulating) {
            setBack();
            break;
        }
        if (!Spectrometer)
            break;
        com::ComPtr<IChargeCompensation> gun;
        SETUP_HRCHECK_TEXT(Spectrometer->GetChargeCompensator(gun.put()),
                           "Spectrometer->GetChargeCompensator(&fg)");
        if (!gun)
            break;
        const HRESULT hr = gun->put_GunOn(v != 0 ? VARIANT_TRUE : VARIANT_FALSE);
        CheckHardwareResult(hr, gun.get(), IChargeCompensation::uuid,
                            "Error setting charge compensator");
        break;
    }
    case panel::CB_IonGun: {
        if (accumulating) {
            setBack();
            break;
        }
        if (!Spectrometer)
            break;
        com::ComPtr<IIonGun> gun;
        SETUP_HRCHECK_TEXT(Spectrometer->GetIonGun(gun.put()), "Spectrometer->GetIonGun(&ig)");
        if (!gun)
            break;
        if (v != 0)
            CheckHardwareResult(gun->BeginEtch(), gun.get(), IIonGun::uuid,
                                "Failure turning on etch gun");
        else
            CheckHardwareResult(gun->AbortEtch(), gun.get(), IIonGun::uuid,
                                "Failure turning off etch gun");
        break;
    }
    case panel::CB_Interlock: {
        if (accumulating) {
            setBack();
            break;
        }
        if (!Spectrometer)
            break;
        com::ComPtr<IInterlock> interlock;
        SETUP_HRCHECK_TEXT(Spectrometer->GetInterlock(interlock.put()),
                           "Spectrometer->GetInterlock(&il)");
        if (!interlock)
            break;
        const HRESULT hr = interlock->put_InterlockOn(v != 0 ? VARIANT_TRUE : VARIANT_FALSE);
        CheckHardwareResult(hr, interlock.get(), IInterlock::uuid, "Error controlling interlock");
        break;
    }
    case panel::LB_Xray:
    case panel::CB_XrayOperate: {
        if (accumulating || !Spectrometer)
            break;
        com::ComPtr<IXRaySource> source;
        SETUP_HRCHECK_TEXT(Spectrometer->GetXRaySource(source.put()),
                           "Spectrometer->GetXRaySource(&xray)");
        if (!source)
            break;
        // Both X-ray controls fetch the same source object, and objId decides what is written: the
        // list's index as a spot size, or the check box as the active flag.
        if (objId == panel::LB_Xray)
            CheckHardwareResult(source->put_SpotSize(static_cast<EnumSpotSize>(v)), source.get(),
                                IXRaySource::uuid, "Failure in setting xray spot size");
        else
            CheckHardwareResult(source->put_XRayActive(v != 0 ? VARIANT_TRUE : VARIANT_FALSE),
                                source.get(), IXRaySource::uuid, "Failure in Xray Active command");
        break;
    }
    default:
        break;
    }
}

namespace {

// The callers test hr and not the pointer, so the returned analyser must not be used after a
// failure.
com::ComPtr<IAnalyzer> analyzerOf(ISpectrometerController& spectrometer, HRESULT& hr) {
    com::ComPtr<IAnalyzer> analyzer;
    hr = spectrometer.GetAnalyzer(analyzer.put());
    return analyzer;
}

[[noreturn]] void raisePanelError(const std::string& message) {
    throw Exception(message);
}

} // namespace

// Takes 1 to 5, one more than the analyser's own 0 to 4, so a request for 3 writes 2. The current
// setting is read first, and when it already matches, nothing is written and the pass energy in
// row 19 stays as it is.
void TSpControllerForm::SetResolution(int resolution) {
    if (!Spectrometer)
        raisePanelError("Spectrometer not connected");
    if (resolution < 1 || resolution > 5)
        raisePanelError("Invalid resolution requested: " + std::to_string(resolution));
    HRESULT hr = S_OK;
    const com::ComPtr<IAnalyzer> analyzer = analyzerOf(*Spectrometer, hr);
    LONG current = -1;
    // Each step runs only if the one before succeeded, so hr keeps the first failure for the
    // single check at the end.
    if (SUCCEEDED(hr))
        hr = analyzer->get_resolution(&current);
    if (SUCCEEDED(hr) && current != resolution - 1) {
        hr = analyzer->put_resolution(resolution - 1);
        double passEnergy = 0;
        if (SUCCEEDED(hr))
            hr = analyzer->GetPassEnergy(resolution - 1, &passEnergy);
        if (SUCCEEDED(hr))
            SheetControlPanel.SetNumberRC(19, 2, passEnergy);
    }
    if (FAILED(hr)) {
        static_cast<void>(com::takeErrorInfo());
        raisePanelError("Failed to set spectrometer resolution: 0x" + panelHexCode(hr));
    }
}

void TSpControllerForm::SetBindingEnergy(double be) {
    if (!Spectrometer)
        raisePanelError("Spectrometer not connected");
    // Written as a negated range so that NaN, which strtod can read from "nan" and which fails
    // both comparisons, is refused. Both ends are allowed: 1200 passes, 1200.5 does not.
    if (!(be >= 0 && be <= 1200)) {
        char text[96];
        // The size limit matters here: a value such as 1e300 prints more than 300 digits and is
        // cut to fit.
        std::snprintf(text, sizeof(text), "Invalid binding energy requested: %lf", be);
        raisePanelError(text);
    }
    HRESULT hr = S_OK;
    const com::ComPtr<IAnalyzer> analyzer = analyzerOf(*Spectrometer, hr);
    double old = 0;
    if (SUCCEEDED(hr))
        hr = analyzer->get_AnalyzerEnergy(&old);
    if (SUCCEEDED(hr))
        hr = analyzer->put_AnalyzerEnergy(be);
    if (FAILED(hr)) {
        static_cast<void>(com::takeErrorInfo());
        raisePanelError("Failed to set spectrometer binding energy: 0x" + panelHexCode(hr));
    }
    double v0 = 0, v1 = 0;
    LONG v0Long = 0, v1Long = 0;
    // All four values are read before the first cell is written, so a failure among the reads
    // leaves rows 15 to 18 as they were.
    SETUP_HRCHECK(analyzer->get_V0(&v0));
    SETUP_HRCHECK(analyzer->get_V1(&v1));
    SETUP_HRCHECK(analyzer->get_V0_long(&v0Long));
    SETUP_HRCHECK(analyzer->get_V1_long(&v1Long));
    SheetControlPanel.SetNumberRC(15, 2, v0);
    SheetControlPanel.SetNumberRC(16, 2, v1);
    SheetControlPanel.SetTextRC(17, 2, panelHexWord(v0Long, false));
    SheetControlPanel.SetTextRC(18, 2, panelHexWord(v1Long, false));
}

namespace {

// What SetAnalyzerV0 and SetAnalyzerV1 share: the analyser, the read and the set of one supply.
struct SupplySetter {
    HRESULT (IAnalyzer::*get)(double*);
    HRESULT (IAnalyzer::*put)(double);
    // This text opens the message when reading or writing the supply fails. The failureText below
    // must end in 0x, as the bare hex code is appended to it when the analyser cannot be fetched.
    const char* hardwareText;
    const char* failureText;
};

void setSupply(TSpControllerForm& form, const SupplySetter& setter, double volts, bool isV0) {
    if (!form.Spectrometer)
        raisePanelError("Spectrometer not connected");
    HRESULT hr = S_OK;
    const com::ComPtr<IAnalyzer> analyzer = analyzerOf(*form.Spectrometer, hr);
    if (FAILED(hr)) {
        static_cast<void>(com::takeErrorInfo());
        raisePanelError(std::string(setter.failureText) + panelHexCode(hr));
    }
    double old = 0;
    // The member pointers choose V0 or V1. The write is skipped if the read fails, and either
    // failure is reported with the same text.
    hr = (analyzer.get()->*setter.get)(&old);
    if (SUCCEEDED(hr))
        hr = (analyzer.get()->*setter.put)(volts);
    CheckHardwareResult(hr, analyzer.get(), IAnalyzer::uuid, setter.hardwareText);

    double energy = 0, other = 0;
    LONG v0Long = 0, v1Long = 0;
    SETUP_HRCHECK(analyzer->get_AnalyzerEnergy(&energy));
    SETUP_HRCHECK(isV0 ? analyzer->get_V1(&other) : analyzer->get_V0(&other));
    SETUP_HRCHECK(analyzer->get_V0_long(&v0Long));
    SETUP_HRCHECK(analyzer->get_V1_long(&v1Long));
    sheet::F1Book& book = form.SheetControlPanel;
    book.SetNumberRC(13, 2, energy);
    // Only the other supply's row is written: setting V0 updates row 16, setting V1 updates row
    // 15. The supply just set gets its cell from the edit, which SheetControlPanelEndEdit accepts
    // after the setter returns.
    book.SetNumberRC(isV0 ? 16 : 15, 2, other);
    book.SetTextRC(17, 2, panelHexWord(v0Long, false));
    book.SetTextRC(18, 2, panelHexWord(v1Long, false));
}

} // namespace

// The final flag must agree with the member pointers, since setSupply uses it to choose which
// other supply and row to refresh.
void TSpControllerForm::SetAnalyzerV0(double volts) {
    setSupply(*this,
              {&IAnalyzer::get_V0, &IAnalyzer::put_V0,
               "Error setting analyzer retardation potential", "Failed to set spectrometer V0: 0x"},
              volts, true);
}

void TSpControllerForm::SetAnalyzerV1(double volts) {
    setSupply(*this,
              {&IAnalyzer::get_V1, &IAnalyzer::put_V1, "Failure to set analyzer V1 voltage",
               "Failed to set spectrometer V1: 0x"},
              volts, false);
}

} // namespace vtsetup
