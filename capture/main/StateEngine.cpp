// The state engine: which recipe the window shows (the Normal recipe being edited or the Last Run
// copy), loading and renaming recipes, starting a run and returning to idle when it ends. States
// and events compare without regard to case; events sent from inside the engine are handled at
// once, nested.
#include "capture/globals/RunState.h"
#include "capture/main/MoldedMain.h"
#include "capture/run/ExecutorSupport.h"
#include "platform/com/Dispatch.h"
#include "platform/dao/Dao.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"

namespace capture::main {

using run::support::call;
using run::support::get;
using run::support::objectOf;
using run::support::put;
using run::support::same;
using vb::Trim;

namespace {

bool isEditingState(const std::string& state) {
    return same(state, "ScriptEditing");
}

std::string textOf(const com::Variant& value) {
    if (value.vt == VT_EMPTY || value.vt == VT_NULL || value.vt == VT_ERROR)
        return {};
    return value.toString();
}

} // namespace

void MoldedMain::StateEng(const std::string& event, const com::Variant& parm1,
                          const com::Variant& parm2, const com::Variant& parm3,
                          const com::Variant& parm4) {
    if (same(event, "Init"))
        m_state = "Init";
    if (same(m_state, "Init")) {
        m_script.SetScriptState(false);
        m_state = m_script.NormalExist() ? "ScriptEditing" : "NoScript";
        StateEng("Enter");
        return;
    }
    if (same(m_state, "NoScript")) {
        if (same(event, "Enter")) {
            m_script.SetScriptState(false);
            m_script.SetScanning(false);
        } else if (same(event, "NormalBtn")) {
            m_state = "ScriptEditing";
            StateEng("Enter");
        } else if (same(event, "LastRunBtn")) {
            m_state = "LastRunMode";
            StateEng("Enter");
        } else if (same(event, "LoadNewScript")) {
            m_state = "ScriptEditing";
            StateEng("LoadNewScript", parm1, parm2, parm3, parm4);
        }
        return;
    }
    if (isEditingState(m_state)) {
        if (same(event, "Enter"))
            enterScriptEditing();
        else if (same(event, "LoadNewScript"))
            loadNewScript(parm1, parm2, parm3, parm4);
        else if (same(event, "NameChange"))
            nameChange("Normal", parm1, parm2);
        else if (same(event, "LastRunBtn")) {
            m_state = "LastRunMode";
            StateEng("Enter");
        } else if (same(event, "Run"))
            RunEvent("Normal", int16_t(parm1.vt == VT_EMPTY ? 0 : parm1.toLong()));
        else if (same(event, "ScanComplete"))
            scanComplete(false);
        return;
    }
    if (same(m_state, "LastRunMode")) {
        if (same(event, "Enter"))
            enterLastRunMode();
        else if (same(event, "LoadNewScript")) {
            m_state = "ScriptEditing";
            StateEng("Enter");
            SelectScriptTab(1);
            StateEng("LoadNewScript", parm1, parm2, parm3, parm4);
        } else if (same(event, "NameChange"))
            nameChange("Last Run", parm1, parm2);
        else if (same(event, "NormalBtn")) {
            m_state = "ScriptEditing";
            StateEng("Enter");
        } else if (same(event, "Run"))
            RunEvent("Last Run", int16_t(parm1.vt == VT_EMPTY ? 0 : parm1.toLong()));
        else if (same(event, "ScanComplete"))
            scanComplete(true);
        return;
    }
    // An unrecognised state.
    m_script.SetScriptState(false);
    m_state = "NoScript";
}

void MoldedMain::SelectScriptTab(int32_t tab) {
    if (recipe::TabStrip* strip = m_script.controls().ScriptTab)
        strip->SelectTab(tab);
    if (tab == 1)
        StateEng("NormalBtn");
    else if (tab == 2)
        StateEng("LastRunBtn");
}

void MoldedMain::RecipeFieldChanged(const std::string& field, const std::string& before,
                                    const std::string& text) {
    if (same(before, text))
        return;
    StateEng("NameChange", com::Variant(field), com::Variant(text));
}

void MoldedMain::controlsByInscan() {
    m_script.ScanControls(m_script.inscan);
    m_script.LaunchControls(!m_script.inscan);
}

void MoldedMain::enterScriptEditing() {
    const std::string path = m_script.GetLastNormalProject();
    if (!path.empty()) {
        LoadProject(path);
        m_script.LoadLast();
        std::string db, project, recipe, saved;
        m_script.GetNormalScripDetails(db, project, recipe, saved);
        if (!db.empty())
            SetTreeProject(saved, project, recipe);
        std::string cdb, cproject, cexperiment, ccomment;
        if (m_script.GetLastScanInfo("Normal", cdb, cproject, cexperiment, ccomment)) {
            const com::ComPtr<IDispatch> doc = DocumentControl();
            if (cproject.empty() || cexperiment.empty()) {
                if (get(doc.get(), "CurDocExist").toLong() == 0)
                    call(doc.get(), "NewDoc",
                         {com::Variant(path), com::Variant("NewProject"),
                          com::Variant("NewExperiment"), com::Variant("New Comment")});
            } else {
                call(doc.get(), "loadDoc",
                     {com::Variant(cdb), com::Variant(cproject), com::Variant(cexperiment),
                      com::Variant(ccomment)});
            }
        }
        m_script.EditingControl(true);
    } else {
        m_script.EditingControl(false);
    }
    controlsByInscan();
    showRecipeFields();
}

void MoldedMain::enterLastRunMode() {
    m_script.LoadLastRun();
    std::string db, project, recipe, saved, path;
    m_script.GetLastRunScripDetails(db, project, recipe, saved);
    if (!db.empty()) {
        SetTreeProject(saved, project, recipe);
        path = m_script.GetLastRunProject();
    }
    if (!path.empty()) {
        LoadProject(path);
        m_script.EditingControl(true);
        m_script.ScanControls(true);
        m_script.LaunchControls(true);
    } else {
        m_script.EditingControl(false);
        m_script.ScanControls(false);
        m_script.LaunchControls(false);
    }
    m_script.ScanControls(m_script.inscan);
    showRecipeFields();
}

void MoldedMain::loadNewScript(const com::Variant& parm1, const com::Variant& parm2,
                               const com::Variant& parm3, const com::Variant& parm4) {
    // A category without recipes (Null names) loads nothing.
    if (parm2.vt == VT_NULL || parm3.vt == VT_NULL)
        return;
    const com::ComPtr<IDispatch> doc = DocumentControl();
    if (!m_script.inscan && get(doc.get(), "IsDirty").toBool()) {
        const int answer = MessageBox("The current experiment doc has been changed.  Would you "
                                      "like to save it first?",
                                      "", MB_YESNOCANCEL);
        if (answer == IDCANCEL)
            return;
        if (answer == IDYES) {
            const std::string project = Trim(get(doc.get(), "ProjectName").toString());
            put(doc.get(), "ProjectName", com::Variant(project));
            if (same(project, "NewProject")) {
                MsgBox("Please rename the document before attempting to save the experiment.");
                return;
            }
            call(doc.get(), "SaveCurrentDoc");
        }
    }
    const bool saved = parm4.vt != VT_EMPTY && parm4.vt != VT_ERROR && parm4.toBool();
    if (!m_script.LoadScriptType(textOf(parm1), textOf(parm2), textOf(parm3), true, std::nullopt,
                                 "Normal", com::Variant(saved)))
        return;
    FillList();
    std::string db, project, recipe, savedName;
    m_script.GetNormalScripDetails(db, project, recipe, savedName);
    if (!db.empty())
        SetTreeProject(savedName, project, recipe);
    if (!m_script.inscan) {
        std::string cdb, cproject, cexperiment, ccomment;
        if (m_script.GetLastScanInfo("Normal", cdb, cproject, cexperiment, ccomment) &&
            !cproject.empty() && !cexperiment.empty())
            call(doc.get(), "loadDoc",
                 {com::Variant(cdb), com::Variant(cproject), com::Variant(cexperiment),
                  com::Variant(ccomment)});
        m_script.EditingControl(true);
        m_script.LaunchControls(true);
    }
    controlsByInscan();
    showRecipeFields();
}

void MoldedMain::nameChange(const std::string& kind, const com::Variant& parm1,
                            const com::Variant& parm2) {
    m_script.ChangeScriptName(kind, textOf(parm1), textOf(parm2));
    FillList();
    std::string db, project, recipe, saved;
    if (same(kind, "Normal"))
        m_script.GetNormalScripDetails(db, project, recipe, saved);
    else
        m_script.GetLastRunScripDetails(db, project, recipe, saved);
    if (!db.empty())
        SetTreeProject(saved, project, recipe);
    showRecipeFields();
}

void MoldedMain::scanComplete(bool lastRunForm) {
    m_script.SetScanning(false);
    m_executor.AbortScan();
    m_executor.EtchTimer().SetEnabled(false);
    const com::ComPtr<IDispatch> view = ViewControl();
    const auto finish = [&] {
        runState().ScanningFlag = false;
        put(view.get(), "IsScanning", com::Variant(false));
        m_view.SetPanelText(3, "");
        call(view.get(), "UPDateSpecList");
    };
    const auto datasets = [&]() -> std::vector<com::ComPtr<IDispatch>> {
        std::vector<com::ComPtr<IDispatch>> items;
        const auto document = objectOf(get(view.get(), "cdoc"));
        if (!document)
            return items;
        const auto list = objectOf(get(document.get(), "Datasets"));
        const LONG count = get(list.get(), "Count").toLong();
        for (LONG i = 1; i <= count; ++i)
            items.push_back(objectOf(
                com::getProperty(list.get(), "Item", std::vector<com::Variant>{com::Variant(i)})));
        return items;
    };
    if (!lastRunForm) {
        // With no document or an empty one the window still goes back to idle.
        try {
            const auto items = datasets();
            if (!items.empty())
                put(view.get(), "CSpectrum", com::Variant(items.back().get()));
            for (const auto& item : items) {
                put(item.get(), "IsTemp", com::Variant(false));
                put(item.get(), "Visible", com::Variant(false));
            }
        } catch (const std::exception&) {
        }
        finish();
        return;
    }
    // The chart keeps its series: the view's spectra redraw on the document control's list
    // change right after, and a spectrum whose series the chart dropped cannot draw.
    std::vector<com::ComPtr<IDispatch>> items;
    try {
        items = datasets();
        for (const auto& item : items) {
            put(item.get(), "IsTemp", com::Variant(false));
            const auto attached = objectOf(get(item.get(), "ObjectRef"));
            if (!attached)
                continue;
            put(attached.get(), "SVisible", com::Variant(false));
            put(attached.get(), "visible", com::Variant(false));
        }
    } catch (const std::exception&) {
    }
    com::passOverFailure([&] {
        if (!items.empty())
            put(view.get(), "CSpectrum", com::Variant(items.back().get()));
    });
    runState().ScanningFlag = false;
    com::passOverFailure([&] { put(view.get(), "IsScanning", com::Variant(false)); });
    m_view.SetPanelText(3, "");
    com::passOverFailure([&] { call(view.get(), "UPDateSpecList"); });
}

void MoldedMain::showRecipeFields() {
    const recipe::DataControl* headers = m_script.controls().ExperimentRS;
    std::string category, name, description;
    if (headers && headers->HasCurrent()) {
        try {
            dao::Fields fields = headers->Recordset()->Fields();
            category = textOf(fields("project name")->Value());
            name = textOf(fields("experiment name")->Value());
            description = textOf(fields("experiment desc")->Value());
        } catch (const std::exception&) {
        }
    }
    m_view.ShowRecipeFields(category, name, description);
}

} // namespace capture::main
