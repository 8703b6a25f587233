// Scans of project databases: the question before an upgrade, the tree the index builds, its
// names and order, the lookups, the failures and what a failing or aborted scan leaves.
#include "ScanDatabase.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/com/EventSink.h"
#include "serialize/ServerObject.h"
#include "serialize/index/IndexFriends.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace indextest;
using serialize::index::newMdbIndex;
using serialize::index::parentIndexOf;

// Scans small project databases and checks the tree, the lookups and the errors that come out. A
// test writes rows through the fixture's own connection; scan closes it, runs ScanFile, reopens it
// and then raises the scan's error, if there was one. Results are read late-bound from the index
// and compared with the rows or with the bytes of the file. Tests that watch the question before
// an upgrade remove the version first and connect a sink that records and answers it. The fixture
// has to let go of its references before it compares the library's lock count.
int32_t errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const com::Error& e) {
        com::takeErrorInfo();
        return e.number();
    }
    return 0;
}

com::Variant getMember(IDispatch* object, const std::string& name,
                       std::vector<com::Variant> args = {}) {
    return com::getProperty(object, name, args);
}
std::string textOf(IDispatch* object, const std::string& name) {
    return getMember(object, name).toString();
}
LONG numberOf(IDispatch* object, const std::string& name) {
    return getMember(object, name).toLong();
}
// The LONG makes Item read the argument as a position, counted from 1; a text would be looked up
// as a key.
com::Variant item(IDispatch* collection, LONG position) {
    return getMember(collection, "Item", {com::Variant(position)});
}
// A member's values over the elements of a collection, joined by ",".
std::string column(IDispatch* collection, const std::string& member) {
    std::string out;
    // An empty collection gives an empty string. Three groups with the numbers 0, 100 and 1 would
    // give "0,100,1".
    for (LONG i = 1; i <= numberOf(collection, "Count"); ++i)
        out += (i > 1 ? "," : "") + getMember(item(collection, i).pdispVal, member).toString();
    return out;
}

class MdbIndexTest : public ::testing::Test, public ScanDatabase {
protected:
    // Members are destroyed after this body, so both references into the index's objects are
    // dropped here first. Otherwise the count would still include them.
    ~MdbIndexTest() override {
        m_rawDocuments.clear();
        index = nullptr;
        EXPECT_EQ(serialize::mirlSerializeLock().count(), m_locksBefore) << "objects outlived";
    }

    // Scans the file with the test's connection closed, and opens it again.
    void scan() {
        close();
        // The result is kept until the connection is open again and turned into an exception after
        // that. A test that expects a failure can therefore still query the database.
        const HRESULT hr = index->ScanFile(com::Bstr(path()).get());
        reopen();
        com::check(hr);
    }
    int32_t scanError() {
        return errorOf([&] { scan(); });
    }
    // Answers every OnUpdateDb with `abort` and records the messages.
    com::Connection answer(bool abort) {
        // The sink is built from the description of the index's event interface. Tests keep the
        // returned connection in a local for as long as they scan.
        auto sink = com::EventSink::create(__MdbIndex::info());
        sink->on("OnUpdateDb", [this, abort](com::EventArgs& args) {
            // Argument 0 is an object, 1 the message and 2 the place for the answer. The answer is
            // written only to abort; otherwise the argument keeps the value it came with.
            questions.push_back(args[1].toString());
            EXPECT_EQ(args[0].vt, VT_DISPATCH);
            if (abort)
                args.answer(2, com::Variant(true));
        });
        return sink->advise(index.get());
    }
    // Returns a plain pointer that m_rawDocuments keeps alive until the next call or until it is
    // cleared. The stored reference also holds the index's objects, which matters to tests that
    // release the index.
    IDispatch* rawDocuments() {
        m_rawDocuments = getMember(index.get(), "RawDocuments");
        return m_rawDocuments.pdispVal;
    }
    // An identifier the index does not hold arrives as an exception with error 5, which the tests
    // catch with errorOf.
    com::Variant lookup(const char* member, LONG id) {
        return com::callMethod(index.get(), member, std::vector<com::Variant>{com::Variant(id)});
    }

    // Has to come before the index, whose creation would otherwise already be part of the starting
    // count.
    LONG m_locksBefore = serialize::mirlSerializeLock().count();
    com::ComPtr<_MdbIndex> index = newMdbIndex();
    std::vector<std::string> questions;
    com::Variant m_rawDocuments;
};

