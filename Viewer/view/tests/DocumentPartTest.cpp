// The view's document commands against a sample project database: new documents and their
// refusals, the two experiment deletions, loading raw or reduced data, reloading, clearing, and
// the chart picture.
#include "Viewer/modes/ElementList.h"
#include "Viewer/store/AdministrativeWorkspace.h"
#include "Viewer/store/DocumentNameDialog.h"
#include "Viewer/tests/FakeDispatch.h"
#include "Viewer/view/tests/ViewCtlFixture.h"
#include "platform/com/Dispatch.h"
#include "platform/dao/Automation.h"
#include "platform/dao/Dao.h"
#include "platform/forms/Forms.h"
#include "serialize/schema/TemplateDatabase.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>

using namespace viewctltest;

namespace {

namespace fs = std::filesystem;

constexpr const char* rawExperiment = "Raw scan";

template <typename... A> com::Variant call(IDispatch* object, const char* name, A&&... args) {
    const std::vector<com::Variant> list{com::Variant(std::forward<A>(args))...};
    return com::callMethod(object, name, list);
}

com::Variant databaseVariant(const std::shared_ptr<dao::Database>& db) {
    return com::Variant(static_cast<IDispatch*>(dao::toAutomation(db).get()));
}

LONG countOf(dao::Database& db, const std::string& sql) {
    return db.OpenRecordset("SELECT count(*) AS n FROM " + sql)->Fields()("n")->Value().toLong();
}

// The name dialog answered with the given texts while it lives.
class NameDialogStandIn {
public:
    NameDialogStandIn(std::optional<std::string> name, std::string description) {
        viewer::setDocumentNameDialog([=, this](std::string& n, std::string& d) {
            ++shown;
            proposed = {n, d};
            if (!name)
                return false;
            n = *name;
            d = description;
            return true;
        });
    }
    ~NameDialogStandIn() { viewer::setDocumentNameDialog({}); }
    int shown = 0;
    std::pair<std::string, std::string> proposed;
};

class DocumentPartTest : public ViewCtlTest {
protected:
    DocumentPartTest() { start(); }
    ~DocumentPartTest() override {
        if (const Object d = doc()) // a new document is dirty: asked nothing at the end
            com::putProperty(d.get(), "IsDirty", com::Variant(false));
        if (m_modeLogic)
            m_modeLogic->addProperty("viewobj"); // no cycle with the view
    }

    // The view sited with the chart picture's folder in a temporary place; with a stand-in for
    // the interaction modes when asked, which records the modes set.
    void start(bool withModeLogic = false) {
        if (withModeLogic) {
            m_modeLogic = viewertest::FakeDispatch::create(
                {"ActiveBar", "ChartObj", "PopDualMode", "viewobj", "CurrentPeak"});
            m_modeLogic->addMethod("SetviewMode", [this](const std::vector<com::Variant>& args) {
                m_modes.push_back(args.at(0).toString());
                return com::Variant();
            });
            m_modeLogic->addMethod("resetDlink", [](const auto&) { return com::Variant(false); });
            viewer::viewerState().newGraphObject = [this](const std::string& name) {
                return name == "ViewModeLogic" ? com::ComPtr<IDispatch>(m_modeLogic.get())
                                               : viewer::MakeGraphObject(name);
            };
        }
        site();
        viewer::SetAppDir(m_folder.path().string());
    }

    struct NewDocResult {
        HRESULT hr;
        bool result;
    };
    NewDocResult newDoc(VARIANT& db, const VARIANT& name) {
        VARIANT_BOOL result = VARIANT_FALSE;
        const HRESULT hr = m_view->NewDoc(&db, name, &result);
        return {hr, result != VARIANT_FALSE};
    }

    std::shared_ptr<dao::Database> openSample() {
        return dao::DBEngine::instance().OpenDatabase(databasePath());
    }

    // The first dataset of the sample copied into the raw tables as the experiment
    // rawExperiment, or, when asked, as the raw experiment of an analysis.
    void writeRawCopy(bool asParentOfTheAnalysis) {
        const auto db = openSample();
        const std::string experiment =
            asParentOfTheAnalysis ? viewer::sample::ExperimentName : rawExperiment;
        db->Execute("INSERT INTO RawDataSets SELECT * FROM DataSets WHERE ID = (SELECT min(ID) "
                    "FROM DataSets)");
        db->Execute("UPDATE RawDataSets SET DocID = 1, [Experiment Name] = '" + experiment + "'");
        db->Execute(std::string("INSERT INTO RawtblDoc (DocID, Project, Experiment) VALUES (1, '") +
                    viewer::sample::ProjectName + "', '" + experiment + "')");
        if (asParentOfTheAnalysis)
            db->Execute(std::string("INSERT INTO tblDoc (DocName, ParentID, Project, Experiment) "
                                    "VALUES ('DataReduction1', 1, '") +
                        viewer::sample::ProjectName + "', '" + experiment + "')");
    }

