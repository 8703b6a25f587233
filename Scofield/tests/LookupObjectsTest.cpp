/*
 * Exercises the automation classes the way a client does: objects come from the module's class
 * factory and are used through their COM interfaces. The lookup holds the table and hands out
 * entries and ranges; a range hands out entries and an enumerator; and what was handed out keeps
 * its rows when the lookup's table changes. Helpers pass results through com::check where success
 * is taken for granted, while tests about failures compare the HRESULT itself. Lookup positions
 * count from 0 and range positions from 1, so the same number means different rows in the two.
 */
#include "Scofield/LookupImpl.h"
#include "Scofield/MirlCrossSectionsModule.h"
#include "Scofield/ScofieldEntryImpl.h"
#include "Scofield/ScofieldEntryRangeImpl.h"
#include "Scofield/ScofileSearchForm.h"
#include "Scofield/tests/ScofieldTestSupport.h"
#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/testsupport/TestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using scofield::mirlCrossSectionsModule;

// A new object of the class through the module's class factory.
template <typename I> com::ComPtr<I> create(const CLSID& clsid) {
    com::ComPtr<IClassFactory> factory;
    com::check(
        mirlCrossSectionsModule().getClassObject(clsid, IClassFactory::uuid, factory.putVoid()));
    com::ComPtr<I> object;
    com::check(factory->CreateInstance(nullptr, I::uuid, object.putVoid()));
    return object;
}

// Taking the getter as a member pointer lets one helper read any of the entry's text properties.
// The returned string belongs to the local Bstr and is copied out before that goes.
std::string text(HRESULT (IScofieldEntry::*getter)(BSTR*), IScofieldEntry* entry) {
    com::Bstr value;
    com::check((entry->*getter)(&value));
    return value.str();
}

std::string lineOf(IScofieldEntry* entry) {
    return text(&IScofieldEntry::get_Line, entry);
}

LONG indexOf(IScofieldEntry* entry) {
    // No row has the index -1, so a getter that writes nothing is noticed by the comparing test.
    LONG index = -1;
    com::check(entry->get_Index(&index));
    return index;
}

std::vector<std::string> linesOf(IScofieldEntryRange* range) {
    LONG count = 0;
    com::check(range->get_Count(&count));
    std::vector<std::string> lines;
    // A range counts from 1, so the last valid position is the count itself.
    for (LONG i = 1; i <= count; ++i) {
        com::ComPtr<IScofieldEntry> entry;
        com::check(range->get_Item(i, entry.put()));
        lines.push_back(lineOf(entry.get()));
    }
    return lines;
}

class LookupObjectsTest : public ::testing::Test {
protected:
    // Item of the lookup: its result and, for a failure, the error description.
    HRESULT item(const com::Variant& index, com::ComPtr<IScofieldEntry>& entry,
                 std::string* failure = nullptr) {
        const HRESULT hr = m_lookup->get_Item(index, entry.put());
        // Taken after every call, whether or not the caller wants the text, so that one call's
        // error information is not left for a later check to find.
        const com::ErrorDetails details = com::takeErrorInfo();
        if (failure)
            *failure = details.present ? details.description : std::string();
        return hr;
    }
    com::ComPtr<IScofieldEntry> item(const com::Variant& index) {
        com::ComPtr<IScofieldEntry> entry;
        com::check(m_lookup->get_Item(index, entry.put()));
        return entry;
    }
    com::ComPtr<IScofieldEntryRange> entriesByBE(double energy, bool principalOnly) {
        com::ComPtr<IScofieldEntryRange> range;
        com::check(m_lookup->get_EntriesByBE(energy, toVariantBool(principalOnly), range.put()));
        return range;
    }

    // Declared before the lookup, so the private registry is in place when the lookup is made and
    // remains until the lookup has been released.
    testsupport::ScopedRegistry m_registry;
    com::ComPtr<ILookup> m_lookup = create<ILookup>(CLSID_Lookup);
};

