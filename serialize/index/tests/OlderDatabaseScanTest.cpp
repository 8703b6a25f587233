// A database of an older layout scanned whole: after the client agrees to the update, the repair
// gathers loose spectra, merges duplicate raw documents and drops orphans, and the index holds
// every spectrum; no spectrum row and no packed array is lost or changed.
#include "ScanDatabase.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/com/EventSink.h"
#include "platform/com/SafeArray.h"
#include "platform/com/VariantArrays.h"
#include "serialize/index/IndexFriends.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace indextest;

com::Variant packed(int seed) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, 64);
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    for (int i = 0; i < 64; ++i)
        static_cast<unsigned char*>(data)[i] = static_cast<unsigned char>(seed * 3 + i);
    SafeArrayUnaccessData(array);
    return com::Variant::fromArray(array);
}

std::string bytesOf(const com::Variant& v) {
    const auto vector = com::vectorOf(v);
    if (!vector)
        return v.isNull() ? "<null>" : v.toString();
    void* data = nullptr;
    SafeArrayAccessData(vector->array, &data);
    std::string out(static_cast<const char*>(data), vector->count);
    SafeArrayUnaccessData(vector->array);
    return out;
}

com::Variant scanGet(IDispatch* object, const std::string& name,
                     std::vector<com::Variant> args = {}) {
    return com::getProperty(object, name, args);
}

class OlderDatabaseScanTest : public ::testing::Test, public ScanDatabase {
protected:
    // The packed data of every spectrum row of a table, by ID.
    std::map<LONG, std::string> dataOf(const std::string& table) {
        std::map<LONG, std::string> out;
        const auto rs = db->OpenRecordset("SELECT ID, Data FROM " + table, dao::dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext())
            out[rs->Fields()("ID")->Value().toLong()] = bytesOf(rs->Fields()("Data")->Value());
        return out;
    }
    int32_t spectrumWithData(const std::string& table, int32_t docId, int seed, Values more) {
        more.push_back({"Data", packed(seed)});
        more.push_back({"name", text("S" + std::to_string(seed))});
        more.push_back({"DocDate", com::Variant(DATE(45000.0 + seed))});
        more.push_back({"EndTime", com::Variant(DATE(45000.0 + seed))});
        return spectrum(table, docId, more);
    }
};

TEST_F(OlderDatabaseScanTest, EverySpectrumAndItsDataSurviveTheUpgradeIntoTheIndex) {
    // The older layout: no version, fields that later versions added, no relation.
    removeVersion();
    db->Relations().Delete("TblDocDatasets");
    db->TableDefs()("RawtblDoc")->Fields().Delete("AggregateLink");
    db->TableDefs()("tblDoc")->Fields().Delete("PropertyList");
    db->TableDefs()("PeakList")->Fields().Delete("XpsLine");

    const Values pe{{"Project Name", text("P")}, {"Experiment Name", text("E")}};
    const Values qf{{"Project Name", text("Q")}, {"Experiment Name", text("F")}};
    // Two raw documents of P and E, each with spectra and an analysis of the same name.
    const int32_t first = rawDocument("P", "E");
    const int32_t second = rawDocument("P", "E");
    int seed = 0;
    for (const int32_t doc : {first, second}) {
        spectrumWithData("RawDataSets", doc, ++seed, pe);
        spectrumWithData("RawDataSets", doc, ++seed, pe);
        const int32_t fit = analysis(doc, "Fit");
        spectrumWithData("DataSets", fit, ++seed, pe);
    }
    // Loose raw and analysis spectra of Q and F.
    for (int i = 0; i < 3; ++i)
        spectrumWithData("RawDataSets", 0, ++seed, qf);
    spectrumWithData("DataSets", 0, ++seed, qf);
    // An annotation of a spectrum that is gone.
    insert("Annotations", "annotationid",
           {{"Parent", number(99999)}, {"annotationtype", number(0)}});

    const auto rawBefore = dataOf("RawDataSets");
    const auto reducedBefore = dataOf("DataSets");

    const auto index = serialize::index::newMdbIndex();
    int questions = 0;
    auto sink = com::EventSink::create(__MdbIndex::info());
    sink->on("OnUpdateDb", [&](com::EventArgs&) { ++questions; });
    const com::Connection connection = sink->advise(index.get());
    close();
    com::check(index->ScanFile(com::Bstr(path()).get()));
    reopen();

    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(hasVersion());
    EXPECT_EQ(dataOf("RawDataSets"), rawBefore);
    EXPECT_EQ(dataOf("DataSets"), reducedBefore);
    EXPECT_EQ(count("SELECT count(*) FROM Annotations"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM RawtblDoc"), 2) << "P/E merged, Q/F made";

    // Every spectrum row is in the index, under a document of its project and experiment.
    for (const auto& [id, data] : rawBefore) {
        const auto spectrum = com::callMethod(index.get(), "LookupRawSpectrumById",
                                              std::vector<com::Variant>{com::Variant(id)});
        const auto unit = scanGet(spectrum.pdispVal, "ParentRawDataUnit");
        EXPECT_EQ(scanGet(spectrum.pdispVal, "docId").toLong(),
                  scanGet(unit.pdispVal, "ID").toLong());
    }
    for (const auto& [id, data] : reducedBefore) {
        const auto spectrum = com::callMethod(index.get(), "LookupDocSpectrumById",
                                              std::vector<com::Variant>{com::Variant(id)});
        EXPECT_TRUE(scanGet(spectrum.pdispVal, "ParentDataUnit").pdispVal) << id;
    }
    const auto documents = scanGet(index.get(), "RawDocuments");
    ASSERT_EQ(scanGet(documents.pdispVal, "Count").toLong(), 2);
    const auto merged = scanGet(documents.pdispVal, "Item", {com::Variant(LONG(1))});
    EXPECT_EQ(scanGet(merged.pdispVal, "Project").toString(), "P");
    EXPECT_EQ(scanGet(scanGet(merged.pdispVal, "Spectra").pdispVal, "Count").toLong(), 4);
    EXPECT_EQ(scanGet(scanGet(merged.pdispVal, "Children").pdispVal, "Count").toLong(), 2)
        << "both analyses, the clashing name renamed";
    const auto gathered = scanGet(documents.pdispVal, "Item", {com::Variant(LONG(2))});
    EXPECT_EQ(scanGet(gathered.pdispVal, "Experiment").toString(), "F");
    EXPECT_EQ(scanGet(scanGet(gathered.pdispVal, "Spectra").pdispVal, "Count").toLong(), 3);
    const auto children = scanGet(gathered.pdispVal, "Children");
    ASSERT_EQ(scanGet(children.pdispVal, "Count").toLong(), 1);
    const auto analysisOfLoose = scanGet(children.pdispVal, "Item", {com::Variant(LONG(1))});
    EXPECT_EQ(scanGet(analysisOfLoose.pdispVal, "DocName").toString(),
              "DataReduction" + scanGet(analysisOfLoose.pdispVal, "ID").toString());
}

} // namespace
