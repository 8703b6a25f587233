// The view control's chart title and footer, the applying of a chart setting role, rescaling
// and repainting.
#include "Viewer/ViewLateBound.h"
#include "Viewer/ViewerState.h"
#include "Viewer/interfaces/MirlViewerTypes.h"
#include "Viewer/prefs/ChartPrefRoleMgr.h"
#include "Viewer/view/ViewCtl.h"
#include "platform/chart/qt/ChartWidget.h"
#include "platform/vb/Error.h"

using viewctl::Object;

namespace {

Object currentGraph(ISpectrumDataset* spec) {
    if (!spec)
        throw vb::Error(91);
    const Object graph = viewctl::graphOf(spec);
    if (!graph)
        throw vb::Error(91);
    return graph;
}

} // namespace

void ViewCtl::replaceTitleText(int which, const std::string& text) {
    chart::Chart& graph = m_graph1->chart();
    (which == 0 ? graph.Header : graph.Footer).Text = {text};
    graph.changed();
}

void ViewCtl::setChartTitle(std::string& value, bool& inc) {
    value = viewctl::get(m_GDynaPref.get(), "Title").toString();
    inc = viewctl::get(m_GDynaPref.get(), "HoldT").toBool();
    if (inc) {
        const Object panel = viewer::viewerState().GDocCtl;
        if (!panel)
            throw vb::Error(91);
        value = viewctl::get(panel.get(), "ActiveRegion").toString() + ":     " + value;
    }
    replaceTitleText(0, value);
    const Object graph = currentGraph(m_CSpectrum.get());
    viewctl::put(graph.get(), "Header", com::Variant(value));
    if (m_RoleMgr)
        viewctl::call(m_RoleMgr.get(), "PassThroughTitle", LONG(TopTitle), !value.empty());
}

void ViewCtl::setChartFooter(std::string& value, bool applynow) {
    if (applynow) {
        replaceTitleText(1, value);
        viewctl::put(currentGraph(m_CSpectrum.get()).get(), "Footer", com::Variant(value));
    } else {
        value = viewctl::get(currentGraph(m_CSpectrum.get()).get(), "Footer").toString();
        replaceTitleText(1, value);
    }
    if (m_RoleMgr)
        viewctl::call(m_RoleMgr.get(), "PassThroughTitle", LONG(FooterTitle), !value.empty());
}

void ViewCtl::applyChartSpecialSetting(int32_t role) {
    if (!m_RoleMgr)
        throw vb::Error(91);
    const Object setting =
        viewctl::objectOf(viewctl::call(m_RoleMgr.get(), "GetUserChartSetting", LONG(role)));
    if (!setting)
        throw vb::Error(91);
    viewctl::call(setting.get(), "Apply", m_graph1->control().get());
}

void ViewCtl::extrescale() {
    viewctl::put(m_GSControl.get(), "AutoRepaint", com::Variant(true));
    const Object zoom = viewctl::member(m_GSControl.get(), "Zoom");
    viewctl::put(zoom.get(), "Enable", com::Variant(true));
}

void ViewCtl::repaint() {
    if (m_GSControl)
        viewctl::call(m_GSControl.get(), "Repaint");
}

HRESULT ViewCtl::SetChartTitle(BSTR* Value, VARIANT_BOOL*, VARIANT_BOOL* inc, VARIANT* pVal) {
    return guarded([&] {
        VariantInit(pVal);
        std::string title;
        bool hold = false;
        struct Answer { // the texts come back also when a later step fails
            BSTR* value;
            VARIANT_BOOL* inc;
            std::string& title;
            bool& hold;
            ~Answer() {
                if (value) {
                    SysFreeString(*value);
                    *value = com::Bstr(title).detach();
                }
                if (inc)
                    *inc = toVariantBool(hold);
            }
        } answer{Value, inc, title, hold};
        setChartTitle(title, hold);
        return S_OK;
    });
}

HRESULT ViewCtl::SetChartFooter(BSTR* Value, VARIANT_BOOL* applynow, VARIANT* pVal) {
    return guarded([&] {
        VariantInit(pVal);
        std::string footer = Value ? com::toUtf8(*Value) : std::string();
        setChartFooter(footer, applynow && *applynow != VARIANT_FALSE);
        if (Value) {
            SysFreeString(*Value);
            *Value = com::Bstr(footer).detach();
        }
        return S_OK;
    });
}

HRESULT ViewCtl::Extrescale() {
    return guarded([&] {
        extrescale();
        return S_OK;
    });
}