TEST_F(LookupObjectsTest, ItemByPositionOrByNameGivesTheSameRow) {
    // A position may be a LONG or a SHORT. The names vary in the case of the first letter and in
    // the blank after the symbol, and all must lead to row 16.
    const com::Variant indexes[] = {com::Variant(LONG(16)), com::Variant(SHORT(16)),
                                    com::Variant("Au4f7"), com::Variant("au 4f7"),
                                    com::Variant("Au 4f7")};
    for (const com::Variant& index : indexes) {
        const auto entry = item(index);
        LONG atomicNo = 0;
        double energy = 0, sigma = 0, lbe = 0, ube = 0;
        // Starts as true because the row is not principal; the false checked below must have been
        // written by the getter.
        VARIANT_BOOL principal = VARIANT_TRUE;
        ASSERT_EQ(entry->get_AtomicNo(&atomicNo), S_OK);
        ASSERT_EQ(entry->get_Energy(&energy), S_OK);
        ASSERT_EQ(entry->get_Sigma(&sigma), S_OK);
        ASSERT_EQ(entry->get_Lbe(&lbe), S_OK);
        ASSERT_EQ(entry->get_Ube(&ube), S_OK);
        ASSERT_EQ(entry->get_IsPrincipal(&principal), S_OK);
        EXPECT_EQ(lineOf(entry.get()), "Au 4f7");
        EXPECT_EQ(text(&IScofieldEntry::get_Symbol, entry.get()), "Au");
        EXPECT_EQ(text(&IScofieldEntry::get_Element, entry.get()), "Gold");
        EXPECT_EQ(atomicNo, 79);
        EXPECT_EQ(energy, 83.98);
        EXPECT_EQ(sigma, 9.58);
        EXPECT_EQ(lbe, 82);
        EXPECT_EQ(ube, 88);
        EXPECT_EQ(principal, VARIANT_FALSE);
        EXPECT_EQ(indexOf(entry.get()), 16);
    }
}

TEST_F(LookupObjectsTest, PrincipalLinesAndABlankRowReadAsTheTableHasThem) {
    struct Case {
        const char* name;
        double sigma;
        VARIANT_BOOL principal;
    };
    for (const Case& c : {Case{"C 1s", 1.00, VARIANT_TRUE}, Case{"o 1s", 2.93, VARIANT_TRUE},
                          Case{"Au4f7", 9.58, VARIANT_FALSE}, Case{"Cu a", 0, VARIANT_FALSE}}) {
        const auto entry = item(com::Variant(c.name));
        double sigma = -1;
        // The value 1 is neither VARIANT_TRUE, which is -1, nor VARIANT_FALSE, which is 0, so an
        // unwritten result fails for both kinds of row.
        VARIANT_BOOL principal = VARIANT_BOOL(1);
        entry->get_Sigma(&sigma);
        entry->get_IsPrincipal(&principal);
        EXPECT_EQ(sigma, c.sigma) << c.name;
        EXPECT_EQ(principal, c.principal) << c.name;
    }
    EXPECT_EQ(indexOf(item(com::Variant("Cu a")).get()), 172); // the first of six
    // Blank cells of the table reach clients as an unfilled entry's values, never as NaN: no
    // cross-section known is 999 (unusable for quantification), a blank energy or window 0.
    const auto values = [](IScofieldEntry& entry) {
        // Starting at -1 exposes a getter that wrote nothing, as no check below accepts that
        // value.
        std::array<double, 4> v{-1, -1, -1, -1};
        entry.get_Sigma(&v[0]);
        entry.get_Energy(&v[1]);
        entry.get_Lbe(&v[2]);
        entry.get_Ube(&v[3]);
        return v;
    };
    const auto au5d = values(*item(com::Variant("Au 5d")));
    EXPECT_EQ(au5d[0], 999.0);
    // Only the blank cell is replaced: Au 5d has no cross-section but keeps its energy, 3 in the
    // table.
    EXPECT_GT(au5d[1], 0.0);
    const auto bariumAuger = values(*item(com::Variant("Ba a")));
    EXPECT_EQ(bariumAuger[1], 0.0);
    EXPECT_EQ(bariumAuger[2], 0.0);
    EXPECT_EQ(bariumAuger[3], 0.0);
}