TEST_F(MdbIndexTest, ADatabaseWithoutRawDocumentsScansEmptyAndAgain) {
    // A database without its version is taken for one that needs the upgrade, which is what brings
    // up the question.
    removeVersion();
    const auto connection = answer(false);
    scan();
    EXPECT_EQ(numberOf(rawDocuments(), "Count"), 0);
    EXPECT_EQ(textOf(index.get(), "FileName"), path());
    EXPECT_TRUE(hasVersion());
    EXPECT_EQ(questions.size(), 1u);
    // The second scan of the same index succeeds because there is no document whose key could
    // collide; with a document in the file it fails with 457.
    EXPECT_EQ(scanError(), 0) << "nothing to add twice";
    EXPECT_EQ(questions.size(), 1u) << "a current database is not asked about";
}

// An abort is not an error: the scan returns normally, but no file name is set, no document is in
// the index and the file keeps its bytes and its missing version.
TEST_F(MdbIndexTest, TheQuestionNamesTheDatabaseAndAnAbortLeavesTheFileAsItWas) {
    const int32_t doc = rawDocument("P", "E");
    rawSpectrum(doc, {{"name", text("C 1s")}});
    removeVersion();
    // The bytes are read with the connection closed, here and again after the scan, so that what
    // the test itself wrote is in the file and not still pending.
    close();
    const std::string before = bytes();
    reopen();
    const auto connection = answer(true);

    scan();

    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "The database '" + path() +
                                "' is about to be updated.Some fields will be added to the "
                                "tables, and spectra marked obsolete will be removed.");
    EXPECT_EQ(textOf(index.get(), "FileName"), "");
    EXPECT_EQ(numberOf(rawDocuments(), "Count"), 0);
    close();
    EXPECT_EQ(bytes(), before);
    reopen();
    EXPECT_FALSE(hasVersion());
}

// A failing scan leaves the database as it was: two analyses whose names differ in case only.
TEST_F(MdbIndexTest, AFailingScanChangesNothingInTheDatabase) {
    const int32_t doc = rawDocument("P", "E");
    analysis(doc, "Fit");
    analysis(doc, "FIT");
    // Belongs to no document, so the upgrade would make one for Q and F. That gives the test a
    // change in the database which the later failure has to undo.
    rawSpectrum(0, {{"Project Name", text("Q")}, // loose: the repair makes its raw document
                    {"Experiment Name", text("F")},
                    {"DocDate", com::Variant(DATE(45000.0))}});
    removeVersion();
    const auto connection = answer(false);

    // "Fit" and "FIT" are one key to the collection of analyses, so the second fails the scan
    // after the upgrade has already worked on the file.
    EXPECT_EQ(scanError(), 457);

    EXPECT_FALSE(hasVersion());
    // Two rows would mean that the document made for the loose spectrum had survived. The index in
    // memory is not rolled back in the same way and still shows its document.
    EXPECT_EQ(count("SELECT count(*) FROM RawtblDoc"), 1) << "the repair was rolled back";
    EXPECT_EQ(textOf(index.get(), "FileName"), "");
    EXPECT_EQ(numberOf(rawDocuments(), "Count"), 1) << "what was built stays in the index";
}

