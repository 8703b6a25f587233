// The recipe copy each run keeps beside its data, through MirlCapture's window on the simulated
// instrument, read back from the project database and from the documents after the window is
// opened again: the spectra of a run's document name its copy after the run's last save, which
// rewrites them; the run's own document names the copy of the recipe the Run button ran, each
// position's document the copy of the position's recipe; a second run into the same documents
// (Append) adds spectra and no copy, and keeps Append for every position. An error in the recipe
// of the list's last position is told like any other, and its document keeps what was acquired.
#include "capture/main/shipped/ShippedCapture.h"
#include "capture/project/forms/ProjectTreeWidget.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <algorithm>
#include <map>

namespace shippedcapture {
namespace {

class RecipeCopyShippedTest : public ShippedCapture {
protected:
    // The recipe of the tree's category chosen, and the run's document: made anew, or the stored
    // one loaded.
    void choose(const std::string& recipe, bool loadStored) {
        model().StateEng("LoadNewScript", com::Variant(m_projectPath.string()),
                         com::Variant(Category), com::Variant(recipe), com::Variant(false));
        com::callMethod(model().DocumentControl().get(), loadStored ? "loadDoc" : "NewDoc",
                        std::vector<com::Variant>{com::Variant(m_projectPath.string()),
                                                  com::Variant(Project), com::Variant(Experiment),
                                                  com::Variant("a comment")});
    }
    void clickRun() {
        formstest::child<QPushButton>(m_window->recipePanel(), "RunBtn").click();
        QApplication::processEvents();
    }
    // The window closed and MirlCapture's window opened again on the project.
    void reopen() {
        m_window.reset();
        formstest::deleteDeferred();
        openWindow();
    }
    // The copy the document of that experiment names once loaded: its "ScriptCopyID".
    LONG loadedCopy(const std::string& experiment) {
        IDispatch* doc = model().DocumentControl().get();
        com::callMethod(doc, "loadDoc",
                        std::vector<com::Variant>{com::Variant(m_projectPath.string()),
                                                  com::Variant(Project), com::Variant(experiment),
                                                  com::Variant("a comment")});
        return com::getProperty(doc, "ScriptCopyID").toLong();
    }

