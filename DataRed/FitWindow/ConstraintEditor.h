// How the fitting window frees, fixes and ties peak parameters: the constraint dialog for one
// parameter or for all peaks at once, with the refusal of ties that would loop back to the slave
// or give a value outside the fit's limits. Driven by the window's state list and table menu.
#pragma once

#include "DataRed/FitWindow/FitDialogs.h"

#include <string>

class TFitSession;

class TConstraintEditor {
public:
    explicit TConstraintEditor(TFitSession& session) : m_session(session) {}

    // "Constrain...": ties the peak's parameter (code 1 to 5) to a master chosen in the dialog.
    // Returns true when a tie was made.
    bool ConstrainOne(PKFIT::Peak* slave, int code);
    // "Constrain all ...": ties that parameter of every other peak to the chosen master peak's.
    // Returns the number of ties made.
    int ConstrainAll(int code);
    // "Fix all" and "Float all".
    void FixAll(int code);
    void FloatAll(int code);

    // The dialog's master-parameter items "Center", "Width", "Height", "%Asymm", "%Gauss" and
    // their parameter codes 1, 3, 2, 5, 4.
    static int CodeOfMasterParamItem(int item);
    static int MasterParamItemOfCode(int code);
    // The name a peak is listed by: its name, or its row number when the name is empty.
    std::string PeakLabel(const PKFIT::Peak* peak) const;

private:
    // Reads both edits into the window's last values; false (after showing the conversion
    // error) when one is no number.
    bool ReadValues(const TConstraintDialogModel& model);
    // Whether slave's parameter would take a valid value from master's.
    bool TiedValueValid(const PKFIT::Peak& master, int masterCode, int slaveCode, bool ratio) const;
    void Tie(PKFIT::Peak& slave, int slaveCode, PKFIT::Peak& master, int masterCode, bool ratio);
    void FillValues(TConstraintDialogModel& model) const;

    TFitSession& m_session;
};