// One document has spectra in five groups, stored in mixed order, so neither the order of the
// groups nor that of the spectra inside them can come from the rows.
TEST_F(MdbIndexTest, GroupsFollowTypeThenItemAndHoldTheirSpectraByCycle) {
    const int32_t doc = rawDocument("P", "E", {{"DocType", number(7)}});
    struct Row {
        int32_t group;
        int32_t cycle;
        const char* name;
    };
    const Row rows[] = {{201, 2, "d2"}, {0, 1, "a1"},   {1, 0, "c0"},   {100, 3, "b3"},
                        {0, 0, "a0"},   {150, 0, "e0"}, {201, 1, "d1"}, {100, 2, "b2"}};
    for (const auto& r : rows)
        rawSpectrum(
            doc,
            {{"GroupID", number(r.group)}, {"Cycle", number(r.cycle)}, {"name", text(r.name)}});

    scan();

    ASSERT_EQ(numberOf(rawDocuments(), "Count"), 1);
    const auto group = item(rawDocuments(), 1);
    EXPECT_EQ(numberOf(group.pdispVal, "GroupID"), 7) << "the document's own unit has its DocType";
    // The elements of RawDocuments are groups, but the sub-units are reached through the group's
    // own interface, so that has to be asked for first.
    const auto groupItf = com::ComPtr<IDispatch>(group.pdispVal).query<_MdbRawDataUnitGrp>();
    ASSERT_TRUE(groupItf);
    com::ComPtr<_MdbRawDataUnitCollection> groups;
    ASSERT_EQ(groupItf->get_Groups(groups.put()), S_OK);
    // The order fits a sort by the remainder after division by 100 and then by the hundreds: 0 is
    // (0, 0), 100 is (0, 1), 1 is (1, 0), 201 is (1, 2) and 150 is (50, 1). A plain numeric sort
    // would put 1 second.
    EXPECT_EQ(column(groups.get(), "GroupID"), "0,100,1,201,150");
    // One text per sub-unit, in the order just checked. Group 201 was stored as d2 before d1, and
    // its cycles 1 and 2 turn them round.
    const std::string expected[] = {"a0,a1", "b2,b3", "c0", "d1,d2", "e0"};
    for (LONG i = 1; i <= 5; ++i) {
        const auto sub = item(groups.get(), i);
        EXPECT_EQ(column(getMember(sub.pdispVal, "Spectra").pdispVal, "SpectrumName"),
                  expected[i - 1]);
        // A sub-unit has its own GroupID but shares the ID and the project of the document it was
        // split from.
        EXPECT_EQ(numberOf(sub.pdispVal, "ID"), doc);
        EXPECT_EQ(textOf(sub.pdispVal, "Project"), "P");
    }
    EXPECT_EQ(column(getMember(group.pdispVal, "Spectra").pdispVal, "SpectrumName"),
              "d2,a1,c0,b3,a0,e0,d1,b2")
        << "the document's unit holds every spectrum in the database's order";
}

// The name is used if it is not Null, then the region, then the position. A text that reads as a
// number gets "Region" in front.
TEST_F(MdbIndexTest, SpectrumNamesFollowTheNamingRule) {
    const int32_t doc = rawDocument("P", "E");
    struct Case {
        com::Variant name;
        com::Variant region;
        const char* expected;
        const char* expectedRegion;
    };
    // The third row has neither name nor region and becomes "Region3" from its position. The row
    // with the empty name keeps it, because empty is not Null and so the region does not step in.
    const Case cases[] = {
        {text("C 1s"), text("C"), "C 1s", "C"},
        {com::Variant::null(), text("Ag 3d"), "Ag 3d", "Ag 3d"},
        {com::Variant::null(), com::Variant::null(), "Region3", ""},
        {text("7"), com::Variant::null(), "Region7", ""},
        {com::Variant::null(), text("12"), "Region12", "12"},
        {text("2.5"), text("x"), "Region2.5", "x"},
        {text(""), text("y"), "", "y"},
        {text("C 1s"), text("C"), "C 1s", "C"}, // taken: added without a key
    };
    for (const auto& c : cases)
        rawSpectrum(doc, {{"name", c.name}, {"Region", c.region}});

    scan();

    const auto spectra = getMember(item(rawDocuments(), 1).pdispVal, "Spectra");
    ASSERT_EQ(numberOf(spectra.pdispVal, "Count"), LONG(std::size(cases)));
    for (LONG i = 1; i <= LONG(std::size(cases)); ++i) {
        const auto spectrum = item(spectra.pdispVal, i);
        EXPECT_EQ(textOf(spectrum.pdispVal, "SpectrumName"), cases[i - 1].expected) << i;
        EXPECT_EQ(textOf(spectrum.pdispVal, "Region"), cases[i - 1].expectedRegion) << i;
    }
    // The name finds the first of the two; numbers read as keys find nothing.
    EXPECT_EQ(com::identity(getMember(spectra.pdispVal, "Item", {text("c 1S")}).pdispVal),
              com::identity(item(spectra.pdispVal, 1).pdispVal));
    // The spectrum is called "Region7", so the text "7" is no key. It is not taken as position 7
    // either, or the lookup would have succeeded.
    EXPECT_EQ(errorOf([&] { getMember(spectra.pdispVal, "Item", {text("7")}); }), 5);
}