    struct Copy {
        std::string recipe;   // "category/name"
        std::string document; // the experiment it names
        long rows = 0;
    };
    // The saved copies of the project database, by ID.
    std::map<long, Copy> copies() {
        auto db = dao::DBEngine::instance().OpenDatabase(m_projectPath.string());
        std::map<long, Copy> found;
        auto headers = db->OpenRecordset("SELECT * FROM tblSavedExperiment", dao::dbOpenSnapshot);
        for (; !headers->Eof(); headers->MoveNext()) {
            auto f = headers->Fields();
            found[f("ID")->Value().toLong()] = {f("project name")->Value().toString() + "/" +
                                                    f("experiment name")->Value().toString(),
                                                f("cexperiment name")->Value().toString()};
        }
        auto lines =
            db->OpenRecordset("SELECT experimentlink FROM tblSavedExpList", dao::dbOpenSnapshot);
        for (; !lines->Eof(); lines->MoveNext())
            ++found[lines->Fields()(0)->Value().toLong()].rows;
        return found;
    }
    // Each raw document with the copy its spectra name: "experiment|recipe of the copy|rows of
    // the copy|spectra", the copy "none" for spectra that name none, "?" for one that is not
    // stored, and "mixed" when the spectra differ.
    std::vector<std::string> links() {
        const auto saved = copies();
        auto db = dao::DBEngine::instance().OpenDatabase(m_projectPath.string());
        auto rs = db->OpenRecordset(
            "SELECT RawtblDoc.Experiment, RawDataSets.ScriptCopyID FROM RawtblDoc INNER JOIN "
            "RawDataSets ON RawDataSets.DocID = RawtblDoc.DocID ORDER BY RawtblDoc.Experiment, "
            "RawDataSets.ID",
            dao::dbOpenSnapshot);
        std::vector<std::pair<std::string, std::vector<std::string>>> documents;
        for (; !rs->Eof(); rs->MoveNext()) {
            const std::string experiment = rs->Fields()(0)->Value().toString();
            const com::Variant key = rs->Fields()(1)->Value();
            std::string copy = "none";
            if (!key.isNull()) {
                const auto it = saved.find(key.toLong());
                copy = it == saved.end() || it->second.document != experiment
                           ? "?"
                           : it->second.recipe + "|" + std::to_string(it->second.rows);
            }
            if (documents.empty() || documents.back().first != experiment)
                documents.push_back({experiment, {}});
            documents.back().second.push_back(copy);
        }
        std::vector<std::string> found;
        for (const auto& [experiment, named] : documents) {
            const bool one =
                std::all_of(named.begin(), named.end(),
                            [&first = named.front()](const std::string& c) { return c == first; });
            found.push_back(experiment + "|" + (one ? named.front() : "mixed") + "|" +
                            std::to_string(named.size()));
        }
        return found;
    }
    QRadioButton& option(const char* name) {
        return formstest::child<QRadioButton>(m_window->recipePanel(), name);
    }
};

TEST_F(RecipeCopyShippedTest, ARunsDocumentNamesItsCopyAfterTheLastSaveAndASecondRunAddsNone) {
    openWindow();
    choose("Spot", false);
    clickRun();
    expectEndedCleanly();

    reopen();
    EXPECT_EQ(links(), std::vector<std::string>{"Run 1|Lab/Spot|1|1"});
    const auto saved = copies();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(loadedCopy(Experiment), saved.begin()->first);

    choose("Spot", true);
    option("Append").click();
    clickRun();
    expectEndedCleanly();
    reopen();
    EXPECT_EQ(links(), std::vector<std::string>{"Run 1|Lab/Spot|1|2"});
    EXPECT_EQ(copies().size(), 1u) << "no second copy";
    EXPECT_EQ(loadedCopy(Experiment), saved.begin()->first);
}

TEST_F(RecipeCopyShippedTest, EachDocumentOfARunKeepsTheCopyOfTheRecipeThatAcquiredIt) {
    openWindow();
    choose(RecipeName, false);
    clickRun();
    expectEndedCleanly();
    ASSERT_EQ(m_visited.size(), Positions.size());

    reopen();
    const std::vector<std::string> linked{"Run 1|Lab/Gold tour|6|3", "Run 1:POS1|Lab/Spot|1|1",
                                          "Run 1:POS2|Lab/Spot|1|1", "Run 1:POS3|Lab/Spot|1|1"};
    EXPECT_EQ(links(), linked);
    const auto saved = copies();
    EXPECT_EQ(saved.size(), 4u) << "one copy for each document";
    for (const auto& [id, copy] : saved)
        EXPECT_EQ(loadedCopy(copy.document), id) << copy.document << " reads its copy back";
    keepPicture(*m_window, "capture_recipe_copies");
    if (std::getenv("VELTRO_GRAB_DIR")) {
        // The tree's experiments: the documents with the copies they keep.
        m_window->TreeView1()->experimentOption().click();
        QApplication::processEvents();
        m_window->TreeView1()->treeWidget().expandAll();
        QApplication::processEvents();
        keepPicture(*m_window, "capture_recipe_copies_experiments");
        m_window->TreeView1()->recipeOption().click();
        QApplication::processEvents();
    }

    // A second run into the same documents: spectra added, no copy.
    choose(RecipeName, true);
    option("Append").click();
    clickRun();
    expectEndedCleanly();
    EXPECT_TRUE(option("OverWrite").isChecked()) << "the run's end selects Over Write again";

    reopen();
    EXPECT_EQ(links(),
              (std::vector<std::string>{"Run 1|Lab/Gold tour|6|6", "Run 1:POS1|Lab/Spot|1|2",
                                        "Run 1:POS2|Lab/Spot|1|2", "Run 1:POS3|Lab/Spot|1|2"}))
        << "Append held for every position, and the spectra name the first run's copies";
    EXPECT_EQ(copies().size(), 4u) << "no second copy";
    for (const auto& [id, copy] : saved)
        EXPECT_EQ(loadedCopy(copy.document), id) << copy.document;
}

TEST_F(RecipeCopyShippedTest, AnErrorInTheRecipeOfTheListsLastPositionIsTold) {
    {
        auto db = dao::DBEngine::instance().OpenDatabase(m_projectPath.string());
        // The recipe of position 3 acquires a region, then meets a row it refuses.
        Line refused = resHi("C 1s", "2", "285", "8");
        for (auto& [caption, value] : refused.parameters)
            if (caption == "Ev/Step")
                value = "0";
        addRecipe(*db, Category, "Faulty", {resHi("Au 4f", "2", "86", "12"), refused});
        db->Execute("UPDATE tblPositionTabls SET Recipe = 'Lab:Faulty' WHERE Sort = 3");
        addRecipe(
            *db, Category, "Two places",
            {{"iosystem", "", {{"Aperture", "Both"}, {"X-Ray", "Operate"}, {"Interlock", ""}}},
             resHi("Au 4f", "2", "86", "12"),
             {"PT M", "Stage3", {{"Recipe", ""}, {"Positions", "1,3"}}},
             {"iosystem", "", {{"Aperture", "None"}, {"X-Ray", "STANDBY"}, {"Interlock", ""}}}});
    }
    openWindow();
    choose("Two places", false);
    m_boxes->push(ui::Answer::Ok);
    clickRun();
    expectEndedCleanly();
    const auto questions = m_boxes->questions();
    const bool told = std::any_of(questions.begin(), questions.end(), [](const ui::Question& q) {
        return q.text.rfind("An error occured while trying to execute the current script.  The "
                            "error was ",
                            0) == 0 &&
               q.text.find("line 2") != std::string::npos;
    });
    EXPECT_TRUE(told) << "the error of the last position's recipe is shown";
    EXPECT_EQ(m_visited.size(), 2u);

    reopen();
    EXPECT_EQ(links(), (std::vector<std::string>{"Run 1|Lab/Two places|4|1",
                                                 "Run 1:POS1|Lab/Spot|1|1", "Run 1:POS3|none|1"}))
        << "the failed position keeps its region, and no copy of a recipe that did not end";
}

} // namespace
} // namespace shippedcapture