TEST_F(LookupObjectsTest, ItemFailuresAreReportedAsTheServerSays) {
    struct Case {
        com::Variant index;
        HRESULT hr;
        std::string failure; // the start of the description; empty: no error information
    };
    com::Variant byRef;
    // As a plain value 16 would name the Au 4f7 row, so the refusal below is due to the reference
    // alone.
    LONG held = 16;
    byRef.vt = VT_I4 | VT_BYREF;
    byRef.plVal = &held;
    // The valid positions are 0 to 831, and -1 and 832 lie just outside. The text "16" is searched
    // as a name and not converted to a position. A name in capitals throughout or with a trailing
    // blank does not match. A variant of an unaccepted type, even the whole number 16.0, gives
    // E_INVALIDARG without error information.
    const Case cases[] = {
        {com::Variant(LONG(-1)), DISP_E_EXCEPTION, "Scofield Lookup: index -1 "},
        {com::Variant(LONG(832)), DISP_E_EXCEPTION, "Scofield Lookup: index 832 "},
        {com::Variant("16"), DISP_E_EXCEPTION, "Scofield Lookup: item 16 not found"},
        {com::Variant("AU4F7"), DISP_E_EXCEPTION, "Scofield Lookup: item AU4F7 not found"},
        {com::Variant("au 4f7 "), DISP_E_EXCEPTION, "Scofield Lookup: item au 4f7  not found"},
        {com::Variant(16.0), E_INVALIDARG, ""},
        {com::Variant(), E_INVALIDARG, ""},
        {com::Variant(true), E_INVALIDARG, ""},
        {byRef, E_INVALIDARG, ""},
    };
    for (const Case& c : cases) {
        com::ComPtr<IScofieldEntry> entry;
        std::string failure;
        EXPECT_EQ(item(c.index, entry, &failure), c.hr);
        EXPECT_EQ(failure.substr(0, c.failure.size()), c.failure);
        // With an empty expected text the prefix comparison above passes for anything, so this
        // line is what proves that no description was given.
        EXPECT_EQ(failure.empty(), c.failure.empty()) << c.failure;
        EXPECT_FALSE(entry);
    }
    byRef.vt = VT_EMPTY; // not the holder's to free

    com::Bstr name("au 4f7");
    // A plain VARIANT only borrows the string from name, which stays the owner, so the argument
    // must not be cleared here. This lets the test see whether the lookup altered the caller's own
    // text while matching it.
    VARIANT argument{};
    argument.vt = VT_BSTR;
    argument.bstrVal = name.get();
    com::ComPtr<IScofieldEntry> entry;
    EXPECT_EQ(m_lookup->get_Item(argument, entry.put()), S_OK);
    EXPECT_EQ(name.str(), "au 4f7"); // the caller's argument is left as it was
    EXPECT_EQ(m_lookup->get_Item(argument, nullptr), E_POINTER);
}

TEST_F(LookupObjectsTest, EntriesByBindingEnergyKeepTheTableOrder) {
    // An entry matches when the energy lies in its window: C 1s runs from 278.32 to 294 and so
    // contains 285. Asking for principal lines only filters the longer list below and keeps its
    // order.
    EXPECT_EQ(linesOf(entriesByBE(285, true).get()), (std::vector<std::string>{"C 1s", "Ru 3d"}));
    EXPECT_EQ(linesOf(entriesByBE(285, false).get()),
              (std::vector<std::string>{"C 1s", "Eu 4p1", "Gd 4p1", "Kr 3s", "Ru 3d", "Ru 3d3",
                                        "Ru 3d5", "Se a", "Tb 4p3", "Th 5s"}));
    // The Au 4f7 window runs from 82 to 88, so finding the row at exactly 88 shows that the upper
    // end is included.
    const auto at88 = linesOf(entriesByBE(88, false).get());
    EXPECT_NE(std::find(at88.begin(), at88.end(), "Au 4f7"), at88.end()); // its window's end
    // An energy outside all windows gives an empty range, not a failure.
    EXPECT_TRUE(linesOf(entriesByBE(1e6, false).get()).empty());
    EXPECT_EQ(m_lookup->get_EntriesByBE(285, VARIANT_TRUE, nullptr), E_POINTER);
}

