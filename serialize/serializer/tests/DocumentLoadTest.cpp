// Loads of raw documents and analyses from rows written by hand into a copy of the template.
#include "serialize/serializer/EDocSerializer2.h"

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/SafeArray.h"
#include "platform/dao/Automation.h"
#include "platform/dao/Constants.h"
#include "platform/dao/Dao.h"
#include "platform/testsupport/TestSupport.h"
#include "serialize/schema/TemplateDatabase.h"
#include "serialize/serializer/ReductionEngine.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

using Serializer = com::ComObject<EDocSerializer2>;
using Row = std::map<std::string, com::Variant>;

// Registers the reduction library by running the regsvr tool from the test binaries' directory.
// The MirlReduce.EDoc class that some tests create by name comes from this server, so the fixture
// runs this before any test body.
void registerReductionServer() {
    const auto bin = testsupport::binDir();
    const std::string command =
        (bin / "regsvr").string() + " -s " + (bin / "libMirlReduce.so").string();
    // ASSERT_EQ returns from this function only, so the fixture's constructor still carries on
    // after a failed registration. The fatal failure is recorded, though, and googletest then
    // skips the test body.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Builds the packed form in which the rows store their channel data. The values go into a
// one-dimensional, zero-based array of 32-bit integers, which ReductionEngine packs. An empty
// vector gives an array of no elements, and the loop does not run.
com::Variant packedLongs(const std::vector<LONG>& values) {
    com::SafeArray array(VT_I4, 0, static_cast<ULONG>(values.size()));
    for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i)
        com::check(SafeArrayPutElement(array.get(), &i, &values[static_cast<std::size_t>(i)]));
    com::Variant value;
    value.vt = VT_ARRAY | VT_I4;
    // detach hands the array over to the variant, so that it has one owner and is not freed twice.
    value.parray = array.detach();
    return serialize::ReductionEngine().pack(value);
}

// Copies the text and leaves the BSTR alone: callers still have to free it with SysFreeString.
std::string bstrText(const BSTR value) {
    return com::toUtf8(value);
}