    std::string docName() { return com::getProperty(view(), "GetDocName").toString(); }

    com::ComPtr<viewertest::FakeDispatch> m_modeLogic;
    std::vector<std::string> m_modes;
};

TEST_F(DocumentPartTest, NewDocWithADatabaseAndANameAsksNothing) {
    serialize::schema::TemplateDatabase::Create(databasePath());
    const auto db = openSample();
    com::Variant given = databaseVariant(db);
    const NewDocResult made = newDoc(given, com::Variant("Sputter series"));
    ASSERT_EQ(made.hr, S_OK);
    EXPECT_TRUE(made.result);
    EXPECT_EQ(com::getProperty(doc().get(), "DocName").toString(), "Sputter series");
    EXPECT_EQ(com::getProperty(doc().get(), "DocPath").toString(), db->Name());
    EXPECT_EQ(com::getProperty(doc().get(), "DocDescription").toString(), "");
    EXPECT_TRUE(com::getProperty(doc().get(), "IsDirty").toBool());
    EXPECT_GT(com::getProperty(doc().get(), "DocDate").toDouble(), 40000.0);
    EXPECT_TRUE(com::getProperty(view(), "dEng").pdispVal != nullptr);
    EXPECT_TRUE(m_boxes->fileQuestions().empty());
    EXPECT_EQ(docName(), "Sputter series");
}

TEST_F(DocumentPartTest, NewDocBringsTheMainChartBackFirst) {
    serialize::schema::TemplateDatabase::Create(databasePath());
    loadSample();
    m_view->ActiveBar1().OnClick.fire(m_view->ActiveBar1().Tools("mnuCToggle"));
    ASSERT_TRUE(com::getProperty(view(), "IsDPloaded").toBool());
    com::Variant given = databaseVariant(openSample());
    EXPECT_TRUE(newDoc(given, com::Variant("Sputter series")).result);
    EXPECT_FALSE(com::getProperty(view(), "IsDPloaded").toBool());
    EXPECT_FALSE(m_view->graph1().isHidden());
}

TEST_F(DocumentPartTest, NewDocAsksForTheFileAndTheNameWhenGivenNeither) {
    serialize::schema::TemplateDatabase::Create(databasePath());
    m_boxes->pushFile(databasePath());
    NameDialogStandIn dialog("Depth profile", "Ar etch");
    com::Variant none(static_cast<IDispatch*>(nullptr));
    const NewDocResult made = newDoc(none, com::Variant());
    ASSERT_EQ(made.hr, S_OK);
    EXPECT_TRUE(made.result);
    ASSERT_EQ(m_boxes->fileQuestions().size(), 1u);
    const ui::FileQuestion asked = m_boxes->fileQuestions()[0];
    EXPECT_EQ(asked.kind, ui::FileDialogKind::Open);
    EXPECT_EQ(asked.fileName, "*.mdb");
    EXPECT_EQ(asked.defaultExt, ".mdb");
    EXPECT_EQ(asked.flags, 0x4800u);
    EXPECT_EQ(dialog.shown, 1);
    EXPECT_EQ(dialog.proposed, (std::pair<std::string, std::string>{"", ""}));
    const Object handed = viewctltest::objectOf(none);
    ASSERT_TRUE(handed) << "the database opened is handed back";
    EXPECT_EQ(dao::fromAutomation<dao::Database>(handed.get())->Name(), databasePath());
    EXPECT_EQ(com::getProperty(doc().get(), "DocDescription").toString(), "Ar etch");
    EXPECT_EQ(com::getProperty(doc().get(), "DocPath").toString(), databasePath());
}

TEST_F(DocumentPartTest, NewDocRefusalsLeaveTheDocumentAsItWas) {
    serialize::schema::TemplateDatabase::Create(databasePath());
    const struct Case {
        const char* what;
        bool withDatabase;
        std::optional<std::string> name;         // none: left out
        std::optional<std::string> dialogAnswer; // none: the dialog is cancelled
        const char* message;                     // none: no box
    } cases[] = {
        {"empty name", true, "", std::nullopt,
         "You must enter a valid name for this document.  Action aborted."},
        {"empty name from the dialog", true, std::nullopt, "",
         "You must enter a valid name for this document.  Action aborted."},
        {"name dialog cancelled", true, std::nullopt, std::nullopt, nullptr},
        {"open dialog cancelled", false, "Sputter series", std::nullopt,
         "Could not open database.  Error was 'Could not find file '*.mdb'.'"},
    };
    const fs::path here = fs::current_path();
    fs::current_path(m_folder.path()); // where a relative "*.mdb" would be made
    for (const Case& c : cases) {
        const Object before = doc();
        NameDialogStandIn dialog(c.dialogAnswer, "");
        if (c.message)
            m_boxes->push(ui::Answer::Ok);
        const std::size_t asked = m_boxes->questions().size();
        com::Variant db = c.withDatabase ? databaseVariant(openSample())
                                         : com::Variant(static_cast<IDispatch*>(nullptr));
        const NewDocResult made = newDoc(db, c.name ? com::Variant(*c.name) : com::Variant());
        EXPECT_EQ(made.hr, S_OK) << c.what;
        EXPECT_FALSE(made.result) << c.what;
        EXPECT_EQ(doc().get(), before.get()) << c.what;
        ASSERT_EQ(m_boxes->questions().size(), asked + (c.message ? 1 : 0)) << c.what;
        if (c.message) {
            EXPECT_EQ(m_boxes->questions().back().text, c.message) << c.what;
        }
    }
    EXPECT_FALSE(fs::exists(m_folder / "*.mdb")) << "the preset name is never opened";
    fs::current_path(here);
}

TEST_F(DocumentPartTest, KillExperimentIsRefusedWhileReducedDataExistAndTheViewStays) {
    loadSample();
    writeRawCopy(true);
    const auto shown = spectra();
    m_events.clear();
    try {
        call(view(), "KillExperiment", databasePath(), viewer::sample::ProjectName,
             viewer::sample::ExperimentName);
        ADD_FAILURE() << "not refused";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.number(), 6666);
        EXPECT_NE(std::string(e.what()).find("Reduced data present"), std::string::npos);
    }
    EXPECT_EQ(spectra().size(), shown.size());
    EXPECT_GT(seriesNames().size(), 2u) << "still drawn";
    EXPECT_TRUE(m_events.empty());
    EXPECT_EQ(countOf(*openSample(), "RawDataSets"), 1);
}

