/*
 * Ties, fixes and frees peak parameters on behalf of the fitting window. Both Constrain methods
 * fill a dialog model, show it through the session, store the typed numbers as the session's last
 * interval and ratio, test the wanted tie and then make it. The test and the tie read those
 * session values rather than the model, so ReadValues has to succeed before either of them runs.
 * FixAll and FloatAll work on the whole peak list without a dialog.
 */
#include "DataRed/FitWindow/ConstraintEditor.h"

#include "DataRed/FitWindow/FitSession.h"
#include "DataRed/FitWindow/PeakTableLayout.h"
#include "common/Exception.h"
#include "common/TextConversions.h"

#include <array>
#include <cstdio>

using PKFIT::Peak;

namespace {

// The two arrays run in parallel and must keep the same order: the dialog lists Width before
// Height and %Asymm before %Gauss, unlike the codes. Item 1, "Width", is therefore code 3.
constexpr std::array<const char*, 5> MasterParamItems{"Center", "Width", "Height", "%Asymm",
                                                      "%Gauss"};
constexpr std::array<int, 5> MasterParamCodes{1, 3, 2, 5, 4};

// Indexed by parameter code 1 to 5.
constexpr std::array<const char*, 6> SlaveSuffix{"",       " Center",    " Height",
                                                 " Width", " %Gaussian", " %Asymmetry"};
constexpr std::array<const char*, 6> KindName{"",      "Center",    "Height",
                                              "Width", "%Gaussian", "%Asymmetry"};
constexpr std::array<const char*, 6> KindPlural{"",       "Centers",    "Heights",
                                                "Widths", "%Gaussians", "%Asymmetries"};

// Has to pass before a code indexes the name arrays, whose entry 0 is an empty filler.
bool validCode(int code) {
    return code >= PKFIT::ptMean && code <= PKFIT::ptAsymm;
}

std::string withPeakName(const char* format, const std::string& name) {
    char text[256];
    std::snprintf(text, sizeof text, format, name.c_str());
    return text;
}

} // namespace

int TConstraintEditor::CodeOfMasterParamItem(int item) {
    if (item < 0 || item >= int(MasterParamCodes.size()))
        return PKFIT::ptInvalid;
    return MasterParamCodes[static_cast<std::size_t>(item)];
}

int TConstraintEditor::MasterParamItemOfCode(int code) {
    for (std::size_t i = 0; i < MasterParamCodes.size(); ++i) {
        if (MasterParamCodes[i] == code)
            return static_cast<int>(i);
    }
    return -1;
}

std::string TConstraintEditor::PeakLabel(const Peak* peak) const {
    if (!peak->PeakName().empty())
        return peak->PeakName();
    return std::to_string(m_session.RowOfPeak(peak));
}

void TConstraintEditor::FillValues(TConstraintDialogModel& model) const {
    model.IntervalText = PeakTable::FloatToStrFGeneral(m_session.LastInterval(), 15);
    model.RatioText = PeakTable::FloatToStrFGeneral(m_session.LastRatio(), 15);
}

// Both texts are converted whichever relation is selected, so an unreadable ratio also fails an
// interval tie. The interval is stored first and stays stored when the ratio then fails.
bool TConstraintEditor::ReadValues(const TConstraintDialogModel& model) {
    try {
        m_session.SetLastInterval(common::StrToFloat(model.IntervalText));
        m_session.SetLastRatio(common::StrToFloat(model.RatioText));
    } catch (const Exception& e) {
        ShowError(e.what());
        return false;
    }
    return true;
}

bool TConstraintEditor::TiedValueValid(const Peak& master, int masterCode, int slaveCode,
                                       bool ratio) const {
    // With a master value of 100, a ratio of 0.5 tests 50 and an interval of 1.5 tests 101.5. The
    // limits applied are those of the slave's parameter, which may be of another kind than the
    // master's.
    const double m = master.Param(masterCode)->GetValue();
    const double value = ratio ? m * m_session.LastRatio() : m + m_session.LastInterval();
    return m_session.PeakList()->IsValidValue(slaveCode, value);
}

void TConstraintEditor::Tie(Peak& slave, int slaveCode, Peak& master, int masterCode, bool ratio) {
    // The parameter is freed first, so the new relation does not start from an earlier fixed or
    // tied state.
    slave.FreeParam(slaveCode);
    slave.ConstrainParam(slaveCode, &master, masterCode,
                         ratio ? PKFIT::RelationFraction : PKFIT::RelationDifference,
                         ratio ? m_session.LastRatio() : m_session.LastInterval());
}

