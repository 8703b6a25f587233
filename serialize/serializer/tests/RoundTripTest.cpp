// Documents saved and loaded again: a raw document through the raw tables, then the loaded
// document as an analysis through the analysis tables, compared member by member.
#include "serialize/serializer/EDocSerializer2.h"

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/SafeArray.h"
#include "platform/dao/Automation.h"
#include "platform/dao/Dao.h"
#include "platform/testsupport/TestSupport.h"
#include "serialize/schema/TemplateDatabase.h"
#include "serialize/serializer/tests/ScannedRawUnits.h"
#include "serialize/store/PosTableInfo.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using Serializer = com::ComObject<EDocSerializer2>;

// Builds a zero-based VT_I4 array, the form in which the counts and the composite curve are handed
// to the objects. An empty vector gives an array of no elements, since the loop then does not run.
// SafeArrayPutElement takes a non-const pointer but only reads through it, hence the const_cast.
com::Variant longVector(const std::vector<LONG>& values) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(values.size()));
    for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i)
        SafeArrayPutElement(array, &i, const_cast<LONG*>(&values[static_cast<std::size_t>(i)]));
    return com::Variant::fromArray(array);
}

// The pdispVal of an object result is a plain pointer inside the returned Variant. Callers
// therefore keep the Variant in a variable for as long as they use the pointer, or use it up
// within the same expression.
com::Variant get(IDispatch* object, const char* name) {
    return com::getProperty(object, name);
}
// Fetches the collection by name and then asks it for one element. The index counts from 1, as in
// the loops below that run from 1 to countOf. The temporary Variant with the collection lives
// until the end of the return expression, so the pointer is still valid during the call to Item.
com::Variant item(IDispatch* object, const char* collection, LONG index) {
    const std::array<com::Variant, 1> args{com::Variant(index)};
    return com::getProperty(get(object, collection).pdispVal, "Item", args);
}
LONG countOf(IDispatch* object, const char* collection) {
    return get(get(object, collection).pdispVal, "Count").toLong();
}
// Appends to a named collection of the owner. Callers may pass the pointer of a temporary ComPtr,
// as with annotation(...).get(), because the temporary lives until this call has returned.
void add(IDispatch* owner, const char* collection, IDispatch* value) {
    const std::array<com::Variant, 1> args{com::Variant(value)};
    com::callMethod(get(owner, collection).pdispVal, "Add", args);
}
// Sets an entry of the object's Properties collection, which is separate from its ordinary
// members: key first, then value. Values stored here are read back with propertyOf, not with get.
void setDispProperty(IDispatch* owner, const char* key, const com::Variant& value) {
    const std::array<com::Variant, 2> args{com::Variant(key), value};
    com::callMethod(get(owner, "Properties").pdispVal, "Add", args);
}
com::Variant propertyOf(IDispatch* owner, const char* key) {
    const std::array<com::Variant, 1> args{com::Variant(key)};
    return com::getProperty(get(owner, "Properties").pdispVal, "Item", args);
}

// The named members of an object as "name=value", for comparisons that name the difference.
std::vector<std::string> members(IDispatch* object, std::initializer_list<const char*> names) {
    std::vector<std::string> out;
    for (const char* name : names) {
        // Null is written out as a word of its own, so a member that comes back as Null instead of
        // an empty text shows up as "Comment=null" against "Comment=".
        const com::Variant value = get(object, name);
        out.push_back(std::string(name) + "=" + (value.isNull() ? "null" : value.toString()));
    }
    return out;
}

// What the raw tables keep of a spectrum: its members, its counts and three of its properties.
std::vector<std::string> spectrumMembers(IDispatch* s) {
    // These names are compared in a fixed order, so a failing comparison shows the differing
    // "name=value" pair at the same place on both sides. A member added to spectrum() is checked
    // only if it is also listed here.
    auto out =
        members(s, {"Name",          "GroupID",   "History",  "Comment",   "SOperator",
                    "LowBe",         "CenterBE",  "DBe",      "Npts",      "Resolution",
                    "NScans",        "DwellMs",   "SpotSize", "Sig",       "Dither",
                    "Hlin",          "IsScanned", "Visible",  "StartTime", "EndTime",
                    "Xray",          "XRayType",  "Method",   "Template",  "ScriptLineNumber",
                    "WindowWidth",   "FGeV",      "DetWidth", "XShift",    "YOffset",
                    "YScale",        "BEShift",   "Recipe",   "Region",    "Cycle",
                    "SensFactorExp", "Tag"});
    // DPoint is indexed from 0 to Npts - 1, unlike the collections, which start at 1. The counts
    // are joined into one entry, so a single differing count makes that entry differ.
    const LONG npts = get(s, "Npts").toLong();
    std::string counts = "counts=";
    for (LONG i = 0; i < npts; ++i) {
        const std::array<com::Variant, 1> index{com::Variant(i)};
        counts += com::getProperty(s, "DPoint", index).toString() + ",";
    }
    out.push_back(counts);
    // The properties are compared as numbers, because the type that comes back may differ from the
    // one put in. A Color of LONG 5 and one of double 5.0 both give "Color=5.000000".
    for (const char* key : {"Color", "SrcEnergy", "EtchTime"})
        out.push_back(std::string(key) + "=" + std::to_string(propertyOf(s, key).toDouble()));
    return out;
}

