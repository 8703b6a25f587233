// The main window: its start, empty or on the command line's profile; the element and cycle boxes
// and the pages that follow the matrix; the tool bar's states; Go to template; propagation, which
// marks the profile modified and refreshes the panel and pages; saving and Save As.
#include "platform/com/Dispatch.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"
#include "platform/dao/Field.h"
#include "platform/dao/Recordset.h"
#include "profile/ProfileStore.h"
#include "profile/forms/ProfileChart.h"
#include "profile/forms/tests/ProfileWindowFixture.h"

namespace profilewindowtest {
namespace {

using profile::DpMemberRef;

// The analyses of a database: (label, raw parent) in key order.
std::vector<std::pair<std::string, LONG>> analyses(const std::string& database) {
    const auto db = dao::DBEngine::instance().OpenDatabase(database);
    const auto rows = db->OpenRecordset("SELECT DocName, ParentID FROM tblDoc ORDER BY DocID");
    std::vector<std::pair<std::string, LONG>> found;
    for (; !rows->Eof(); rows->MoveNext())
        found.emplace_back(rows->Fields()("DocName")->Value().toString(),
                           rows->Fields()("ParentID")->Value().toLong());
    rows->Close();
    db->Close();
    return found;
}

std::string propertyText(IPropertyList* list, const char* name) {
    com::Variant value;
    if (FAILED(list->get_Item(com::Variant(name), &value))) {
        static_cast<void>(com::takeErrorInfo());
        return "<none>";
    }
    return value.vt == VT_DISPATCH ? "<object>" : value.toString();
}

TEST_F(ProfileWindowTest, AnEmptyStartEnablesOnlyOpenAndTemplate) {
    profile::TMainForm& w = window();
    formstest::grab(w, "profile_empty");
    w.AppIdle();
    EXPECT_EQ(w.windowTitle().toStdString(), "XPS Depth Profile Viewer");
    EXPECT_TRUE(w.SpeedButtonFileOpen->isEnabled());
    EXPECT_TRUE(w.btnTemplate->isEnabled());
    for (QWidget* c : std::initializer_list<QWidget*>{
             w.SpeedButtonFileSave, w.SpeedButtonFileSaveAs, w.ComboBoxElems, w.ComboBoxCycle,
             w.SpeedButtonZoom, w.SpeedButtonAreaMode, w.SpeedButtonPeakMode, w.cmdExportGraphs,
             w.cmdFormatChart, w.SpeedButtonPropagate, w.SpeedButtonRecalculate, w.BtnPreview})
        EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
    EXPECT_FALSE(w.SpeedButtonZoom->isChecked());
    EXPECT_EQ(w.SpeedButtonPropagate->text().toStdString(), "Propagate");
    EXPECT_EQ(w.PageControl1->count(), 1);
    EXPECT_EQ(w.PageControl1->tabText(0).toStdString(), "ActiveSpectrum");
    EXPECT_EQ(w.SpeedButtonFileOpen->statusTip().toStdString(), "Open");
    // Go to template before anything is loaded.
    boxes().push(ui::Answer::Ok);
    w.btnTemplateClick();
    ASSERT_FALSE(boxes().questions().empty());
    EXPECT_EQ(boxes().questions().back().text, "TDpManager::GetActiveSpectrumRef: Not bound");
    EXPECT_EQ(boxes().questions().back().icon, ui::Icon::Error);
}

TEST_F(ProfileWindowTest, TheCommandLinesProfileOpensWithItsPagesAndBoxes) {
    profile::TMainForm& w = demoWindow();
    w.show();
    w.AppIdle();
    formstest::grab(w, "profile_demo");
    ASSERT_TRUE(w.matrix.IsBound());
    EXPECT_EQ(items(*w.ComboBoxElems), (std::vector<std::string>{"Si 2p", "O 1s", "C 1s"}));
    EXPECT_EQ(items(*w.ComboBoxCycle), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(w.ComboBoxCycle->currentText().toStdString(), "1");
    ASSERT_EQ(w.PageControl1->count(), 4);
    EXPECT_EQ(w.PageControl1->tabText(1).toStdString(), "Si 2p");
    const profile::TProfileChart* page = w.ProfilePage("Si 2p");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->SeriesMap().size(), 5u);
    EXPECT_FALSE(w.modified);
    EXPECT_EQ(w.sourceDb, demo());
    EXPECT_TRUE(w.tool->IsBound());
    EXPECT_TRUE(w.SpeedButtonPropagate->isEnabled());
    EXPECT_FALSE(w.SpeedButtonFileSave->isEnabled()); // nothing changed yet
    EXPECT_EQ(w.SpeedButtonPropagate->text().toStdString(), "Propagate Si 2p");
    EXPECT_TRUE(w.SpeedButtonPropagate->font().bold());
    // The raw unit tags the document and every spectrum.
    IEDoc* doc = w.matrix.Document();
    const auto docProperties = profile::readObject(doc, &IEDoc::get_Properties);
    EXPECT_EQ(propertyText(docProperties.get(), "RawDataUnit"), "<object>");
    EXPECT_EQ(propertyText(docProperties.get(), "DataUnit"), "<none>");
    const auto first = w.matrix.GetSpectrum("O 1s", 4);
    EXPECT_EQ(
        propertyText(profile::readObject(first.get(), &ISpectrumDataset::get_Properties).get(),
                     "RawDataUnit"),
        "<object>");
    EXPECT_TRUE(boxes().questions().empty());
}

TEST_F(ProfileWindowTest, ANumberTheDatabaseLacksOpensNothingAndSaysNothing) {
    profile::TMainForm& w = window({"-f=" + demo(), "-r=1", "-n=77"});
    EXPECT_FALSE(w.matrix.IsBound());
    EXPECT_TRUE(boxes().questions().empty());
}

TEST_F(ProfileWindowTest, BadArgumentsShowTheParsersErrorAndStartEmpty) {
    boxes().push(ui::Answer::Ok);
    profile::TMainForm& w = window({"-f=" + demo(), "-n=3"});
    EXPECT_FALSE(w.matrix.IsBound());
    ASSERT_EQ(boxes().questions().size(), 1u);
    EXPECT_EQ(boxes().questions()[0].text, "undefined -- One or more required arguments missing!");
}

TEST_F(ProfileWindowTest, ElementAndCycleChanges) {
    profile::TMainForm& w = window({"-f=" + demo(), "-r=1", "-n=3"});
    // A cycle of the element: the active spectrum moves, the cycle box keeps the element's cycles.
    w.ComboBoxCycle->setCurrentIndex(3);
    w.ComboBoxCycleChange();
    EXPECT_EQ(w.matrix.GetActiveSpectrumRef(), (DpMemberRef{"Si 2p", 4}));
    w.ComboBoxElems->setCurrentIndex(1);
    w.ComboBoxElemsChange();
    EXPECT_EQ(w.matrix.GetActiveSpectrumRef(), (DpMemberRef{"O 1s", 4}));
    EXPECT_EQ(w.ComboBoxCycle->currentText().toStdString(), "4");
    // The same element again: nothing happens.
    w.ComboBoxElemsChange();
    EXPECT_TRUE(boxes().questions().empty());
    // The red mark follows the selected element's page.
    const auto& o = *w.ProfilePage("O 1s");
    const auto& si = *w.ProfilePage("Si 2p");
    const auto color = [](const profile::TProfileChart& page, int32_t cycle) {
        return const_cast<profile::TProfileChart&>(page)
            .Chart()
            .SeriesList.at(page.SeriesMap().at(cycle))
            .Color;
    };
    EXPECT_EQ(color(o, 4), chart::clRed);
    EXPECT_NE(color(si, 4), chart::clRed);
    const auto width = [](const profile::TProfileChart& page, int32_t cycle) {
        return const_cast<profile::TProfileChart&>(page)
            .Chart()
            .SeriesList.at(page.SeriesMap().at(cycle))
            .Pen.Width;
    };
    EXPECT_EQ(width(si, 1), 2); // the template thick
    EXPECT_EQ(width(si, 4), 0);
}

TEST_F(ProfileWindowTest, AnElementLackingTheCycleShowsTheMatrixMessage) {
    // Element A measured in cycles 1 to 3, element B in 1 and 2.
    const auto doc = com::createInstance<IEDoc>("MirlReduce.EDoc");
    com::ComPtr<IDatasetCollection> datasets;
    com::check(doc->get_Datasets(datasets.put()));
    const auto& region = profiletest::TruthRegions().front();
    for (const auto& [name, cycle] : std::vector<std::pair<const char*, LONG>>{
             {"A", 1}, {"A", 2}, {"A", 3}, {"B", 1}, {"B", 2}}) {
        const auto s = profiletest::TruthSpectrum(region, cycle);
        com::check(s->put_Name(com::Bstr(name).get()));
        com::check(datasets->Add(s.get()));
    }
    const LONG rawId = profiletest::WriteRawDatabase(
        temp("Uneven.mdb"), testsupport::binDir() / "VezoTemplate.mdb", doc.get());
    profile::TMainForm& w =
        window({"-f=" + temp("Uneven.mdb").string(), "-r=1", "-n=" + std::to_string(rawId)});
    w.matrix.SetActiveSpectrum("A", 3);
    w.ComboBoxElems->setCurrentIndex(1);
    boxes().push(ui::Answer::Ok);
    w.ComboBoxElemsChange();
    ASSERT_EQ(boxes().questions().size(), 1u);
    EXPECT_EQ(boxes().questions()[0].text, "TDpManager::GetSpectrum: cycle 3 not found in elem B");
    EXPECT_EQ(items(*w.ComboBoxCycle), (std::vector<std::string>{"1", "2", "3"}));
    // A cycle the new element has: its spectrum, and its own cycles in the list.
    w.ComboBoxCycle->setCurrentIndex(1);
    w.ComboBoxCycleChange();
    EXPECT_EQ(w.matrix.GetActiveSpectrumRef(), (DpMemberRef{"B", 2}));
    EXPECT_EQ(items(*w.ComboBoxCycle), (std::vector<std::string>{"1", "2"}));
}

TEST_F(ProfileWindowTest, PropagationMarksTheProfileModifiedAndRefreshesPanelAndPages) {
    LONG rawId = 0;
    const std::string db = truth(&rawId);
    profile::TMainForm& w = window({"-f=" + db, "-r=1", "-n=" + std::to_string(rawId)});
    w.matrix.SetActiveSpectrum("Si 2p", profiletest::TemplateCycle);
    profiletest::HandFit(w.matrix.GetSpectrum("Si 2p", profiletest::TemplateCycle).get(),
                         profiletest::TruthRegionNamed("Si 2p"));
    w.matrix.SetTemplateSpectrum("Si 2p", profiletest::TemplateCycle);
    w.matrix.SetActiveSpectrum("Si 2p", 1);
    EXPECT_TRUE(w.tool->GroupSeries(nullptr).empty());
    w.SpeedButtonPropagateClick();
    w.AppIdle();
    EXPECT_TRUE(w.modified);
    EXPECT_TRUE(w.SpeedButtonFileSave->isEnabled());
    EXPECT_FALSE(w.SpeedButtonPropagate->font().bold());
    // The panel shows cycle 1's new group.
    const auto shown = w.matrix.GetSpectrum("Si 2p", 1);
    ASSERT_EQ(profile::countOf(profile::groupsOf(shown.get()).get()), 1);
    const auto group = profile::groupAt(profile::groupsOf(shown.get()).get(), 1);
    EXPECT_EQ(w.tool->GroupSeries(group.get()).size(), 4u); // background, composite, two peaks
    formstest::grab(w, "profile_propagated");
}

TEST_F(ProfileWindowTest, SaveAsksForALabelThenReplacesWithoutAsking) {
    LONG rawId = 0;
    const std::string db = truth(&rawId);
    profile::TMainForm& w = window({"-f=" + db, "-r=1", "-n=" + std::to_string(rawId)});
    profiletest::HandFit(w.matrix.GetSpectrum("O 1s", 1).get(),
                         profiletest::TruthRegionNamed("O 1s"));
    w.modified = true;
    // Cancel writes nothing; an emptied answer asks again with today's label.
    boxes().pushInput(std::nullopt);
    w.FileSave();
    EXPECT_TRUE(analyses(db).empty());
    EXPECT_TRUE(w.modified);
    boxes().pushInput(std::string());
    boxes().pushInput(std::string("First"));
    w.FileSave();
    const auto inputs = boxes().inputQuestions();
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_EQ(inputs[0].title, "Save reduced data");
    EXPECT_EQ(inputs[0].prompt, "Please enter a label to identify this set of reduced data");
    EXPECT_EQ(inputs[0].defaultText, profile::DefaultLabel());
    EXPECT_EQ(inputs[2].defaultText, profile::DefaultLabel());
    EXPECT_EQ(analyses(db), (std::vector<std::pair<std::string, LONG>>{{"First", rawId}}));
    EXPECT_FALSE(w.modified);
    // Save again: the same analysis replaced without a question.
    w.modified = true;
    w.FileSave();
    EXPECT_EQ(analyses(db).size(), 1u);
    EXPECT_TRUE(boxes().questions().empty());
}

TEST_F(ProfileWindowTest, SaveAsAsksBeforeReplacingAndKeepsTheOldLabelWhenRefused) {
    LONG rawId = 0;
    const std::string db = truth(&rawId);
    profile::TMainForm& w = window({"-f=" + db, "-r=1", "-n=" + std::to_string(rawId)});
    com::check(w.matrix.Document()->put_DocName(com::Bstr("Kept").get()));
    w.modified = true;
    w.FileSave();
    com::check(w.matrix.Document()->put_DocName(com::Bstr("Other").get()));
    boxes().pushInput(std::string("Other"));
    w.modified = true;
    w.FileSaveAs();
    ASSERT_EQ(analyses(db).size(), 2u);
    // Save As onto an existing label, answered No: the warning, nothing written, the name back.
    w.modified = true;
    boxes().pushInput(std::string("Kept"));
    boxes().push(ui::Answer::No);
    boxes().push(ui::Answer::Ok);
    w.FileSaveAs();
    const auto q = boxes().questions();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].text, "Reduced data set Kept already exists. Overwrite?");
    EXPECT_EQ(q[0].buttons, ui::Buttons::YesNo);
    EXPECT_EQ(q[1].text, "This analysis already exists");
    EXPECT_EQ(q[1].icon, ui::Icon::Warning);
    EXPECT_EQ(analyses(db).size(), 2u);
    EXPECT_TRUE(w.modified);
    EXPECT_EQ(profile::readText(w.matrix.Document(), &IEDoc::get_DocName), "Other");
    // Yes replaces it.
    boxes().pushInput(std::string("Kept"));
    boxes().push(ui::Answer::Yes);
    w.FileSaveAs();
    EXPECT_EQ(analyses(db).size(), 2u);
    EXPECT_FALSE(w.modified);
    EXPECT_EQ(profile::readText(w.matrix.Document(), &IEDoc::get_DocName), "Kept");
}

