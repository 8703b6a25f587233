// The recipe object's store of working copies and its controls' states.
#include "capture/recipe/VezoScript.h"

#include "capture/recipe/RecipeText.h"
#include "capture/schema/CaptureLayout.h"
#include "capture/schema/CaptureQueries.h"
#include "platform/com/Error.h"
#include "platform/dao/Dao.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Error.h"

namespace capture::recipe {

using capture::schema::OpenQuery;
using capture::schema::RunQuery;

std::string KindOfTab(int32_t position) {
    switch (position) {
    case 2:
        return "Last Run";
    case 3:
        return "Quick";
    default:
        return "Normal";
    }
}

namespace {

// Runs a handler of an event the grid raised. A failure that the handler does not trap ends it
// where it happens and is reported as the run time reports an untrapped error; the program goes
// on.
template <typename F> void onGridEvent(F&& handler) noexcept {
    try {
        handler();
    } catch (const std::exception& e) {
        const auto* failure = dynamic_cast<const com::Error*>(&e);
        const int32_t number =
            failure ? failure->number() : com::numberFromHresult(DISP_E_EXCEPTION);
        try {
            MsgBox("Run-time error '" + std::to_string(number) + "':\n\n" + e.what());
        } catch (...) { // nothing is left to tell a failure of the report to
        }
    }
}

} // namespace

VezoScript::VezoScript() = default;
VezoScript::~VezoScript() = default;

void VezoScript::Bind(const Controls& controls) {
    m_subscriptions.clear();
    m_c = controls;
    const auto on = [&](BoundControl* control, void (VezoScript::*handler)()) {
        if (control)
            m_subscriptions.push_back(
                control->Click.subscribe([this, handler] { (this->*handler)(); }));
    };
    on(m_c.DupBtn, &VezoScript::DupBtn_Click);
    on(m_c.UpBtn, &VezoScript::UpBtn_Click);
    on(m_c.DownBtn, &VezoScript::DownBtn_Click);
    on(m_c.NewBtn, &VezoScript::NewBtn_Click);
    on(m_c.delBtn, &VezoScript::delBtn_Click);
    on(m_c.MUP, &VezoScript::MUP_Click);
    on(m_c.MDN, &VezoScript::MDN_Click);
    if (m_c.cancelbtn)
        m_subscriptions.push_back(
            m_c.cancelbtn->Click.subscribe([this] { CancelScanRequest.fire(); }));
    if (m_c.ExpListRS)
        m_subscriptions.push_back(
            m_c.ExpListRS->Reposition.subscribe([this] { ExpListRS_Reposition(); }));
    if (m_c.OPop2)
        m_subscriptions.push_back(
            m_c.OPop2->OnSelect.subscribe([this](int16_t item) { OPop2_OnSelect(item); }));
    m_gridSubscriptions.clear();
    if (grid::Spread* g = m_c.Xscript) {
        auto& subs = m_gridSubscriptions;
        subs.push_back(g->Change.subscribe([this](int32_t col, int32_t row) {
            onGridEvent([&] { OXscript_CellChanged(col, row); });
        }));
        subs.push_back(g->ButtonClicked.subscribe([this](int32_t col, int32_t row, int32_t state) {
            onGridEvent([&] { OXscript_ButtonPressed(col, row, state); });
        }));
        subs.push_back(g->LeaveCell.subscribe(
            [this](int32_t col, int32_t row, int32_t newCol, int32_t newRow, bool& cancel) {
                onGridEvent([&] { OXscript_CellLeaving(col, row, newCol, newRow, cancel); });
            }));
        subs.push_back(g->ComboCloseUp.subscribe([this](int32_t col, int32_t row, bool changed) {
            onGridEvent([&] { OXscript_ListClosed(col, row, changed); });
        }));
        subs.push_back(g->RightClick.subscribe(
            [this](int32_t kind, int32_t col, int32_t row, int32_t x, int32_t y) {
                onGridEvent([&] { OXscript_RightClick(kind, col, row, x, y); });
            }));
        subs.push_back(g->KeyDown.subscribe([this](int16_t& key, int16_t& shift) {
            onGridEvent([&] { OXscript_KeyDown(key, shift); });
        }));
        subs.push_back(g->Click.subscribe(
            [this](int32_t col, int32_t row) { onGridEvent([&] { OXscript_Click(col, row); }); }));
    }
}

// ----- the store

std::shared_ptr<dao::Recordset> VezoScript::kindCopy(const std::string& ltype, bool dirtyPrompt) {
    const char* query = text::kindQuery(ltype);
    if (dirtyPrompt && text::same(ltype, "Last Run"))
        query = "qryGetlastRunning";
    return OpenQuery(*m_programdb, query);
}

std::string VezoScript::kindField(const std::string& ltype, const char* field) {
    if (!m_programdb)
        return {};
    auto copy = kindCopy(ltype);
    return text::hasRow(*copy) ? text::field(*copy, field) : std::string();
}

std::string VezoScript::tabKind() const {
    return KindOfTab(m_c.ScriptTab ? m_c.ScriptTab->SelectedTab() : 1);
}

void VezoScript::Init() {
    auto rs = OpenQuery(*m_programdb, "qrytblExperiment");
    if (!text::hasRow(*rs))
        return;
    std::vector<int32_t> stale;
    int32_t count = 0;
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) {
        ++count;
        if (!text::flag(*rs, "IsRunning") && !text::flag(*rs, "islast"))
            stale.push_back(rs->Fields()("ID")->Value().toLong());
    }
    if (count == 1)
        return; // a single row stays whatever its flags
    dao::inTransaction(*m_programdb, [&] {
        for (const int32_t id : stale) {
            const com::Variant link(static_cast<LONG>(id));
            RunQuery(*m_programdb, "qryDelExpListByExperiment", {{"eparm", link}});
            RunQuery(*m_programdb, "qryDelExperimentById", {{"eparm", link}});
        }
    });
}