TEST_F(DocumentPartTest, BothDeletionsRemoveTheRawDataAndClearTheView) {
    const struct Case {
        const char* member;
        bool byDatabase; // the database passed open instead of by path
    } cases[] = {{"KillExperiment", false}, {"KelnoKillExperiment", true}};
    for (const Case& c : cases) {
        if (!doc()) { // emptied by the case before
            const auto fresh = com::createInstance<IDispatch>(std::string("MirlReduce.EDoc"));
            com::putProperty(view(), "cdoc", com::Variant(fresh.get()));
        }
        loadSample();
        com::putProperty(view(), "CSpectrum", com::Variant(spectra()[0].get()));
        writeRawCopy(false);
        m_events.clear();
        const com::Variant src =
            c.byDatabase ? databaseVariant(openSample()) : com::Variant(databasePath());
        call(view(), c.member, src, viewer::sample::ProjectName, rawExperiment);
        EXPECT_FALSE(doc()) << c.member << ": the view has no document";
        EXPECT_FALSE(com::getProperty(view(), "CSpectrum").pdispVal) << c.member;
        EXPECT_EQ(seriesNames().size(), 2u) << c.member;
        EXPECT_EQ(m_events,
                  (std::vector<std::string>{"SpectrumChanged(C 1s,-)", "SpectumListChanged(-,0)"}))
            << c.member << ": the removed current dataset goes too";
        const auto db = openSample();
        EXPECT_EQ(countOf(*db, "RawDataSets"), 0) << c.member;
        EXPECT_EQ(countOf(*db, "DataSets"), 2) << c.member << ": the analysis stays";
        EXPECT_EQ(docName(), "") << c.member;
        com::callMethod(view(), "DocClear");
    }
}

TEST_F(DocumentPartTest, LoadPriorDocReadsTheTablesOfTheDocumentPrefix) {
    viewer::sample::WriteSampleProject(databasePath());
    writeRawCopy(false);
    const struct Case {
        const char* prefix;
        const char* experiment;
        std::size_t datasets;
    } cases[] = {{"", viewer::sample::ExperimentName, 2}, {"Raw", rawExperiment, 1}};
    for (const Case& c : cases) {
        com::putProperty(view(), "docPrefix", com::Variant(c.prefix));
        m_events.clear();
        call(view(), "loadPriorDoc", databasePath(), viewer::sample::ProjectName, c.experiment);
        ASSERT_EQ(spectra().size(), c.datasets) << c.prefix;
        for (const Object& s : spectra()) {
            const Object graph = graphOf(s.get());
            EXPECT_EQ(com::getProperty(graph.get(), "Visible").toBool(),
                      com::getProperty(s.get(), "Visible").toBool());
            EXPECT_FALSE(com::getProperty(graph.get(), "SVisible").toBool());
        }
        const std::string first = com::getProperty(spectra()[0].get(), "Name").toString();
        const std::string current = nameOf(com::getProperty(view(), "CSpectrum"));
        ASSERT_GE(m_events.size(), 2u) << c.prefix;
        EXPECT_EQ(std::vector<std::string>(m_events.end() - 2, m_events.end()),
                  (std::vector<std::string>{"SpectrumChanged(" + current + "," + first + ")",
                                            "SpectumListChanged(" + current + ",0)"}))
            << c.prefix << ": the current one and the first";
    }
}