TEST_F(ProfileWindowTest, SaveWithoutTheSourceDatabaseWarns) {
    LONG rawId = 0;
    const std::string db = truth(&rawId);
    profile::TMainForm& w = window({"-f=" + db, "-r=1", "-n=" + std::to_string(rawId)});
    fs::rename(db, temp("Moved.mdb"));
    boxes().push(ui::Answer::Ok);
    w.FileSave();
    ASSERT_EQ(boxes().questions().size(), 1u);
    EXPECT_EQ(boxes().questions()[0].text, "Source database '" + db + "' is not available");
    EXPECT_EQ(boxes().questions()[0].icon, ui::Icon::Warning);
}

TEST_F(ProfileWindowTest, AnAnalysisOpensWithItsLabelAndSaveReplacesIt) {
    LONG rawId = 0;
    const std::string db = truth(&rawId);
    {
        profile::TMainForm& w = window({"-f=" + db, "-r=1", "-n=" + std::to_string(rawId)});
        com::check(w.matrix.Document()->put_DocName(com::Bstr("Fits").get()));
        w.modified = true;
        w.FileSave();
    }
    const auto saved = analyses(db);
    ASSERT_EQ(saved.size(), 1u);
    const auto db2 = dao::DBEngine::instance().OpenDatabase(db);
    const auto rows = db2->OpenRecordset("SELECT DocID FROM tblDoc");
    const LONG analysisId = rows->Fields()("DocID")->Value().toLong();
    rows->Close();
    db2->Close();
    profile::TMainForm& w = window({"-f=" + db, "-r=0", "-n=" + std::to_string(analysisId)});
    ASSERT_TRUE(w.matrix.IsBound());
    const auto properties = profile::readObject(w.matrix.Document(), &IEDoc::get_Properties);
    EXPECT_EQ(propertyText(properties.get(), "DataUnit"), "<object>");
    EXPECT_EQ(propertyText(properties.get(), "RawDataUnit"), "<object>");
    w.modified = true;
    w.FileSave();
    EXPECT_EQ(analyses(db), saved);
    EXPECT_TRUE(boxes().inputQuestions().empty());
}

TEST_F(ProfileWindowTest, MakeReportWithoutAGeneratorSaysSo) {
    profile::TMainForm& w = demoWindow();
    boxes().push(ui::Answer::Ok);
    w.SpeedButtonRecalculateClick();
    ASSERT_EQ(boxes().questions().size(), 1u);
    EXPECT_EQ(boxes().questions()[0].text,
              "Unable to create ActiveX Object 'MirlProfileReport.Generator'. Please be sure it is "
              "installed and registered");
}

} // namespace
} // namespace profilewindowtest