// Every spectrum of the tree, in its raw unit, its group and its analysis, shows the values of its
// own row as SQL reads them back; a raw unit's and a group's are found under the key their name
// gives them, the first of a name in its collection, letter case ignored (a unit of more spectra
// than a collection looks at one by one keys them in its map); an analysis's have no key.
TEST_F(MdbIndexTest, EverySpectrumShowsItsRowAndIsFoundUnderItsName) {
    // Mixes the cases of the naming rule: Null, bare numbers, one name in two spellings, and pairs
    // that collide without regard to case, such as "SPEC 2" for 4 and "Spec 2" for 5.
    const auto nameOf = [](int i) -> com::Variant {
        switch (i % 6) {
        case 0:
            return com::Variant::null();
        case 1:
            return text(std::to_string(i));
        case 2:
            return text(i % 4 ? "C 1s" : "c 1S");
        default:
            return text((i % 2 ? "Spec " : "SPEC ") + std::to_string(i / 2));
        }
    };
    // Null for multiples of 12, where the name is Null as well, so those spectra are named by
    // position. At 6 the name is Null but the region is "Reg 0", which then serves as the name.
    const auto regionOf = [](int i) {
        return i % 12 == 0 ? com::Variant::null() : text("Reg " + std::to_string(i % 3));
    };
    const int32_t groups[] = {0, 1, 100, 201};
    for (const int count : {60, 10}) {
        const int32_t doc = rawDocument("P", "E" + std::to_string(count));
        for (int i = 0; i < count; ++i)
            rawSpectrum(doc, {{"name", nameOf(i)},
                              {"Region", regionOf(i)},
                              {"Lbe", com::Variant(280.0 + 0.25 * i)},
                              {"WW", com::Variant(10.0 + i)},
                              {"NumScans", number(i % 5 + 1)},
                              {"Npts", number(100 + i)},
                              {"Cycle", number((count - i) % 4)},
                              {"GroupID", number(groups[i % 4])}});
        // Each document also gets an analysis with five spectra, whose energies run downwards from
        // 500 so that they cannot be mistaken for those of the raw spectra.
        const int32_t fit = analysis(doc, "Fit");
        for (int i = 0; i < 5; ++i)
            analysisSpectrum(fit, {{"name", nameOf(i)},
                                   {"Region", regionOf(i)},
                                   {"Lbe", com::Variant(500.0 - i)},
                                   {"Cycle", number(i)}});
    }

    scan();

    // The rows as SQL of this test reads them, by key.
    struct Row {
        com::Variant docId, name, region, lbe, ww, numScans, npts, cycle;
    };
    // Reads the rows through the test's own connection, which scan has opened again, so the
    // expected values do not pass through the index.
    const auto rowsOf = [&](const std::string& table) {
        std::map<LONG, Row> rows;
        const auto rs = db->OpenRecordset("SELECT ID, DocID, name, Region, Lbe, WW, NumScans, "
                                          "Npts, Cycle FROM " +
                                              table + " ORDER BY ID",
                                          dao::dbOpenSnapshot);
        const auto field = [&](const char* name) { return rs->Fields()(name)->Value(); };
        for (; !rs->Eof(); rs->MoveNext())
            rows[field("ID").toLong()] =
                Row{field("DocID"), field("name"),     field("Region"), field("Lbe"),
                    field("WW"),    field("NumScans"), field("Npts"),   field("Cycle")};
        return rows;
    };
    const std::map<LONG, Row> raw = rowsOf("RawDataSets");
    const std::map<LONG, Row> reduced = rowsOf("DataSets");
    // Sixty and ten spectra from the two documents. Were the table empty, the checks below would
    // pass without comparing anything.
    ASSERT_EQ(raw.size(), 70u);

    // Checks every spectrum of a collection against its row; the n-th without name and region is
    // named "Region" and n. A raw unit's spectra are keyed, an analysis's are not. Returns the
    // number checked.
    const auto check = [&](IDispatch* spectra, const std::map<LONG, Row>& rows, bool keyed) {
        // Maps each name in upper case to the position of its first spectrum, which is the one a
        // lookup by that name has to find.
        std::map<std::string, LONG> firstOfKey;
        const LONG count = numberOf(spectra, "Count");
        for (LONG n = 1; n <= count; ++n) {
            IDispatch* const spectrum = item(spectra, n).pdispVal;
            const LONG id = numberOf(spectrum, "ID");
            const auto found = rows.find(id);
            // The lambda returns a number, so the fatal ASSERT macros, which return nothing,
            // cannot be used in it. The failure is recorded and the walk goes on with the next
            // spectrum.
            if (found == rows.end()) {
                ADD_FAILURE() << "no row " << id;
                continue;
            }
            const Row& row = found->second;
            const com::Variant& given = !row.name.isNull() ? row.name : row.region;
            // The position counts within the collection at hand, so one row may have different
            // names in its unit and in its group. A text that reads as a number is prefixed
            // whether it came from the name or from the region.
            const std::string name = given.isNull() ? "Region" + std::to_string(n)
                                     : com::readsAsNumber(given.toString())
                                         ? "Region" + given.toString()
                                         : given.toString();
            EXPECT_EQ(textOf(spectrum, "SpectrumName"), name) << id;
            EXPECT_EQ(textOf(spectrum, "Region"), row.region.isNull() ? "" : row.region.toString())
                << id;
            EXPECT_EQ(numberOf(spectrum, "docId"), row.docId.toLong()) << id;
            EXPECT_EQ(getMember(spectrum, "Lbe").toDouble(), row.lbe.toDouble()) << id;
            EXPECT_EQ(getMember(spectrum, "WW").toDouble(), row.ww.toDouble()) << id;
            EXPECT_EQ(numberOf(spectrum, "Nscans"), row.numScans.toLong()) << id;
            EXPECT_EQ(numberOf(spectrum, "Npts"), row.npts.toLong()) << id;
            EXPECT_EQ(numberOf(spectrum, "Cycle"), row.cycle.toLong()) << id;
            // The collection ignores letter case, so the expected keys are brought to one case.
            // The cast is needed because toupper is undefined for negative char values.
            std::string key = name;
            for (char& c : key)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            // emplace leaves an entry that is already there untouched, so a later spectrum of the
            // same name does not replace the first.
            firstOfKey.emplace(key, n);
        }
        for (const auto& first : firstOfKey) {
            const std::string& key = first.first;
            const LONG n = first.second;
            // In an analysis each name has to fail with 5, although a spectrum of that name is in
            // the collection.
            if (key.empty() || !keyed) {
                EXPECT_EQ(errorOf([&] { getMember(spectra, "Item", {text(key)}); }), 5);
                continue;
            }
            EXPECT_EQ(com::identity(getMember(spectra, "Item", {text(key)}).pdispVal),
                      com::identity(item(spectra, n).pdispVal))
                << key;
        }
        return count;
    };
    std::size_t rawChecked = 0;
    std::size_t reducedChecked = 0;
    for (LONG d = 1; d <= 2; ++d) {
        const auto group = item(rawDocuments(), d);
        // The document's unit holds its raw spectra once, and the sub-units walked below hold them
        // a second time. That is why the total is compared with twice the 70 rows.
        rawChecked += check(getMember(group.pdispVal, "Spectra").pdispVal, raw, true);
        const auto groupItf = com::ComPtr<IDispatch>(group.pdispVal).query<_MdbRawDataUnitGrp>();
        ASSERT_TRUE(groupItf);
        com::ComPtr<_MdbRawDataUnitCollection> subUnits;
        ASSERT_EQ(groupItf->get_Groups(subUnits.put()), S_OK);
        for (LONG g = 1; g <= numberOf(subUnits.get(), "Count"); ++g)
            rawChecked +=
                check(getMember(item(subUnits.get(), g).pdispVal, "Spectra").pdispVal, raw, true);
        const auto analyses = getMember(group.pdispVal, "Children");
        ASSERT_EQ(numberOf(analyses.pdispVal, "Count"), 1);
        reducedChecked += check(getMember(item(analyses.pdispVal, 1).pdispVal, "Spectra").pdispVal,
                                reduced, false);
    }
    EXPECT_EQ(rawChecked, 2 * raw.size()) << "each raw spectrum in its unit and its group";
    EXPECT_EQ(reducedChecked, reduced.size());
}