TEST_F(DocumentPartTest, LoadPriorDocOfAnEmptyExperimentRaisesTheListChangeOnly) {
    viewer::sample::WriteSampleProject(databasePath());
    m_events.clear();
    m_boxes->push(ui::Answer::Ok);
    call(view(), "loadPriorDoc", databasePath(), viewer::sample::ProjectName, "No such experiment");
    ASSERT_EQ(m_boxes->questions().size(), 1u) << "the loader's own";
    EXPECT_EQ(m_boxes->questions()[0].text, "Error: Could not find document.");
    EXPECT_TRUE(spectra().empty());
    EXPECT_EQ(m_events, (std::vector<std::string>{"SpectumListChanged(-,0)"}));
}

TEST_F(DocumentPartTest, LoadPriorDocWhileScanningChangesNothing) {
    loadSample();
    const Object before = doc();
    const std::vector<std::string> drawn = seriesNames();
    com::putProperty(view(), "IsScanning", com::Variant(true));
    m_events.clear();
    const com::Variant date = call(view(), "loadPriorDoc", databasePath(),
                                   viewer::sample::ProjectName, viewer::sample::ExperimentName);
    EXPECT_EQ(date.toDouble(), 0.0);
    EXPECT_EQ(doc().get(), before.get());
    EXPECT_EQ(seriesNames(), drawn);
    EXPECT_TRUE(m_events.empty());
    com::putProperty(view(), "IsScanning", com::Variant(false));
}

TEST_F(DocumentPartTest, XReloadCDocFillsANewCollectionAndLeavesTheViewAlone) {
    loadSample();
    writeRawCopy(false);
    const Object before = doc();
    const std::vector<std::string> drawn = seriesNames();
    m_events.clear();
    IDispatch* collection = nullptr;
    com::Bstr path(databasePath());
    com::Bstr project(viewer::sample::ProjectName);
    com::Bstr experiment(rawExperiment);
    BSTR p = path.get(), prj = project.get(), exp = experiment.get();
    DATE date = 1;
    ASSERT_EQ(m_view->XReloadCDoc(&collection, &p, &prj, &exp, &date), S_OK);
    const com::ComPtr<IDispatch> reloaded = com::ComPtr<IDispatch>::attach(collection);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(com::getProperty(reloaded.get(), "Count").toLong(), 1);
    EXPECT_EQ(date, 0.0);
    EXPECT_EQ(doc().get(), before.get());
    EXPECT_EQ(seriesNames(), drawn);
    EXPECT_TRUE(m_events.empty());
}

TEST_F(DocumentPartTest, ClearLeavesTwoSwitchedOffSeriesAndTheZoomMode) {
    m_connection = {};
    m_host.reset();
    start(true);
    loadSample();
    viewer::elementList().Show();
    graph().ZoomRect({100, 60, 300, 200});
    ASSERT_TRUE(graph().Zoomed());
    com::callMethod(view(), "Clear");
    EXPECT_FALSE(doc());
    EXPECT_FALSE(com::getProperty(view(), "CSpectrum").pdispVal);
    ASSERT_EQ(graph().SeriesList.size(), 2u);
    EXPECT_FALSE(graph().SeriesList[0].Active);
    EXPECT_FALSE(graph().SeriesList[1].Active);
    EXPECT_FALSE(graph().Zoomed());
    EXPECT_EQ(m_modes, (std::vector<std::string>{"Z", "Z"})) << "at start, then by the zoom tool";
    EXPECT_FALSE(viewer::IsFormLoaded("frmElementList"));
    EXPECT_EQ(docName(), "");
}

TEST_F(DocumentPartTest, WMFileTwiceWritesTheSvgPictureAndKeepsThePanelColour) {
    loadSample();
    graph().Panel.Color = 0x00C0FFEE;
    const std::string expected = (m_folder / "mychart.svg").string();
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(com::getProperty(view(), "WMFile").toString(), expected) << run;
        std::ifstream file(expected);
        const std::string text{std::istreambuf_iterator<char>(file), {}};
        EXPECT_NE(text.find("<svg"), std::string::npos) << run;
        EXPECT_EQ(graph().Panel.Color, 0x00C0FFEEu) << run;
    }
}

TEST_F(DocumentPartTest, TheDatabaseNameIsAlwaysEmpty) {
    EXPECT_EQ(com::getProperty(view(), "CurrentDocDBname").toString(), "");
    EXPECT_EQ(com::getProperty(view(), "SetCurrentDatabase").toString(), "");
    EXPECT_EQ(docName(), "");
}

} // namespace