TEST_F(LookupObjectsTest, ARangeCountsFromOneAndHandsOutItsOwnEntries) {
    com::ComPtr<IScofieldEntryRange> table;
    ASSERT_EQ(m_lookup->get_Table(table.put()), S_OK);
    LONG count = 0;
    ASSERT_EQ(table->get_Count(&count), S_OK);
    EXPECT_EQ(count, 832);

    com::ComPtr<IScofieldEntry> atZero, atOne, again, past;
    ASSERT_EQ(table->get_Item(0, atZero.put()), S_OK);
    ASSERT_EQ(table->get_Item(1, atOne.put()), S_OK);
    ASSERT_EQ(table->get_Item(1, again.put()), S_OK);
    // Position 0 is answered like position 1, and repeated calls give the same object. Comparing
    // addresses is meaningful because all three pointers still hold their references, so no
    // address can have been reused.
    EXPECT_EQ(atZero.get(), atOne.get());
    EXPECT_EQ(atOne.get(), again.get());
    EXPECT_EQ(lineOf(atOne.get()), "At 4d3");
    // Unlike the lookup, which describes a bad position in error information, the range returns a
    // bare E_FAIL.
    EXPECT_EQ(table->get_Item(count + 1, past.put()), E_FAIL);
    EXPECT_FALSE(com::takeErrorInfo().present);
    EXPECT_EQ(table->get_Count(nullptr), E_POINTER);

    // The lookup makes a new object at every call.
    EXPECT_NE(item(com::Variant(LONG(0))).get(), item(com::Variant(LONG(0))).get());
}