// Flattens the annotations of a document, spectrum or peak into one list, seven entries for each
// annotation in collection order. Two owners compare equal only if the order of their annotations
// matches too; an owner without annotations gives an empty list.
std::vector<std::string> annotationMembers(IDispatch* owner) {
    std::vector<std::string> out;
    for (LONG i = 1; i <= countOf(owner, "Annotations"); ++i) {
        const auto note = item(owner, "Annotations", i);
        for (const auto& m : members(note.pdispVal, {"Caption", "FontSize", "BeCoord", "YCoord",
                                                     "XOffset", "YOffset", "Color"}))
            out.push_back(m);
    }
    return out;
}

// Each test gets a new fixture, and with it its own registry, directory and database, so keys
// start afresh and no rows carry over. The helpers build documents through IDispatch by ProgID,
// then save and load them through the typed serializer interface, and the tests compare what comes
// back.
class RoundTripTest : public ::testing::Test {
protected:
    // Registration has to come before the first createInstance with a "MirlReduce" ProgID, which
    // needs the class to be registered. The database file is created from the template before it
    // is opened. EXPECT is used because the ASSERT macros return from the function, which a
    // constructor does not allow.
    RoundTripTest() {
        const auto bin = testsupport::binDir();
        const std::string command =
            (bin / "regsvr").string() + " -s " + (bin / "libMirlReduce.so").string();
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        serialize::schema::TemplateDatabase::Create(path().string());
        db = dao::DBEngine::instance().OpenDatabase(path().string());
    }

    // Raw units and analyses go into this one file, so an analysis can refer to a raw unit saved
    // earlier in the same test.
    std::filesystem::path path() const { return m_dir / "Project.mdb"; }

    // Only the caption and the size vary, which is enough to tell whose annotation came back.
    // XOffset, YOffset and Color are left at their defaults, and the stored cells are expected to
    // hold 0 for them. LONG{40} fixes the Variant's type as a 32-bit integer.
    static com::ComPtr<IDispatch> annotation(const char* caption, LONG size) {
        auto a = com::createInstance<IDispatch>("MirlReduce.Annotation");
        com::putProperty(a.get(), "Caption", com::Variant(caption));
        com::putProperty(a.get(), "FontSize", com::Variant(size));
        com::putProperty(a.get(), "BeCoord", com::Variant(284.5));
        com::putProperty(a.get(), "YCoord", com::Variant(LONG{40}));
        return a;
    }

    // Many values depend on n, so spectra that were swapped or mixed up in a load do not compare
    // equal. The fractions used, such as 0.25, 0.125 and 1253.5, are exact in binary, so they come
    // back without rounding and print the same on both sides.
    static com::ComPtr<IDispatch> spectrum(int n) {
        auto s = com::createInstance<IDispatch>("MirlReduce.SpectrumDataset");
        const auto put = [&](const char* name, const com::Variant& value) {
            com::putProperty(s.get(), name, value);
        };
        put("Name", com::Variant("S" + std::to_string(n)));
        put("GroupID", com::Variant(LONG{203}));
        put("DBe", com::Variant(0.25 * n));
        put("LowBe", com::Variant(280.0 + n));
        // Ten counts, of which the third and the last depend on n: for n = 1 they are 5, 9, 21,
        // 60, 90, 60, 20, 9, 5, 5. WindowWidth is never put, yet it is compared; the stored WW is
        // 10 points times DBe, which is 2.5 for n = 1 and 5 for n = 2.
        put("Data", longVector({5, 9, 20 + n, 60, 90, 60, 20, 9, 5, 4 + n}));
        put("History", com::Variant("Raw " + std::to_string(n)));
        put("Comment", com::Variant("comment " + std::to_string(n)));
        put("SOperator", com::Variant("op"));
        put("Resolution", com::Variant(LONG{n + 1}));
        put("NScans", com::Variant(LONG{n + 2}));
        put("DwellMs", com::Variant(LONG{50}));
        put("SpotSize", com::Variant(LONG{3}));
        put("Dither", com::Variant(true));
        // A DATE counts days from 1899-12-30, with the time of day as the fraction. 45000.25 is
        // 2023-03-15 06:00 and 45000.5 is noon of the same day, the texts the cell test expects.
        put("StartTime", com::Variant(DATE{45000.25}));
        put("EndTime", com::Variant(DATE{45000.5}));
        put("Method", com::Variant("Scan"));
        put("Template", com::Variant("T"));
        put("ScriptLineNumber", com::Variant(LONG{n + 10}));
        put("FGeV", com::Variant(1.5));
        put("DetWidth", com::Variant(2.5));
        put("YScale", com::Variant(1.0));
        put("Recipe", com::Variant("Survey"));
        put("Region", com::Variant("Region " + std::to_string(n)));
        put("Cycle", com::Variant(LONG{n}));
        put("Tag", com::Variant("tag" + std::to_string(n)));
        put("CenterBE", com::Variant(285.0 + n));
        put("Sig", com::Variant(true));
        put("Hlin", com::Variant(true));
        put("IsScanned", com::Variant(true));
        put("XRayType", com::Variant("Al"));
        put("Xray", com::Variant(LONG{1}));
        put("XShift", com::Variant(0.125));
        put("YOffset", com::Variant(2.0));
        put("BEShift", com::Variant(0.375));
        put("SensFactorExp", com::Variant(0.5));
        setDispProperty(s.get(), "Color", com::Variant(LONG{n + 4}));
        setDispProperty(s.get(), "SrcEnergy", com::Variant(1253.5));
        // This number ends up in a date column, so it is stored as days: 0.5 for n = 1 becomes
        // '1899-12-30 12:00:00' and 1.0 for n = 2 becomes '1899-12-31 00:00:00'.
        setDispProperty(s.get(), "EtchTime", com::Variant(0.5 * n));
        return s;
    }