bool TConstraintEditor::ConstrainOne(Peak* slave, int code) {
    if (!slave || !validCode(code) || m_session.RowOfPeak(slave) < 1)
        return false;
    const std::string label = PeakLabel(slave);
    TConstraintDialogModel model;
    model.GroupCaption = "Constrain Peak " + label + SlaveSuffix[static_cast<std::size_t>(code)];
    model.MasterParams.assign(MasterParamItems.begin(), MasterParamItems.end());
    model.MasterParamIndex = MasterParamItemOfCode(code);

    const PKFIT::PkParam* param = slave->Param(code);
    const PKFIT::PkParam* master = param->Master();
    for (int row = 1; row < m_session.RowCount(); ++row) {
        Peak* peak = m_session.PeakOfRow(row);
        if (peak == slave)
            continue;
        // The index is taken just before the peak is appended, so it is the position the peak is
        // about to get. It is not simply row - 1, because the slave is left out: with the slave in
        // row 2, row 3 becomes index 1.
        if (master && master->OwnerPeak() == peak)
            model.MasterPeakIndex = static_cast<int>(model.MasterPeaks.size());
        model.MasterPeaks.push_back({PeakLabel(peak), peak});
    }
    // An existing tie is shown as it stands, and its constant replaces the session's last ratio or
    // interval. This must come before FillValues, which copies those values into the edits.
    // Without a tie, a center starts as an interval and the other parameters as a ratio.
    if (master) {
        model.MasterParamIndex = MasterParamItemOfCode(master->ParamType());
        model.RatioSelected = param->Relation() == PKFIT::RelationFraction;
        if (model.RatioSelected)
            m_session.SetLastRatio(param->Constant());
        else
            m_session.SetLastInterval(param->Constant());
    } else {
        model.RatioSelected = code != PKFIT::ptMean;
    }
    FillValues(model);
    model.Caption = "Edit Constraints for Peak " + label;

    // A refused tie reopens the dialog with the same model, so the choices made are kept. Both
    // refusals come before Tie and leave the slave's parameter as it was. An unreadable number
    // ends the edit instead.
    while (m_session.Dialogs().EditConstraints(model)) {
        if (!ReadValues(model))
            return false;
        if (model.MasterPeakIndex < 0 || model.MasterPeakIndex >= int(model.MasterPeaks.size()))
            return false; // no master peak to choose
        Peak* masterPeak = model.MasterPeaks[static_cast<std::size_t>(model.MasterPeakIndex)].Peak;
        const int masterCode = CodeOfMasterParamItem(model.MasterParamIndex);
        if (!validCode(masterCode))
            return false;
        if (slave->DependsOn(code, masterPeak, masterCode)) {
            ShowError("Constraints cannot be self-referring");
            continue;
        }
        if (!TiedValueValid(*masterPeak, masterCode, code, model.RatioSelected)) {
            ShowError("Constraints exceeds limits");
            continue;
        }
        Tie(*slave, code, *masterPeak, masterCode, model.RatioSelected);
        // Success is read back from the parameter itself; state 2 is a slave.
        return slave->ConstraintState(code) == 2;
    }
    return false;
}

int TConstraintEditor::ConstrainAll(int code) {
    PKFIT::TPeakList* list = m_session.PeakList();
    if (!validCode(code) || !list)
        return 0;
    if (list->Count() < 2) {
        ShowError("Need at least two peaks for master/slave relationship");
        return 0;
    }
    const auto kind = static_cast<std::size_t>(code);
    TConstraintDialogModel model;
    // The single item means that master and slave share the same kind of parameter, so the loop
    // below uses code for both and does not read MasterParamIndex back.
    model.MasterParams = {KindName[kind]};
    model.MasterParamIndex = 0;
    model.GroupCaption = std::string("Constrain All ") + KindPlural[kind];
    for (int row = 1; row < m_session.RowCount(); ++row) {
        Peak* peak = m_session.PeakOfRow(row);
        model.MasterPeaks.push_back({PeakLabel(peak), peak});
    }
    model.MasterPeakIndex = 0;
    model.RatioSelected = code != PKFIT::ptMean;
    FillValues(model);
    model.Caption = "Constraint Shortcuts";

    while (m_session.Dialogs().EditConstraints(model)) {
        if (!ReadValues(model))
            return 0;
        if (model.MasterPeakIndex < 0 || model.MasterPeakIndex >= int(model.MasterPeaks.size()))
            return 0;
        Peak* master = model.MasterPeaks[static_cast<std::size_t>(model.MasterPeakIndex)].Peak;
        int passed = 0;
        // Each peak is tested and tied on its own, so one refusal does not undo or stop the
        // others. With three peaks, if one of the two slaves would exceed its limits, it gets a
        // message, the other is tied and the result is 1.
        for (const auto& owned : list->Peaks()) {
            Peak* peak = owned.get();
            if (peak == master)
                continue;
            if (peak->DependsOn(code, master, code)) {
                ShowError(
                    withPeakName("Constraint for Peak %s is self-referring", peak->PeakName()));
            } else if (TiedValueValid(*master, code, code, model.RatioSelected)) {
                Tie(*peak, code, *master, code, model.RatioSelected);
                ++passed;
            } else {
                ShowError(withPeakName("Constraint for Peak %s exceeds limits", peak->PeakName()));
            }
        }
        // One tie is enough to finish; the dialog comes back only when every peak was refused.
        if (passed > 0)
            return passed;
    }
    return 0;
}

void TConstraintEditor::FixAll(int code) {
    PKFIT::TPeakList* list = m_session.PeakList();
    if (!validCode(code) || !list)
        return;
    for (const auto& peak : list->Peaks()) {
        // The master is released before fixing, so that the parameter is not left both tied and
        // fixed.
        peak->Param(code)->ReleaseMaster();
        peak->FixParam(code);
    }
}

void TConstraintEditor::FloatAll(int code) {
    PKFIT::TPeakList* list = m_session.PeakList();
    if (!validCode(code) || !list)
        return;
    for (const auto& peak : list->Peaks())
        peak->FreeParam(code);
}
