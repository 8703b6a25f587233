/*
 * Runs the repair pass on copies of the template database that have been damaged or aged on
 * purpose, then reads the rows and the layout back. Keys of documents the pass creates are not
 * known beforehand, so checks follow the links: from a spectrum by DocID to its document, and from
 * an analysis by ParentID to its raw document. The pass makes the relation TblDocDatasets again,
 * so a test that adds unattached analysis spectra after a run must first delete it once more.
 * Other tests compare whole snapshots after a second run or a failure, and the last two call
 * deleteOrphans and TrimFieldSql directly.
 */
#include "ProjectDatabase.h"
#include "platform/vb/Error.h"
#include "serialize/repair/MdbIndexRepair.h"
#include "serialize/schema/DataVersion.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace MdbIndexRepair {
namespace {

using namespace repairtest;

// A template copy without the relation TblDocDatasets, which would refuse analysis spectra that
// belong to no analysis.
class RepairPassTest : public ::testing::Test, public ProjectDatabase {
protected:
    // The base class has opened the database by the time this body runs.
    RepairPassTest() { db->Relations().Delete("TblDocDatasets"); }

    // Values come back as rendered text, so numbers are compared as strings such as "7" and Null
    // as "<null>".
    std::string raw(int32_t id, const char* f) { return field("RawtblDoc", "DocID", id, f); }
    std::string doc(int32_t id, const char* f) { return field("tblDoc", "DocID", id, f); }
    int32_t rawDocOf(int32_t spectrum) {
        return value("SELECT DocID FROM RawDataSets WHERE ID = " + std::to_string(spectrum))
            .toLong();
    }
    int32_t analysisOf(int32_t spectrum) {
        return value("SELECT DocID FROM DataSets WHERE ID = " + std::to_string(spectrum)).toLong();
    }
    bool analysisSpectrumExists(int32_t id) {
        return count("SELECT count(*) FROM DataSets WHERE ID = " + std::to_string(id)) == 1;
    }
};

TEST_F(RepairPassTest, LooseRawSpectraBecomeOneRawDocumentPerProjectAndExperiment) {
    // Inserted out of time order: the earliest spectrum of a group gives its document's values.
    const int32_t pe2 = rawSpectrum("P", "E", 2, {{"Experiment Comment", text("second")}});
    // Inserted second but earliest, with end time 45001, so the group's document must take its
    // date, type and comment from here.
    const int32_t pe1 = rawSpectrum("P", "E", 1, {{"GroupID", number(1207)}});
    const int32_t pe3 = rawSpectrum("P ", " E", 3); // trimmed before grouping
    const int32_t pf = rawSpectrum("P", "F", 4, {{"Experiment Comment", text("on F")}});

    UpdateDb(*db);

    // The pass assigned these keys; the spectra are the way to find them. A 0 would mean that the
    // spectrum is still loose.
    const int32_t e = rawDocOf(pe1);
    const int32_t f = rawDocOf(pf);
    EXPECT_NE(e, 0);
    EXPECT_NE(f, 0);
    EXPECT_NE(e, f);
    EXPECT_EQ(rawDocOf(pe2), e);
    EXPECT_EQ(rawDocOf(pe3), e);
    // Four spectra carry two pairs of names once trimmed, hence two documents.
    EXPECT_EQ(count("SELECT count(*) FROM RawtblDoc"), 2);
    struct Case {
        int32_t doc;
        const char* field;
        std::string expected;
    };
    // Document e follows pe1 throughout: it does not borrow the comment "second" from pe2,
    // although pe2 was inserted first. Document f has one spectrum with end time 4 and the
    // fixture's group 1203, which gives date 45004 and type 1203 mod 100 = 3.
    const Case cases[] = {
        {e, "DocPath", db->Name()},
        {e, "DocDesc", ""}, // the earliest spectrum's comment is Null
        {e, "DocDate", render(date(45001))},
        {e, "DocType", "7"}, // 1207 mod 100
        {e, "Project", "P"},
        {e, "Experiment", "E"},
        {e, "AggregateLink", "0"},
        {f, "DocDesc", "on F"},
        {f, "DocDate", render(date(45004))},
        {f, "DocType", "3"},
        {f, "Experiment", "F"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(raw(c.doc, c.field), c.expected) << c.field;
}

TEST_F(RepairPassTest, NamesDifferingInLetterCaseNeverShareARawDocument) {
    // The engine sorts P and p together, so their spectra interleave by end time.
    const int32_t first = rawSpectrum("P", "E", 1);
    const int32_t lower = rawSpectrum("p", "E", 2);
    const int32_t last = rawSpectrum("P", "E", 3);
    // Differs from the spectrum before it in both names, so it starts a group of its own too.
    const int32_t upperExperiment = rawSpectrum("p", "e", 4);
    // The engine's own comparison ignores case: the first group's analysis takes it.
    const int32_t analysisSpectrumOfLower = analysisSpectrum("p", "E", 0);

    UpdateDb(*db);

    // The analysis goes to the document of P although its spectrum is named p. Its spectrum is
    // attached with the first group, so the later group of p finds nothing loose.
    EXPECT_EQ(doc(analysisOf(analysisSpectrumOfLower), "ParentID"),
              std::to_string(rawDocOf(first)));

    EXPECT_EQ(raw(rawDocOf(lower), "Project"), "p");
    EXPECT_EQ(raw(rawDocOf(upperExperiment), "Experiment"), "e");
    EXPECT_NE(rawDocOf(first), rawDocOf(lower));
    EXPECT_NE(rawDocOf(lower), rawDocOf(last));
    EXPECT_NE(rawDocOf(first), rawDocOf(last)); // each run its own document
    EXPECT_NE(rawDocOf(lower), rawDocOf(upperExperiment));
    // In the order read, the names are P E, p E, P E and p e. Each differs from the one before
    // when letter case counts, so four runs give four documents, and the two P E runs are not
    // joined by this pass.
    EXPECT_EQ(count("SELECT count(*) FROM RawtblDoc"), 4);
}

TEST_F(RepairPassTest, MissingNamesGetTheDefaults) {
    // The document that the cases marked inDocument already belong to; they must still belong to
    // it afterwards.
    const int32_t existing = rawDocument("Kept", "Kept");
    struct Case {
        com::Variant name;
        bool obsolete;
        bool inDocument;
        const char* project;    // after the pass
        const char* experiment; // after the pass
    };
    // Text without characters is replaced in every row, but a Null only where the spectrum is
    // current and belongs to no document: a Null in an obsolete row or in a document's row stays
    // Null.
    const Case cases[] = {
        {com::Variant::null(), false, false, "Unknown Project", "Unknown Experiment"},
        {text(""), false, false, "Unknown Project", "Unknown Experiment"},
        {text(""), true, false, "Unknown Project", "Unknown Experiment"},
        {com::Variant::null(), true, false, "<null>", "<null>"},
        {text(""), false, true, "Unknown Project", "Unknown Experiment"},
        {com::Variant::null(), false, true, "<null>", "<null>"},
    };
    std::vector<int32_t> ids;
    // The same value serves as project and as experiment name, so each case checks both fields at
    // once.
    for (const auto& c : cases)
        ids.push_back(spectrum("RawDataSets", c.name, c.name, 1,
                               {{"obsolete", com::Variant(c.obsolete)},
                                {"DocID", number(c.inDocument ? existing : 0)}}));

    UpdateDb(*db);

    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(field("RawDataSets", "ID", ids[i], "Project Name"), c.project) << i;
        EXPECT_EQ(field("RawDataSets", "ID", ids[i], "Experiment Name"), c.experiment) << i;
        // Obsolete spectra of no document are neither grouped nor deleted.
        const int32_t doc = rawDocOf(ids[i]);
        // Three outcomes: an obsolete spectrum stays at 0, one in a document stays there, and a
        // loose current one has been given a document that carries the default names.
        if (c.obsolete)
            EXPECT_EQ(doc, 0) << i;
        else if (c.inDocument)
            EXPECT_EQ(doc, existing) << i;
        else
            EXPECT_EQ(raw(doc, "Project"), "Unknown Project") << i;
    }
}

TEST_F(RepairPassTest, LooseAnalysisSpectraJoinAnAnalysisOrAreDeleted) {
    // Supplies the values the new analysis is checked against below: end time 45005 and group 312.
    const int32_t rawPE = rawSpectrum("P", "E", 5, {{"GroupID", number(312)}});
    // A raw document without loose raw spectra, so its loose analysis spectrum cannot be picked up
    // while raw spectra are being grouped and needs a step of its own.
    const int32_t existingR = rawDocument("R", "E", {{"DocDate", date(44000)}});
    const int32_t analysisR = analysis(existingR, text("Kept"));
    // Already attached properly; the pass must leave it with its analysis.
    const int32_t withAnalysis = analysisSpectrum("R", "E", analysisR);
    struct Case {
        const char* project;
        int32_t docId;
        bool obsolete;
        bool kept;
    };
    // DocID 0 marks a loose spectrum, while 999 points at an analysis that does not exist. The
    // spectrum with 999 is deleted and not attached, even though a raw document for P and E is
    // made in the same run.
    const Case cases[] = {
        {"P ", 0, false, true},  // of the new raw document of P and E (trimmed)
        {"P", 0, false, true},   //
        {"P", 0, true, false},   // obsolete: not attached, deleted
        {"R", 0, false, true},   // no loose raw spectra, an existing raw document
        {"Q", 0, false, false},  // no raw document at all
        {"Q", 0, true, false},   //
        {"P", 999, false, false} // its analysis is gone
    };
    std::vector<int32_t> ids;
    for (const auto& c : cases)
        ids.push_back(
            analysisSpectrum(c.project, "E", c.docId, {{"obsolete", com::Variant(c.obsolete)}}));
    // Taken before the pass so that moving rows between documents can be shown to leave their
    // bytes alone.
    const auto before = packedData("DataSets");
    const auto rawBefore = packedData("RawDataSets");

    UpdateDb(*db);

    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(analysisSpectrumExists(ids[i]), cases[i].kept) << i;
    EXPECT_EQ(analysisOf(withAnalysis), analysisR);

    // P and E: one analysis named after its own key, under the new raw document.
    const int32_t p = analysisOf(ids[0]);
    // "P " and "P" name the same project after trimming, so both spectra share one analysis.
    EXPECT_EQ(analysisOf(ids[1]), p);
    EXPECT_EQ(doc(p, "DocName"), "DataReduction" + std::to_string(p));
    EXPECT_EQ(doc(p, "ParentID"), std::to_string(rawDocOf(rawPE)));
    // 312 mod 100, from the group of the raw spectrum.
    EXPECT_EQ(doc(p, "DocType"), "12");
    // The raw spectrum's date, not that of the analysis spectra, which the helper puts at 45000.
    EXPECT_EQ(doc(p, "DocDate"), render(date(45005)));
    EXPECT_EQ(doc(p, "Project"), "P");
    // R and E: a new analysis under the existing raw document.
    const int32_t r = analysisOf(ids[3]);
    // The analysis already under this raw document is not reused for loose spectra.
    EXPECT_NE(r, analysisR);
    EXPECT_EQ(doc(r, "DocName"), "DataReduction" + std::to_string(r));
    EXPECT_EQ(doc(r, "ParentID"), std::to_string(existingR));
    // The raw document was added without a type and there is no loose raw spectrum for R and E, so
    // the 3 matches 1203 mod 100 of the analysis spectrum itself.
    EXPECT_EQ(doc(r, "DocType"), "3");
    // Kept, the one for P and the new one for R; the spectra of Q create none.
    EXPECT_EQ(count("SELECT count(*) FROM tblDoc"), 3);

    // The spectra left keep their packed data; only the deleted ones are gone.
    auto expected = before;
    // Only rows the table marks as not kept are taken out, so the comparison fails on a deletion
    // too many as well as on changed bytes.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (!cases[i].kept)
            expected.erase(ids[i]);
    }
    EXPECT_EQ(packedData("DataSets"), expected);
    EXPECT_EQ(packedData("RawDataSets"), rawBefore);
}

TEST_F(RepairPassTest, LooseAnalysisSpectraPreferARawDocumentOfExactlyTheirNames) {
    // Comes first and matches "S" when case is ignored, so a search that took the first match
    // would pick it wrongly.
    const int32_t otherCase = rawDocument("s", "E");
    // Equal to the spectrum's names only after trimming, so names must be trimmed before documents
    // are looked up.
    const int32_t exact = rawDocument("S ", "E");
    // Differs in the case of both names, yet it is the only candidate and is therefore accepted.
    const int32_t onlyOtherCase = rawDocument("t", "e");
    const int32_t s = analysisSpectrum("S", "E", 0);
    const int32_t t = analysisSpectrum("T", "E", 0);

    UpdateDb(*db);

    EXPECT_EQ(doc(analysisOf(s), "ParentID"), std::to_string(exact));
    EXPECT_EQ(doc(analysisOf(t), "ParentID"), std::to_string(onlyOtherCase));
    EXPECT_EQ(count("SELECT count(*) FROM tblDoc WHERE ParentID = " + std::to_string(otherCase)),
              0);
}

TEST_F(RepairPassTest, OrphanedAnnotationsAreDeletedByKind) {
    const int32_t rawDoc = rawDocument("P", "E");
    const int32_t docId = analysis(rawDoc, text("A"));
    const int32_t spectrumId = analysisSpectrum("P", "E", docId);
    const int32_t peak = add("PeakList", "PeakID", {{"PeakGroupID", number(1)}});
    struct Case {
        int32_t kind;
        int32_t parent;
        bool kept;
    };
    // The kind decides which table Parent refers to: 0 an analysis spectrum, 1 a peak, 2 an
    // analysis. Kind 3 is tied to none of them, so its annotation stays although 998 names no row.
    const Case cases[] = {
        {0, spectrumId, true}, {0, 998, false}, {1, peak, true}, {1, 998, false},
        {2, docId, true},      {2, 998, false}, {3, 998, true},  {2, spectrumId + 500, false},
    };
    std::vector<int32_t> ids;
    for (const auto& c : cases)
        ids.push_back(add("Annotations", "annotationid",
                          {{"Annotationtype", number(c.kind)}, {"Parent", number(c.parent)}}));

    UpdateDb(*db);

    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(count("SELECT count(*) FROM Annotations WHERE annotationid = " +
                        std::to_string(ids[i])),
                  cases[i].kept ? 1 : 0)
            << "kind " << cases[i].kind << " case " << i;
}

TEST_F(RepairPassTest, RelationIsMadeAgainAndASecondRunChangesNothing) {
    // Rows for several steps at once: two groups to turn into raw documents, one analysis spectrum
    // that finds a raw document, one of Q that does not and is deleted, and an annotation without
    // its peak.
    rawSpectrum("P", "E", 1);
    rawSpectrum("P", "F", 2);
    analysisSpectrum("P", "E", 0);
    analysisSpectrum("Q", "E", 0);
    add("Annotations", "annotationid", {{"Annotationtype", number(1)}, {"Parent", number(5)}});

    UpdateDb(*db);
    // The relation refuses analysis spectra without an analysis, so it can be made again only
    // after the orphans are gone.
    EXPECT_TRUE(db->Relations().Contains("TblDocDatasets"));
    const auto once = snapshot();
    UpdateDb(*db);
    // The snapshot covers relations, layout and version too, so the second run may neither add a
    // document nor touch the file's structure.
    EXPECT_EQ(snapshot(), once);
}

// A project the pass has completed asks each step whether it has rows before it takes it; a
// later change that a step mends is mended by the next run all the same, and the file read back
// holds it.
TEST(RepairOfACompleteProject, WhatTheFileLostSinceTheLastRunIsMendedByTheNext) {
    // Starts each case from a completed project: one raw document with one spectrum, one analysis
    // with one spectrum, and the relation in place. The counts in the checks build on that.
    struct Project : ProjectDatabase {
        Project() {
            db->Relations().Delete("TblDocDatasets");
            rawSpectrum("P", "E", 1);
            analysisSpectrum("P", "E", 0);
            UpdateDb(*db);
        }
        // Closing and opening again makes the checks read what reached the file and not what the
        // open database object still holds.
        void reopen() {
            db->Close();
            db = dao::DBEngine::instance().OpenDatabase((m_dir / "Project.mdb").string());
        }
    };
    // make breaks a completed project in one respect; check reads the file after the next run.
    struct Case {
        const char* state;
        std::function<void(Project&)> make;
        std::function<void(Project&)> check;
    };
    const std::vector<Case> cases = {
        {"a loose raw spectrum", [](Project& p) { p.rawSpectrum("Q", "F", 5); },
         [](Project& p) {
             EXPECT_EQ(p.count("SELECT count(*) FROM RawDataSets WHERE DocID = 0"), 0);
             // The join counts the spectrum only if its DocID leads to a document with exactly its
             // names, so an attachment to the P document would give 0.
             EXPECT_EQ(p.count("SELECT count(*) FROM RawDataSets INNER JOIN RawtblDoc ON "
                               "RawDataSets.DocID = RawtblDoc.DocID WHERE RawtblDoc.Project = 'Q' "
                               "AND RawtblDoc.Experiment = 'F'"),
                       1);
         }},
        {"a loose analysis spectrum of a raw document's names",
         [](Project& p) {
             // The first run made the relation again, and it would refuse a spectrum whose DocID
             // is 0.
             p.db->Relations().Delete("TblDocDatasets");
             p.analysisSpectrum("P", "E", 0, {{"name", text("loose")}});
         },
         [](Project& p) {
             // Left loose, the spectrum would have gone with the orphans.
             EXPECT_EQ(p.count("SELECT count(*) FROM DataSets WHERE DocID = 0"), 0);
             EXPECT_EQ(p.count("SELECT count(*) FROM DataSets INNER JOIN tblDoc ON DataSets.DocID "
                               "= tblDoc.DocID WHERE DataSets.name = 'loose' AND tblDoc.ParentID "
                               "> 0"),
                       1);
             // The analysis from the first run and a second one for the new spectrum, which does
             // not join the first.
             EXPECT_EQ(p.count("SELECT count(*) FROM tblDoc"), 2);
         }},
        {"a Null charge shift",
         [](Project& p) {
             p.db->Execute("UPDATE RawDataSets SET BEShift = Null");
             p.db->Execute("UPDATE DataSets SET BEShift = Null");
         },
         [](Project& p) {
             EXPECT_EQ(p.count("SELECT count(*) FROM RawDataSets WHERE BEShift Is Null"), 0);
             // The Null is turned into 0; the project has a single analysis spectrum, hence 1.
             EXPECT_EQ(p.count("SELECT count(*) FROM DataSets WHERE BEShift = 0"), 1);
         }},
        {"an empty name and names with blanks around them",
         [](Project& p) {
             // The three statements damage different fields, so supplying defaults and trimming
             // both have work to do in one run.
             p.db->Execute("UPDATE RawDataSets SET [Project Name] = ''");
             p.db->Execute("UPDATE RawDataSets SET [Experiment Name] = ' E'");
             p.db->Execute("UPDATE DataSets SET [Project Name] = 'P  '");
         },
         [](Project& p) {
             EXPECT_EQ(p.column("SELECT [Project Name] FROM RawDataSets"),
                       std::vector<std::string>{"Unknown Project"});
             EXPECT_EQ(p.column("SELECT [Experiment Name] FROM RawDataSets"),
                       std::vector<std::string>{"E"});
             EXPECT_EQ(p.column("SELECT [Project Name] FROM DataSets"),
                       std::vector<std::string>{"P"});
         }},
        {"orphaned annotations of each kind",
         [](Project& p) {
             // The project's only analysis, used as the valid parent of the one annotation that
             // must survive.
             const int32_t analysis = p.value("SELECT DocID FROM tblDoc").toLong();
             for (const auto& [kind, parent] :
                  {std::pair{0, 99999}, {1, 99999}, {2, 99999}, std::pair{2, int(analysis)}})
                 p.add("Annotations", "annotationid",
                       {{"Annotationtype", number(kind)}, {"Parent", number(parent)}});
         },
         [](Project& p) {
             // Three annotations point at 99999, one for each kind; only the one whose parent is
             // the analysis is left.
             EXPECT_EQ(p.column("SELECT Parent FROM Annotations"),
                       std::vector<std::string>{p.column("SELECT DocID FROM tblDoc")});
         }},
        {"an orphaned analysis spectrum",
         [](Project& p) {
             // With the relation in force the engine would not accept a spectrum of analysis
             // 99999.
             p.db->Relations().Delete("TblDocDatasets");
             p.analysisSpectrum("P", "E", 99999);
         },
         [](Project& p) {
             EXPECT_EQ(p.count("SELECT count(*) FROM DataSets WHERE DocID = 99999"), 0);
             // The spectrum attached by the first run is not taken along with the orphan.
             EXPECT_EQ(p.count("SELECT count(*) FROM DataSets"), 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        // A new project for every case, so the damage of one cannot hide or cause that of another.
        Project project;
        c.make(project);
        UpdateDb(*project.db);
        project.reopen();
        c.check(project);
        // Holds for every case, whether the relation was deleted beforehand or still there.
        EXPECT_TRUE(project.db->Relations().Contains("TblDocDatasets"));
    }
}

TEST_F(RepairPassTest, PeakLinesComeFromTheCompositionGroups) {
    struct Case {
        com::Variant groupLine;
        const char* peakLine;
    };
    const Case cases[] = {
        {text("Fe 2p3/2"), "Fe 2p3/2"}, {text(""), "<null>"}, {com::Variant::null(), "<null>"}};
    for (const bool isRaw : {true, false}) {
        const std::string groups = isRaw ? "RawCompositionGroups" : "CompositionGroups";
        const std::string peaks = isRaw ? "RawPeakList" : "PeakList";
        // The lines are copied only when the pass has to add the field, so the field is removed to
        // bring that about.
        db->TableDefs()(peaks)->Fields().Delete("XpsLine");
        std::vector<int32_t> ids;
        for (const auto& c : cases) {
            // The engine assigns the group's key, and the peak has to carry it for the copy to
            // find its line.
            const int32_t group = add(groups, "CompositionGroupID", {{"XpsLine", c.groupLine}});
            ids.push_back(add(peaks, "PeakID", {{"PeakGroupID", number(group)}}));
        }
        // No group has the key 9999, so there is no line to copy; the peak must stay, with Null.
        const int32_t lonely = add(peaks, "PeakID", {{"PeakGroupID", number(9999)}});

        UpdateDb(*db);

        auto line = db->TableDefs()(peaks)->Fields()("XpsLine");
        // The field is made again by the pass, as text of 32 characters.
        EXPECT_EQ(line->Type(), dao::dbText);
        EXPECT_EQ(line->Size(), 32);
        for (std::size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(field(peaks, "PeakID", ids[i], "XpsLine"), cases[i].peakLine) << peaks;
        EXPECT_EQ(field(peaks, "PeakID", lonely, "XpsLine"), "<null>");
    }
    // Lines already there are not copied again.
    db->Execute("UPDATE PeakList SET XpsLine = 'kept'");
    UpdateDb(*db);
    // Three case peaks and the lonely one in PeakList. All keep the text although one of their
    // groups still says Fe 2p3/2, so a second copy would lower the count.
    EXPECT_EQ(count("SELECT count(*) FROM PeakList WHERE XpsLine = 'kept'"), 4);
}

// An older database: the document fields, the peak lines and the version are missing.
TEST_F(RepairPassTest, AnOlderDatabaseGetsTheDocumentFields) {
    for (const char* table : {"RawtblDoc", "tblDoc"}) {
        // These four exist in both document tables; AggregateLink and ParentID, removed below,
        // belong to one table each.
        for (const char* f : {"PropertyList", "DocType", "Project", "Experiment"})
            db->TableDefs()(table)->Fields().Delete(f);
    }
    db->TableDefs()("RawtblDoc")->Fields().Delete("AggregateLink");
    db->TableDefs()("tblDoc")->Fields().Delete("ParentID");
    db->Properties().Delete(MdbUtils::dataVersionProperty);
    // A row from before the upgrade: required fields have to be added to a table that is not
    // empty, and the row must come through.
    const int32_t old = add("RawtblDoc", "DocID", {{"DocName", text("old")}});

    UpdateDb(*db);

    struct Case {
        const char* table;
        const char* field;
        int16_t type;
        bool required;
        const char* defaultValue;
        const char* description;
    };
    // Fields that are required come with a default, 0 or an Unknown name; PropertyList has
    // neither.
    const Case cases[] = {
        {"RawtblDoc", "PropertyList", dao::dbMemo, false, "",
         "A string list in form of Key=Value with separator <;>"},
        {"RawtblDoc", "DocType", dao::dbLong, true, "0",
         "An enumeration that indicates type, e.g MRS, DPR"},
        {"RawtblDoc", "AggregateLink", dao::dbLong, true, "0",
         "Foreign key to Aggregate field for use with line scans, depth profiles"},
        {"RawtblDoc", "Project", dao::dbText, true, "Unknown Project", ""},
        {"RawtblDoc", "Experiment", dao::dbText, true, "Unknown Experiment", ""},
        {"tblDoc", "PropertyList", dao::dbMemo, false, "",
         "A string list in form of Key=Value with separator <;>"},
        {"tblDoc", "DocType", dao::dbLong, true, "0",
         "An enumeration that indicates type, e.g MRS, DPR"},
        {"tblDoc", "ParentID", dao::dbLong, true, "0", "Foreign key to RawtblDoc table"},
        {"tblDoc", "Project", dao::dbText, true, "Unknown Project", ""},
        {"tblDoc", "Experiment", dao::dbText, true, "Unknown Experiment", ""},
    };
    for (const auto& c : cases) {
        auto f = db->TableDefs()(c.table)->Fields()(c.field);
        EXPECT_EQ(f->Type(), c.type) << c.table << "." << c.field;
        EXPECT_EQ(f->Required(), c.required) << c.field;
        // Text fields must refuse text of zero length. That refusal is what stops the pass when a
        // name consists only of blanks.
        if (c.type == dao::dbText) {
            EXPECT_EQ(f->Size(), 255);
            EXPECT_FALSE(f->AllowZeroLength());
        }
        // A blank entry in the table of cases means that the field must have no default at all,
        // which reads as an Empty value.
        if (*c.defaultValue)
            EXPECT_EQ(render(f->DefaultValue()), c.defaultValue) << c.field;
        else
            EXPECT_TRUE(f->DefaultValue().isEmpty()) << c.field;
        // A field has a Description property only once one has been created, so it is looked for
        // before it is read; a missing one counts as no description.
        auto properties = f->Properties();
        EXPECT_EQ(properties.Contains("Description") ? properties("Description")->Value().toString()
                                                     : std::string(),
                  c.description)
            << c.field;
    }
    EXPECT_EQ(raw(old, "DocName"), "old");
    std::string version;
    // The version property was deleted above, so a value found here was written by the pass.
    EXPECT_TRUE(MdbUtils::ReadDataVersionText(*db, version));
    EXPECT_EQ(version, "2.0.2");
}

// A group whose experiment name is only blanks cannot be written as a raw document once trimmed:
// the pass fails there, after it has changed the layout, names and another group.
TEST_F(RepairPassTest, AFailurePartWayLeavesTheDatabaseAsItWas) {
    // With these fields and the version gone, the pass changes the layout before it fails, and the
    // rollback must undo that as well as the rows.
    db->TableDefs()("RawtblDoc")->Fields().Delete("DocType");
    db->TableDefs()("PeakList")->Fields().Delete("XpsLine");
    db->Properties().Delete(MdbUtils::dataVersionProperty);
    // A sorts before B, so this group already has its raw document when the failing group is
    // reached.
    rawSpectrum("A", "E", 1);
    rawSpectrum("A", "", 2);
    rawSpectrum("B ", "   ", 3);
    analysisSpectrum("A", "E", 0);
    add("Annotations", "annotationid", {{"Annotationtype", number(0)}, {"Parent", number(77)}});
    const auto before = snapshot();

    // Stays 0 if nothing is thrown, so a pass that wrongly succeeds fails the check of the number
    // below.
    int32_t raised = 0;
    try {
        UpdateDb(*db);
    } catch (const vb::Error& e) {
        raised = e.number();
    }
    // The number ties the failure to the name trimmed to nothing; any other error would mean the
    // test stopped somewhere else.
    EXPECT_EQ(raised, dao::errZeroLength);
    EXPECT_EQ(snapshot(), before);

    // Inside a transaction of the caller only the pass's own work is undone.
    db->BeginTrans();
    // Kind 3 is not checked for orphans, so this row belongs to the caller's work alone.
    add("Annotations", "annotationid", {{"Annotationtype", number(3)}, {"Parent", number(1)}});
    EXPECT_THROW(UpdateDb(*db), vb::Error);
    // The caller's new annotation and the orphan of kind 0, which the pass's own rollback leaves
    // in place. A pass that rolled back the outer transaction would give 1.
    EXPECT_EQ(count("SELECT count(*) FROM Annotations"), 2);
    // The caller can still undo its own part, which brings the file back to the first snapshot.
    db->Rollback();
    EXPECT_EQ(snapshot(), before);
}

TEST_F(RepairPassTest, DeleteOrphansRefusesNamesThatAreNoIdentifiers) {
    const int32_t loose = analysisSpectrum("P", "E", 0);
    // Each entry breaks the rule for identifiers in its own way, among them a semicolon, brackets,
    // a blank, a leading digit and a dot.
    const char* const names[] = {"",       "Datasets;", "[Datasets]",
                                 "Doc Id", "1DocId",    "Datasets.DocId"};
    for (const char* name : names) {
        // The bad name is tried in each of the four positions with valid names in the others, so
        // every argument must be checked.
        EXPECT_THROW(deleteOrphans(*db, name, "Datasets", "DocId", "DocId"), vb::Error) << name;
        EXPECT_THROW(deleteOrphans(*db, "TblDoc", name, "DocId", "DocId"), vb::Error) << name;
        EXPECT_THROW(deleteOrphans(*db, "TblDoc", "Datasets", name, "DocId"), vb::Error) << name;
        EXPECT_THROW(deleteOrphans(*db, "TblDoc", "Datasets", "DocId", name), vb::Error) << name;
    }
    // This spectrum has DocID 0 and is an orphan; had a refused call deleted anything, it would be
    // gone.
    EXPECT_TRUE(analysisSpectrumExists(loose));
    // A foreign key that is Null matches nothing either.
    const int32_t nullKey =
        spectrum("DataSets", text("P"), text("E"), 0, {{"DocID", com::Variant::null()}});
    // The same call with four valid names does delete, which shows that the refusals above were
    // due to the names.
    deleteOrphans(*db, "TblDoc", "Datasets", "DocId", "DocId");
    EXPECT_FALSE(analysisSpectrumExists(loose));
    EXPECT_FALSE(analysisSpectrumExists(nullKey));
}

TEST(RepairStatements, TrimStatement) {
    // The condition limits the update to rows that change: " E" has length 2 against 1 after
    // trimming and is written, "E" is not. For a Null name both lengths are Null, the comparison
    // is not true, and the row is left alone.
    EXPECT_EQ(TrimFieldSql("RawDatasets", "Project Name"),
              "UPDATE RawDatasets SET RawDatasets.[Project Name] = (Trim([Project Name])) "
              "WHERE(Len([Project Name])<>Len(Trim([Project Name])));");
}

} // namespace
} // namespace MdbIndexRepair