    // A fitted composition group of one peak with a fixed constraint and one tied to the peak.
    static void addFit(IDispatch* s) {
        // The first three arguments are the low, middle and high energy indexes of the region,
        // stored as LowBEIndex 8, MidBEIndex 4 and HighBEIndex 1. The low energy end has the
        // larger index because the energy falls as the index rises.
        const std::array<com::Variant, 6> region{
            com::Variant(LONG{8}), com::Variant(LONG{4}),         com::Variant(LONG{1}),
            com::Variant(LONG{1}), com::Variant(LONG{BckLinear}), com::Variant(false)};
        // The call also creates the composition group that holds the peak, which is why the group
        // can be fetched as item 1 below. The variable peak has to stay in scope, since p is only
        // a plain pointer taken from it.
        const auto peak = com::callMethod(s, "AddAreaPeak", region);
        IDispatch* p = peak.pdispVal;
        com::putProperty(p, "DisplayName", com::Variant("C-C"));
        com::putProperty(p, "Be", com::Variant(284.75));
        com::putProperty(p, "Fwhm", com::Variant(1.25));
        com::putProperty(p, "IsIncluded", com::Variant(true));
        com::putProperty(p, "GaussPct", com::Variant(80.0));
        com::putProperty(p, "AsymmPct", com::Variant(5.0));
        com::putProperty(p, "SensitivityFactor", com::Variant(1.75));
        com::putProperty(p, "ChemicalID", com::Variant("C1"));
        // A fitted group carries its composite curve.
        const auto group = item(s, "CompositionGroups", 1);
        // The length is taken from the group and not from the spectrum, because the curve covers
        // only the points of the region. For indexes 1 to 8 that makes eight values, against ten
        // counts in the spectrum.
        const LONG npts = get(group.pdispVal, "Npts").toLong();
        com::putProperty(group.pdispVal, "CompositeArray",
                         longVector(std::vector<LONG>(static_cast<std::size_t>(npts), 7)));
        com::putProperty(group.pdispVal, "WasFitted", com::Variant(true));
        com::putProperty(group.pdispVal, "NumIterations", com::Variant(LONG{12}));
        // The fixed constraint is added first and the tied one second. The round trip test relies
        // on this order when it expects no master on constraint 1 and a master on constraint 2.
        auto fixed = com::createInstance<IDispatch>("MirlReduce.PeakFitConstraint");
        com::putProperty(fixed.get(), "PkParam", com::Variant(LONG{PkFwhm}));
        com::putProperty(fixed.get(), "IsFixed", com::Variant(true));
        com::putProperty(fixed.get(), "ConstValue", com::Variant(1.25));
        add(p, "Constraints", fixed.get());
        auto tied = com::createInstance<IDispatch>("MirlReduce.PeakFitConstraint");
        com::putProperty(tied.get(), "PkParam", com::Variant(LONG{PkHt}));
        // The peak is its own master: its height is tied to its area by a fraction of 0.5. On
        // loading, the reference therefore has to lead back to the peak that is being loaded. In
        // the table it is kept as the peak's ID, with 0 for a constraint without a master.
        com::putProperty(tied.get(), "MasterPeak", com::Variant(p));
        com::putProperty(tied.get(), "MasterPeakParam", com::Variant(LONG{PkArea}));
        com::putProperty(tied.get(), "RelationType", com::Variant(LONG{PkPrmFraction}));
        com::putProperty(tied.get(), "ConstValue", com::Variant(0.5));
        add(p, "Constraints", tied.get());
        add(p, "Annotations", annotation("peak", 9).get());
    }

    // A stage position record as the acquisition hands it to the document.
    com::ComPtr<IDispatch> position() {
        // The row exists only so that Initialize can fill the record from a recordset. It is
        // deleted again, so that a position found after a save was written by that save and is not
        // this row left over.
        db->Execute("INSERT INTO tblSavedPositions (DocId, Id, Position, Recipe, TableName, X, Y, "
                    "Z, R, Sort) VALUES (999, 4, 'Spot 1', 'Survey', 'Stage', 1.5, 2.5, 0, 90, 2)");
        const auto record = com::ComObject<PosTableInfo>::create();
        record->Initialize(
            *db->OpenRecordset("SELECT * FROM tblSavedPositions", dao::dbOpenDynaset));
        db->Execute("DELETE FROM tblSavedPositions");
        return com::ComPtr<IDispatch>(static_cast<_PosTableInfo*>(record.get()));
    }

    // Numbering starts at 1, so spectrum Sn is item n of Datasets. Only the first spectrum gets a
    // fit, which leaves the others to cover the case without groups. Annotation sizes are 10 + n,
    // giving 11 for S1 and 12 for S2.
    com::ComPtr<IDispatch> rawDocument(int spectra) {
        auto doc = com::createInstance<IDispatch>("MirlReduce.EDoc");
        add(doc.get(), "Annotations", annotation("doc", 14).get());
        for (int n = 1; n <= spectra; ++n) {
            const auto s = spectrum(n);
            add(doc.get(), "Datasets", s.get());
            add(s.get(), "Annotations", annotation("spectrum", 10 + n).get());
            if (n == 1)
                addFit(s.get());
        }
        setDispProperty(doc.get(), "pos_table", com::Variant(position().get()));
        return doc;
    }