int16_t VezoScript::ScriptCnt() {
    if (!m_programdb)
        return 0;
    auto rs = OpenQuery(*m_programdb, "qrytblExperiment");
    int16_t count = 0;
    if (!text::hasRow(*rs))
        return 0;
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext())
        ++count;
    return count;
}

bool VezoScript::NormalExist() {
    return m_programdb && text::hasRow(*kindCopy("Normal"));
}

std::string VezoScript::GetCurrentScriptName() {
    try {
        return kindField("Normal", "experiment name");
    } catch (const std::exception&) { // any error gives the empty name
        return {};
    }
}

std::string VezoScript::GetLastNormalProject() {
    return kindField("Normal", "experimentloc");
}
std::string VezoScript::GetLastQuickProject() {
    return kindField("Quick", "experimentloc");
}
std::string VezoScript::GetLastRunProject() {
    return kindField("Last Run", "experimentloc");
}
std::string VezoScript::LastRunRecipeName() {
    return kindField("Last Run", "experiment name");
}

void VezoScript::GetLastRunScripDetails(std::string& dbname, std::string& project, std::string& exp,
                                        std::string& nrm) {
    if (!m_programdb)
        return;
    auto copy = kindCopy("Last Run");
    if (!text::hasRow(*copy))
        return;
    dbname = text::field(*copy, "experimentloc");
    project = text::field(*copy, "project name");
    exp = text::field(*copy, "experiment name");
    nrm = text::flag(*copy, "savedscannedscript") ? "True" : "False";
}

void VezoScript::showCopy(int32_t id) {
    const std::string key = std::to_string(id);
    m_c.ExperimentRS->SetRecordSource(*m_programdb,
                                      "SELECT * FROM tblExperiment WHERE ID = " + key);
    m_c.ExpListRS->SetRecordSource(*m_programdb,
                                   "SELECT * FROM tblExpList WHERE experimentlink = " + key +
                                       " ORDER BY Sort, ID");
    BuildGrid();
}

bool VezoScript::loadKind(const char* ltype) {
    auto copy = kindCopy(ltype);
    if (!text::hasRow(*copy))
        return false;
    showCopy(copy->Fields()("ID")->Value().toLong());
    return true;
}

bool VezoScript::LoadLast() {
    return loadKind("Normal");
}
bool VezoScript::LoadLastRun() {
    return loadKind("Last Run");
}
bool VezoScript::LoadLastQuick() {
    return loadKind("Quick");
}

void VezoScript::MarkDirty(const std::string& ltype, bool sstate) {
    auto copy = kindCopy(ltype);
    if (!text::hasRow(*copy))
        return;
    copy->Edit();
    copy->Fields()("IsDirty")->SetValue(com::Variant(sstate));
    copy->Update();
}

void VezoScript::MarkLastScriptDirty() {
    MarkDirty("Normal", true);
}

void VezoScript::markShownDirty() {
    if (!m_building)
        MarkDirty(tabKind(), true);
}

// ----- the controls

namespace {
void setVisible(BoundControl* control, bool visible) {
    if (control)
        control->SetVisible(visible);
}
} // namespace

void VezoScript::SetScriptState(bool sstate) {
    for (BoundControl* b :
         {m_c.DupBtn, m_c.UpBtn, m_c.DownBtn, m_c.NewBtn, m_c.delBtn, m_c.MUP, m_c.MDN,
          m_c.RunFromTopBtn, m_c.RunOneBtn, m_c.RunToBotBtn, m_c.Appendchk[1], m_c.Appendchk[0]})
        setVisible(b, sstate);
}

void VezoScript::EditingControl(bool sstate) {
    setVisible(m_c.XscriptWindow, sstate);
    for (BoundControl* b :
         {m_c.DupBtn, m_c.UpBtn, m_c.DownBtn, m_c.NewBtn, m_c.delBtn, m_c.MUP, m_c.MDN})
        setVisible(b, sstate);
}

void VezoScript::LaunchControls(bool sstate) {
    for (BoundControl* b : {m_c.RunFromTopBtn, m_c.RunOneBtn, m_c.RunToBotBtn}) {
        if (!b)
            continue;
        b->SetVisible(true);
        b->SetEnabled(sstate);
    }
    setVisible(m_c.Appendchk[1], sstate);
    setVisible(m_c.Appendchk[0], sstate);
}

void VezoScript::ScanControls(bool sstate) {
    for (BoundControl* b : {m_c.PauseBtn, m_c.Rewind, m_c.cancelbtn})
        setVisible(b, sstate);
}

void VezoScript::SetScanning(bool sstate) {
    ScanControls(sstate);
    for (BoundControl* b : {m_c.ORecipeView, m_c.OExperimentView})
        if (b)
            b->SetEnabled(!sstate);
    for (BoundControl* b : {m_c.TopToBotTm, m_c.CurToEndTm})
        if (b)
            b->SetLeft(sstate ? 13500 : 11160);
    onsetscanning.fire(sstate);
}

} // namespace capture::recipe
