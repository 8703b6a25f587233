/*
 * Checks the merge of raw documents on a real copy of the template database. Each test writes
 * documents, spectra and analyses, calls MergeDuplicateRawDocs once per prepared state, and reads
 * the tables back through DocID and ParentID to see where every row ended up. Keys are chosen by
 * the test where the surviving document or a new analysis name depends on them, and left to the
 * engine elsewhere. The last test makes the merge fail midway and compares whole snapshots.
 */
#include "ProjectDatabase.h"
#include "platform/vb/Error.h"
#include "serialize/repair/MdbIndexRepair.h"

#include <gtest/gtest.h>

namespace MdbIndexRepair {
namespace {

using namespace repairtest;

class DuplicateMergeTest : public ::testing::Test, public ProjectDatabase {
protected:
    // Documents with keys of the test's choosing.
    int32_t rawDocumentWithKey(int32_t key, const char* project, const char* experiment) {
        // An append query writes the key it is given, while add takes whatever key the new record
        // already carries. The surviving document and the DR names depend on keys, so these tests
        // have to fix them.
        insert("PARAMETERS k Long, p Text ( 255 ), e Text ( 255 ); INSERT INTO RawtblDoc (DocID, "
               "Project, Experiment) VALUES ([k], [p], [e]);",
               {number(key), text(project), text(experiment)});
        return key;
    }
    // The name comes as a Variant and not as text so that a case can store Null.
    int32_t analysisWithKey(int32_t key, int32_t parent, const com::Variant& name) {
        insert("PARAMETERS k Long, p Long, n Text ( 255 ); INSERT INTO tblDoc (DocID, ParentID, "
               "DocName) VALUES ([k], [p], [n]);",
               {number(key), number(parent), name});
        return key;
    }
    void insert(const std::string& sql, const std::vector<com::Variant>& values) {
        auto query = db->CreateQueryDef("", sql);
        // Parameters are filled by position, so values must stand in the order of the PARAMETERS
        // clause.
        for (std::size_t i = 0; i < values.size(); ++i)
            query->Parameters()(static_cast<int32_t>(i))->SetValue(values[i]);
        query->Execute();
    }
    bool rawDocumentExists(int32_t id) {
        return count("SELECT count(*) FROM RawtblDoc WHERE DocID = " + std::to_string(id)) == 1;
    }
    int32_t rawDocOf(int32_t spectrum) {
        return value("SELECT DocID FROM RawDataSets WHERE ID = " + std::to_string(spectrum))
            .toLong();
    }
    int32_t parentOf(int32_t analysis) {
        return value("SELECT ParentID FROM tblDoc WHERE DocID = " + std::to_string(analysis))
            .toLong();
    }
    std::string nameOf(int32_t analysis) { return field("tblDoc", "DocID", analysis, "DocName"); }
    // The spectrum's own names, x and x, match none of the documents here, so DocID alone ties it
    // to its document.
    int32_t spectrumOf(int32_t doc) { return rawSpectrum("x", "x", 1, {{"DocID", number(doc)}}); }
};

TEST_F(DuplicateMergeTest, DuplicatesMoveToTheFirstAndAreDeleted) {
    for (int32_t key : {5, 9, 12})
        rawDocumentWithKey(key, "P", "E");
    // Spectra go to 9 and 12 before 5, so a merge that kept the document of the first spectrum,
    // not the first document, would fail here.
    const int32_t s9 = spectrumOf(9);
    const int32_t s12 = spectrumOf(12);
    const int32_t s5 = spectrumOf(5);
    const int32_t a9 = analysis(9, text("A9"));
    const int32_t a12 = analysis(12, text("A12"));
    // Moving a spectrum may change its DocID only; the bytes are compared again after the merge.
    const auto data = packedData("RawDataSets");

    MergeDuplicateRawDocs(*db);

    EXPECT_TRUE(rawDocumentExists(5));
    EXPECT_FALSE(rawDocumentExists(9));
    EXPECT_FALSE(rawDocumentExists(12));
    for (int32_t s : {s5, s9, s12})
        EXPECT_EQ(rawDocOf(s), 5);
    EXPECT_EQ(parentOf(a9), 5);
    EXPECT_EQ(parentOf(a12), 5);
    // A9 and A12 do not clash, so the move alone must not rename anything.
    EXPECT_EQ(nameOf(a9), "A9");
    EXPECT_EQ(packedData("RawDataSets"), data);
}

TEST_F(DuplicateMergeTest, ClashingNamesUnderTheMergedDocumentGetNamesOfTheirOwn) {
    // The key is fixed because the expected name is built from it: analysis 31 becomes DR31, or
    // DR31_2 when that is taken. onDuplicate puts the analysis under document 2, otherwise it
    // starts under document 1.
    struct Analysis {
        int32_t key;
        bool onDuplicate;
        com::Variant name;
        const char* expected;
    };
    struct Case {
        const char* what;
        std::vector<Analysis> analyses;
    };
    const com::Variant null = com::Variant::null();
    // In "both names taken", 20 and 31 are both DR31. That is the name 31 would be given anyway,
    // so 31 keeps it and 20 has to change; DR20 equals Dr20 of key 40 without regard to case,
    // which leaves DR20_2.
    const Case cases[] = {
        {"later one renamed", {{20, false, text("A"), "A"}, {31, true, text("A"), "DR31"}}},
        {"letter case ignored", {{20, false, text("a"), "a"}, {31, true, text("A"), "DR31"}}},
        {"already named so", {{20, false, text("DR31"), "DR20"}, {31, true, text("DR31"), "DR31"}}},
        {"already named so, other case",
         {{20, false, text("dr31"), "DR20"}, {31, true, text("DR31"), "DR31"}}},
        {"new name taken",
         {{20, false, text("A"), "A"},
          {31, true, text("a"), "DR31_2"},
          {40, true, text("dr31"), "dr31"}}},
        {"both names taken",
         {{20, false, text("DR31"), "DR20_2"},
          {31, true, text("DR31"), "DR31"},
          {40, true, text("Dr20"), "Dr20"}}},
        {"three alike",
         {{20, false, text("B"), "B"},
          {31, true, text("b"), "DR31"},
          {40, true, text("B"), "DR40"}}},
        {"Null names", {{20, false, null, "<null>"}, {31, true, null, "<null>"}}},
        {"no clash", {{20, false, text("A"), "A"}, {31, true, text("B"), "B"}}},
    };
    for (const auto& c : cases) {
        // All cases share one database and reuse keys 1 to 3, 100 and 101, so the rows of the
        // previous case must go first.
        db->Execute("DELETE FROM tblDoc");
        db->Execute("DELETE FROM RawtblDoc");
        const int32_t primary = rawDocumentWithKey(1, "P", "E");
        const int32_t duplicate = rawDocumentWithKey(2, "P", "E");
        // Under a document without duplicates clashing names stay.
        const int32_t alone = rawDocumentWithKey(3, "Q", "E");
        analysisWithKey(100, alone, text("A"));
        analysisWithKey(101, alone, text("a"));
        for (const auto& a : c.analyses)
            analysisWithKey(a.key, a.onDuplicate ? duplicate : primary, a.name);

        MergeDuplicateRawDocs(*db);

        for (const auto& a : c.analyses) {
            EXPECT_EQ(nameOf(a.key), a.expected) << c.what << ", key " << a.key;
            // The move holds for every analysis, renamed or not, Null names included.
            EXPECT_EQ(parentOf(a.key), primary) << c.what;
        }
        EXPECT_EQ(nameOf(100), "A") << c.what;
        EXPECT_EQ(nameOf(101), "a") << c.what;
    }
}

TEST_F(DuplicateMergeTest, ProjectAndExperimentMustBeEqualLetterCaseIncluded) {
    // Inserted so that the engine, which sorts without regard to case, reads p between the two.
    const int32_t first = rawDocument("P", "E");
    const int32_t lower = rawDocument("p", "E");
    const int32_t second = rawDocument("P", "E");
    // These names equal the next document's only once the blanks are trimmed, so the merge has to
    // trim before it compares.
    const int32_t trimmed = rawDocument("R ", " E");
    const int32_t plain = rawDocument("R", "E");
    // Differs from the plain document in the letter case of the experiment alone and must stay
    // separate.
    const int32_t otherExperiment = rawDocument("R", "e");
    const int32_t sFirst = spectrumOf(first);
    const int32_t sLower = spectrumOf(lower);
    const int32_t sSecond = spectrumOf(second);
    const int32_t sTrimmed = spectrumOf(trimmed);
    const int32_t sPlain = spectrumOf(plain);
    const int32_t sOther = spectrumOf(otherExperiment);

    MergeDuplicateRawDocs(*db);

    EXPECT_EQ(rawDocOf(sSecond), rawDocOf(sFirst));
    EXPECT_EQ(rawDocOf(sLower), lower);
    EXPECT_EQ(rawDocOf(sPlain), rawDocOf(sTrimmed));
    EXPECT_EQ(rawDocOf(sOther), otherExperiment);
    // Six documents less one P and one R duplicate leave four; no spectrum is lost on the way.
    EXPECT_EQ(count("SELECT count(*) FROM RawtblDoc"), 4);
    EXPECT_EQ(count("SELECT count(*) FROM RawDataSets"), 6);
    // Which of the two R documents survives is left open, but the name it carries must be the
    // trimmed one.
    EXPECT_EQ(field("RawtblDoc", "DocID", rawDocOf(sPlain), "Project"), "R");
}

TEST_F(DuplicateMergeTest, RawDocumentsWithNothingAreDeleted) {
    struct Case {
        bool spectrum;
        bool analysis;
        bool kept;
    };
    const Case cases[] = {{false, false, false}, {true, false, true}, {false, true, true}};
    std::vector<int32_t> ids;
    int n = 0;
    for (const auto& c : cases) {
        // Every document gets a name of its own, so none is a duplicate and a deletion can only
        // come from its having neither spectrum nor analysis.
        const std::string name = "Doc" + std::to_string(++n);
        ids.push_back(rawDocument(name.c_str(), "E"));
        if (c.spectrum)
            spectrumOf(ids.back());
        if (c.analysis)
            analysis(ids.back(), text("A"));
    }
    MergeDuplicateRawDocs(*db);
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(rawDocumentExists(ids[i]), cases[i].kept) << i;
}

// The third trim fails (an analysis project of blanks cannot be emptied), after the first two
// have changed raw document names.
TEST_F(DuplicateMergeTest, AFailurePartWayLeavesTheDatabaseAsItWas) {
    spectrumOf(rawDocument(" P", "E"));
    spectrumOf(rawDocument("P", "E"));
    analysis(rawDocument("Q", "E"), text("A"), {{"Project", text("   ")}});
    // A merge that ran to its end would delete this document, so the snapshot also shows that no
    // such deletion stays behind.
    rawDocument("Empty", "E");
    const auto before = snapshot();
    EXPECT_THROW(MergeDuplicateRawDocs(*db), vb::Error);
    EXPECT_EQ(snapshot(), before);
}

} // namespace
} // namespace MdbIndexRepair
