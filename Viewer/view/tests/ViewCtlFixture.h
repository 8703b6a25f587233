// What the view control's tests share: the registered servers, a private registry and scripted
// boxes, the library's state pointed at the build's program folder, a sample project database in
// a temporary folder, and a view control sited on a window offscreen, its events recorded.
#pragma once

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "Viewer/ViewerState.h"
#include "Viewer/store/LoadSaveDoc.h"
#include "Viewer/tests/ViewerServerFixture.h"
#include "Viewer/tools/SampleProject.h"
#include "Viewer/view/ViewCtl.h"
#include "platform/chart/qt/ChartWidget.h"
#include "platform/com/Activation.h"
#include "platform/com/Dispatch.h"
#include "platform/com/EventSink.h"
#include "platform/forms/ControlHost.h"
#include "platform/forms/Geometry.h"
#include "platform/forms/tests/TestApplication.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ToolBar.h"

#include <QApplication>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

namespace viewctltest {

using Object = com::ComPtr<IDispatch>;

inline Object objectOf(const com::Variant& value) {
    Object object;
    if (value.vt == VT_DISPATCH && value.pdispVal)
        object = value.pdispVal;
    return object;
}

inline std::vector<Object> itemsOf(IDispatch* owner, const char* collection) {
    const Object list = objectOf(com::getProperty(owner, collection));
    std::vector<Object> items;
    const LONG count = com::getProperty(list.get(), "Count").toLong();
    for (LONG i = 1; i <= count; ++i) {
        const std::vector<com::Variant> index{com::Variant(i)};
        items.push_back(objectOf(com::getProperty(list.get(), "Item", index)));
    }
    return items;
}

inline Object graphOf(IDispatch* model) {
    return objectOf(com::getProperty(model, "ObjectRef"));
}

class ViewCtlTest : public formstest::WithApplication, public viewertest::ViewerServerTest {
protected:
    ViewCtlTest() {
        EXPECT_EQ(viewertest::regsvr("libMirlReduce.so"), 0);
        viewer::ResetViewerState();
        viewer::viewerState().libraryFolder = testsupport::binDir().string();
        m_window.resize(900, 600);
    }
    ~ViewCtlTest() override {
        m_connection = {};
        m_host.reset();
        viewer::ResetViewerState();
        formstest::deleteDeferred();
    }

    // The view sited on the window (loaded as a host form loads it), its events recorded.
    ViewCtl& site() {
        m_host = std::make_unique<forms::ControlHost>(m_window);
        m_view = ViewCtl::create();
        forms::ControlSite& site = m_host->add(
            com::ComPtr<IUnknown>(static_cast<forms::IControl*>(m_view.get())), "ViewCtl1");
        site.setBounds(forms::twipsFromPixels(QRect(0, 0, 900, 600), forms::screenDpi(&m_window)));
        m_sink = com::EventSink::create(__ViewCtl::info());
        for (const char* name :
             {"SpectrumChanged", "SpectumListChanged", "AddAreaPeak", "STrack", "ScaleChanged"})
            m_sink->on(name, [this, name](com::EventArgs& args) { record(name, args); });
        m_connection = m_sink->advise(m_view->self());
        return *m_view;
    }

    IDispatch* view() { return m_view->self(); }
    chart::Chart& graph() { return m_view->graph1().chart(); }

    // The sample project written and its document loaded into the view as the analysis program
    // loads an analysis.
    void loadSample() {
        viewer::sample::WriteSampleProject(databasePath());
        com::ComPtr<IEDoc> doc = m_view->document();
        LoadSaveDoc::LoadReducedDocument(view(), doc, databasePath(), viewer::sample::ProjectName,
                                         viewer::sample::ExperimentName);
        com::callMethod(view(), "HookupSpec");
    }

    std::string databasePath() const { return (m_folder / "Sample.mdb").string(); }

    Object doc() { return objectOf(com::getProperty(view(), "cdoc")); }
    std::vector<Object> spectra() { return itemsOf(doc().get(), "Datasets"); }

    // Draws the view's chart once, as the screen does.
    void paint() {
        m_window.show();
        m_view->graph1().grab();
        QApplication::processEvents();
    }

    std::vector<std::string> seriesNames() {
        std::vector<std::string> names;
        for (const auto& s : graph().SeriesList)
            names.push_back(s.Name);
        return names;
    }

    void record(const char* name, com::EventArgs& args) {
        std::string entry = name;
        if (std::string(name) == "SpectrumChanged") {
            entry += "(" + nameOf(args[0]) + "," + nameOf(args[1]) + ")";
        } else if (std::string(name) == "SpectumListChanged") {
            entry += "(" + nameOf(args[1]) + "," + args[2].toString() + ")";
        }
        m_events.push_back(entry);
    }
    static std::string nameOf(const com::Variant& spec) {
        const Object s = objectOf(spec);
        return s ? com::getProperty(s.get(), "Name").toString() : "-";
    }

    testsupport::TempDir m_folder;
    QWidget m_window;
    std::unique_ptr<forms::ControlHost> m_host;
    com::ComPtr<forms::ControlObject<ViewCtl>> m_view;
    com::ComPtr<com::EventSink> m_sink;
    com::Connection m_connection;
    std::vector<std::string> m_events;
};

} // namespace viewctltest
