// The state engine's "Run" event: it refuses a second run and bad document names, protects
// reduced data from a new capture, replaces raw results only when the operator agrees, records
// the names on the script, makes the Last Run copy and starts the run. The overwrite protection
// holds whatever failed before: every check is made before anything is deleted, and a failure of
// a check refuses the run.
#include "capture/globals/RunState.h"
#include "capture/main/MoldedMain.h"
#include "capture/run/ExecutorSupport.h"
#include "capture/schema/CaptureQueries.h"
#include "platform/com/Dispatch.h"
#include "platform/dao/Dao.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"

#include <utility>

namespace capture::main {

using run::support::call;
using run::support::get;
using run::support::objectOf;
using run::support::put;
using run::support::same;
using vb::Trim;

namespace {

bool isRegionType(const std::string& type) {
    for (const char* region : {"Unscanned", "Survey", "ResHi", "HiSen"})
        if (same(type, region))
            return true;
    return false;
}

std::string positionName(const std::string& base, int32_t position) {
    return base + ":Pos" + std::to_string(position);
}

// The document control's state for the names it shows: 0 nothing, > 0 raw, < 0 reduced data.
int32_t currentDocState(IDispatch* doc) {
    return get(doc, "CurDocExist").toLong();
}

} // namespace

void MoldedMain::RunEvent(const std::string& kind, int16_t mode) {
    if (m_script.inscan) {
        MsgBox("You already have a scan in process.  Action aborted");
        return;
    }
    std::string positions, table, recipeCell;
    const std::string type = m_script.ShowMeFuncType(positions, table, recipeCell);
    m_runStyle = isRegionType(type) ? "MRS" : type;
    const com::ComPtr<IDispatch> doc = DocumentControl();
    const com::ComPtr<IDispatch> view = ViewControl();
    int32_t count = 0;
    m_runPositions.clear();
    if (same(m_runStyle, "PT M")) {
        if (!recipeCell.empty()) {
            MsgBox("The [Recipe] cell is for furture use.  At this time please be shure cell is "
                   "empty.  Select OK and delete all characters.");
            return;
        }
        if (const auto db = ProjectDb()) {
            const auto rows =
                schema::OpenQuery(*db, "qryPositionTable", {{"tname", com::Variant(table)}});
            for (; !rows->Eof(); rows->MoveNext())
                ++count;
        }
        if (same(kind, "Normal") && get(doc.get(), "Expname").toString().size() >= 35) {
            MsgBox("Please shorten the length of the Experiment name to less than 35 characters.");
            return;
        }
        // A list that cannot be read is refused as a wrong list.
        try {
            m_runPositions = m_executor.ParsePositionList(positions, count);
            if (m_runPositions.size() > 1 && m_runPositions[1] >= 0 && Trim(positions).size() &&
                !same(positions, "ALL"))
                count = int32_t(m_runPositions.size()) - 1;
        } catch (const std::exception&) {
            m_runPositions.assign(2, 0);
            m_runPositions[1] = -1;
        }
        if (count == 0) {
            m_runPositions.assign(2, 0);
            m_runPositions[1] = -1;
        }
    }
    // An unsaved document is saved first.
    const auto cdoc = objectOf(get(view.get(), "cdoc"));
    if (cdoc && get(cdoc.get(), "IsDirty").toBool()) {
        try {
            call(view.get(), "SaveCDocINPlace");
        } catch (const std::exception&) {
            if (!same(kind, "Normal"))
                throw;
        }
    }
    const std::string project = Trim(get(doc.get(), "ProjectName").toString());
    const std::string experiment = Trim(get(doc.get(), "Expname").toString());
    put(doc.get(), "ProjectName", com::Variant(project));
    put(doc.get(), "Expname", com::Variant(experiment));
    if (same(project, "NewProject")) {
        MsgBox("You must change the names in the capture document before continuing.");
        return;
    }
    if (project.empty() || experiment.empty()) {
        MsgBox("You must enter a project and experiment name before continuing.");
        return;
    }
    if (experiment.find_first_of(":;,\"") != std::string::npos) {
        MsgBox("You may not use : ; , or \" in you Experiment names.");
        return;
    }
    const recipe::BoundControl* append = m_script.controls().Appendchk[0];
    const bool appending = append && same(append->Text(), "True");
    if (!appending && !overwriteCheck(kind, count))
        return;
    recordAndStart(kind, mode);
}

bool MoldedMain::overwriteCheck(const std::string& kind, int32_t count) {
    const com::ComPtr<IDispatch> doc = DocumentControl();
    const std::string project = get(doc.get(), "ProjectName").toString();
    const std::string experiment = get(doc.get(), "Expname").toString();
    const std::string description = get(doc.get(), "ExpDesc").toString();
    const auto replace = [&](const std::string& name) {
        call(doc.get(), "KillCurrentDoc");
        call(doc.get(), "NewDoc",
             {com::Variant(m_script.GetLastNormalProject()), com::Variant(project),
              com::Variant(name), com::Variant(description)});
    };
    if (!same(m_runStyle, "PT M")) {
        const int32_t r = currentDocState(doc.get());
        if (r < 0) {
            MessageBox("Unable to proceed. Reduced data for the for this experiment would be "
                       "compromised.",
                       "", MB_OK | MB_ICONWARNING);
            return false;
        }
        if (r > 0 && MessageBox("You are about to delete capture results.  Do you want to "
                                "continue?",
                                "", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
        replace(experiment);
        DeleteSavedExperiment(project, experiment);
        return true;
    }
    return positionOverwriteCheck(kind, count);
}

bool MoldedMain::positionOverwriteCheck(const std::string& kind, int32_t count) {
    const com::ComPtr<IDispatch> doc = DocumentControl();
    if (m_runPositions.size() < 2 || m_runPositions[1] < 0) {
        MsgBox("The Position list is not correctly defined.  Please correct and retry.");
        return false;
    }
    const std::string project = get(doc.get(), "ProjectName").toString();
    const std::string base = Trim(get(doc.get(), "Expname").toString());
    const std::string description = get(doc.get(), "ExpDesc").toString();
    std::string names;
    int32_t state = MergeDocState(currentDocState(doc.get()), 0);
    if (state > 0)
        names = base + " [nontable]";
    const int32_t last = std::min<int32_t>(count, int32_t(m_runPositions.size()) - 1);
    // Every position is looked at, and the names put back, before anything is replaced.
    for (int32_t i = 1; i <= last; ++i) {
        put(doc.get(), "Expname", com::Variant(positionName(base, m_runPositions[i])));
        int32_t r = 0;
        try {
            r = currentDocState(doc.get());
        } catch (const std::exception&) {
            put(doc.get(), "Expname", com::Variant(base));
            throw;
        }
        if (r != 0) {
            state = MergeDocState(r, state);
            names += " " + std::to_string(m_runPositions[i]);
        } else {
            m_runPositions[i] = 0;
        }
        put(doc.get(), "Expname", com::Variant(base));
    }
    if (state < 0) {
        const char* text = same(kind, "Normal")
                               ? "Unable to proceed. Reduced data for the following positions "
                                 "would be compromised."
                               : "Unable to proceed. Reduced data for the for the following "
                                 "positions would be compromised.";
        MessageBox(std::string(text) + "\r\n" + names + "\r\nPlease change experiment name.", "",
                   MB_OK | MB_ICONWARNING);
        return false;
    }
    if (state > 0) {
        if (MessageBox("You are about to delete capture results for positions " + names +
                           ".  Do you want to continue?",
                       "", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
        for (int32_t i = 1; i <= last; ++i) {
            if (m_runPositions[i] <= 0)
                continue;
            const std::string name = positionName(base, m_runPositions[i]);
            put(doc.get(), "Expname", com::Variant(name));
            call(doc.get(), "KillCurrentDoc");
            call(doc.get(), "NewDoc",
                 {com::Variant(m_script.GetLastNormalProject()), com::Variant(project),
                  com::Variant(name), com::Variant(description)});
            put(doc.get(), "Expname", com::Variant(base));
        }
        return true;
    }
    call(doc.get(), "KillCurrentDoc");
    call(doc.get(), "NewDoc",
         {com::Variant(m_script.GetLastNormalProject()), com::Variant(project), com::Variant(base),
          com::Variant(description)});
    DeleteSavedExperiment(project, base);
    return true;
}

void MoldedMain::recordAndStart(const std::string& kind, int16_t mode) {
    const com::ComPtr<IDispatch> doc = DocumentControl();
    const com::ComPtr<IDispatch> view = ViewControl();
    const std::string dbpath = get(view.get(), "dbpath").toString();
    const std::string project = get(doc.get(), "ProjectName").toString();
    const std::string experiment = get(doc.get(), "Expname").toString();
    const std::string description = get(doc.get(), "ExpDesc").toString();
    m_script.SetLastScanInfo(kind, dbpath, project, experiment, description);
    if (same(kind, "Normal")) {
        recipe::DataControl* rows = m_script.controls().ExpListRS;
        const int32_t position = rows ? std::max(0, rows->AbsolutePosition()) : 0;
        m_script.Runcopy("Normal");
        FillList();
        SelectScriptTab(2);
        DoEvents();
        m_script.SetScanning(true);
        if (rows && rows->RecordCount() > 0) {
            rows->MoveFirst();
            rows->SetAbsolutePosition(std::min(position, rows->RecordCount() - 1));
        }
    } else {
        m_script.SetScanning(true);
    }
    call(view.get(), "unSetZoom");
    m_script.inscan = true;
    RunningChanged.fire(true);
    try {
        StartRun(mode);
    } catch (...) {
        endOfRun();
        throw;
    }
    endOfRun();
}

void MoldedMain::endOfRun() {
    m_script.SetScanning(false);
    m_script.inscan = false;
    controlsByInscan();
    RunningChanged.fire(false);
    if (std::exchange(m_closeAfterRun, false))
        m_view.CloseWindow();
}

} // namespace capture::main