TEST_F(MdbIndexTest, LookupsFindTheObjectsOfTheTree) {
    // The two documents differ only in the case of the project, which the lookup by project and
    // experiment has to keep apart further down.
    const int32_t doc = rawDocument("P", "e");
    const int32_t other = rawDocument("p", "e");
    const int32_t grouped =
        rawSpectrum(doc, {{"GroupID", number(101)}, {"Lbe", com::Variant(1.5)}});
    // The database still has its version here, so no upgrade runs that would remove the spectrum,
    // and the lookup by identifier finds it although it is marked obsolete.
    const int32_t obsolete = rawSpectrum(doc, {{"obsolete", com::Variant(true)}});
    const int32_t fit = analysis(doc, "Fit");
    const int32_t reduced = analysisSpectrum(fit, {{"Cycle", number(4)}});

    scan();

    // A grouped spectrum is found under its sub-unit.
    const auto spectrum = lookup("LookupRawSpectrumById", grouped);
    EXPECT_EQ(getMember(spectrum.pdispVal, "Lbe").toDouble(), 1.5);
    // The spectrum is also in the document's own unit, but its parent link leads to the sub-unit
    // with GroupID 101.
    EXPECT_EQ(numberOf(getMember(spectrum.pdispVal, "ParentRawDataUnit").pdispVal, "GroupID"), 101);
    EXPECT_EQ(numberOf(spectrum.pdispVal, "docId"), doc);
    EXPECT_EQ(numberOf(lookup("LookupRawSpectrumById", obsolete).pdispVal, "ID"), obsolete);

    // The document's unit is the plain one, not the group.
    const auto unit = lookup("LookupRawDatasetUnitById", doc);
    // The group interface is refused, so the lookup hands out the inner unit. That is also what
    // parentIndexOf needs, as it does not accept a group.
    EXPECT_FALSE(com::ComPtr<IDispatch>(unit.pdispVal).query<_MdbRawDataUnitGrp>());
    EXPECT_TRUE(parentIndexOf(unit.pdispVal));
    EXPECT_EQ(com::identity(parentIndexOf(unit.pdispVal).get()), com::identity(index.get()));

    const auto analysisUnit = lookup("LookupDatasetUnitById", fit);
    EXPECT_EQ(textOf(analysisUnit.pdispVal, "DocName"), "Fit");
    EXPECT_EQ(com::identity(getMember(analysisUnit.pdispVal, "Parent").pdispVal),
              com::identity(unit.pdispVal));
    const auto reducedSpectrum = lookup("LookupDocSpectrumById", reduced);
    EXPECT_EQ(numberOf(reducedSpectrum.pdispVal, "Cycle"), 4);
    // For a spectrum of an analysis, docId is the ID of the analysis and not that of the raw
    // document.
    EXPECT_EQ(numberOf(reducedSpectrum.pdispVal, "docId"), fit);
    EXPECT_EQ(com::identity(getMember(reducedSpectrum.pdispVal, "ParentDataUnit").pdispVal),
              com::identity(analysisUnit.pdispVal));
    // The same unit is reached from the analysis and from its spectrum, so a client that compares
    // objects sees one document.
    EXPECT_EQ(com::identity(getMember(reducedSpectrum.pdispVal, "ParentRawDataUnit").pdispVal),
              com::identity(unit.pdispVal));

    // Project and experiment compare with letter case counting; a missing pair gives none.
    struct Case {
        const char* prj;
        const char* exp;
        std::optional<int32_t> found;
    };
    // "P" with "E" finds nothing, because the experiment is stored as "e". Here a miss is a null
    // object and not an error, unlike in the lookups by identifier below.
    const Case cases[] = {{"P", "e", doc}, {"p", "e", other}, {"P", "E", std::nullopt}};
    for (const auto& c : cases) {
        const auto found = com::callMethod(index.get(), "LookupRawDatasetUnitByProjExp",
                                           std::vector<com::Variant>{text(c.prj), text(c.exp)});
        if (c.found)
            EXPECT_EQ(numberOf(found.pdispVal, "ID"), *c.found) << c.prj << c.exp;
        else
            EXPECT_EQ(found.pdispVal, nullptr) << c.prj << c.exp;
    }
    for (const char* member : {"LookupRawSpectrumById", "LookupDocSpectrumById",
                               "LookupDatasetUnitById", "LookupRawDatasetUnitById"})
        EXPECT_EQ(errorOf([&] { lookup(member, 9999); }), 5) << member;

    // Removing a spectrum from its unit leaves it in the index.
    const auto spectra =
        getMember(getMember(spectrum.pdispVal, "ParentRawDataUnit").pdispVal, "Spectra");
    // The sub-unit for group 101 holds this one spectrum, so position 1 removes it and leaves the
    // collection empty. The index keeps its own entry and still finds it.
    com::callMethod(spectra.pdispVal, "Remove", std::vector<com::Variant>{com::Variant(LONG(1))});
    EXPECT_EQ(numberOf(spectra.pdispVal, "Count"), 0);
    EXPECT_EQ(numberOf(lookup("LookupRawSpectrumById", grouped).pdispVal, "ID"), grouped);
}

