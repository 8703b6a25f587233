// The run loop RunScan, which reads a recipe's rows from a database one after another and carries
// each out by its function type, and the flow rows it carries out itself: Label, XPause and
// BLoop. Every end of a run, normal, stopped, refused or failed, puts the run flags and the
// status bar back; a nested run (a stage position's recipe) leaves its caller running.
#include "capture/globals/MainWindowHost.h"
#include "capture/globals/RunState.h"
#include "capture/globals/TimeConvFunc.h"
#include "capture/recipe/VezoScript.h"
#include "capture/run/Executor.h"
#include "capture/run/ExecutorHost.h"
#include "capture/run/ExecutorRows.h"
#include "capture/run/ExecutorSupport.h"
#include "platform/dao/Dao.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"

#include <algorithm>

namespace capture::run {

using namespace support;

namespace {

constexpr const char* RunErrorMessage =
    "An error occured while trying to execute the current script.  The error was ";

// The run's remaining-time box, when the recipe object is bound to one.
recipe::BoundControl* curToEndBox() {
    recipe::VezoScript* script = executorHost().Script();
    return script ? script->controls().CurToEndTm : nullptr;
}

void showRemaining(int32_t seconds) {
    if (recipe::BoundControl* box = curToEndBox())
        box->SetText(TimeConvFunc::SecondsToTime(seconds));
}

// Selects the main window's option "Over Write" (Appendchk(1)).
void chooseOverWrite() {
    recipe::VezoScript* script = executorHost().Script();
    if (!script)
        return;
    const auto& options = script->controls().Appendchk;
    if (options[1])
        options[1]->SetText("True");
    if (options[0])
        options[0]->SetText("False");
}

void setPanels(const char* first, bool clearThird) {
    ExecutorHost& host = executorHost();
    host.SetStatusText(1, first);
    host.SetStatusText(2, "");
    if (clearThird)
        host.SetStatusText(3, "");
}

} // namespace

bool AppendChosen() {
    recipe::VezoScript* script = executorHost().Script();
    if (!script || !script->controls().Appendchk[0])
        return false;
    return same(script->controls().Appendchk[0]->Text(), "True");
}

std::shared_ptr<dao::Database> OpenRunDatabase(const std::string& path) {
    if (const auto open = mainWindow().ProjectDb(); open && open->Name() == path)
        return open;
    if (recipe::VezoScript* script = executorHost().Script();
        script && script->programdb() && script->programdb()->Name() == path)
        return script->programdb();
    return dao::DBEngine::instance().OpenDatabase(path);
}

void Executor::RunScan(const std::string& dbpath, const std::string& pname,
                       const std::string& sName, int32_t frec, bool reinterant, bool RunOneLine) {
    Run run;
    run.dbpath = dbpath;
    run.pname = pname;
    run.sName = sName;
    run.frec = frec;
    run.nested = reinterant;
    run.oneLine = RunOneLine;
    RunState& state = runState();
    if (!reinterant) {
        // Each run starts from clean flags and counters: nothing of a run before it holds.
        state.PauseRequested = false;
        state.StopAfterCycle = false;
        state.DepthProfileActive = false;
        state.LastHalfScanCount = -1;
        m_runDocumentLeft = false;
    }
    state.ActiveRecipeName = sName;
    state.RunInProgress = true;
    // A nested run (a stage position's recipe) keeps a failure of the run that called it.
    if (!reinterant)
        state.ConnectionFailed = false;
    try {
        run.db = OpenRunDatabase(dbpath);
        run.rows = OpenRecipeRows(*run.db, pname, sName, run.headerId);
        if (!run.rows || run.rows->Eof()) {
            MsgBox("A script with the name " + sName + " cound not be found.  Aborting run.");
            state.StopRequestFlag = true;
            earlyReturn(run);
            return;
        }
        executorHost().SetStatusText(1, "Running");
        if (frec > 0)
            run.ordinal = frec;
        run.rows = RecipeRowsAt(*run.db, run.headerId, run.ordinal);
        if (recipe::VezoScript* script = executorHost().Script()) {
            script->FillScnTmAry(script->FindYellowRow());
            const auto& c = script->controls();
            if (frec == 0 && !RunOneLine && c.TopToBotTm)
                run.remaining = TimeConvFunc::TimeToSeconds(c.TopToBotTm->Text());
            else if (frec >= 1 && !RunOneLine && c.CurToEndTm)
                run.remaining = TimeConvFunc::TimeToSeconds(c.CurToEndTm->Text());
        }
        run.previousScanTime = 0;
        runRows(run);
    } catch (const std::exception& e) {
        const std::string description = errorDescription(e);
        abortSteps(run, &description);
    }
}

void Executor::runRows(Run& run) {
    RunState& state = runState();
    for (;;) {
        if (!run.rows || run.rows->Eof() || state.StopRequestFlag) {
            endSteps(run);
            return;
        }
        if (!spectrometer)
            InitSpectrometer();
        // The row as it stands now: one edited while the run went on runs with its new values.
        run.rows = RecipeRowsAt(*run.db, run.headerId, run.ordinal);
        if (run.rows->Eof()) {
            endSteps(run);
            return;
        }
        run.remaining -= run.previousScanTime;
        showRemaining(run.remaining);
        run.previousScanTime = 0;
        ReadRowParameters(*run.rows, run.Sparm, run.vParm);
        for (int j = 1; j <= 20; ++j)
            if (same(run.Sparm[j], "Scan Time"))
                run.previousScanTime = TimeConvFunc::TimeToSeconds(run.vParm[j]);
        if (run.oneLine) {
            run.remaining = run.previousScanTime;
            showRemaining(run.remaining);
        }
        switch (dispatchRow(run)) {
        case RowEnd::Next:
            break;
        case RowEnd::EndRun:
            endSteps(run);
            return;
        case RowEnd::AbortRun:
            abortSteps(run, nullptr);
            return;
        case RowEnd::ReturnNow:
            earlyReturn(run);
            return;
        }
        // The next row, after the one the record set stands on now (a loop may have moved it).
        run.rows = RecipeRowsAt(*run.db, run.headerId, ++run.ordinal);
        if (run.oneLine) {
            endSteps(run);
            return;
        }
        if (same(run.sName, executorHost().ShownRecipeName())) {
            recipe::VezoScript* script = executorHost().Script();
            if (script && script->controls().ExpListRS) {
                recipe::DataControl& grid = *script->controls().ExpListRS;
                grid.MoveFirst();
                for (int32_t i = 0; i < run.ordinal && grid.HasCurrent(); ++i)
                    grid.MoveNext();
            }
        }
    }
}

Executor::RowEnd Executor::dispatchRow(Run& run) {
    ExecutorHost& host = executorHost();
    dao::Recordset& rs = *run.rows;
    m_rowDatabase = run.db;
    const std::string type = fieldText(rs, "FuncType");
    const auto region =
        [&](const char* panel,
            void (Executor::*runner)(dao::Recordset&, RowParameters&, RowParameters&)) {
            host.SetStatusText(2, panel);
            (this->*runner)(rs, run.Sparm, run.vParm);
            waitForRegion();
            return RowEnd::Next;
        };
    if (same(type, "IOcontrol")) {
        host.SetStatusText(2, "IO Control");
        ExIOcontrol(rs, run.Sparm, run.vParm);
        return RowEnd::Next;
    }
    if (same(type, "Unscanned"))
        return region("Unscanned", &Executor::ExUnscnned);
    if (same(type, "Scanned"))
        return region("Scanned", &Executor::Exscnned);
    if (same(type, "Survey"))
        return region("Survey", &Executor::EXSurvey);
    if (same(type, "ResHi"))
        return region("ResHi", &Executor::ExHiRes);
    if (same(type, "Depth Profile"))
        return region("Depth Profile", &Executor::ExDepthProfile);
    if (same(type, "HiSen"))
        return region("HiSen", &Executor::ExHiSen);
    if (same(type, "iosystem")) {
        host.SetStatusText(2, "System");
        return ioSystemRow(run);
    }
    if (same(type, "Etch")) {
        host.SetStatusText(2, "Etch");
        return etchRow(run);
    }
    if (same(type, "Neutralizer")) {
        host.SetStatusText(2, "Neutralizer");
        return neutralizerRow(run);
    }
    if (same(type, "Label")) {
        host.SetStatusText(2, "label");
        return RowEnd::Next;
    }
    if (same(type, "XPause")) {
        host.SetStatusText(2, "Pause");
        MsgBox("The script has executed a pause instruction.");
        return RowEnd::Next;
    }
    if (same(type, "PT M"))
        return run.nested ? RowEnd::Next : positionTableRow(run);
    if (same(type, "BLoop")) {
        host.SetStatusText(2, "BLoop");
        return bLoopRow(run);
    }
    return RowEnd::Next;
}

void Executor::waitForRegion() {
    while (runState().ScanningFlag)
        executorHost().DoEvents();
}

Executor::RowEnd Executor::bLoopRow(Run& run) {
    dao::Recordset& rs = *run.rows;
    const int32_t id = vb::CLng(fieldValue(rs, "ID"));
    auto counter = std::find_if(run.loops.begin(), run.loops.end(),
                                [id](const LoopCls& loop) { return loop.RecID == id; });
    if (counter == run.loops.end()) {
        run.loops.push_back(LoopCls{id, 1});
        counter = run.loops.end() - 1;
    }
    const std::string label = fieldText(rs, "ov1");
    const std::string countText = fieldText(rs, "ov2");
    const std::size_t at = upper(countText).find("COUNT(");
    if (at == std::string::npos)
        return RowEnd::Next;
    const int32_t passes = vb::CLng(LeadingNumber(countText.substr(at + 6, 5)));
    if (passes < counter->Count + 1) {
        // The loop has made its passes; reached again (an outer loop's next pass), it starts
        // over.
        run.loops.erase(counter);
        return RowEnd::Next;
    }
    ++counter->Count;
    const int32_t noted = run.ordinal;
    auto all = RecipeRowsAt(*run.db, run.headerId, 0);
    for (int32_t ordinal = 0; !all->Eof(); all->MoveNext(), ++ordinal) {
        if (same(fieldText(*all, "FuncType"), "label") && same(fieldText(*all, "ov1"), label)) {
            run.ordinal = ordinal;
            run.rows = all;
            return RowEnd::Next;
        }
    }
    run.ordinal = noted;
    run.rows = RecipeRowsAt(*run.db, run.headerId, noted);
    MsgBox("Could not find label " + label);
    return RowEnd::Next;
}

// The saved copy of the recipe the run ran, made when the document control's document has none
// yet, then the document saved in place: a run from a button copies its Last Run copy, a
// position's recipe the recipe it read from the project database. A copy that finds no recipe
// leaves the document without one (-1). Whether the copy step ran; its failure is raised.
bool Executor::keepRecipeCopy(const Run& run) {
    ExecutorHost& host = executorHost();
    const com::ComPtr<IDispatch> doc = host.DocumentControl();
    if (!doc || get(doc.get(), "ScriptCopyID").toLong() != -1)
        return false;
    if (recipe::VezoScript* script = host.Script(); script && script->programdb()) {
        const std::string ppath = get(doc.get(), "DefaultDataDir").toString();
        const std::string project = get(doc.get(), "ProjectName").toString();
        const std::string experiment = get(doc.get(), "Expname").toString();
        const std::string comment = get(doc.get(), "ExpDesc").toString();
        const int32_t id =
            run.nested
                ? script->AddRecipeCopy(run.db, run.headerId, ppath, project, experiment, comment)
                : script->AddScriptcopy(script->programdb()->Name(), run.pname, run.sName, ppath,
                                        project, experiment, comment);
        if (id > 0)
            put(doc.get(), "ScriptCopyID", com::Variant(LONG(id)));
    }
    com::passOverFailure([this] { call(view().get(), "SaveCDocINPlace"); });
    return true;
}

void Executor::endSteps(Run& run) {
    ExecutorHost& host = executorHost();
    RunState& state = runState();
    setPanels("Idle", true);
    state.RunInProgress = run.nested;
    if (!run.nested)
        host.StateEng("ScanComplete");
    // A nested run (a position's recipe) leaves the option as it is: the positions after it
    // keep the mode the run started with.
    const auto finish = [&] {
        if (!run.nested) {
            state.ConnectionFailed = false;
            mainWindow().FillList();
            chooseOverWrite();
        } else {
            mainWindow().FillList();
        }
    };
    try {
        // The document of a position that the run's own document gave way to gets the copy of
        // the position's recipe, never the run's.
        const bool copied = (run.nested || !m_runDocumentLeft) && keepRecipeCopy(run);
        if (copied)
            com::passOverFailure(finish);
        else
            finish();
    } catch (const std::exception& e) {
        const std::string description = errorDescription(e);
        abortSteps(run, &description);
        return;
    }
    if (!run.nested)
        m_runDocumentLeft = false;
    run.rows.reset();
    run.db.reset();
}

void Executor::abortSteps(Run& run, const std::string* error) {
    ExecutorHost& host = executorHost();
    RunState& state = runState();
    setPanels("Idle", false);
    // Every error is told, a position's recipe's too.
    if (error)
        MsgBox(RunErrorMessage + *error);
    state.RunInProgress = run.nested;
    host.StateEng("ScanComplete");
    if (!run.nested) {
        chooseOverWrite();
        m_runDocumentLeft = false;
    }
    run.rows.reset();
    run.db.reset();
}

void Executor::earlyReturn(Run& run) {
    RunState& state = runState();
    setPanels("Idle", true);
    state.RunInProgress = run.nested;
    if (!run.nested) {
        executorHost().StateEng("ScanComplete");
        m_runDocumentLeft = false;
    }
    run.rows.reset();
    run.db.reset();
}

} // namespace capture::run