// googletest builds a new fixture for each test, so every test starts with its own empty database
// and with a serializer that has loaded nothing and has no filter set by another test. The row
// builders give complete rows by value, in which a test overwrites single columns before it calls
// insert.
class DocumentLoadTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so m_registry and m_dir already exist when the
    // server is registered and the template is written. The database file has to be created before
    // DAO can open it.
    DocumentLoadTest() {
        registerReductionServer();
        const std::string path = (m_dir / "Project.mdb").string();
        serialize::schema::TemplateDatabase::Create(path);
        db = dao::DBEngine::instance().OpenDatabase(path);
    }

    // Adds a row; the AutoNumber key in keyField comes back.
    int32_t insert(const std::string& table, const Row& row, const std::string& keyField = {}) {
        // Writes one row through a table-type recordset. Columns missing from the map are not
        // touched, which is how the tests leave a field to the table's own default or to Null.
        const auto rs = db->OpenRecordset(table, dao::dbOpenTable);
        rs->AddNew();
        for (const auto& [name, value] : row)
            rs->Fields()(name)->SetValue(value);
        // The key is read between AddNew and Update, while the new row is still in the copy
        // buffer. After Update the recordset does not stand on the new row, so reading there would
        // give another row's key or fail. Without a keyField the result is 0, which is no usable
        // key.
        const int32_t key = keyField.empty() ? 0 : rs->Fields()(keyField)->Value().toLong();
        rs->Update();
        return key;
    }

    // Each call adds a document of its own, even with the same project and experiment, so a test
    // can ask for a fresh one in every round of a loop.
    int32_t rawDocument(const char* project = "P", const char* experiment = "E") {
        return insert("RawtblDoc",
                      {{"DocName", com::Variant("Raw")},
                       {"Project", com::Variant(project)},
                       {"Experiment", com::Variant(experiment)}},
                      "DocID");
    }

    // A spectrum row with every field that fails on Null filled in.
    static Row spectrumRow(int32_t docId, LONG groupId = 0) {
        // Four data points are enough for the raw loads; tests with composition groups replace
        // Data with ten. The project and experiment names differ from those of rawDocument, so a
        // test can tell which of the two rows a value came from. Columns that have a default on
        // Null, such as name, Cycle or SrcEnergy, are left out.
        return {{"DocID", com::Variant(LONG(docId))},
                {"Project Name", com::Variant("SP")},
                {"Experiment Name", com::Variant("SE")},
                {"History", com::Variant("h")},
                {"comment", com::Variant("c")},
                {"user", com::Variant("u")},
                {"Lbe", com::Variant(100.0)},
                {"cbe", com::Variant(101.0)},
                {"StartTime", com::Variant(DATE(40000.5))},
                {"EndTime", com::Variant(DATE(40000.75))},
                {"res", com::Variant(LONG(2))},
                {"SpotSize", com::Variant(LONG(3))},
                {"Sig", com::Variant(false)},
                {"Dither", com::Variant(true)},
                {"GroupID", com::Variant(groupId)},
                {"Hlin", com::Variant(false)},
                {"NumScans", com::Variant(LONG(4))},
                {"EvStep/dbe", com::Variant(0.5)},
                {"DataType", com::Variant(LONG(0))},
                {"Data", packedLongs({5, 6, 7, 8})},
                {"Method", com::Variant("m")},
                {"scriptlinenum", com::Variant(LONG(9))},
                {"IsScanned", com::Variant(true)},
                {"DwellMs", com::Variant(LONG(10))},
                {"FGeV", com::Variant(11.0)},
                {"DetWidth", com::Variant(12.0)},
                {"Visible", com::Variant(true)},
                {"YOffset", com::Variant(0.0)},
                {"YScale", com::Variant(1.0)},
                {"BEShift", com::Variant(0.0)}};
    }

    // Parent is a bare number, and annotationtype tells which table it belongs to: the tests use 0
    // for a spectrum, 1 for a peak and 2 for a document. The same number can therefore occur as a
    // parent under several types.
    static Row annotationRow(LONG parent, LONG type, const char* caption) {
        return {{"Parent", com::Variant(parent)},     {"annotationtype", com::Variant(type)},
                {"BeCoord", com::Variant(1.0)},       {"YCoord", com::Variant(LONG(2))},
                {"XOffset", com::Variant(3.0)},       {"YOffset", com::Variant(LONG(4))},
                {"Caption", com::Variant(caption)},   {"Angle", com::Variant(LONG(0))},
                {"FontName", com::Variant("Arial")},  {"Color", com::Variant(LONG(0))},
                {"Alignment", com::Variant(LONG(0))}, {"Attrib", com::Variant(LONG(0))},
                {"Pitch", com::Variant(LONG(10))},    {"FontSize", com::Variant(LONG(12))}};
    }

    // The indices run downwards from 6 at the low energy end to 2 at the high end. That is 6 - 2 +
    // 1 = 5 channels, which matches the five values in the background and composite arrays. The
    // spectrum needs enough points to cover index 6. NumIterations is written as 17 even for an
    // unfitted group, so that a test can see whether the load took it over.
    static Row groupRow(int32_t spectrumId, bool fitted) {
        return {{"DatasetID", com::Variant(LONG(spectrumId))},
                {"LowBEIndex", com::Variant(LONG(6))},
                {"MidBEIndex", com::Variant(LONG(4))},
                {"HighBEIndex", com::Variant(LONG(2))},
                {"Area", com::Variant(7.5)},
                {"MultiFlg", com::Variant(false)},
                {"BackgroundType", com::Variant(LONG(0))},
                {"BackgroundDataType", com::Variant(LONG(0))},
                {"BackgroundYValues", packedLongs({1, 1, 1, 1, 1})},
                {"CompositeDataType", com::Variant(LONG(0))},
                {"WasFitted", com::Variant(fitted)},
                {"NumIterations", com::Variant(LONG(17))},
                {"Chisquare", com::Variant(0.25)},
                {"CompositeArray", packedLongs({2, 2, 2, 2, 2})}};
    }

    // Sensitivity Factor and CrossSec hold different numbers, 1.5 and 2.5, so the value read back
    // shows which column it came from. The envelope has five values, like the arrays in groupRow.
    // IsIncluded is text, not a flag.
    static Row peakRow(int32_t groupId, const char* name, const char* included) {
        return {{"PeakGroupID", com::Variant(LONG(groupId))},
                {"DisplayName", com::Variant(name)},
                {"ChemicalID", com::Variant("")},
                {"Sensitivity Factor", com::Variant(1.5)},
                {"CrossSec", com::Variant(2.5)},
                {"Be", com::Variant(284.5)},
                {"IsFitted", com::Variant(true)},
                {"Fwhm", com::Variant(1.0)},
                {"Height", com::Variant(10.0)},
                {"Area", com::Variant(20.0)},
                {"GaussPct", com::Variant(80.0)},
                {"AsymmPct", com::Variant(0.0)},
                {"SrcEnergy", com::Variant(1486.6)},
                {"SensFactorExponent", com::Variant(0.7)},
                {"EnvDataType", com::Variant(LONG(0))},
                {"EnvelopeArray", packedLongs({3, 3, 3, 3, 3})},
                {"IsIncluded", com::Variant(included)}};
    }

    // A fixed constraint is given a Null master, a tied one the PeakID of the peak it follows.
    // PkParam is 1 in every row, so two rows for one peak concern the same parameter.
    static Row constraintRow(int32_t peakId, bool fixed, const com::Variant& master) {
        return {{"PeakID", com::Variant(LONG(peakId))},     {"PkParam", com::Variant(LONG(1))},
                {"IsFixed", com::Variant(fixed)},           {"MasterPeakID", master},
                {"MasterPeakParam", com::Variant(LONG(1))}, {"RelationType", com::Variant(LONG(0))},
                {"ConstValue", com::Variant(1.5)}};
    }

    // The default argument is an empty variant, which names no spectrum and so leaves the choice
    // to the document and the filter.
    com::ComPtr<IEDoc> loadRaw(int32_t docId, const VARIANT& spectrumId = com::Variant()) {
        com::ComPtr<IEDoc> doc;
        const HRESULT hr =
            serializer->LoadRawUnit(dao::toAutomation(db).get(), docId, spectrumId, doc.put());
        // EXPECT is used because googletest's ASSERT macros need a function that returns void. The
        // error text is fetched only when the comparison fails, as the streamed part is not
        // evaluated otherwise.
        EXPECT_EQ(hr, S_OK) << com::takeErrorInfo().description;
        return doc;
    }

    // The counterpart of loadRaw for analyses: the number is a key of tblDoc, and the spectra come
    // from DataSets instead of RawDataSets.
    com::ComPtr<IEDoc> loadAnalysis(int32_t docId) {
        com::ComPtr<IEDoc> doc;
        const HRESULT hr =
            serializer->LoadDataUnit(dao::toAutomation(db).get(), docId, com::Variant(), doc.put());
        EXPECT_EQ(hr, S_OK) << com::takeErrorInfo().description;
        return doc;
    }

    // Positions count from 1, in the order in which the spectra were loaded. The returned pointer
    // holds its own reference, so the spectrum outlives the collection fetched here.
    static com::ComPtr<ISpectrumDataset> spectrum(IEDoc* doc, LONG position) {
        com::ComPtr<IDatasetCollection> datasets;
        com::check(doc->get_Datasets(datasets.put()));
        com::ComPtr<ISpectrumDataset> item;
        com::check(datasets->get_Item(com::Variant(position), item.put()));
        return item;
    }

    static LONG spectrumCount(IEDoc* doc) {
        com::ComPtr<IDatasetCollection> datasets;
        com::check(doc->get_Datasets(datasets.put()));
        LONG count = 0;
        com::check(datasets->get_Count(&count));
        return count;
    }

    // Works for any object with get_Properties: documents, spectra, groups and peaks. The whole
    // variant is returned because several tests check its type as well as its value.
    template <typename T> static com::Variant property(T* object, const char* name) {
        com::ComPtr<IPropertyList> list;
        com::check(object->get_Properties(list.put()));
        com::Variant value;
        com::check(list->get_Item(com::Variant(name), value.out()));
        return value;
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // serializer and the database are let go before the directory that holds the file, and the
    // registry goes last.
    testsupport::ScopedRegistry m_registry;
    testsupport::TempDir m_dir;
    std::shared_ptr<dao::Database> db;
    com::ComPtr<Serializer> serializer = Serializer::create();
};

