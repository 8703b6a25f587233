// A project scanned once is complete, and the process remembers that of its layout; a later
// change of the file that the repair pass mends (a Null charge shift, a field or index lost, an
// orphaned spectrum) is mended by the next scan all the same, and the file read back holds it.
#include "ScanDatabase.h"
#include "platform/com/Error.h"
#include "serialize/index/IndexFriends.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace indextest;

// A small complete project: a raw document with two spectra and an analysis with one.
class ScannedProject : public ScanDatabase {
public:
    ScannedProject() {
        const Values names{{"Project Name", text("P")}, {"Experiment Name", text("E")}};
        const int32_t raw = rawDocument("P", "E");
        rawSpectrum(raw, names);
        rawSpectrum(raw, names);
        analysisSpectrum(analysis(raw, "Fit"), names);
    }
    // Lets go of the test's connection, scans the file and opens it again.
    void scan() {
        close();
        const auto index = serialize::index::newMdbIndex();
        com::check(index->ScanFile(com::Bstr(path()).get()));
        reopen();
    }
    bool hasField(const char* table, const char* field) {
        return db->TableDefs()(table)->Fields().Contains(field);
    }
    bool hasIndex(const char* table, const char* name) {
        return db->TableDefs()(table)->Indexes().Contains(name);
    }
};

TEST(RepairAfterScan, WhatTheFileLostSinceAnEarlierScanIsMendedByTheNext) {
    struct Case {
        const char* state;
        std::function<void(ScannedProject&)> make;
        std::function<void(ScannedProject&)> check;
    };
    const std::vector<Case> cases = {
        {"a Null charge shift",
         [](ScannedProject& p) {
             p.db->Execute("UPDATE RawDataSets SET BEShift = Null");
             p.db->Execute("UPDATE DataSets SET BEShift = Null");
         },
         [](ScannedProject& p) {
             EXPECT_EQ(p.count("SELECT count(*) FROM RawDataSets WHERE BEShift Is Null"), 0);
             EXPECT_EQ(p.count("SELECT count(*) FROM DataSets WHERE BEShift Is Null"), 0);
             EXPECT_EQ(p.count("SELECT count(*) FROM RawDataSets WHERE BEShift = 0"), 2);
         }},
        {"a spectrum field lost",
         [](ScannedProject& p) { p.db->TableDefs()("RawDataSets")->Fields().Delete("SpotType"); },
         [](ScannedProject& p) {
             EXPECT_TRUE(p.hasField("RawDataSets", "SpotType"));
             EXPECT_EQ(p.count("SELECT count(*) FROM RawDataSets"), 2);
         }},
        {"a document field lost",
         [](ScannedProject& p) { p.db->TableDefs()("tblDoc")->Fields().Delete("PropertyList"); },
         [](ScannedProject& p) { EXPECT_TRUE(p.hasField("tblDoc", "PropertyList")); }},
        {"a peak line field lost",
         [](ScannedProject& p) { p.db->TableDefs()("RawPeakList")->Fields().Delete("XpsLine"); },
         [](ScannedProject& p) { EXPECT_TRUE(p.hasField("RawPeakList", "XpsLine")); }},
        {"a lookup index lost",
         [](ScannedProject& p) { p.db->TableDefs()("DataSets")->Indexes().Delete("SpectrumList"); },
         [](ScannedProject& p) { EXPECT_TRUE(p.hasIndex("DataSets", "SpectrumList")); }},
        {"orphaned analysis spectra",
         [](ScannedProject& p) {
             // Without the relation, a spectrum may name an analysis that is not there.
             p.db->Relations().Delete("TblDocDatasets");
             p.analysisSpectrum(99999, {{"name", text("gone")}});
             p.db->Execute("UPDATE DataSets SET DocID = Null WHERE name Is Null");
         },
         [](ScannedProject& p) {
             EXPECT_EQ(p.count("SELECT count(*) FROM DataSets"), 0)
                 << "both orphans deleted, and the spectrum left without its analysis";
             EXPECT_TRUE(p.db->Relations().Contains("TblDocDatasets"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        ScannedProject project;
        project.scan();
        c.make(project);
        project.scan();
        project.close();
        project.reopen();
        c.check(project);
    }
}

// The orphan check asks the file for spectra without an analysis; one that has its analysis
// stays, one named by no analysis goes.
TEST(RepairAfterScan, OnlyTheOrphanedSpectrumIsDeleted) {
    ScannedProject project;
    project.scan();
    project.db->Relations().Delete("TblDocDatasets");
    project.analysisSpectrum(99999, {{"name", text("gone")}});
    project.scan();
    project.close();
    project.reopen();
    EXPECT_EQ(project.count("SELECT count(*) FROM DataSets WHERE name = 'gone'"), 0);
    EXPECT_EQ(project.count("SELECT count(*) FROM DataSets"), 1);
    EXPECT_EQ(project.count("SELECT count(*) FROM RawDataSets"), 2);
}

} // namespace