    // Turns a late-bound pointer into the typed interface that the serializer's methods take. The
    // object is dereferenced at once, so it must not be null; saveRaw tests its optional spectrum
    // before calling this.
    template <typename I> static com::ComPtr<I> as(IDispatch* object) {
        com::ComPtr<I> typed;
        com::check(object->QueryInterface(I::uuid, typed.putVoid()));
        return typed;
    }

    // With a null spec the whole document is saved, otherwise only the given spectrum is named to
    // the serializer. The Bstr variables own the three texts and must outlive the call, because p,
    // e and d are only their pointers. The key starts at -1, so if the save sets none, a test that
    // asserts a key above 0 stops there.
    LONG saveRaw(IDispatch* doc, bool appendOnly = false, IDispatch* spec = nullptr) {
        com::Bstr project("Proj");
        com::Bstr experiment("Exp");
        com::Bstr description("Description");
        BSTR p = project.get();
        BSTR e = experiment.get();
        BSTR d = description.get();
        LONG key = -1;
        const auto typedSpec = spec ? as<ISpectrumDataset>(spec) : com::ComPtr<ISpectrumDataset>();
        const HRESULT hr = serializer->SaveRawDataUnit(
            dao::toAutomation(db).get(), as<IEDoc>(doc).get(), &p, &e, &d,
            appendOnly ? VARIANT_TRUE : VARIANT_FALSE, typedSpec.get(), nullptr, &key);
        EXPECT_EQ(hr, S_OK) << com::takeErrorInfo().description;
        return key;
    }
    // On failure the EXPECT records the error text but does not stop the test, and the result may
    // be null. A caller that goes on to use the document should therefore assert it first.
    com::ComPtr<IDispatch> loadRaw(LONG key) {
        com::ComPtr<IEDoc> doc;
        const HRESULT hr =
            serializer->LoadRawUnit(dao::toAutomation(db).get(), key, com::Variant(), doc.put());
        EXPECT_EQ(hr, S_OK) << com::takeErrorInfo().description;
        return com::ComPtr<IDispatch>(doc.get());
    }
    // Takes no project or experiment names, unlike saveRaw. The 'Proj' and 'Exp' in the expected
    // analysis rows therefore stem from the raw save and have come along with the document loaded
    // from it.
    LONG saveAnalysis(IDispatch* doc) {
        LONG key = -1;
        const HRESULT hr =
            serializer->SaveEdoc(dao::toAutomation(db).get(), as<IEDoc>(doc).get(), &key);
        EXPECT_EQ(hr, S_OK) << com::takeErrorInfo().description;
        return key;
    }
    com::ComPtr<IDispatch> loadAnalysis(LONG key) {
        com::ComPtr<IEDoc> doc;
        const HRESULT hr =
            serializer->LoadDataUnit(dao::toAutomation(db).get(), key, com::Variant(), doc.put());
        EXPECT_EQ(hr, S_OK) << com::takeErrorInfo().description;
        return com::ComPtr<IDispatch>(doc.get());
    }

    // Rows of the raw spectra without their AutoNumber key, in key order.
    std::vector<std::string> rawSpectrumRows() {
        // Gives one text per row, built from the column names and values. An array cell is reduced
        // to the word "array", so this comparison covers whether counts are present but not their
        // values.
        std::vector<std::string> out;
        const auto rs =
            db->OpenRecordset("SELECT * FROM RawDataSets ORDER BY ID", dao::dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext()) {
            std::string row;
            auto fields = rs->Fields();
            for (int32_t i = 0; i < fields.Count(); ++i) {
                // A second save gives its rows new AutoNumber keys, so rows with equal content
                // would differ if the key were part of the text.
                if (fields(i)->Name() == "ID")
                    continue;
                const com::Variant v = fields(i)->Value();
                row += fields(i)->Name() + "=" +
                       (v.isNull()          ? std::string("null")
                        : (v.vt & VT_ARRAY) ? std::string("array")
                                            : v.toString()) +
                       "|";
            }
            out.push_back(row);
        }
        return out;
    }

    static void expectSameSpectra(IDispatch* expected, IDispatch* actual) {
        // Asserting equal counts first keeps the loop from asking for an item that the actual
        // document does not have. The ASSERT returns only from this helper, so the calling test
        // still continues.
        ASSERT_EQ(countOf(actual, "Datasets"), countOf(expected, "Datasets"));
        for (LONG i = 1; i <= countOf(expected, "Datasets"); ++i)
            EXPECT_EQ(spectrumMembers(item(actual, "Datasets", i).pdispVal),
                      spectrumMembers(item(expected, "Datasets", i).pdispVal))
                << "spectrum " << i;
    }

    // The order of these members matters. They are constructed from top to bottom, so m_dir exists
    // before m_scans takes a path in it, and they are destroyed from bottom to top, so the
    // serializer and the database are released before the directory object goes. The constructor
    // body, which opens db, runs after the last of them is constructed.
    testsupport::ScopedRegistry m_registry;
    testsupport::TempDir m_dir;
    serializertest::ScannedRawUnits m_scans{m_dir / "workgroup"};
    std::shared_ptr<dao::Database> db;
    com::ComPtr<Serializer> serializer = Serializer::create();
};