// Every column with a Null rule reads its default; every column without one fails with 94.
TEST_F(DocumentLoadTest, NullColumnsReadAsTheirDefaultsOrFail) {
    // The column to set to Null, and whether the load is then expected to fail.
    struct Case {
        const char* column;
        bool fails;
    };
    const Case cases[] = {
        {"name", false},         {"XRayType", false},     {"Xray", false},
        {"Recipe", false},       {"Template", false},     {"Tag", false},
        {"Region", false},       {"Cycle", false},        {"Color", false},
        {"LineStyle", false},    {"EtchTime", false},     {"SrcEnergy", false},
        {"SenFactorExp", false}, {"XShift", false},       {"SatelliteSubtracted", false},
        {"SpotType", false},     {"Lbe", true},           {"ID", false},
        {"History", true},       {"user", true},          {"StartTime", true},
        {"res", true},           {"GroupID", true},       {"EvStep/dbe", true},
        {"Method", true},        {"scriptlinenum", true}, {"DwellMs", true},
        {"YScale", true},        {"Data", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        if (std::string(c.column) == "ID")
            continue; // the key is never Null
        // A new document for each case keeps the rows of earlier cases, including those that
        // cannot be loaded, out of this load. The count of exactly one spectrum below depends on
        // it.
        const int32_t docId = rawDocument();
        Row row = spectrumRow(docId);
        // For a column that spectrumRow fills, this replaces a good value. The columns with a
        // default are not in spectrumRow at all, so here their Null is written explicitly.
        row[c.column] = com::Variant::null();
        insert("RawDataSets", row);
        com::ComPtr<IEDoc> doc;
        const HRESULT hr =
            serializer->LoadRawUnit(dao::toAutomation(db).get(), docId, com::Variant(), doc.put());
        if (c.fails) {
            // 94 is the Basic run-time error for an invalid use of Null, so this tells a refused
            // Null from any other failure.
            EXPECT_EQ(com::numberFromHresult(hr), 94);
            continue;
        }
        ASSERT_EQ(hr, S_OK) << com::takeErrorInfo().description;
        ASSERT_EQ(spectrumCount(doc.get()), 1);
        // The checks from here on run for every column that has a default, not just for the one
        // they read. They can, because spectrumRow leaves all of these columns out in each case.
        const auto s = spectrum(doc.get(), 1);
        BSTR b = nullptr;
        com::check(s->get_Name(&b));
        EXPECT_EQ(bstrText(b), "");
        SysFreeString(b);
        // The variables start at values other than the expected ones, so a getter that succeeds
        // without writing its result does not pass.
        LONG xray = -1, cycle = -1;
        com::check(s->get_Xray(&xray));
        com::check(s->get_Cycle(&cycle));
        EXPECT_EQ(xray, 0);
        EXPECT_EQ(cycle, 0);
        double exponent = 0, shift = -1;
        com::check(s->get_SensFactorExp(&exponent));
        com::check(s->get_XShift(&shift));
        // The exponent is checked only when the case itself wrote Null to the column. In the other
        // cases the row merely leaves SenFactorExp out, and the test makes no demand on the value.
        if (std::string(c.column) == "SenFactorExp") {
            EXPECT_DOUBLE_EQ(exponent, 0.7);
        }
        EXPECT_DOUBLE_EQ(shift, 0.0);
        com::Variant tag;
        com::check(s->get_Tag(tag.out()));
        // A Null tag arrives as an empty string, not as a Null or empty variant.
        EXPECT_EQ(tag.vt, VT_BSTR);
        EXPECT_EQ(tag.toString(), "");
        // Null numbers stay 16-bit integers with their defaults.
        const com::Variant energy = property(s.get(), "SrcEnergy");
        const com::Variant color = property(s.get(), "Color");
        // A stored energy comes back as VT_R8, as the test with three spectra shows, so the type
        // alone tells the default from a value in the row.
        EXPECT_EQ(energy.vt, VT_I2);
        EXPECT_EQ(energy.toLong(), 1487);
        EXPECT_EQ(color.vt, VT_I2);
        EXPECT_EQ(color.toLong(), 0);
        VARIANT_BOOL isTemp = VARIANT_TRUE;
        com::check(s->get_IsTemp(&isTemp));
        EXPECT_EQ(isTemp, VARIANT_FALSE);
    }
}

// Values the reduction server refuses fail the load with its text.
TEST_F(DocumentLoadTest, RefusedSpectrumValuesFailTheLoadWithTheServersText) {
    // A column, a value the server does not accept for it, and a part of the message expected from
    // the server.
    struct Case {
        const char* column;
        com::Variant value;
        const char* text;
    };
    const Case cases[] = {
        {"DataType", com::Variant(LONG(1)), "Long is the only data type supported at present"},
        {"EvStep/dbe", com::Variant(0.0), "Spectrum stepsize must be positive"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        const int32_t docId = rawDocument();
        Row row = spectrumRow(docId);
        row[c.column] = c.value;
        insert("RawDataSets", row);
        com::ComPtr<IEDoc> doc;
        const HRESULT hr =
            serializer->LoadRawUnit(dao::toAutomation(db).get(), docId, com::Variant(), doc.put());
        // Read straight after the call, since the error information belongs to the thread and a
        // later COM call may replace it. It is kept in a string because it is both searched and
        // printed.
        const std::string description = com::takeErrorInfo().description;
        EXPECT_TRUE(FAILED(hr));
        // A failed load hands out no half-filled document.
        EXPECT_FALSE(doc);
        EXPECT_NE(description.find(c.text), std::string::npos) << description;
    }
}

// A raw document of three spectra: all load member by member; the group filter and a named
// spectrum narrow the selection; the document fields fall back on the spectrum row.
TEST_F(DocumentLoadTest, RawDocumentLoadsEverySpectrumAndHonoursTheFilter) {
    // DocName and DocDesc are left out on purpose: without a description of its own the document
    // has to take the one from the spectrum row.
    const int32_t docId = insert("RawtblDoc",
                                 {{"Project", com::Variant("P")},
                                  {"Experiment", com::Variant("E")},
                                  {"DocType", com::Variant(LONG(3))}},
                                 "DocID");
    std::vector<int32_t> ids;
    // Two spectra are in group 203 and the middle one, ids[1], is in group 100. The filter on 203
    // must therefore give two spectra, and naming ids[1] must give one that the filter would have
    // dropped.
    for (const LONG group : {LONG(203), LONG(100), LONG(203)}) {
        Row row = spectrumRow(docId, group);
        row["Experiment Comment"] = com::Variant("comment of the row");
        row["SrcEnergy"] = com::Variant(1253.6);
        ids.push_back(insert("RawDataSets", row, "ID"));
    }

    auto doc = loadRaw(docId);
    ASSERT_EQ(spectrumCount(doc.get()), 3);
    LONG id = 0;
    com::check(doc->get_DocID(&id));
    EXPECT_EQ(id, docId);
    BSTR b = nullptr;
    com::check(doc->get_DocDescription(&b));
    // The text comes from the column Experiment Comment of the spectrum row.
    EXPECT_EQ(bstrText(b), "comment of the row");
    SysFreeString(b);
    // Starts at 1 so that the expected 0 must have been written by the call; the document row has
    // no date.
    DATE when = 1;
    com::check(doc->get_DocDate(&when));
    EXPECT_EQ(when, 0.0);
    // The spectrum row says SE here, so the document's own value wins where it has one.
    EXPECT_EQ(property(doc.get(), "Experiment").toString(), "E");
    EXPECT_EQ(property(doc.get(), "ScriptCopyID").vt, VT_BSTR);
    // No ScriptCopyID was written; its default is the text -1, not the number.
    EXPECT_EQ(property(doc.get(), "ScriptCopyID").toString(), "-1");
    EXPECT_EQ(property(doc.get(), "DocType").toLong(), 3);
    // The property holds an object even though this document has no row in tblSavedPositions.
    EXPECT_EQ(property(doc.get(), "pos_table").vt, VT_DISPATCH);

    const auto first = spectrum(doc.get(), 1);
    LONG npts = 0, group = 0, resolution = 0;
    com::check(first->get_Npts(&npts));
    com::check(first->get_GroupID(&group));
    com::check(first->get_Resolution(&resolution));
    EXPECT_EQ(npts, 4);
    EXPECT_EQ(resolution, 2);
    LONG point = 0;
    // Points count from 0, unlike the positions in the collections: index 3 is the last of the
    // values 5, 6, 7, 8.
    com::check(first->get_DPoint(3, &point));
    EXPECT_EQ(point, 8);
    double lowBe = 0;
    com::check(first->get_LowBe(&lowBe));
    EXPECT_DOUBLE_EQ(lowBe, 100.0);
    const com::Variant energy = property(first.get(), "SrcEnergy");
    EXPECT_EQ(energy.vt, VT_R8);
    EXPECT_DOUBLE_EQ(energy.toDouble(), 1253.6);

    // The filter is state of the serializer and applies to all loads that follow, until it is
    // switched off again further down.
    com::check(serializer->put_UseFilter(VARIANT_TRUE));
    com::check(serializer->put_FilterGroupID(203));
    EXPECT_EQ(spectrumCount(loadRaw(docId).get()), 2);
    // A named spectrum wins over the filter, as a number or as digits.
    EXPECT_EQ(spectrumCount(loadRaw(docId, com::Variant(LONG(ids[1]))).get()), 1);
    EXPECT_EQ(spectrumCount(loadRaw(docId, com::Variant(std::to_string(ids[1]))).get()), 1);
    // Text that is not a number counts as no spectrum named, so the filter applies again and
    // leaves the two spectra of group 203.
    EXPECT_EQ(spectrumCount(loadRaw(docId, com::Variant("no number")).get()), 2);
    com::check(serializer->put_UseFilter(VARIANT_FALSE));
    // Null names no spectrum either. With the filter off, all three come back, although
    // FilterGroupID is still 203.
    EXPECT_EQ(spectrumCount(loadRaw(docId, com::Variant::null()).get()), 3);
    // A spectrum of another document gives an empty document.
    const int32_t other = rawDocument("P", "Other");
    // The key exists, but under the other document. The selection needs both the document and the
    // key to match, so it finds nothing.
    const int32_t foreign = insert("RawDataSets", spectrumRow(other), "ID");
    EXPECT_EQ(spectrumCount(loadRaw(docId, com::Variant(LONG(foreign))).get()), 0);
    // A missing document comes back empty.
    EXPECT_EQ(spectrumCount(loadRaw(docId + 100).get()), 0);
}

// The saved stage position of a raw document comes back as the record "pos_table".
TEST_F(DocumentLoadTest, SavedPositionComesBackAsThePosTableRecord) {
    const int32_t docId = rawDocument();
    insert("RawDataSets", spectrumRow(docId));
    insert("tblSavedPositions", {{"DocId", com::Variant(LONG(docId))},
                                 {"Id", com::Variant(LONG(70000))},
                                 {"Position", com::Variant("Corner")},
                                 {"Recipe", com::Variant("R1")},
                                 {"X", com::Variant(1.0)},
                                 {"Y", com::Variant(2.0)},
                                 {"Z", com::Variant(3.0)},
                                 {"R", com::Variant(4.0)},
                                 {"TableName", com::Variant("Stage")},
                                 {"Sort", com::Variant(LONG(5))}});
    // The document is released at the end of this statement; the variant's own reference keeps the
    // record alive. The Id written above, 70000, does not fit in 16 bits, so it also shows that
    // the record carries the full 32-bit number.
    const com::Variant value = property(loadRaw(docId).get(), "pos_table");
    // The type has to be checked first, because pdispVal is a member of a union and means
    // something only for VT_DISPATCH.
    ASSERT_EQ(value.vt, VT_DISPATCH);
    ASSERT_TRUE(value.pdispVal);
    com::ComPtr<_PosTableInfo> record;
    // The property gives a plain IDispatch; the typed getters need the record's own interface.
    com::check(value.pdispVal->QueryInterface(_PosTableInfo::uuid, record.putVoid()));
    BSTR name = nullptr;
    LONG id = 0;
    com::check(record->get_PositionName(&name));
    com::check(record->get_ID(&id));
    EXPECT_EQ(bstrText(name), "Corner");
    SysFreeString(name);
    EXPECT_EQ(id, 70000);
}

// A client's own call of LoadSpectrum follows the last load: before any load the spectrum joins
// the document and the detail read fails for want of its queries.
TEST_F(DocumentLoadTest, DirectLoadSpectrumFollowsTheLastLoad) {
    const int32_t docId = rawDocument();
    insert("RawDataSets", spectrumRow(docId));
    const auto rs = db->OpenRecordset("RawDataSets", dao::dbOpenDynaset);
    // LoadSpectrum reads the row on which the cursor stands, so the recordset is placed on one
    // first.
    rs->MoveFirst();
    // LoadSpectrum takes the address of an interface pointer, so a raw pointer is needed. After
    // detach the test owns that reference and gives it back with Release at the end.
    IDaoRecordset* cursor = dao::toAutomation(rs).detach();
    const auto target = com::createInstance<IEDoc>("MirlReduce.EDoc");
    // 91 is the Basic run-time error for an object variable that is not set: the detail queries do
    // not exist before the first load.
    EXPECT_EQ(com::numberFromHresult(serializer->LoadSpectrum(&cursor, target.get())), 91);
    // The spectrum is added to the document before its details are read, so it stays there
    // although the call failed.
    EXPECT_EQ(spectrumCount(target.get()), 1);
    // The document is dropped at once. The load is done only for the queries it leaves behind in
    // the serializer.
    loadRaw(docId);
    EXPECT_EQ(serializer->LoadSpectrum(&cursor, target.get()), S_OK);
    // The same row is added a second time: a spectrum already in the document is not recognised or
    // replaced.
    EXPECT_EQ(spectrumCount(target.get()), 2);
    cursor->Release();
}

// An analysis with a fitted and an unfitted group, peaks, fixed and tied constraints and
// annotations at every level.
TEST_F(DocumentLoadTest, AnalysisLoadsGroupsPeaksConstraintsAndAnnotations) {
    const int32_t raw = rawDocument();
    const int32_t docId = insert("tblDoc",
                                 {{"DocName", com::Variant("A")},
                                  {"ParentID", com::Variant(LONG(raw))},
                                  {"DocDesc", com::Variant("analysis")},
                                  {"Project", com::Variant("P")},
                                  {"Experiment", com::Variant("E")}},
                                 "DocID");
    Row sp = spectrumRow(docId);
    // The groups below use channels 2 to 6, more than the four points of the default row.
    sp["Data"] = packedLongs({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    const int32_t spectrumId = insert("DataSets", sp, "ID");

    const auto annotation = [&](LONG parent, LONG type, const char* caption) {
        insert("Annotations", annotationRow(parent, type, caption));
    };
    annotation(docId, 2, "doc");
    annotation(spectrumId, 0, "spectrum");

    // Both groups hang on the one spectrum and differ only in WasFitted, so any difference after
    // the load comes from that flag.
    const auto group = [&](bool fitted) {
        return insert("CompositionGroups", groupRow(spectrumId, fitted), "CompositionGroupID");
    };
    const auto peak = [&](int32_t groupId, const char* name, const char* included) {
        return insert("PeakList", peakRow(groupId, name, included), "PeakID");
    };
    const auto constraint = [&](int32_t peakId, bool fixed, const com::Variant& master) {
        insert("PeakFitConstraints", constraintRow(peakId, fixed, master));
    };
    const int32_t fittedGroup = group(true);
    // The three peaks try the spellings Y, y and N of IsIncluded.
    const int32_t p1 = peak(fittedGroup, "C1", "Y");
    const int32_t p2 = peak(fittedGroup, "C2", "y");
    const int32_t p3 = peak(fittedGroup, "C3", "N");
    // p3 has a later key than p1, so the master can be found only once the peaks of the group are
    // loaded. A load that tied each peak as it was read would miss it.
    constraint(p1, false, com::Variant(LONG(p3))); // master after its dependant
    constraint(p2, true, com::Variant::null());
    annotation(p1, 1, "peak");
    const int32_t plainGroup = group(false);
    const int32_t p4 = peak(plainGroup, "O1", "Y");
    // This row is there to be ignored. The group was not fitted, and the test later expects no
    // constraints on p4.
    constraint(p4, false, com::Variant(LONG(p4)));

    auto doc = loadAnalysis(docId);
    ASSERT_TRUE(doc);
    ASSERT_EQ(spectrumCount(doc.get()), 1);
    com::ComPtr<IAnnotationCollection> docNotes;
    com::check(doc->get_Annotations(docNotes.put()));
    LONG count = 0;
    com::check(docNotes->get_Count(&count));
    // Of the three annotations only the one of type 2 belongs to the document; those of the
    // spectrum and the peak are not counted here.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(property(doc.get(), "Experiment").toString(), "E");

    const auto s = spectrum(doc.get(), 1);
    com::ComPtr<IAnnotationCollection> notes;
    com::check(s->get_Annotations(notes.put()));
    com::check(notes->get_Count(&count));
    ASSERT_EQ(count, 1);
    com::ComPtr<IAnnotation> note;
    com::check(notes->get_Item(com::Variant(LONG(1)), note.put()));
    VARIANT_BOOL visible = VARIANT_FALSE;
    LONG fontSize = 0;
    com::check(note->get_Visible(&visible));
    com::check(note->get_FontSize(&fontSize));
    // annotationRow writes no Visible column, so a loaded annotation is visible without being told
    // so.
    EXPECT_EQ(visible, VARIANT_TRUE);
    EXPECT_EQ(fontSize, 12);

    com::ComPtr<ICompositionGroupCollection> groups;
    com::check(s->get_CompositionGroups(groups.put()));
    com::check(groups->get_Count(&count));
    ASSERT_EQ(count, 2);
    com::ComPtr<ICompositionGroup> fitted, plain;
    // The groups stand in the order of their keys, so the fitted one, inserted first, is at
    // position 1.
    com::check(groups->get_Item(com::Variant(LONG(1)), fitted.put()));
    com::check(groups->get_Item(com::Variant(LONG(2)), plain.put()));
    LONG iterations = 0;
    com::check(fitted->get_NumIterations(&iterations));
    EXPECT_EQ(iterations, 17);
    iterations = 0;
    // The unfitted group may refuse the question or answer it, but it must not give the 17 that
    // stands in its row.
    if (SUCCEEDED(plain->get_NumIterations(&iterations))) {
        EXPECT_NE(iterations, 17);
    }
    // No line was stored for the group or the peak. The group answers with an empty string,
    // whereas the peak further down answers with Null.
    EXPECT_EQ(property(fitted.get(), "XPSLine").toString(), "");

    com::ComPtr<IPeakList> peaks;
    com::check(fitted->get_Peaks(peaks.put()));
    com::check(peaks->get_Count(&count));
    ASSERT_EQ(count, 3);
    com::ComPtr<IPeak> first, second, third;
    // get_ItemByID looks a peak up by its PeakID, not by its position in the list.
    com::check(peaks->get_ItemByID(p1, first.put()));
    com::check(peaks->get_ItemByID(p2, second.put()));
    com::check(peaks->get_ItemByID(p3, third.put()));
    double factor = 0;
    com::check(first->get_SensitivityFactor(&factor));
    // 2.5 is the CrossSec of the row, so that column feeds the sensitivity factor and not the 1.5
    // from the column named Sensitivity Factor.
    EXPECT_DOUBLE_EQ(factor, 2.5);
    VARIANT_BOOL included = VARIANT_FALSE;
    com::check(first->get_IsIncluded(&included));
    EXPECT_EQ(included, VARIANT_TRUE);
    com::check(second->get_IsIncluded(&included));
    // Only a capital Y includes a peak; the small y of p2 counts as no.
    EXPECT_EQ(included, VARIANT_FALSE);
    EXPECT_TRUE(property(first.get(), "XpsLine").isNull());

    com::ComPtr<IAnnotationCollection> peakNotes;
    com::check(first->get_Annotations(peakNotes.put()));
    com::check(peakNotes->get_Count(&count));
    EXPECT_EQ(count, 1);

    com::ComPtr<IPeakFitConstraintCollection> constraints;
    com::check(first->get_Constraints(constraints.put()));
    com::check(constraints->get_Count(&count));
    ASSERT_EQ(count, 1);
    com::ComPtr<IPeakFitConstraint> tied;
    com::check(constraints->get_Item(com::Variant(LONG(1)), tied.put()));
    com::ComPtr<IPeak> master;
    com::check(tied->get_MasterPeak(master.put()));
    // The pointers themselves are compared: the constraint refers to the very peak in the list,
    // not to a copy with the same values.
    EXPECT_EQ(master.get(), third.get());

    com::check(second->get_Constraints(constraints.put()));
    com::ComPtr<IPeakFitConstraint> fixed;
    com::check(constraints->get_Item(com::Variant(LONG(1)), fixed.put()));
    VARIANT_BOOL isFixed = VARIANT_FALSE;
    com::check(fixed->get_IsFixed(&isFixed));
    EXPECT_EQ(isFixed, VARIANT_TRUE);
    com::check(fixed->get_MasterPeak(master.put()));
    // The row's master is Null, so a fixed constraint has no master peak to give.
    EXPECT_FALSE(master);

    // The unfitted group's peak gets no constraints.
    com::ComPtr<IPeakList> plainPeaks;
    com::check(plain->get_Peaks(plainPeaks.put()));
    com::ComPtr<IPeak> unfitted;
    com::check(plainPeaks->get_ItemByID(p4, unfitted.put()));
    com::check(unfitted->get_Constraints(constraints.put()));
    com::check(constraints->get_Count(&count));
    EXPECT_EQ(count, 0);

    // A master outside the group fails the load with the keyed lookup's error.
    constraint(p2, false, com::Variant(LONG(p4)));
    com::ComPtr<IEDoc> refused;
    // p4 is a stored peak, but it belongs to the unfitted group. Masters are looked up among the
    // peaks of the constraint's own group, so the key is not found. 5 is the Basic run-time error
    // for an invalid procedure call or argument.
    EXPECT_EQ(com::numberFromHresult(serializer->LoadDataUnit(dao::toAutomation(db).get(), docId,
                                                              com::Variant(), refused.put())),
              5);
    EXPECT_FALSE(refused);

    // A raw load of the same number reads no document annotations nor details.
    const auto rawDoc = loadRaw(docId);
    com::check(rawDoc->get_Annotations(docNotes.put()));
    com::check(docNotes->get_Count(&count));
    EXPECT_EQ(count, 0);
}

// What the loaded spectrum holds of its details: its annotations' captions, then each group by
// key with its peaks (name, annotations' captions, number of constraints), in collection order.
std::string detailsOf(ISpectrumDataset* s) {
    // Writes the details as one line of text, so that a test can compare content, parent and order
    // in one step. A spectrum with the annotation s1 and a group 7 that holds a peak e without
    // constraints gives " 's1' g7[ e{0} ]". A peak's annotations stand between its name and the
    // braces.
    std::string out;
    const auto captions = [&](IAnnotationCollection* notes) {
        LONG count = 0;
        com::check(notes->get_Count(&count));
        // The collections count from 1, so the loop includes the count itself.
        for (LONG i = 1; i <= count; ++i) {
            com::ComPtr<IAnnotation> note;
            com::check(notes->get_Item(com::Variant(i), note.put()));
            com::Bstr caption;
            com::check(note->get_Caption(&caption));
            out += " '" + com::toUtf8(caption.get()) + "'";
        }
    };
    com::ComPtr<IAnnotationCollection> notes;
    com::check(s->get_Annotations(notes.put()));
    captions(notes.get());
    com::ComPtr<ICompositionGroupCollection> groups;
    com::check(s->get_CompositionGroups(groups.put()));
    LONG groupCount = 0;
    com::check(groups->get_Count(&groupCount));
    for (LONG g = 1; g <= groupCount; ++g) {
        com::ComPtr<ICompositionGroup> group;
        com::check(groups->get_Item(com::Variant(g), group.put()));
        LONG id = 0;
        com::check(group->get_ID(&id));
        out += " g" + std::to_string(id) + "[";
        com::ComPtr<IPeakList> peaks;
        com::check(group->get_Peaks(peaks.put()));
        LONG peakCount = 0;
        com::check(peaks->get_Count(&peakCount));
        for (LONG p = 1; p <= peakCount; ++p) {
            com::ComPtr<IPeak> peak;
            // The peak list takes a plain number as position, where the other collections here
            // take a variant.
            com::check(peaks->get_Item(p, peak.put()));
            com::Bstr name;
            com::check(peak->get_DisplayName(&name));
            out += " " + com::toUtf8(name.get());
            com::ComPtr<IAnnotationCollection> peakNotes;
            com::check(peak->get_Annotations(peakNotes.put()));
            captions(peakNotes.get());
            com::ComPtr<IPeakFitConstraintCollection> constraints;
            com::check(peak->get_Constraints(constraints.put()));
            LONG constraintCount = 0;
            com::check(constraints->get_Count(&constraintCount));
            out += "{" + std::to_string(constraintCount) + "}";
        }
        out += " ]";
    }
    return out;
}

// Details written in turn for two spectra and another document go each to its own spectrum,
// group and peak, in the order of their keys, as the spectrum's own queries read them.
TEST_F(DocumentLoadTest, AnalysisDetailsGoEachToTheirOwnParentInKeyOrder) {
    const int32_t raw = rawDocument();
    // Both analyses share one raw parent and differ only in their name, so their details can be
    // told apart by key alone.
    const auto analysis = [&](const char* name) {
        return insert("tblDoc",
                      {{"DocName", com::Variant(name)},
                       {"ParentID", com::Variant(LONG(raw))},
                       {"Project", com::Variant("P")},
                       {"Experiment", com::Variant("E")}},
                      "DocID");
    };
    const int32_t docId = analysis("A");
    const int32_t otherDoc = analysis("B");
    const auto spectrumOf = [&](int32_t doc) {
        Row row = spectrumRow(doc);
        row["Data"] = packedLongs({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}); // the groups' channels
        return insert("DataSets", row, "ID");
    };
    // The spectrum of the other document is inserted between the two of this one. Their keys are
    // therefore not adjacent, and s2 is still at position 2 of the loaded document.
    const int32_t s1 = spectrumOf(docId);
    const int32_t other = spectrumOf(otherDoc);
    const int32_t s2 = spectrumOf(docId);

    const auto group = [&](int32_t spectrumId) {
        return insert("CompositionGroups", groupRow(spectrumId, true), "CompositionGroupID");
    };
    const auto peak = [&](int32_t groupId, const char* name) {
        return insert("PeakList", peakRow(groupId, name, "Y"), "PeakID");
    };
    const auto note = [&](LONG parent, LONG type, const char* caption) {
        insert("Annotations", annotationRow(parent, type, caption));
    };
    const auto constraint = [&](int32_t peakId) {
        insert("PeakFitConstraints", constraintRow(peakId, true, com::Variant::null()));
    };
    // The groups are added out of step with the spectra: s2, other, s1, s2. In key order, the
    // groups of s2 have those of other spectra between them, so each must be matched by its
    // DatasetID and not by its place in the sequence.
    const int32_t g1 = group(s2);
    const int32_t gOther = group(other);
    const int32_t g2 = group(s1);
    const int32_t g3 = group(s2);
    // The peaks are mixed in the same way: those of g3, a and d, have the peaks of g1 and of the
    // other document between them.
    const int32_t a = peak(g3, "a");
    const int32_t b = peak(g1, "b");
    const int32_t c = peak(gOther, "c");
    const int32_t d = peak(g3, "d");
    const int32_t e = peak(g2, "e");
    note(s2, 0, "s2 first");
    // Same Parent number as the notes of s2, but of type 2. It must not show up in the spectrum's
    // text, which proves that the type is part of the match.
    note(s2, 2, "a document's note on the spectrum's number");
    note(s1, 0, "s1");
    note(s2, 0, "s2 second");
    note(d, 1, "d");
    note(c, 1, "c");
    note(a, 1, "a first");
    note(a, 1, "a second");
    // The order differs from that of the peaks' keys, and e is left out, so its count must read 0.
    for (const int32_t p : {d, b, c, a}) // one each: a peak takes one constraint per parameter
        constraint(p);
    (void)e;

    // A spectrum's position in the loaded document and the text that detailsOf must give for it.
    struct Expected {
        LONG position;
        std::string details;
    };
    const std::string n1 = std::to_string(g1), n2 = std::to_string(g2), n3 = std::to_string(g3);
    // s1 comes first with its one group g2. s2 follows with g1 before g3, and within g3 a before
    // d, both in key order, although a was inserted before b. The notes of a keep their order too,
    // and c of the other document appears nowhere.
    const Expected expected[] = {{1, " 's1' g" + n2 + "[ e{0} ]"},
                                 {2, " 's2 first' 's2 second' g" + n1 + "[ b{1} ] g" + n3 +
                                         "[ a 'a first' 'a second'{1} d 'd'{1} ]"}};
    const auto doc = loadAnalysis(docId);
    ASSERT_TRUE(doc);
    ASSERT_EQ(spectrumCount(doc.get()), 2);
    for (const auto& x : expected)
        EXPECT_EQ(detailsOf(spectrum(doc.get(), x.position).get()), x.details) << x.position;

    // The spectrum's own queries, which a direct LoadSpectrum after the load runs, read the same.
    const auto rs = db->OpenRecordset(
        "SELECT * FROM DataSets WHERE DocID = " + std::to_string(docId) + " ORDER BY ID",
        dao::dbOpenSnapshot);
    // The target starts empty and each LoadSpectrum adds one spectrum, so position 1 and then 2 is
    // always the one just loaded. ORDER BY ID makes the cursor meet the rows in that same order.
    const auto target = com::createInstance<IEDoc>("MirlReduce.EDoc");
    for (const auto& x : expected) {
        // A new cursor object is made for each round over the same recordset, and its reference is
        // released after the call. Moving to the next row is the test's job, done through rs at
        // the end of the round.
        IDaoRecordset* cursor = dao::toAutomation(rs).detach();
        EXPECT_EQ(serializer->LoadSpectrum(&cursor, target.get()), S_OK);
        cursor->Release();
        EXPECT_EQ(detailsOf(spectrum(target.get(), x.position).get()), x.details) << x.position;
        rs->MoveNext();
    }

    // A file without one of the detail tables fails the load with the engine's error for it.
    db->Execute("DELETE FROM PeakFitConstraints");
    // This has to stay at the end of the test: every load of this database after it fails.
    db->TableDefs().Delete("PeakFitConstraints");
    com::ComPtr<IEDoc> refused;
    // The engine's own error number is expected, so the serializer must pass it on and not put one
    // of its own in its place.
    EXPECT_EQ(com::numberFromHresult(serializer->LoadDataUnit(dao::toAutomation(db).get(), docId,
                                                              com::Variant(), refused.put())),
              dao::errNoSuchTable);
    // Even though it is only the constraints that cannot be read, the caller gets no document at
    // all.
    EXPECT_FALSE(refused);
}

} // namespace