TEST_F(LookupObjectsTest, AnEnumeratorYieldsTheEntriesAndOutlivesItsRange) {
    com::ComPtr<IUnknown> unknown;
    {
        // The range lives only in this block, so everything the enumerator yields later must come
        // from rows it keeps alive itself.
        const auto range = entriesByBE(285, true);
        ASSERT_EQ(range->get__NewEnum(unknown.put()), S_OK);
    }
    const auto enumerator = unknown.query<IEnumVARIANT>();
    ASSERT_TRUE(enumerator);
    std::vector<std::string> lines;
    com::Variant element;
    // By the rules of IEnumVARIANT the fetched count may be null only when a single element is
    // asked for.
    while (enumerator->Next(1, element.out(), nullptr) == S_OK) {
        ASSERT_EQ(element.vt, VT_DISPATCH);
        com::ComPtr<IScofieldEntry> entry;
        ASSERT_EQ(element.pdispVal->QueryInterface(IScofieldEntry::uuid, entry.putVoid()), S_OK);
        lines.push_back(lineOf(entry.get()));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"C 1s", "Ru 3d"}));

    VARIANT three[3];
    // Starts at 9 so that the 2 below must have been written by Next.
    ULONG fetched = 9;
    EXPECT_EQ(enumerator->Reset(), S_OK);
    EXPECT_EQ(enumerator->Next(3, three, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    // Only the two elements that were filled are cleared; the third was never initialized, and
    // VariantClear on it would act on garbage.
    VariantClear(&three[0]);
    VariantClear(&three[1]);
    // With three elements asked for and no place for the count, the call is refused and there is
    // nothing to clear.
    EXPECT_EQ(enumerator->Next(3, three, nullptr), E_POINTER);
}

TEST_F(LookupObjectsTest, EntriesAndRangesAreSnapshotsOfTheTable) {
    // Position 69 is the C 1s row. Both objects are taken before the table changes and are read
    // again after it.
    const auto entry = item(com::Variant(LONG(69)));
    const auto range = entriesByBE(285, true);

    com::Bstr empty("");
    std::string failure;
    // An empty path makes the load fail, and the failure leaves the lookup without rows instead of
    // with its old ones. That changes the table beneath the entry and the range without needing a
    // file.
    EXPECT_EQ(m_lookup->LoadFromFile(empty.get()), DISP_E_EXCEPTION);
    EXPECT_EQ(com::takeErrorInfo().description,
              "Scofield lookup: invalid path to scofield table: ");
    EXPECT_EQ(lineOf(entry.get()), "C 1s");
    EXPECT_EQ(linesOf(range.get()), (std::vector<std::string>{"C 1s", "Ru 3d"}));
    com::ComPtr<IScofieldEntry> none;
    EXPECT_EQ(item(com::Variant(LONG(0)), none, &failure), DISP_E_EXCEPTION); // the table is empty
    EXPECT_EQ(item(com::Variant("C 1s"), none, &failure), DISP_E_EXCEPTION);

    // The lookup stays usable after a failed load: the defaults fill it again from row 0.
    EXPECT_EQ(m_lookup->LoadDefaults(), S_OK);
    EXPECT_EQ(lineOf(item(com::Variant(LONG(0))).get()), "At 4d3");
}

TEST_F(LookupObjectsTest, LoadFromFileTakesTheDatabaseTable) {
    testsupport::TempDir dir;
    const std::string path = (dir / "tables.mdb").string();
    scofieldtest::writeDatabase(path, {scofieldtest::entry("Zz 1s", 1, 50, 1.0)});
    EXPECT_EQ(m_lookup->LoadFromFile(com::Bstr(path).get()), S_OK);
    com::ComPtr<IScofieldEntryRange> table;
    m_lookup->get_Table(table.put());
    // The file's single row is all the range holds, so loading replaces the built-in rows and does
    // not add to them.
    EXPECT_EQ(linesOf(table.get()), std::vector<std::string>{"Zz 1s"});
}

TEST_F(LookupObjectsTest, UISearchAndLoadAnswersWhetherADatabaseTableWasLoaded) {
    const auto form = std::make_shared<scofieldtest::ScriptedSearchForm>();
    // The host is set for the whole process, so it must be taken out again at the end of the test.
    scofield::setScofileSearchFormHost(form);
    form->pushPress(scofield::TScofileSearchForm::mrCancel);
    VARIANT_BOOL loaded = VARIANT_TRUE;
    // Cancelling is no error: the call succeeds and only the returned flag says that no database
    // was loaded.
    EXPECT_EQ(m_lookup->UISearchAndLoad(&loaded), S_OK);
    EXPECT_EQ(loaded, VARIANT_FALSE);
    EXPECT_EQ(form->shownPaths.size(), 1u);
    EXPECT_EQ(m_lookup->UISearchAndLoad(nullptr), E_POINTER);
    scofield::setScofileSearchFormHost(nullptr);

    com::Bstr folder("x");
    EXPECT_EQ(m_lookup->FindProgramMdbPath(&folder), S_OK);
    EXPECT_EQ(folder.str(), ""); // no viewer registered
    EXPECT_EQ(m_lookup->FindProgramMdbPath(nullptr), E_POINTER);
}

TEST_F(LookupObjectsTest, DirectlyMadeEntriesAndRangesHoldDefaults) {
    const auto entry = create<IScofieldEntry>(CLSID_ScofieldEntry);
    // Each variable starts at something other than its expected value, so every check below also
    // proves that the getter wrote its result.
    LONG atomicNo = -1, index = -1;
    double sigma = 0, energy = -1;
    VARIANT_BOOL principal = VARIANT_TRUE;
    entry->get_AtomicNo(&atomicNo);
    entry->get_Index(&index);
    entry->get_Sigma(&sigma);
    entry->get_Energy(&energy);
    entry->get_IsPrincipal(&principal);
    EXPECT_EQ(atomicNo, 0);
    EXPECT_EQ(index, 0);
    // An entry that was never filled has the same 999 that stands for a blank cross-section in the
    // table.
    EXPECT_EQ(sigma, 999.0);
    EXPECT_EQ(energy, 0.0);
    EXPECT_EQ(principal, VARIANT_FALSE);
    EXPECT_EQ(lineOf(entry.get()), "");
    EXPECT_EQ(entry->get_Element(nullptr), E_POINTER);

    const auto range = create<IScofieldEntryRange>(CLSID_ScofieldEntryRange);
    LONG count = -1;
    EXPECT_EQ(range->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    com::ComPtr<IScofieldEntry> first;
    // Position 1 is already past the end of an empty range.
    EXPECT_EQ(range->get_Item(1, first.put()), E_FAIL);
}

TEST_F(LookupObjectsTest, ObjectsAnswerTheirOwnInterfacesOnly) {
    const com::ComPtr<IUnknown> objects[] = {m_lookup, create<IScofieldEntry>(CLSID_ScofieldEntry),
                                             create<IScofieldEntryRange>(CLSID_ScofieldEntryRange)};
    const IID own[] = {ILookup::uuid, IScofieldEntry::uuid, IScofieldEntryRange::uuid};
    for (std::size_t i = 0; i < std::size(objects); ++i) {
        for (const IID& iid : {IUnknown::uuid, IDispatch::uuid, ISupportErrorInfo::uuid, own[i]}) {
            com::ComPtr<IUnknown> answer;
            EXPECT_EQ(objects[i]->QueryInterface(iid, answer.putVoid()), S_OK) << i;
        }
        com::ComPtr<IUnknown> none;
        // The index wraps around, so each object is asked for the next one's interface: the lookup
        // for the entry's, the entry for the range's and the range for the lookup's.
        EXPECT_EQ(objects[i]->QueryInterface(own[(i + 1) % 3], none.putVoid()), E_NOINTERFACE);
        EXPECT_EQ(objects[i]->QueryInterface(IEnumVARIANT::uuid, none.putVoid()), E_NOINTERFACE);
        const auto support = objects[i].query<ISupportErrorInfo>();
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(own[i]), S_OK);
        // Error information is promised for the class's own interface and not for IDispatch,
        // although the object answers to both.
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(IDispatch::uuid), S_FALSE);
    }
}