// Works in two stages. The built document goes through the raw tables first, and the document
// loaded from there is then fitted, annotated and saved as an analysis. The second comparison is
// thus made against the loaded raw document, not against the one first built.
TEST_F(RoundTripTest, RawDocumentThenAnalysisComeBackMemberByMember) {
    const auto original = rawDocument(3);
    const LONG rawKey = saveRaw(original.get());
    ASSERT_GT(rawKey, 0);

    // The raw tables hold the spectra, their counts and the stage position; groups and
    // annotations are the analysis's.
    const auto raw = loadRaw(rawKey);
    ASSERT_TRUE(raw);
    expectSameSpectra(original.get(), raw.get());
    for (LONG i = 1; i <= 3; ++i) {
        // The original's IDs are read after the save, so this compares the keys the save left in
        // the original with those the load returned.
        EXPECT_EQ(get(item(raw.get(), "Datasets", i).pdispVal, "ID").toLong(),
                  get(item(original.get(), "Datasets", i).pdispVal, "ID").toLong());
        // The first spectrum had a fitted group when it was saved, so a count of zero shows that
        // the group was left out and not that there was none.
        EXPECT_EQ(countOf(item(raw.get(), "Datasets", i).pdispVal, "CompositionGroups"), 0);
    }
    EXPECT_EQ(countOf(raw.get(), "Annotations"), 0);
    EXPECT_EQ(get(raw.get(), "DocID").toLong(), rawKey);
    EXPECT_EQ(get(raw.get(), "DocDescription").toString(), "Description");
    const com::Variant pos = propertyOf(raw.get(), "pos_table");
    // The type is asserted before pdispVal is touched, because the Variant is a union and that
    // member means something only for VT_DISPATCH. The second assertion covers an object Variant
    // that holds a null pointer.
    ASSERT_EQ(pos.vt, VT_DISPATCH);
    ASSERT_TRUE(pos.pdispVal);
    const auto positionMembers = {"ID", "PositionName", "TableName", "Recipe", "X", "Y", "Z",
                                  "R",  "Sort"};
    EXPECT_EQ(members(pos.pdispVal, positionMembers),
              members(propertyOf(original.get(), "pos_table").pdispVal, positionMembers));

    // The loaded document, fitted and annotated, as an analysis of its raw unit.
    com::putProperty(raw.get(), "DocName", com::Variant("Fit 1"));
    // Names the raw unit on which the analysis is based, by database and key. The property is set
    // on the document before it is saved with SaveEdoc.
    setDispProperty(
        raw.get(), "RawDataUnit",
        com::Variant(serializertest::ScannedRawUnits::rawUnit(db->Name(), rawKey).get()));
    // The raw load brought back neither annotations nor groups, so they are added here anew, with
    // the same values that rawDocument uses.
    add(raw.get(), "Annotations", annotation("doc", 14).get());
    for (LONG i = 1; i <= 3; ++i) {
        const auto s = item(raw.get(), "Datasets", i);
        add(s.pdispVal, "Annotations", annotation("spectrum", 10 + i).get());
        if (i == 1)
            addFit(s.pdispVal);
    }
    const LONG key = saveAnalysis(raw.get());
    ASSERT_GT(key, 0);
    const auto analysis = loadAnalysis(key);
    ASSERT_TRUE(analysis);
    expectSameSpectra(raw.get(), analysis.get());
    EXPECT_EQ(get(analysis.get(), "DocName").toString(), "Fit 1");
    EXPECT_EQ(get(analysis.get(), "DocID").toLong(), key);
    EXPECT_EQ(annotationMembers(analysis.get()), annotationMembers(raw.get()));

    for (LONG i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        const auto expected = item(raw.get(), "Datasets", i);
        const auto actual = item(analysis.get(), "Datasets", i);
        EXPECT_EQ(annotationMembers(actual.pdispVal), annotationMembers(expected.pdispVal));
        EXPECT_EQ(get(actual.pdispVal, "ID").toLong(), get(expected.pdispVal, "ID").toLong());
        // Asserted and not merely expected, because group 1 of spectrum 1 is fetched below. The
        // expected counts are 1, 0 and 0, so this also catches groups attached to the wrong
        // spectrum.
        ASSERT_EQ(countOf(actual.pdispVal, "CompositionGroups"),
                  countOf(expected.pdispVal, "CompositionGroups"));
    }
    const auto expectedGroup =
        item(item(raw.get(), "Datasets", 1).pdispVal, "CompositionGroups", 1);
    const auto group = item(item(analysis.get(), "Datasets", 1).pdispVal, "CompositionGroups", 1);
    const auto groupMembers = {"LowBEIndex", "MidBEIndex", "HighBEIndex",   "BackgroundType",
                               "MultFlag",   "WasFitted",  "NumIterations", "Chisquare",
                               "Area",       "Npts"};
    EXPECT_EQ(members(group.pdispVal, groupMembers), members(expectedGroup.pdispVal, groupMembers));
    ASSERT_EQ(countOf(group.pdispVal, "Peaks"), 1);
    const auto expectedPeak = item(expectedGroup.pdispVal, "Peaks", 1);
    const auto peak = item(group.pdispVal, "Peaks", 1);
    // Height and Area are never put by addFit, so they check that values the peak got elsewhere
    // survive as well.
    const auto peakMembers = {"DisplayName", "Be",
                              "Fwhm",        "Height",
                              "Area",        "GaussPct",
                              "AsymmPct",    "IsFitted",
                              "IsIncluded",  "SensitivityFactor",
                              "SrcEnergy",   "SensFactorExp",
                              "ChemicalID"};
    EXPECT_EQ(members(peak.pdispVal, peakMembers), members(expectedPeak.pdispVal, peakMembers));
    EXPECT_EQ(get(peak.pdispVal, "ID").toLong(), get(expectedPeak.pdispVal, "ID").toLong());
    EXPECT_EQ(annotationMembers(peak.pdispVal), annotationMembers(expectedPeak.pdispVal));

    ASSERT_EQ(countOf(peak.pdispVal, "Constraints"), 2);
    // MasterPeak is not in this list because it is an object and not a value. It is checked on its
    // own below, by identity.
    const auto constraintMembers = {"PkParam", "IsFixed", "MasterPeakParam", "RelationType",
                                    "ConstValue"};
    for (LONG i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        const auto expected = item(expectedPeak.pdispVal, "Constraints", i);
        const auto actual = item(peak.pdispVal, "Constraints", i);
        EXPECT_EQ(members(actual.pdispVal, constraintMembers),
                  members(expected.pdispVal, constraintMembers));
        // The typed getter is used because a missing master is a valid answer here: the call
        // succeeds and leaves masterPeak null, which is what constraint 1 expects.
        const auto master = as<IPeakFitConstraint>(actual.pdispVal);
        com::ComPtr<IPeak> masterPeak;
        com::check(master->get_MasterPeak(masterPeak.put()));
        if (i == 1) {
            EXPECT_FALSE(masterPeak) << "a fixed constraint has no master";
        } else {
            // Both sides are IPeak pointers, so they are compared by address. A second peak object
            // with equal members would fail here, as a change to the real peak would not reach it.
            EXPECT_EQ(masterPeak.get(), as<IPeak>(peak.pdispVal).get())
                << "the master is the loaded peak itself";
        }
    }
}

