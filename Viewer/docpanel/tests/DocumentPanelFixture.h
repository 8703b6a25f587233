// What the tests of the panel's document operations share: a view control sited offscreen with
// a panel bound to it, and a project database holding the sample experiment as raw data with one
// fitted analysis of it, reached through the project index (its workgroup file in the test's
// folder).
#pragma once

#include "Viewer/docpanel/DocCtl.h"
#include "Viewer/docpanel/GetEdocName.h"
#include "Viewer/view/tests/ViewCtlFixture.h"
#include "platform/dao/Automation.h"
#include "platform/dao/DBEngine.h"
#include "platform/grid/qt/SpreadView.h"
#include "serialize/index/MdbIndex.h"
#include "serialize/index/tests/ScanWorkgroup.h"
#include "serialize/serializer/EDocSerializer2.h"
#include "serialize/store/PropertyAccess.h"

#include <QLineEdit>
#include <string>

namespace docpaneltest {

using viewctltest::Object;

inline constexpr const char* AnalysisName = "DR1";

class DocumentPanelTest : public viewctltest::ViewCtlTest {
protected:
    DocumentPanelTest() {
        site();
        m_panel = DocCtl::create();
        panel().SetViewer(view());
    }
    ~DocumentPanelTest() override {
        docpanel::setEdocNameDialog({});
        m_panel.reset();
    }

    DocCtl& panel() { return *m_panel; }
    static std::string text(const QLineEdit& box) { return box.text().toStdString(); }

    std::shared_ptr<dao::Database> open() {
        return dao::DBEngine::instance().OpenDatabase(databasePath());
    }
    IDispatch* database() {
        if (!m_db)
            m_db = dao::toAutomation(open());
        return m_db.get();
    }

    // The sample document stored as the raw experiment and as its analysis AnalysisName.
    void writeExperiment() {
        viewer::sample::WriteSampleProject(databasePath());
        const auto serializer = com::ComObject<EDocSerializer2>::create();
        const auto doc = viewer::sample::MakeDocument(databasePath());
        com::Bstr project(viewer::sample::ProjectName), experiment(viewer::sample::ExperimentName),
            description("Sample surface");
        BSTR p = project.get(), e = experiment.get(), d = description.get();
        const auto db = dao::toAutomation(open());
        LONG key = 0;
        com::check(serializer->SaveRawDataUnit(db.get(), doc.get(), &p, &e, &d, VARIANT_FALSE,
                                               nullptr, nullptr, &key));
        com::check(doc->put_DocName(com::Bstr(AnalysisName).get()));
        com::ComPtr<IPropertyList> list;
        com::check(doc->get_Properties(list.put()));
        PropertyAccess::SetProperty(list.get(), com::Variant("RawDataUnit"),
                                    com::Variant(rawUnit().get()));
        com::check(serializer->SaveEdoc(db.get(), doc.get(), &key));
    }

    // The raw unit of the sample experiment, from a fresh scan.
    Object rawUnit() {
        com::ComPtr<_MdbIndex> index;
        com::check(serialize::index::MdbIndex::create(nullptr, _MdbIndex::uuid, index.putVoid()));
        com::check(index->ScanFile(com::Bstr(databasePath()).get()));
        com::ComPtr<_MdbRawDataUnit> unit;
        com::check(index->LookupRawDatasetUnitByProjExp(
            com::Bstr(viewer::sample::ProjectName).get(),
            com::Bstr(viewer::sample::ExperimentName).get(), unit.put()));
        return Object(static_cast<IDispatch*>(unit.get()));
    }
    Object analysisUnit() {
        const auto analyses = viewctltest::itemsOf(rawUnit().get(), "Children");
        return analyses.empty() ? Object() : analyses.front();
    }

    void load(IDispatch* unit, bool replace = true) {
        panel().justForTestingShouldGoAway(database(), unit, replace);
    }

    bool docDirty() { return com::getProperty(view(), "DocDirty").toBool(); }
    void setDocDirty(bool dirty) { com::putProperty(view(), "DocDirty", com::Variant(dirty)); }

    indextest::ScanWorkgroup m_workgroup{m_folder.path()};
    com::ComPtr<forms::ControlObject<DocCtl>> m_panel;
    com::ComPtr<IDaoDatabase> m_db;
};

} // namespace docpaneltest
