// What the tests of the view's axis and title dialogs share: the view's DynamicPref (made in the
// test's registry), a real chart whose repaints are counted, a fake view control, and the dialog
// opened as the view opens it.
#pragma once

#include "Viewer/forms/ViewChartDialog.h"
#include "Viewer/interfaces/MirlViewer.h"
#include "Viewer/tests/FakeDispatch.h"
#include "ViewerFormsFixture.h"
#include "platform/chart/Chart.h"
#include "platform/chart/control/ChartControl.h"
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/Error.h"

#include <memory>
#include <string>

namespace viewerformstest {

class ViewChartDialogTest : public ViewerFormsTest {
protected:
    void open(viewerforms::ViewChartDialog& dialog) {
        viewerforms::showViewChartDialog(dialog, nullptr, m_view, m_chart, m_pref);
    }

    template <typename T> T read(HRESULT (_DynamicPref::*get)(T*)) const {
        T value{};
        com::check((*m_pref.*get)(&value));
        return value;
    }
    std::string readText(HRESULT (_DynamicPref::*get)(BSTR*)) const {
        com::Bstr text;
        com::check((*m_pref.*get)(&text));
        return text.str();
    }

    com::ComPtr<_DynamicPref> m_pref =
        com::createInstance<_DynamicPref>(std::string("VoviZadive.DynamicPref"));
    std::shared_ptr<chart::Chart> m_model = std::make_shared<chart::Chart>();
    int m_repaints = 0;
    com::ComPtr<ITChart> m_chart =
        chart::createChartControl(m_model, {.showEditor = {}, .repaint = [this] { ++m_repaints; }});
    com::ComPtr<viewertest::FakeDispatch> m_view = viewertest::FakeDispatch::create();
};

} // namespace viewerformstest
