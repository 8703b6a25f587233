// New, load and close of documents through the panel; the serializer's questions.
#include "Viewer/docpanel/tests/DocumentPanelFixture.h"
#include "serialize/index/IndexFriends.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

using docpaneltest::Object;

// Checks how the panel loads, creates and closes documents by reading back its text boxes,
// spectra, dirty flag and recorded questions. Tests that work on a stored experiment call
// writeExperiment first and then load through the panel or the fixture's load. The scripted
// service m_boxes stands in for the user, so an answer has to be pushed before the call that asks
// for it. DocCtl functions and the serializer's event handlers are called directly, without a load
// or a save around them. Parameterized suites keep their inputs and expected results in a small
// struct beside the suite.
class DocumentsTest : public docpaneltest::DocumentPanelTest {
protected:
    // The cast to a signed LONG lets the count be compared with plain literals such as 0 and 2
    // without mixing signed and unsigned.
    LONG spectrumCount() { return LONG(spectra().size()); }
    // Keeps the order of asking but drops buttons, caption and icon; a test that needs those reads
    // m_boxes->questions() itself.
    std::vector<std::string> questionTexts() {
        std::vector<std::string> texts;
        for (const ui::Question& q : m_boxes->questions())
            texts.push_back(q.text);
        return texts;
    }
};

// Names are added in the order listed; expected is the name proposed after the last of them is in
// place.
struct NamingCase {
    std::vector<std::string> analyses;
    std::string expected;
};

class NextAnalysisNameTest : public ::testing::TestWithParam<NamingCase> {};

TEST_P(NextAnalysisNameTest, CountsTheAnalysesAndStepsOverATakenName) {
    // The unit gets only a raw pointer to the index, so the index is declared first and is
    // destroyed last.
    const auto index = serialize::index::newMdbIndex();
    const auto unit = serialize::index::makeRawUnit({}, index.get());
    const Object children = viewctltest::objectOf(com::getProperty(unit.get(), "Children"));
    for (const std::string& name : GetParam().analyses) {
        // The unit doubles as the child object, because the expected results depend on the number
        // and names of the children, not on what they are.
        const com::Variant args[] = {com::Variant("P"), com::Variant("E"), com::Variant(name),
                                     com::Variant(static_cast<IDispatch*>(unit.get())),
                                     com::Variant(name)};
        com::callMethod(children.get(), "Add", args);
    }
    EXPECT_EQ(DocCtl::NextAnalysisName(unit.get()), GetParam().expected);
}

// With no children the number is 0 + 1, giving DR1, and two children give DR3. For {"DR1", "dr3"}
// the count also leads to DR3, but dr3 holds that name despite its case, so the result moves on to
// DR4.
INSTANTIATE_TEST_SUITE_P(Analyses, NextAnalysisNameTest,
                         ::testing::Values(NamingCase{{}, "DR1"}, NamingCase{{"DR1", "DR2"}, "DR3"},
                                           NamingCase{{"DR1", "dr3"}, "DR4"},
                                           NamingCase{{"DR3", "DR4"}, "DR4"}));

TEST_F(DocumentsTest, LoadingAMissingExperimentFindsNothingAndAsksNothing) {
    writeExperiment();
    // Marking the document changed gives the load a possible reason to ask; the empty question
    // list below shows that a failed search does not get that far.
    setDocDirty(true);
    EXPECT_FALSE(panel().loadDocument(databasePath(), viewer::sample::ProjectName, "Nothing"));
    EXPECT_TRUE(m_boxes->questions().empty());
    EXPECT_EQ(spectrumCount(), 0);
}

