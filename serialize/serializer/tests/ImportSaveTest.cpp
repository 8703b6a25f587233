#include "serialize/serializer/EDocSerializer2.h"
#include "serialize/tests/TestRows.h"
// The serializer header first: it declares com::check, which Activation.h needs beforehand.
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/com/SafeArray.h"
#include "platform/dao/Automation.h"
#include "serialize/index/tests/ScanDatabase.h"
#include "serialize/store/PropertyAccess.h"

#include <gtest/gtest.h>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

using indextest::number;
using indextest::text;
using serializetest::counts;
using Serializer = com::ComObject<EDocSerializer2>;
using Spectrum = com::ComPtr<ISpectrumDataset>;

std::string textOf(ISpectrumDataset* s, HRESULT (ISpectrumDataset::*getter)(BSTR*)) {
    com::Bstr value;
    com::check((s->*getter)(&value));
    return value.str();
}

void setProperty(ISpectrumDataset* s, const char* key, const com::Variant& value) {
    com::ComPtr<IPropertyList> list;
    com::check(s->get_Properties(list.put()));
    ASSERT_TRUE(PropertyAccess::SetProperty(list.get(), com::Variant(key), value));
}

// A project database with its workgroup, the reduction server registered, and imported documents
// as the DOS-era import makes them.
class ImportSaveTest : public ::testing::Test {
protected:
    static Spectrum spectrum(const std::string& name) {
        auto s = com::createInstance<ISpectrumDataset>("MirlReduce.SpectrumDataset");
        com::check(s->put_Name(com::Bstr(name).get()));
        com::check(s->put_GroupID(203));
        com::check(s->put_Data(counts({10, 20, 30})));
        return s;
    }
    static com::ComPtr<IEDoc> document(const std::string& path, const std::string& name,
                                       const std::vector<Spectrum>& spectra) {
        auto doc = com::createInstance<IEDoc>("MirlReduce.EDoc");
        com::check(doc->put_DocPath(com::Bstr(path).get()));
        com::check(doc->put_DocName(com::Bstr(name).get()));
        com::check(doc->put_DocDescription(com::Bstr("imported").get()));
        com::ComPtr<IDatasetCollection> datasets;
        com::check(doc->get_Datasets(datasets.put()));
        for (const auto& s : spectra)
            com::check(datasets->Add(s.get()));
        return doc;
    }

    struct Import {
        HRESULT hr;
        LONG key;
        std::string msg;
    };
    Import import(IEDoc* doc) {
        com::Bstr msg("not set");
        BSTR m = msg.detach();
        LONG key = -1;
        const HRESULT hr = m_serializer->SaveRavudeImport(m_dbItf.get(), doc, &m, &key);
        return {hr, key, com::Bstr::attach(m).str()};
    }

    std::vector<std::string> rawDocuments() {
        std::vector<std::string> out;
        const auto rs = m_scan.db->OpenRecordset(
            "SELECT Project, Experiment FROM RawtblDoc ORDER BY DocID", dao::dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext())
            out.push_back(rs->Fields()(0)->Value().toString() + "/" +
                          rs->Fields()(1)->Value().toString());
        return out;
    }
    int32_t count(const std::string& sql) { return m_scan.count(sql); }

    HRESULT deleteExperiment(const std::string& project, const std::string& experiment,
                             std::optional<bool> failOnReducedData) {
        com::Bstr p(project);
        com::Bstr e(experiment);
        BSTR pp = p.get();
        BSTR ee = e.get();
        VARIANT_BOOL flag = failOnReducedData.value_or(false) ? VARIANT_TRUE : VARIANT_FALSE;
        return m_serializer->DeleteExperiment(m_dbItf.get(), &pp, &ee,
                                              failOnReducedData ? &flag : nullptr);
    }

    indextest::ScanDatabase m_scan;
    com::ComPtr<IDaoDatabase> m_dbItf = dao::toAutomation(m_scan.db);
    com::ComPtr<Serializer> m_serializer = Serializer::create();
};

TEST_F(ImportSaveTest, ADocumentWithoutSpectraIsNotSaved) {
    const auto doc = document("/data/Steel/run1.MRS", "run1", {});
    const Import result = import(doc.get());
    EXPECT_EQ(result.hr, S_OK);
    EXPECT_EQ(result.key, 0);
    EXPECT_EQ(result.msg, "Empty data set not saved");
    EXPECT_EQ(count("SELECT Count(*) FROM RawtblDoc"), 0);
    EXPECT_EQ(count("SELECT Count(*) FROM tblDoc"), 0);
}