// Every identifier of a project of some hundred rows finds its own object, whatever the order
// and spread of the identifiers; one the project does not hold finds none.
TEST_F(MdbIndexTest, EveryIdentifierOfALargerProjectFindsItsOwnObject) {
    std::vector<int32_t> raw;
    std::vector<int32_t> reduced;
    std::vector<int32_t> fits;
    for (const char* experiment : {"a", "b", "c"}) {
        const int32_t doc = rawDocument("P", experiment);
        // The group numbers run through 0, 101, 200, 1, 100 and 201, so the raw spectra are spread
        // over six sub-units and are not met in the order of their identifiers.
        for (int i = 0; i < 70; ++i)
            raw.push_back(rawSpectrum(doc, {{"GroupID", number(i % 3 * 100 + i % 2)}}));
        fits.push_back(analysis(doc, "Fit"));
        for (int i = 0; i < 30; ++i)
            reduced.push_back(analysisSpectrum(fits.back(), {}));
    }

    scan();

    const struct {
        const char* member;
        const std::vector<int32_t>& ids;
    } maps[] = {{"LookupRawSpectrumById", raw},
                {"LookupDocSpectrumById", reduced},
                {"LookupDatasetUnitById", fits}};
    for (const auto& map : maps) {
        for (const int32_t id : map.ids)
            EXPECT_EQ(numberOf(lookup(map.member, id).pdispVal, "ID"), id) << map.member;
        const int32_t highest = *std::max_element(map.ids.begin(), map.ids.end());
        // Asks below the identifiers in use and just past and well past the highest. Each miss has
        // to end in error 5 and not in some other object.
        for (const int32_t missing : {0, -1, highest + 1, highest + 1024})
            EXPECT_EQ(errorOf([&] { lookup(map.member, missing); }), 5) << map.member << missing;
    }
}