// Every cell an analysis save writes, with the storage class the file keeps it in, read from the
// reopened file by SQLite itself: texts, numbers, dates as text, Yes/No as -1/0, enumerations,
// packed arrays byte for byte. The document's date and the file's path, which differ from run to
// run, are left out.
TEST_F(RoundTripTest, AnAnalysisIsStoredCellByCell) {
    // Two spectra are enough here: one with a group, a peak and constraints, and one without. As
    // the database is new, the keys count from 1 and can be written into the expected rows as
    // fixed numbers.
    const LONG rawKey = saveRaw(rawDocument(2).get());
    const auto doc = loadRaw(rawKey);
    com::putProperty(doc.get(), "DocName", com::Variant("Fit 1"));
    com::putProperty(doc.get(), "DocDescription", com::Variant("fitted"));
    setDispProperty(
        doc.get(), "RawDataUnit",
        com::Variant(serializertest::ScannedRawUnits::rawUnit(db->Name(), rawKey).get()));
    add(doc.get(), "Annotations", annotation("doc", 14).get());
    for (LONG i = 1; i <= 2; ++i) {
        const auto s = item(doc.get(), "Datasets", i);
        add(s.pdispVal, "Annotations", annotation("spectrum", 10 + i).get());
        if (i == 1)
            addFit(s.pdispVal);
    }
    ASSERT_GT(saveAnalysis(doc.get()), 0);
    // The database is closed and released before SQLite opens the file, so the cells are read from
    // what was written to the file and not through the connection that wrote it.
    db->Close();
    db.reset();

    sqlite3* file = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path().c_str(), &file, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // Closes the file on any way out of the test, including a failed assertion. sqlite3_close
    // refuses while a statement is still open, which is why cells finalizes its statement before
    // it returns.
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closed(file, sqlite3_close);
    // Returns one text per row, in rowid order, with each cell as "name=class value|". If the
    // statement cannot be prepared, select stays null, sqlite3_step does not return a row, and the
    // result is an empty list that then fails against the expected rows.
    const auto cells = [&](const std::string& table) {
        std::vector<std::string> rows;
        sqlite3_stmt* select = nullptr;
        const std::string sql = "SELECT * FROM " + table + " ORDER BY rowid";
        EXPECT_EQ(sqlite3_prepare_v2(file, sql.c_str(), -1, &select, nullptr), SQLITE_OK) << sql;
        while (sqlite3_step(select) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(select); ++c) {
                const std::string name = sqlite3_column_name(select, c);
                if (table == "tblDoc" && (name == "DocDate" || name == "DocPath"))
                    continue;
                if (table == "DataSets" && name == "DocDate")
                    continue;
                sqlite3_value* v = sqlite3_column_value(select, c);
                std::string value;
                // The storage class is part of the text, so an integer 2 and a real 2 are
                // different results: the first gives "int 2" and the second "real 2".
                switch (sqlite3_value_type(v)) {
                case SQLITE_NULL:
                    value = "null";
                    break;
                case SQLITE_INTEGER:
                    value = "int " + std::to_string(sqlite3_value_int64(v));
                    break;
                case SQLITE_FLOAT: {
                    // Seventeen significant digits are enough to tell any two doubles apart. An
                    // exact value stays short, as in 0.25, while 1486.6 prints as
                    // 1486.5999999999999, which is why the expected SrcEnergy of the peak looks as
                    // it does. The longest such text has 24 characters and fits the buffer.
                    std::array<char, 32> text{};
                    std::snprintf(text.data(), text.size(), "%.17g", sqlite3_value_double(v));
                    value = std::string("real ") + text.data();
                    break;
                }
                case SQLITE_TEXT:
                    // The quotes keep an empty text, written as text '', apart from null; the
                    // expected rows contain both.
                    value = std::string("text '") +
                            reinterpret_cast<const char*>(sqlite3_value_text(v)) + "'";
                    break;
                // Only blobs are left at this point. For an empty blob SQLite returns a null
                // pointer and a length of 0, so the loop does not touch the pointer and the value
                // is just "blob ".
                default: {
                    const auto* bytes = static_cast<const unsigned char*>(sqlite3_value_blob(v));
                    value = "blob ";
                    for (int b = 0; b < sqlite3_value_bytes(v); ++b) {
                        // Room for two hex digits and the terminating zero. The leading zero from
                        // %02x keeps each byte at two digits, so the position in the text shows
                        // the position in the blob.
                        std::array<char, 3> hex{};
                        std::snprintf(hex.data(), hex.size(), "%02x", bytes[b]);
                        value += hex.data();
                    }
                }
                }
                row += name + "=" + value + "|";
            }
            rows.push_back(row);
        }
        sqlite3_finalize(select);
        return rows;
    };
    // Cells stand in column order, so a column added to or moved in one of these tables changes
    // the expected text. In Annotations the Parent is a key within the kind given by
    // annotationtype: 2 for the document, 1 for a peak and 0 for a spectrum. Three rows thus have
    // Parent 1 and still belong to different owners. The row order also fixes the order of
    // writing: document, then the peak of spectrum 1, then spectrum 1 itself, then spectrum 2.
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {"tblDoc",
         {
             "DocID=int 1|DocName=text 'Fit 1'|DocDesc=text 'fitted'|DocType=int 3|ParentID=int "
             "1|Project=text 'Proj'|Experiment=text 'Exp'|PropertyList=null|",
         }},
        {"DataSets",
         {
             "ID=int 1|DocID=int 1|obsolete=int 0|name=text 'S1'|Project Name=text "
             "'Proj'|Experiment Name=text 'Exp'|Experiment Comment=null|History=text 'Raw "
             "1'|comment=text 'comment 1'|user=text 'op'|Lbe=real 281|cbe=real 286|XShift=real "
             "0.125|YOffset=real 2|YScale=real 1|WW=real 2.5|StartTime=text '2023-03-15 "
             "06:00:00'|EndTime=text '2023-03-15 12:00:00'|res=int 2|XRayType=text 'Al'|Xray=int "
             "1|GroupID=int 203|SpotSize=int 3|Sig=int -1|Dither=int -1|Hlin=int -1|NumScans=int "
             "3|EvStep/dbe=real 0.25|DataType=int 0|Data=blob "
             "0500000009000000150000003c0000005a0000003c00000014000000090000000500000005000000|"
             "Npts=int 10|Method=text 'Scan'|Template=text 'T'|scriptlinenum=int 11|Tag=text "
             "'tag1'|IsScanned=int -1|DwellMs=int 50|DetWidth=real 2.5|Visible=int -1|FGeV=real "
             "1.5|Region=text 'Region 1'|Recipe=text 'Survey'|Color=int 5|LineStyle=int "
             "0|EtchTime=text '1899-12-30 12:00:00'|Cycle=int 1|SrcEnergy=real "
             "1253.5|SenFactorExp=real 0.5|BEShift=real 0.375|SatelliteSubtracted=int "
             "0|SpotType=int 0|ScriptCopyID=null|PropertyList=null|",
             "ID=int 2|DocID=int 1|obsolete=int 0|name=text 'S2'|Project Name=text "
             "'Proj'|Experiment Name=text 'Exp'|Experiment Comment=null|History=text 'Raw "
             "2'|comment=text 'comment 2'|user=text 'op'|Lbe=real 282|cbe=real 287|XShift=real "
             "0.125|YOffset=real 2|YScale=real 1|WW=real 5|StartTime=text '2023-03-15 "
             "06:00:00'|EndTime=text '2023-03-15 12:00:00'|res=int 3|XRayType=text 'Al'|Xray=int "
             "1|GroupID=int 203|SpotSize=int 3|Sig=int -1|Dither=int -1|Hlin=int -1|NumScans=int "
             "4|EvStep/dbe=real 0.5|DataType=int 0|Data=blob "
             "0500000009000000160000003c0000005a0000003c00000014000000090000000500000006000000|"
             "Npts=int 10|Method=text 'Scan'|Template=text 'T'|scriptlinenum=int 12|Tag=text "
             "'tag2'|IsScanned=int -1|DwellMs=int 50|DetWidth=real 2.5|Visible=int -1|FGeV=real "
             "1.5|Region=text 'Region 2'|Recipe=text 'Survey'|Color=int 6|LineStyle=int "
             "0|EtchTime=text '1899-12-31 00:00:00'|Cycle=int 2|SrcEnergy=real "
             "1253.5|SenFactorExp=real 0.5|BEShift=real 0.375|SatelliteSubtracted=int "
             "0|SpotType=int 0|ScriptCopyID=null|PropertyList=null|",
         }},
        {"CompositionGroups",
         {
             "CompositionGroupID=int 1|DatasetID=int 1|LowBEIndex=int 8|MidBEIndex=int "
             "4|HighBEIndex=int 1|Area=real -5|MultiFlg=int 0|BackgroundType=int "
             "1|BackgroundDataType=int 0|BackgroundYValues=blob "
             "0b0000001e000000320000004600000036000000260000001600000006000000|BackgroundXValues="
             "blob "
             "0000000000b071400000000000ac71400000000000a871400000000000a471400000000000a0714000000"
             "000009c714000000000009871400000000000947140|CompositeDataType=int "
             "0|CompositeArray=blob "
             "0700000007000000070000000700000007000000070000000700000007000000|WasFitted=int "
             "-1|Chisquare=real 0|NumIterations=int 12|XpsLine=text ''|Tag=null|",
         }},
        {"PeakList",
         {
             "PeakID=int 1|PeakGroupID=int 1|DisplayName=text 'C-C'|ChemicalID=text "
             "'C1'|XpsLine=null|Sensitivity Factor=real 1.75|Be=real 284.75|IsFitted=int "
             "0|Fwhm=real 1.25|Height=real 90|Area=real -5|GaussPct=real 80|AsymmPct=real "
             "5|SrcEnergy=real 1486.5999999999999|CrossSec=real 1.75|SensFactorExponent=real "
             "0.5|EnvDataType=int 0|EnvelopeArray=null|IsIncluded=text 'Y'|Tag=null|",
         }},
        {"PeakFitConstraints",
         {
             "constraintid=int 1|PeakID=int 1|PkParam=int 2|IsFixed=int -1|MasterPeakID=int "
             "0|MasterPeakParam=int 0|RelationType=int 0|ConstValue=real 1.25|Tag=null|",
             "constraintid=int 2|PeakID=int 1|PkParam=int 0|IsFixed=int 0|MasterPeakID=int "
             "1|MasterPeakParam=int 5|RelationType=int 1|ConstValue=real 0.5|Tag=null|",
         }},
        {"Annotations",
         {
             "annotationid=int 1|Parent=int 1|annotationtype=int 2|BeCoord=real 284.5|YCoord=int "
             "40|XOffset=real 0|YOffset=int 0|Angle=int 0|Attrib=int 0|Color=int 0|Alignment=int "
             "0|Pitch=int 14|Caption=text 'doc'|FontName=text ''|FontSize=int 14|Tag=null|",
             "annotationid=int 2|Parent=int 1|annotationtype=int 1|BeCoord=real 284.5|YCoord=int "
             "40|XOffset=real 0|YOffset=int 0|Angle=int 0|Attrib=int 0|Color=int 0|Alignment=int "
             "0|Pitch=int 9|Caption=text 'peak'|FontName=text ''|FontSize=int 9|Tag=null|",
             "annotationid=int 3|Parent=int 1|annotationtype=int 0|BeCoord=real 284.5|YCoord=int "
             "40|XOffset=real 0|YOffset=int 0|Angle=int 0|Attrib=int 0|Color=int 0|Alignment=int "
             "0|Pitch=int 11|Caption=text 'spectrum'|FontName=text ''|FontSize=int 11|Tag=null|",
             "annotationid=int 4|Parent=int 2|annotationtype=int 0|BeCoord=real 284.5|YCoord=int "
             "40|XOffset=real 0|YOffset=int 0|Angle=int 0|Attrib=int 0|Color=int 0|Alignment=int "
             "0|Pitch=int 12|Caption=text 'spectrum'|FontName=text ''|FontSize=int 12|Tag=null|",
         }},
    };
    // EXPECT lets the loop go on after a table that differs, so one run reports on the six tables
    // together, with the table's name in the message.
    for (const auto& [table, rows] : expected)
        EXPECT_EQ(cells(table), rows) << table;
}