// The project comes from the folder of the imported file; a taken experiment name is numbered.
TEST_F(ImportSaveTest, AnImportIsARawDocumentAndItsAnalysisDR1) {
    const auto first = document("/data/Steel/run1.MRS", "run1", {spectrum("C 1s")});
    const Import result = import(first.get());
    ASSERT_EQ(result.hr, S_OK);
    EXPECT_EQ(result.msg, "");
    LONG docId = 0;
    com::check(first->get_DocID(&docId));
    EXPECT_EQ(docId, result.key);
    com::Bstr name;
    com::check(first->get_DocName(&name));
    EXPECT_EQ(name.str(), "DR1");
    EXPECT_EQ(count("SELECT Count(*) FROM tblDoc WHERE DocName = 'DR1' AND DocID = " +
                    std::to_string(result.key) +
                    " AND ParentID = (SELECT DocID FROM RawtblDoc WHERE Experiment = 'run1')"),
              1);
    com::ComPtr<IPropertyList> props;
    com::check(first->get_Properties(props.put()));
    com::Variant unit;
    ASSERT_TRUE(PropertyAccess::TryGetProperty(props.get(), com::Variant("RawDataUnit"), unit));
    com::ComPtr<_MdbRawDataUnit> rawUnit;
    ASSERT_EQ(com::disp::deref(unit).vt, VT_DISPATCH);
    com::check(unit.pdispVal->QueryInterface(_MdbRawDataUnit::uuid, rawUnit.putVoid()));
    com::Bstr experiment;
    com::check(rawUnit->get_Experiment(&experiment));
    EXPECT_EQ(experiment.str(), "run1");

    for (const char* expected : {"run1_1", "run1_2"}) {
        const auto again = document("/data/Steel/run1.MRS", "run1", {spectrum("C 1s")});
        const Import next = import(again.get());
        ASSERT_EQ(next.hr, S_OK);
        EXPECT_EQ(next.msg, std::string("experiment modified to '") + expected + "'");
    }
    const auto sample = document("/data/Sample.A/x.mrs", "x", {spectrum("O 1s")});
    const auto bare = document("y.mrs", "y", {spectrum("N 1s")});
    ASSERT_EQ(import(sample.get()).hr, S_OK);
    ASSERT_EQ(import(bare.get()).hr, S_OK);
    EXPECT_EQ(rawDocuments(), (std::vector<std::string>{"Steel/run1", "Steel/run1_1",
                                                        "Steel/run1_2", "Sample/x", "Imports/y"}));
    EXPECT_EQ(count("SELECT Count(*) FROM DataSets"), 5);
}

TEST_F(ImportSaveTest, ImportedSpectraArePreparedForTheProjectDatabase) {
    struct Case {
        const char* what;
        LONG resolution;
        std::optional<double> detw;
        std::optional<std::string> tech;
        std::string method;
        LONG dwell;
        std::optional<std::string> timeTotal;
        double detWidth;
        std::string expectedMethod;
        LONG expectedScans;
    };
    const std::vector<Case> cases = {
        {"resolution 3", 3, {}, "XPS", "", 50, {}, 13, "XPS", 7},
        {"resolution 0", 0, {}, "XPS", "", 50, {}, 1.3, "XPS", 7},
        {"own width", 3, 7.5, " XPS ", "", 50, {}, 7.5, "XPS", 7},
        {"unscanned", 1, {}, "unscanned snapshot", "", 50, "120", 3.25, "Unscanned", 2400},
        {"unscanned without dwell", 1, {}, "unscanned", "", 0, "120", 3.25, "Unscanned", 1},
        {"capital U", 2, {}, "Unscanned", "", 50, "120", 6.5, "Unscanned", 7},
        {"no tech", 4, {}, {}, "", 50, {}, 19.5, "Unknown", 7},
        {"depth profile", 4, {}, "XPS", "Depth Profile", 50, {}, 19.5, "Depth Profile", 7},
        {"depth profile unscanned",
         4,
         {},
         "unscanned",
         "Depth Profile",
         50,
         "120",
         19.5,
         "Depth Profile",
         7},
    };
    for (const auto& c : cases) {
        auto s = spectrum(c.what);
        com::check(s->put_Resolution(c.resolution));
        com::check(s->put_DwellMs(c.dwell));
        com::check(s->put_NScans(7));
        com::check(s->put_Method(com::Bstr(c.method).get()));
        if (c.detw)
            setProperty(s.get(), "detw_ev", com::Variant(*c.detw));
        if (c.tech)
            setProperty(s.get(), "tech", com::Variant(*c.tech));
        if (c.timeTotal)
            setProperty(s.get(), "time_total", com::Variant(*c.timeTotal));
        const auto doc = document("/data/Cases/a.mrs", "a", {s});
        ASSERT_EQ(import(doc.get()).hr, S_OK) << c.what;
        double width = 0;
        LONG scans = 0;
        com::check(s->get_DetWidth(&width));
        com::check(s->get_NScans(&scans));
        EXPECT_DOUBLE_EQ(width, c.detWidth) << c.what;
        EXPECT_EQ(textOf(s.get(), &ISpectrumDataset::get_Method), c.expectedMethod) << c.what;
        EXPECT_EQ(scans, c.expectedScans) << c.what;
        EXPECT_EQ(textOf(s.get(), &ISpectrumDataset::get_Region), c.what)
            << "an empty region takes the name";
    }
}