// A database without one of the project's tables is no project database: the scan says which
// table is missing before it asks about an upgrade or changes anything.
TEST_F(MdbIndexTest, ADatabaseWithoutAProjectTableIsRefusedByName) {
    // Takes out one table and leaves the rest, so the refusal has to come from a check of the
    // individual tables.
    db->TableDefs().Delete("PeakList");
    close();
    const std::string before = bytes();
    // The sink would agree to an upgrade, so the empty list of questions below shows that the
    // table check comes before the question.
    const auto connection = answer(false);
    // Catches the error itself instead of using scanError, because the text with the path and the
    // table's name is checked along with the number.
    try {
        com::check(index->ScanFile(com::Bstr(path()).get()));
        ADD_FAILURE() << "scanned";
    } catch (const com::Error& e) {
        com::takeErrorInfo();
        EXPECT_EQ(e.number(), 3078);
        EXPECT_EQ(std::string(e.what()), "The file '" + path() +
                                             "' is not a project database: it has no table "
                                             "'PeakList'.");
    }
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(bytes(), before);
    reopen();
}

// A project the upgrade has completed is only read by the next open: its charge shifts are set,
// its relation stands, its version is current.
TEST_F(MdbIndexTest, OpeningACompleteProjectLeavesItsFileAsItWas) {
    const int32_t doc = rawDocument("P", "E");
    // Both spectra have a charge shift, and 0.0 counts as one just as 0.5 does. The upgrade
    // therefore finds nothing to fill in on the next open.
    rawSpectrum(doc, {{"name", text("C 1s")}, {"BEShift", com::Variant(0.5)}});
    analysisSpectrum(analysis(doc, "Fit"), {{"BEShift", com::Variant(0.0)}});
    // The first scan may still write to the file. The bytes are taken after it, and the second
    // scan is the one that must leave them alone.
    scan();
    close();
    const std::string before = bytes();
    reopen();

    // A fresh index is needed, because scanning the same file twice into one index fails with a
    // duplicate key.
    index = newMdbIndex();
    scan();

    EXPECT_EQ(numberOf(rawDocuments(), "Count"), 1);
    close();
    EXPECT_EQ(bytes(), before);
    reopen();
    EXPECT_EQ(count("SELECT count(*) FROM RawDataSets WHERE BEShift = 0.5"), 1);
}