// Saves the same document first spectrum by spectrum in append mode and then as a whole, and
// compares the rows after each stage. The whole save has to replace the earlier rows: if it added
// its own beside them, there would be six rows instead of three and the comparison would fail.
TEST_F(RoundTripTest, SavingOneSpectrumAtATimeLeavesTheRowsOfOneWholeSave) {
    const auto doc = rawDocument(3);
    for (LONG i = 1; i <= 3; ++i)
        saveRaw(doc.get(), true, item(doc.get(), "Datasets", i).pdispVal);
    const auto piecewise = rawSpectrumRows();
    // Checked before the second save, because two empty lists would also compare equal.
    ASSERT_EQ(piecewise.size(), 3u);
    saveRaw(doc.get());
    EXPECT_EQ(rawSpectrumRows(), piecewise);
}

TEST_F(RoundTripTest, TheWrittenFileOpensInTheSqliteShell) {
    // The shell's "command -v" returns 0 only if the program is found. Without it the test is
    // skipped and not failed, since the sqlite3 program is a tool of the machine and not part of
    // the build.
    if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "sqlite3 is not on PATH";
    // The database stays open here, unlike in the cell test, so the count covers the rows that
    // another process can see while this one still has its connection.
    saveRaw(rawDocument(3).get());
    // The error output is joined to the normal output, so if the shell cannot read the file, its
    // message appears in the failed comparison instead of being lost.
    const std::string command =
        "sqlite3 '" + path().string() + "' \"select count(*) from RawDataSets\" 2>&1";
    // The pipe is closed with pclose, which also waits for the child process; a stream from popen
    // must not be closed with fclose. The unique_ptr does not call its deleter on null, so a
    // failed popen is left to the assertion below.
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    std::string output;
    std::array<char, 256> buffer{};
    // fgets returns at most 255 characters at a time and stops after a line end, so a longer
    // message is put together from several pieces until the child closes its output.
    while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe.get()))
        output += buffer.data();
    // The line break is part of what the shell prints after the count, so it belongs to the
    // expected text.
    EXPECT_EQ(output, "3\n");
}

} // namespace