// When the analysis cannot be written, the raw document of the import goes too.
TEST_F(ImportSaveTest, AFailedImportLeavesNoRawDocumentBehind) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(m_scan.path().c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw,
                           "CREATE TRIGGER refuse BEFORE INSERT ON tblDoc BEGIN SELECT "
                           "RAISE(ABORT, 'refused'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    const auto doc = document("/data/Steel/run1.MRS", "run1", {spectrum("C 1s")});
    EXPECT_TRUE(FAILED(import(doc.get()).hr));
    EXPECT_EQ(count("SELECT Count(*) FROM RawtblDoc"), 0);
    EXPECT_EQ(count("SELECT Count(*) FROM RawDataSets"), 0);
}

TEST_F(ImportSaveTest, DeleteExperimentRemovesTheRawDocumentOfThePair) {
    const int32_t kept = m_scan.rawDocument("P", "F");
    m_scan.rawSpectrum(kept);
    const int32_t doc = m_scan.rawDocument("P", "E");
    const int32_t spectrum = m_scan.rawSpectrum(doc);
    const int32_t group = m_scan.insert("RawCompositionGroups", "CompositionGroupID",
                                        {{"DatasetID", number(spectrum)}});
    m_scan.insert("RawPeakList", "PeakID", {{"PeakGroupID", number(group)}});
    m_scan.db->Execute("INSERT INTO tblSavedPositions (DocId, Id, Position, Recipe, TableName) "
                       "VALUES (" +
                       std::to_string(doc) + ", 1, 'a', 'r', 't');");
    m_scan.rawSpectrum(0, {{"Project Name", text("P")}, {"Experiment Name", text("E")}});
    const int32_t analysis = m_scan.analysis(doc, "DR1");
    m_scan.analysisSpectrum(analysis);

    const HRESULT refused = deleteExperiment("P", "E", true);
    EXPECT_EQ(refused, HRESULT(0x800A0000 | 6666));
    com::ComPtr<IErrorInfo> info;
    GetErrorInfo(0, info.put());
    ASSERT_TRUE(info);
    com::Bstr description;
    info->GetDescription(&description);
    EXPECT_EQ(description.str(), "Reduced data present");
    EXPECT_EQ(count("SELECT Count(*) FROM RawDataSets"), 3) << "nothing is deleted";

    ASSERT_EQ(deleteExperiment("P", "E", std::nullopt), S_OK);
    EXPECT_EQ(rawDocuments(), std::vector<std::string>{"P/F"});
    EXPECT_EQ(count("SELECT Count(*) FROM RawDataSets"), 1);
    EXPECT_EQ(count("SELECT Count(*) FROM RawCompositionGroups"), 0);
    EXPECT_EQ(count("SELECT Count(*) FROM RawPeakList"), 0);
    EXPECT_EQ(count("SELECT Count(*) FROM tblSavedPositions"), 0);
    EXPECT_EQ(count("SELECT Count(*) FROM tblDoc"), 1) << "analyses stay";
    EXPECT_EQ(count("SELECT Count(*) FROM DataSets"), 1);
}

} // namespace