// An index is not cleared by a further scan: the second run adds the same document to what is
// there, and its key is already taken.
TEST_F(MdbIndexTest, ASecondScanFailsWithTheDuplicateKey) {
    rawDocument("P", "E");
    scan();
    EXPECT_EQ(scanError(), 457);
    EXPECT_EQ(numberOf(rawDocuments(), "Count"), 2) << "the group was appended before the failure";
}

// Each case stores a Null in one column. The scan has to fail with 94, the error for an invalid
// use of Null, and not put a zero in its place.
TEST_F(MdbIndexTest, AReadWithoutDefaultOfANullFailsTheScan) {
    struct Case {
        const char* table;
        const char* field;
    };
    const Case cases[] = {{"RawDataSets", "Lbe"},
                          {"RawDataSets", "GroupID"},
                          {"RawDataSets", "Cycle"},
                          {"DataSets", "Npts"}};
    for (const auto& c : cases) {
        // A new database for each case, so the Null under test is the only fault in the file and
        // cannot be hidden by the one before.
        ScanDatabase fresh;
        const int32_t doc = fresh.rawDocument("P", "E");
        // A row of DataSets belongs to an analysis and not directly to a raw document, so an
        // analysis is made first and its ID is passed instead.
        fresh.spectrum(c.table, std::string(c.table) == "DataSets" ? fresh.analysis(doc, "A") : doc,
                       {{c.field, com::Variant::null()}});
        fresh.close();
        const auto scanned = newMdbIndex();
        EXPECT_EQ(errorOf([&] { com::check(scanned->ScanFile(com::Bstr(fresh.path()).get())); }),
                  94)
            << c.table << "." << c.field;
    }
}

// A value read as Null fails where the tree reaches its spectrum, not when the lists are read:
// the documents before it are in the index, and so is its own document.
TEST_F(MdbIndexTest, ANullFailsTheScanWhereTheTreeReachesItsSpectrum) {
    for (const char* field : {"NumScans", "Cycle"}) {
        ScanDatabase fresh;
        // The first document is complete and the second has the Null. If the failure came while
        // the lists were read, neither document would be in the index.
        fresh.rawSpectrum(fresh.rawDocument("P", "E1"));
        fresh.rawSpectrum(fresh.rawDocument("P", "E2"), {{field, com::Variant::null()}});
        fresh.close();
        const auto scanned = newMdbIndex();
        EXPECT_EQ(errorOf([&] { com::check(scanned->ScanFile(com::Bstr(fresh.path()).get())); }),
                  94)
            << field;
        const com::Variant documents = getMember(scanned.get(), "RawDocuments");
        // One is the complete document, and the other is the one whose spectrum failed: its unit
        // was already in the index when the Null was reached.
        EXPECT_EQ(numberOf(documents.pdispVal, "Count"), 2) << field;
    }
}

// The counterpart for a scanned tree: a spectrum from a lookup has to be enough to get back to its
// unit and to the index with the file's name.
TEST_F(MdbIndexTest, AnObjectHeldAfterTheIndexIsReleasedStillReachesIt) {
    const int32_t doc = rawDocument("P", "E");
    const int32_t id = rawSpectrum(doc);
    scan();
    const auto spectrum = lookup("LookupRawSpectrumById", id);
    // The fixture's stored collection would keep the objects alive as well. It is cleared so that
    // the spectrum is the one reference left.
    m_rawDocuments.clear();
    index = nullptr;

    const auto unit = getMember(spectrum.pdispVal, "ParentRawDataUnit");
    const auto parent = parentIndexOf(unit.pdispVal);
    ASSERT_TRUE(parent);
    EXPECT_EQ(textOf(parent.get(), "FileName"), path());
}

// Clients find the events by asking for the connection point container and then for the point of
// the event interface. The number of ScanFile is checked too, as clients may have bound to it.
TEST_F(MdbIndexTest, ItsEventsAreServedThroughAConnectionPoint) {
    EXPECT_EQ(com::dispIdOf(com::ComPtr<IDispatch>(index.get()).get(), "ScanFile"), 6);
    com::ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(index->QueryInterface(IConnectionPointContainer::uuid, container.putVoid()), S_OK);
    com::ComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(__MdbIndex::uuid, point.put()), S_OK);
}

} // namespace
