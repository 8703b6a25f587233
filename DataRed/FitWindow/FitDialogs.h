// What the fitting window asks its user through its dialogs (constraint, peak name, delete with
// dependents, load errors). The window's Qt form shows the real dialogs; tests answer in code.
#pragma once

#include "DataRed/PkListClone/Peak.h"

#include <optional>
#include <string>
#include <vector>

namespace PKFIT {
class Peak;
}

// The contents of TDlgConstraints as its caller fills it and reads it back.
struct TConstraintDialogModel {
    std::string Caption;
    std::string GroupCaption;
    struct TMasterPeakItem {
        std::string Text;
        PKFIT::Peak* Peak;
    };
    std::vector<TMasterPeakItem> MasterPeaks;
    int MasterPeakIndex = 0;
    std::vector<std::string> MasterParams;
    int MasterParamIndex = 0;
    bool RatioSelected = false; // RBRatio, else RBInterval
    std::string IntervalText;
    std::string RatioText;
};

class TFitDialogs {
public:
    virtual ~TFitDialogs() = default;
    // TDlgConstraints shown modally; true for OK, with model holding what the user chose.
    virtual bool EditConstraints(TConstraintDialogModel& model) = 0;
    // TDlgPeakName with the current name and centre; the new name after OK, nothing after
    // closing it.
    virtual std::optional<std::string> AskPeakName(const std::string& name, double centre) = 0;
    // TDialogDeletePeak with the peak's dependents; false for "&No".
    virtual bool ConfirmDeleteWithDependents(const PKFIT::TDeleteTreeNode& tree) = 0;
    // TOKBottomDlg with the refused peaks; true for "Continue...", false for "Abort".
    virtual bool ContinueAfterLoadErrors(const std::vector<std::string>& lines) = 0;
};