TEST_F(DocumentsTest, LoadingARawExperimentShowsItsNamesAndNamesTheNextAnalysis) {
    writeExperiment();
    ASSERT_TRUE(panel().loadDocument(databasePath(), viewer::sample::ProjectName,
                                     viewer::sample::ExperimentName));
    EXPECT_EQ(spectrumCount(), 2);
    EXPECT_EQ(text(panel().ProjNameTxt()), viewer::sample::ProjectName);
    EXPECT_EQ(text(panel().ExpNameTxt()), viewer::sample::ExperimentName);
    EXPECT_EQ(text(panel().ExpDescTxt()), "Sample surface");
    EXPECT_EQ(text(panel().AnalysisNameTxt()), "Raw data");
    // The stored experiment already carries one analysis, so the next name is DR2. It goes into
    // the document, while the box above shows "Raw data".
    EXPECT_EQ(com::getProperty(doc().get(), "DocName").toString(), "DR2");
    EXPECT_FALSE(docDirty());
    EXPECT_TRUE(panel().ScanlistView().isEnabled());
    // Only the presence of the property is checked. The temporary ComPtr in the call lives until
    // the full expression ends, so the raw pointer taken from it stays valid throughout.
    com::Variant unit;
    const auto list = viewctltest::objectOf(com::getProperty(doc().get(), "Properties"));
    EXPECT_TRUE(PropertyAccess::TryGetProperty(
        com::ComPtr<IPropertyList>(list.query<IPropertyList>()).get(), com::Variant("RawDataUnit"),
        unit));
}

TEST_F(DocumentsTest, LoadingAnAnalysisShowsItsName) {
    writeExperiment();
    load(analysisUnit().get());
    EXPECT_EQ(text(panel().AnalysisNameTxt()), docpaneltest::AnalysisName);
    EXPECT_EQ(text(panel().ProjNameTxt()), viewer::sample::ProjectName);
    EXPECT_EQ(spectrumCount(), 2);
}

// The second field is the number of questions expected: 0 for an unchanged document, 1 for a
// changed one.
struct CloseCase {
    bool changed;
    std::size_t questions;
};

class CloseDocPolitelyTest : public DocumentsTest,
                             public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseDocPolitelyTest, OffersASaveOnlyForAChangedDocumentAndClosesAnyway) {
    writeExperiment();
    load(analysisUnit().get());
    setDocDirty(GetParam().changed);
    // Pushed in both cases, but left unused when the document is unchanged. No declines the save
    // without stopping the close, so the checks after it are the same for both cases.
    m_boxes->push(ui::Answer::No);
    panel().closeDocPolitely();
    const auto texts = questionTexts();
    // An ASSERT, so that a wrong count ends the test before texts[0] is read.
    ASSERT_EQ(texts.size(), GetParam().questions);
    if (!texts.empty()) {
        EXPECT_EQ(texts[0], "The current analysis has been changed.  Would you like to save it?");
    }
    EXPECT_FALSE(doc());
    EXPECT_EQ(text(panel().ProjNameTxt()), "");
    EXPECT_EQ(text(panel().AnalysisNameTxt()), "");
    EXPECT_EQ(panel().Scanlist().MaxRows(), 0);
}

INSTANTIATE_TEST_SUITE_P(Documents, CloseDocPolitelyTest,
                         ::testing::Values(CloseCase{false, 0}, CloseCase{true, 1}));

// The two flags have opposite senses: Ok means overwrite and do not abort, Cancel means do not
// overwrite and abort.
struct AnswerCase {
    ui::Answer answer;
    bool overwrite;
    bool abort;
};