TEST_F(LookupObjectsTest, EveryClassAggregatesWhenAskedForIUnknownOnly) {
    for (const CLSID& clsid : {CLSID_ScofieldEntry, CLSID_Lookup, CLSID_ScofieldEntryRange}) {
        com::ComPtr<IClassFactory> factory;
        ASSERT_EQ(
            mirlCrossSectionsModule().getClassObject(clsid, IClassFactory::uuid, factory.putVoid()),
            S_OK);
        const com::ComPtr<IUnknown> outer = create<IScofieldEntry>(CLSID_ScofieldEntry);
        com::ComPtr<IUnknown> inner;
        // COM lets an aggregating caller ask only for IUnknown at creation, because the outer
        // object needs the inner one's own IUnknown to control its lifetime. Any other interface
        // must be refused.
        EXPECT_EQ(factory->CreateInstance(outer.get(), IDispatch::uuid, inner.putVoid()),
                  CLASS_E_NOAGGREGATION);
        EXPECT_EQ(factory->CreateInstance(outer.get(), IUnknown::uuid, inner.putVoid()), S_OK);
        // Declared last and so released first. In an aggregate this interface counts its
        // references on the outer object, which must still be alive at that moment.
        com::ComPtr<IDispatch> dispatch;
        EXPECT_EQ(inner->QueryInterface(IDispatch::uuid, dispatch.putVoid()), S_OK);
    }
}

TEST_F(LookupObjectsTest, TheLibraryStaysLoadedWhileAnyObjectItHandedOutLives) {
    com::ComPtr<IUnknown> enumerator;
    com::ComPtr<IScofieldEntry> entry;
    {
        // The range is gone at the end of the block, leaving the lookup, the entry and the
        // enumerator to hold the library.
        const auto range = entriesByBE(285, true);
        entry = item(com::Variant(LONG(0)));
        range->get__NewEnum(enumerator.put());
    }
    // The fixture's own lookup counts as well and has to go before the library can become free.
    m_lookup.reset();
    EXPECT_EQ(mirlCrossSectionsModule().canUnloadNow(), S_FALSE);
    entry.reset();
    EXPECT_EQ(mirlCrossSectionsModule().canUnloadNow(), S_FALSE); // the enumerator's snapshot
    enumerator.reset();
    // The count is shared by the whole process, so an object leaked by an earlier test in the same
    // run would show up here too.
    EXPECT_EQ(mirlCrossSectionsModule().canUnloadNow(), S_OK);

    com::ComPtr<IClassFactory> factory;
    ASSERT_EQ(mirlCrossSectionsModule().getClassObject(CLSID_Lookup, IClassFactory::uuid,
                                                       factory.putVoid()),
              S_OK);
    EXPECT_EQ(mirlCrossSectionsModule().canUnloadNow(), S_OK); // factories do not count
    // A factory keeps the library loaded only through an explicit lock, and each lock needs its
    // matching unlock before unloading is allowed again.
    factory->LockServer(1);
    EXPECT_EQ(mirlCrossSectionsModule().canUnloadNow(), S_FALSE);
    factory->LockServer(0);
    EXPECT_EQ(mirlCrossSectionsModule().canUnloadNow(), S_OK);
    EXPECT_EQ(
        mirlCrossSectionsModule().getClassObject(IID_NULL, IClassFactory::uuid, factory.putVoid()),
        CLASS_E_CLASSNOTAVAILABLE);
}

} // namespace
