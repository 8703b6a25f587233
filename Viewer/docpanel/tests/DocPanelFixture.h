// What the panel's tests share: the view control sited on a window offscreen (ViewCtlFixture.h)
// with a document panel made before it, so that the view binds itself to the panel as it loads;
// the panel's DocStatus messages recorded; depth-profile documents of the reduction server.
#pragma once

#include "Viewer/docpanel/DocCtl.h"
#include "Viewer/docpanel/ScanListUtils.h"
#include "Viewer/tests/DepthProfileSamples.h"
#include "Viewer/view/tests/ViewCtlFixture.h"
#include "platform/com/ByRefArguments.h"

#include <QLineEdit>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace docpaneltest {

namespace col = viewer::scancol;
inline constexpr LONG Profile = 101; // a depth profile: GroupID Mod 100 = 1
using viewctltest::Object;
using viewctltest::objectOf;

// The depth-profile samples' makers, reached without a test of their own.
struct Samples : depthtest::DepthProfileServerTest {
    using depthtest::DepthProfileServerTest::spectrum;
};

class DocPanelTest : public viewctltest::ViewCtlTest {
protected:
    DocPanelTest() {
        viewer::ScanListFilling = false;
        m_panel = DocCtl::create();
        m_statusSink = com::EventSink::create(__DocCtl::info());
        m_statusSink->on("DocStatus",
                         [this](com::EventArgs& args) { m_status.push_back(args[0].toString()); });
        m_statusConnection = m_statusSink->advise(panel().self());
    }
    ~DocPanelTest() override {
        m_statusConnection = {};
        if (m_panel)
            m_panel->Close();
    }

    DocCtl& panel() { return *m_panel; }
    IDispatch* panelDispatch() { return m_panel->self(); }
    grid::Spread& list() { return m_panel->Scanlist(); }

    // The view sited (it binds itself to the panel) with that document shown.
    void show(const com::ComPtr<IEDoc>& doc) {
        if (!m_view)
            site();
        IDispatch* shown = doc.get();
        VARIANT_BOOL replace = VARIANT_TRUE;
        com::Variant result;
        com::check(m_view->DorviTryLoadDoc(&shown, &replace, &result));
    }
    // A document of the rows in their order (taken one after another), grouped ones hidden,
    // each coloured.
    static com::ComPtr<IEDoc> documentOf(const std::vector<depthtest::SpectrumRow>& rows) {
        const auto doc = com::createInstance<IEDoc>(std::string("MirlReduce.EDoc"));
        com::ComPtr<IDatasetCollection> datasets;
        com::check(doc->get_Datasets(datasets.put()));
        double time = 0;
        for (const auto& row : rows) {
            const auto s = Samples::spectrum(row);
            com::check(s->put_EndTime(DATE(++time)));
            com::check(s->put_Visible(row.group == 0 ? VARIANT_TRUE : VARIANT_FALSE));
            com::ComPtr<IPropertyList> properties;
            com::check(s->get_Properties(properties.put()));
            com::check(properties->Add(com::Bstr("Color").get(), com::Variant(LONG(0x8000))));
            com::check(datasets->Add(s.get()));
        }
        return doc;
    }
    // A document of plain spectra by name.
    static com::ComPtr<IEDoc> plainDocument(const std::vector<const char*>& names) {
        std::vector<depthtest::SpectrumRow> rows;
        for (const char* name : names)
            rows.push_back({name, 0, 0, 1000, false});
        return documentOf(rows);
    }
    // Plain "Survey", then cycles 1 to 3 of "C 1s" and "O 1s" in one depth-profile group.
    static com::ComPtr<IEDoc> profileDocument() {
        std::vector<depthtest::SpectrumRow> rows{{"Survey", 0, 0, 1000, false}};
        for (LONG cycle = 1; cycle <= 3; ++cycle)
            for (const char* element : {"C 1s", "O 1s"})
                rows.push_back({element, Profile, cycle, 1000, false});
        return documentOf(rows);
    }

    com::ComPtr<IEDoc> viewDocument() { return m_panel->document(); }
    com::ComPtr<ISpectrumDataset> spectrumAt(LONG position) {
        com::ComPtr<IDatasetCollection> datasets;
        com::check(viewDocument()->get_Datasets(datasets.put()));
        com::ComPtr<ISpectrumDataset> s;
        com::check(datasets->get_Item(com::Variant(position), s.put()));
        return s;
    }
    com::ComPtr<ISpectrumDataset> current() {
        const Object s = objectOf(com::getProperty(view(), "CSpectrum"));
        com::ComPtr<ISpectrumDataset> spectrum;
        if (s)
            s->QueryInterface(ISpectrumDataset::uuid, spectrum.putVoid());
        return spectrum;
    }
    void setCurrent(const com::ComPtr<ISpectrumDataset>& s) {
        com::putProperty(view(), "CSpectrum", com::Variant(static_cast<IDispatch*>(s.get())));
    }

    // The rows whose kind button is yellow.
    std::vector<int32_t> markedRows() {
        std::vector<int32_t> rows;
        for (int32_t r = 1; r <= list().MaxRows(); ++r)
            if (list().CellAt(col::Kind, r).buttonColor == viewer::MarkedButtonColor)
                rows.push_back(r);
        return rows;
    }
    // The first row of that name.
    int32_t rowOf(const std::string& name) {
        for (int32_t r = 1; r <= list().MaxRows(); ++r)
            if (list().CellAt(col::Name, r).text == name)
                return r;
        return 0;
    }
    std::string activeRegion() {
        return com::getProperty(panelDispatch(), "ActiveRegion").toString();
    }

    com::ComPtr<forms::ControlObject<DocCtl>> m_panel;
    com::ComPtr<com::EventSink> m_statusSink;
    com::Connection m_statusConnection;
    std::vector<std::string> m_status;
};

} // namespace docpaneltest