class SerializerQuestionsTest : public DocumentsTest,
                                public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(SerializerQuestionsTest, TheAnswersBecomeTheEventsResults) {
    writeExperiment();
    const auto doc = viewer::sample::MakeDocument(databasePath());
    com::check(doc->put_DocName(com::Bstr("DR7").get()));
    // One answer for each handler called below; both cases give the same answer twice.
    m_boxes->push(GetParam().answer);
    m_boxes->push(GetParam().answer);
    // Both flags start at the values the Ok case expects. The Cancel case therefore proves that
    // the handlers write them: overwrite has to go from true to false and abort from false to
    // true.
    VARIANT_BOOL overwrite = VARIANT_TRUE;
    panel().m_ser_OnOverwrite(database(), doc.get(), overwrite);
    VARIANT_BOOL abort = VARIANT_FALSE;
    // The text passed here does not appear in the question expected below, which takes the file
    // name from the database object instead.
    panel().m_ser_OnUpdate(database(), "ignored", abort);
    // VARIANT_TRUE is -1, so the flags are compared with VARIANT_FALSE to get a plain bool.
    EXPECT_EQ(overwrite != VARIANT_FALSE, GetParam().overwrite);
    EXPECT_EQ(abort != VARIANT_FALSE, GetParam().abort);
    const auto questions = m_boxes->questions();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].text, "Replace existing analysis DR7?");
    EXPECT_EQ(questions[0].buttons, ui::Buttons::OkCancel);
    EXPECT_EQ(questions[1].text, "The database file '" + open()->Name() +
                                     "' is about to be updated. Fields will be added and spectra "
                                     "marked obsolete will be deleted. Continue?");
    EXPECT_EQ(questions[1].caption, "Save current analysis");
    EXPECT_EQ(questions[1].icon, ui::Icon::Question);
}

INSTANTIATE_TEST_SUITE_P(Answers, SerializerQuestionsTest,
                         ::testing::Values(AnswerCase{ui::Answer::Ok, true, false},
                                           AnswerCase{ui::Answer::Cancel, false, true}));

// An empty docType means that the test sets no such property; added is the number of groups each
// dataset gains.
struct DocTypeCase {
    std::optional<LONG> docType;
    LONG added;
};

class WholeSpectrumAreasTest : public DocumentsTest,
                               public ::testing::WithParamInterface<DocTypeCase> {};

TEST_P(WholeSpectrumAreasTest, OnlyADepthProfileDocumentGetsThem) {
    const auto doc = viewer::sample::MakeDocument(databasePath());
    if (GetParam().docType) {
        com::ComPtr<IPropertyList> list;
        com::check(doc->get_Properties(list.put()));
        PropertyAccess::SetProperty(list.get(), com::Variant("DocType"),
                                    com::Variant(*GetParam().docType));
    }
    // Counts the groups of each dataset afresh on every call, in collection order, so before and
    // after can be compared index by index.
    const auto groupCounts = [&] {
        std::vector<LONG> counts;
        for (const Object& s : viewctltest::itemsOf(doc.get(), "Datasets"))
            counts.push_back(LONG(viewctltest::itemsOf(s.get(), "CompositionGroups").size()));
        return counts;
    };
    const std::vector<LONG> before = groupCounts();
    DocCtl::AddWholeSpectrumAreas(doc.get());
    const std::vector<LONG> after = groupCounts();
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(after[i], before[i] + GetParam().added);
}

// Of the values tried, only 101 adds a group to each dataset; 2, 100 and a document on which the
// test sets no type keep their counts.
INSTANTIATE_TEST_SUITE_P(DocTypes, WholeSpectrumAreasTest,
                         ::testing::Values(DocTypeCase{101, 1}, DocTypeCase{2, 0},
                                           DocTypeCase{100, 0}, DocTypeCase{std::nullopt, 0}));

TEST_F(DocumentsTest, NewDocSavesAChangedDocumentWithoutAskingAndShowsTheNames) {
    writeExperiment();
    load(analysisUnit().get());
    // No answer is pushed although the document counts as changed, since newDoc is expected to go
    // ahead without a question.
    setDocDirty(true);
    panel().newDoc(databasePath(), "Proj", "Exp", "About it");
    EXPECT_TRUE(m_boxes->questions().empty());
    EXPECT_EQ(spectrumCount(), 0);
    EXPECT_EQ(text(panel().ProjNameTxt()), "Proj");
    EXPECT_EQ(text(panel().ExpNameTxt()), "Exp");
    EXPECT_EQ(text(panel().ExpDescTxt()), "About it");
    EXPECT_FALSE(panel().LastRunDateTxt.empty());
}

} // namespace
