// Chart settings, colours, the hot spot and the Scofield table: the pass-through of titles, the
// role settings, repainting, the Adjust Axes window, the colour table of the program database,
// the Scofield table editor and two small helpers of the modes and the composition table.
#include "Viewer/ViewLateBound.h"
#include "Viewer/ViewerState.h"
#include "Viewer/forms/AdjustAxesForm.h"
#include "Viewer/forms/ScofieldForm.h"
#include "Viewer/modes/ElementList.h"
#include "Viewer/store/ProgramDatabase.h"
#include "Viewer/store/ScofieldTable.h"
#include "Viewer/view/ViewColorTable.h"
#include "Viewer/view/ViewCtl.h"
#include "platform/chart/qt/ChartWidget.h"
#include "platform/com/Dispatch.h"
#include "platform/dao/Automation.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/forms/Forms.h"
#include "platform/registry/TRegistry.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#include <cmath>

using viewctl::Object;

namespace {

constexpr const char* colorsConfigurationKey = "\\SOFTWARE\\Norvane\\Veltro\\Configuration";
constexpr const char* hotspotValue = "HSpot";
constexpr int16_t defaultHotspot = 8;

void openConfiguration(TRegistry& reg) {
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(colorsConfigurationKey, true))
        throw vb::Error(vb::errInvalidProcedureCall, "The configuration key cannot be opened.");
}

dao::Database& programDatabase() {
    const auto& db = viewer::viewerState().GProgramDB;
    if (!db)
        throw vb::Error(vb::errObjectNotSet);
    return *db;
}

} // namespace

void viewctl::LoadColorTable(dao::Database& db, ColorTableEntries& table) {
    const auto rs = db.OpenRecordset(viewer::ColorQuery);
    if (rs->Eof())
        return;
    for (std::size_t i = 1; i <= 127; ++i) {
        const std::string field = "C" + std::to_string((i - 1) % viewer::ColorCount);
        const com::Variant value = rs->Fields()(field)->Value();
        table[i] = value.isNull() ? 0 : vb::CLng(value);
    }
}

struct ViewCtl::ColorsPart {
    static void repaint(ViewCtl& v) {
        if (v.m_depthChart->isHidden() && v.m_CSpectrum)
            if (const Object graph = viewctl::graphOf(v.m_CSpectrum.get()))
                viewctl::call(graph.get(), "RefreshChartProps");
        v.repaint();
    }

    static void showAdjustAxesForm(ViewCtl& v) {
        auto* form = dynamic_cast<viewerforms::frmAdjAxis*>(forms::Forms::find("frmAdjAxis"));
        if (!form)
            form = &forms::load<viewerforms::frmAdjAxis>(&v.widget());
        viewerforms::showViewChartDialog(*form, &v.widget(), v.self(), v.m_graph1->control(),
                                         v.m_GDynaPref.query<_DynamicPref>());
    }

    // The registry's HSpot as an Integer; a missing or empty one becomes "8".
    static int16_t hotspotSize() {
        TRegistry reg;
        openConfiguration(reg);
        const std::string stored =
            reg.ValueExists(hotspotValue) ? reg.ReadString(hotspotValue) : std::string();
        if (stored.empty()) {
            reg.WriteString(hotspotValue, std::to_string(defaultHotspot));
            return defaultHotspot;
        }
        return vb::CInt(com::Variant(stored));
    }

    static void setHotspotSize(int16_t size) {
        viewer::viewerState().GHotspot = size;
        TRegistry reg;
        openConfiguration(reg);
        reg.WriteString(hotspotValue, std::to_string(size));
    }

    static void instInit(const VARIANT* given) {
        const Object object = given ? viewctl::objectOf(com::disp::deref(*given)) : Object();
        const auto db = dao::fromAutomation<dao::Database>(object.get());
        if (!db)
            throw vb::Error(vb::errObjectNotSet);
        const viewer::SystemColors colors = viewer::ReadSystemColors(*db);
        auto& state = viewer::viewerState();
        state.GBackColor = colors.backGround;
        state.GPeakColor = colors.peak;
    }

    static void editScofield(ViewCtl& v) {
        dao::Database& db = programDatabase();
        {
            auto rs = db.OpenRecordset(viewer::ScofieldQuery);
            auto& editor = forms::load<viewerforms::frmScofield>(&v.widget());
            editor.Data1(rs);
            forms::showModal(editor, &v.widget());
        }
        v.m_scofield = viewer::LoadScofieldTable(db);
    }

    static int32_t dist(const VARIANT* a, const VARIANT* b) {
        const double x = vb::CDbl(a ? com::disp::deref(*a) : com::Variant());
        const double y = vb::CDbl(b ? com::disp::deref(*b) : com::Variant());
        return vb::CLng(x > y ? x - y : y - x);
    }

    // The element list back to no peak: buttons hidden, Undo off, caption reset, pin cleared, and
    // the element line markers released.
    static void resetElementList() {
        if (!viewer::IsFormLoaded("frmelementlist"))
            return;
        viewer::ElementList& list = viewer::elementList();
        list.ResetDialog();
        list.setAddThird(false);
        viewer::viewerState().GDataMark = nullptr;
    }
};

HRESULT ViewCtl::PassThroughTitle(LONG* titlesFlag, VARIANT_BOOL* passThrough) {
    return guarded([&] {
        if (!m_RoleMgr)
            throw vb::Error(vb::errObjectNotSet);
        viewctl::call(m_RoleMgr.get(), "PassThroughTitle", titlesFlag ? *titlesFlag : LONG(0),
                      passThrough && *passThrough != VARIANT_FALSE);
        return S_OK;
    });
}

HRESULT ViewCtl::ApplyChartSpecialSetting(LONG* role) {
    return guarded([&] {
        applyChartSpecialSetting(role ? *role : 0);
        return S_OK;
    });
}

HRESULT ViewCtl::Repaint() {
    return guarded([&] {
        ColorsPart::repaint(*this);
        return S_OK;
    });
}

HRESULT ViewCtl::ShowAdjustAxesForm() {
    return guarded([&] {
        ColorsPart::showAdjustAxesForm(*this);
        return S_OK;
    });
}

HRESULT ViewCtl::get_HotspotSize(SHORT* pVal) {
    return guarded([&] {
        *pVal = ColorsPart::hotspotSize();
        return S_OK;
    });
}

HRESULT ViewCtl::put_HotspotSize(SHORT newVal) {
    return guarded([&] {
        ColorsPart::setHotspotSize(newVal);
        return S_OK;
    });
}

HRESULT ViewCtl::instInit(VARIANT* db) {
    return guarded([&] {
        ColorsPart::instInit(db);
        return S_OK;
    });
}

HRESULT ViewCtl::loadcolors(VARIANT* pVal) {
    return guarded([&] {
        VariantInit(pVal);
        viewctl::LoadColorTable(programDatabase(), m_ColorTable);
        return S_OK;
    });
}

HRESULT ViewCtl::EditScofield() {
    return guarded([&] {
        ColorsPart::editScofield(*this);
        return S_OK;
    });
}

HRESULT ViewCtl::dist(VARIANT* A, VARIANT* B, LONG* pVal) {
    return guarded([&] {
        *pVal = ColorsPart::dist(A, B);
        return S_OK;
    });
}

HRESULT ViewCtl::ResetElementList(VARIANT_BOOL* pVal) {
    return guarded([&] {
        ColorsPart::resetElementList();
        *pVal = VARIANT_TRUE;
        return S_OK;
    });
}
