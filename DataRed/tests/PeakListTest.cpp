/*
 * Tests lists of peaks in their two forms: a free list, which refers to peaks without owning them,
 * and the list of a composition group, whose members have that group as their parent. A free list
 * takes duplicates and peaks that already belong to a group, and removing a non-member from it
 * succeeds. A group's list refuses both of these and ties the lifetime of the group to its
 * members. Lookups and enumeration run on a free list of three known peaks, while the ownership
 * rules are checked through return codes, error texts, parents and reference counts.
 */
#include "DataRed/tests/PeakTestSupport.h"
#include "DataRed/tests/ServerFixture.h"
#include "platform/com/Dispatch.h"

#include <gtest/gtest.h>

namespace mirl::testing {
namespace {

class PeakListTest : public ServerTest {};

// Fills the four fields that the searches compare. The identifier stays as the new peak received
// it, so a test that needs it has to read it back.
com::ComPtr<IPeak> namedPeak(const char* name, const char* chem, LONG row, LONG sheet) {
    auto peak = newPeak();
    peak->put_DisplayName(com::Bstr(name).get());
    peak->put_ChemicalID(com::Bstr(chem).get());
    peak->put_SpreadsheetRow(row);
    peak->put_SpreadsheetID(sheet);
    return peak;
}

// A free list and a group's list holding the same three peaks in order.
struct Lists {
    com::ComPtr<IPeakList> list = newPeakList();
    com::ComPtr<ICompositionGroup> group = newGroup();
    std::vector<com::ComPtr<IPeak>> peaks;
    Lists() {
        // The first two peaks share sheet 7 and the third sits at row 3 of sheet 8. Row 3 with
        // sheet 7 therefore combines two values that both occur, but in no single peak. The vector
        // keeps its own references, and the tables below refer to peaks by their 0-based index in
        // it.
        peaks = {namedPeak("C 1s", "C", 1, 7), namedPeak("O 1s", "O", 2, 7),
                 namedPeak("N 1s", "N", 3, 8)};
        for (const auto& p : peaks)
            com::check(list->Add(p.get()));
    }
};

TEST_F(PeakListTest, ItemIndexTable) {
    Lists lists;
    struct Case {
        LONG index;
        HRESULT expected;
        int item; // index into peaks, -1 for none
    };
    // Positions count from 1 and item from 0, so position 2 finds peaks[1]. Positions 0 and -3 are
    // treated as 1, but 4 lies past the three entries and fails with E_FAIL.
    const Case cases[] = {{1, S_OK, 0}, {0, S_OK, 0}, {-3, S_OK, 0},
                          {2, S_OK, 1}, {3, S_OK, 2}, {4, E_FAIL, -1}};
    for (const auto& c : cases) {
        com::ComPtr<IPeak> found;
        EXPECT_EQ(lists.list->get_Item(c.index, found.put()), c.expected) << c.index;
        if (c.item >= 0) {
            EXPECT_EQ(found.get(), lists.peaks[std::size_t(c.item)].get()) << c.index;
        }
    }
    com::ComPtr<IPeak> none;
    EXPECT_EQ(newPeakList()->get_Item(1, none.put()), E_FAIL);
    EXPECT_EQ(lists.list->get_Item(1, nullptr), E_INVALIDARG);
    IPeak* occupied = lists.peaks[0].get();
    // An occupied out pointer gets the same answer as a null one, E_INVALIDARG, whereas Add and
    // Remove answer a null peak with E_POINTER.
    EXPECT_EQ(lists.list->get_Item(1, &occupied), E_INVALIDARG);
}

TEST_F(PeakListTest, SearchesTable) {
    Lists lists;
    LONG oxygenId = 0;
    lists.peaks[1]->get_ID(&oxygenId);
    struct Case {
        const char* name;
        // A plain function pointer accepts only lambdas without captures, so the identifier known
        // at run time has to be passed as an argument, even though just one search uses it.
        HRESULT (*search)(IPeakList* list, LONG oxygenId, IPeak** out);
        HRESULT expected;
        int item;
        // An empty text is checked too: it means that the search must leave no error description
        // behind, even when it fails.
        const char* message;
    };
    // Names match by exact case, so "o 1S" does not find "O 1s". Among the failing searches only
    // ChemID raises an exception with a text; the others return a bare E_FAIL. SSRowID needs row
    // and sheet to match in the same peak.
    const Case cases[] = {
        {"Named exact",
         [](IPeakList* l, LONG, IPeak** o) { return l->get_Named(com::Bstr("O 1s").get(), o); },
         S_OK, 1, ""},
        {"Named other case",
         [](IPeakList* l, LONG, IPeak** o) { return l->get_Named(com::Bstr("o 1S").get(), o); },
         E_FAIL, -1, ""},
        {"Named empty",
         [](IPeakList* l, LONG, IPeak** o) { return l->get_Named(com::Bstr("").get(), o); }, E_FAIL,
         -1, ""},
        {"ChemID",
         [](IPeakList* l, LONG, IPeak** o) { return l->get_ChemID(com::Bstr("N").get(), o); }, S_OK,
         2, ""},
        {"ChemID none",
         [](IPeakList* l, LONG, IPeak** o) { return l->get_ChemID(com::Bstr("Si").get(), o); },
         DISP_E_EXCEPTION, -1, "Peak not found in peaklist"},
        {"ItemByID", [](IPeakList* l, LONG id, IPeak** o) { return l->get_ItemByID(id, o); }, S_OK,
         1, ""},
        {"ItemByID none", [](IPeakList* l, LONG, IPeak** o) { return l->get_ItemByID(-1, o); },
         E_FAIL, -1, ""},
        {"SSRowID", [](IPeakList* l, LONG, IPeak** o) { return l->get_SSRowID(3, 8, o); }, S_OK, 2,
         ""},
        {"SSRowID row only", [](IPeakList* l, LONG, IPeak** o) { return l->get_SSRowID(3, 7, o); },
         E_FAIL, -1, ""},
    };
    for (const auto& c : cases) {
        com::ComPtr<IPeak> found;
        EXPECT_EQ(c.search(lists.list.get(), oxygenId, found.put()), c.expected) << c.name;
        EXPECT_EQ(lastErrorText(), c.message) << c.name;
        if (c.item >= 0) {
            EXPECT_EQ(found.get(), lists.peaks[std::size_t(c.item)].get()) << c.name;
        } else {
            EXPECT_FALSE(found) << c.name;
        }
    }
}

TEST_F(PeakListTest, FreeListHoldsDuplicatesAndRemovesThemTogether) {
    auto list = newPeakList();
    auto peak = newPeak();
    EXPECT_EQ(list->Add(peak.get()), S_OK);
    EXPECT_EQ(list->Add(peak.get()), S_OK);
    EXPECT_EQ(countOf(list.get()), 2);
    // One Remove takes out both entries, from 2 to 0, so calls to Add and Remove on a free list do
    // not pair up one to one.
    EXPECT_EQ(list->Remove(peak.get()), S_OK);
    EXPECT_EQ(countOf(list.get()), 0);
    EXPECT_EQ(list->Remove(peak.get()), S_OK); // not a member: still fine on a free list
    VARIANT_BOOL restricted = VARIANT_TRUE;
    EXPECT_EQ(list->get_IsRestricted(&restricted), S_OK);
    EXPECT_EQ(restricted, VARIANT_FALSE);
    EXPECT_EQ(list->Add(nullptr), E_POINTER);
    EXPECT_EQ(list->Remove(nullptr), E_POINTER);
}

TEST_F(PeakListTest, FreeListAcceptsAPeakThatHasAGroup) {
    auto group = newGroup();
    auto peak = newPeak();
    ASSERT_EQ(peaksOf(group.get())->Add(peak.get()), S_OK);
    auto list = newPeakList();
    EXPECT_EQ(list->Add(peak.get()), S_OK);
    com::ComPtr<ICompositionGroup> parent;
    peak->get_Parent(parent.put());
    // The parent is still the group: joining a free list neither needs nor changes the owner.
    EXPECT_EQ(parent.get(), group.get());
}

TEST_F(PeakListTest, GroupListAddAndRemoveRules) {
    auto first = newGroup();
    auto second = newGroup();
    auto firstPeaks = peaksOf(first.get());
    auto secondPeaks = peaksOf(second.get());
    auto peak = newPeak();
    auto stranger = newPeak();
    struct Case {
        const char* name;
        IPeakList* list;
        bool add;
        IPeak* peak;
        HRESULT expected;
        const char* message;
        // Counts the list named in the same row. "add to another group" expects 0 because the
        // second list is still empty, although the first holds the peak.
        LONG countAfter;
    };
    // The rows build on one another and must keep their order. The peak stays in the first list
    // from the first row until "remove member", and only after that can the second group accept
    // it.
    const Case cases[] = {
        {"add free peak", firstPeaks.get(), true, peak.get(), S_OK, "", 1},
        // A member always has its group as owner, so the owner check answers first.
        {"add again", firstPeaks.get(), true, peak.get(), DISP_E_EXCEPTION,
         "You cannot add a peak with a parent to a composition group's collection of peaks.", 1},
        {"add to another group", secondPeaks.get(), true, peak.get(), DISP_E_EXCEPTION,
         "You cannot add a peak with a parent to a composition group's collection of peaks.", 0},
        {"remove non-member", firstPeaks.get(), false, stranger.get(), DISP_E_EXCEPTION,
         "Removal from Collection: object does not belong to this collection", 1},
        {"remove from other group", secondPeaks.get(), false, peak.get(), DISP_E_EXCEPTION,
         "Removal from Collection: object does not belong to this collection", 0},
        {"remove member", firstPeaks.get(), false, peak.get(), S_OK, "", 0},
        {"add to second group", secondPeaks.get(), true, peak.get(), S_OK, "", 1},
        {"add null", secondPeaks.get(), true, nullptr, E_POINTER, "", 1},
        {"remove null", secondPeaks.get(), false, nullptr, E_POINTER, "", 1},
    };
    for (const auto& c : cases) {
        const HRESULT hr = c.add ? c.list->Add(c.peak) : c.list->Remove(c.peak);
        EXPECT_EQ(hr, c.expected) << c.name;
        EXPECT_EQ(lastErrorText(), c.message) << c.name;
        EXPECT_EQ(countOf(c.list), c.countAfter) << c.name;
    }
    com::ComPtr<ICompositionGroup> parent;
    peak->get_Parent(parent.put());
    EXPECT_EQ(parent.get(), second.get());
}

TEST_F(PeakListTest, GroupListCopiesThePositionAndMovesTheReferences) {
    auto group = newGroup();
    auto peak = newPeak();
    peak->put_Be(531.2);
    peak->put_Fwhm(1.7);
    // A plain pointer that adds nothing to the count being measured; it stays valid as long as
    // group holds the object.
    auto* groupImpl = groupImplOf(group.get());
    const LONG groupBefore = groupImpl->m_dwRef;
    ASSERT_EQ(peaksOf(group.get())->Add(peak.get()), S_OK);
    // The client's reference to the peak now also counts on the group.
    EXPECT_EQ(groupImpl->m_dwRef, groupBefore + 1);
    double be = 0;
    double fwhm = 0;
    // The values were put on the peak before Add and are read from the group here, so they must
    // have been copied when the peak joined.
    EXPECT_EQ(groupImpl->GetAreaPeakBe(&be), S_OK);
    EXPECT_EQ(groupImpl->GetAreaPeakFwhm(&fwhm), S_OK);
    EXPECT_EQ(be, 531.2);
    EXPECT_EQ(fwhm, 1.7);
    ASSERT_EQ(peaksOf(group.get())->Remove(peak.get()), S_OK);
    // Removing the peak takes the client's reference off the group again, which brings the count
    // back to where it started.
    EXPECT_EQ(groupImpl->m_dwRef, groupBefore);
    com::ComPtr<ICompositionGroup> parent;
    peak->get_Parent(parent.put());
    EXPECT_FALSE(parent);
}

TEST_F(PeakListTest, ClientPeakKeepsItsGroupAlive) {
    auto peak = newPeak();
    {
        auto group = newGroup();
        group->put_Area(42.0);
        ASSERT_EQ(peaksOf(group.get())->Add(peak.get()), S_OK);
    }
    // The group's own pointer is gone by now. The client's reference to the member peak has kept
    // the group alive, and the area of 42 shows that it is the same group with its state intact.
    com::ComPtr<ICompositionGroup> parent;
    ASSERT_EQ(peak->get_Parent(parent.put()), S_OK);
    ASSERT_TRUE(parent);
    double area = 0;
    parent->get_Area(&area);
    EXPECT_EQ(area, 42.0);
}

TEST_F(PeakListTest, EnumeratorIsASnapshot) {
    Lists lists;
    com::ComPtr<IUnknown> unknown;
    ASSERT_EQ(lists.list->get__NewEnum(unknown.put()), S_OK);
    auto enumerator = unknown.query<IEnumVARIANT>();
    ASSERT_TRUE(enumerator);
    auto late = newPeak();
    lists.list->Add(late.get());
    com::Variant items[5];
    ULONG fetched = 0;
    // The list has four entries by now, but the enumerator was made when it had three. Asking for
    // five therefore delivers 3 and returns S_FALSE, and the late peak is not among them.
    EXPECT_EQ(enumerator->Next(5, items, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 3u);
    for (ULONG i = 0; i < fetched; ++i) {
        EXPECT_EQ(items[i].vt, VT_DISPATCH);
        EXPECT_EQ(com::identity(items[i].pdispVal), com::identity(lists.peaks[i].get()));
    }
    EXPECT_EQ(lists.list->get__NewEnum(nullptr), E_POINTER);
}

TEST_F(PeakListTest, SortsAreNotImplemented) {
    auto list = newPeakList();
    EXPECT_EQ(list->SortByName(), E_NOTIMPL);
    EXPECT_EQ(list->SortByChemID(), E_NOTIMPL);
    EXPECT_EQ(list->SortBySS(), E_NOTIMPL);
    EXPECT_EQ(list->SortByBe(), E_NOTIMPL);
}

TEST_F(PeakListTest, GroupListIsRestrictedAndLateBound) {
    auto group = newGroup();
    auto peaks = peaksOf(group.get());
    auto disp = peaks.query<IDispatch>();
    EXPECT_TRUE(com::getProperty(disp.get(), "IsRestricted").toBool());
    auto peak = newPeak();
    com::Variant arg(peak.query<IDispatch>().get());
    com::callMethod(disp.get(), "Add", {&arg, 1});
    EXPECT_EQ(com::getProperty(disp.get(), "Count").toLong(), 1);
    // Member 0 is the default member in automation, so this call with the argument 1 does what a
    // script's list(1) does and finds the first peak.
    const com::Variant item = com::invoke(disp.get(), 0, DISPATCH_PROPERTYGET,
                                          std::vector<com::Variant>{com::Variant(LONG(1))});
    EXPECT_EQ(com::identity(item.pdispVal), com::identity(peak.get()));
    // The peak is already a member, so Add is refused. Through this helper the failure arrives as
    // a C++ exception instead of a return code.
    EXPECT_THROW(com::callMethod(disp.get(), "Add", {&arg, 1}), com::Error);
    // Clears the description left by the refused Add, so that a later check of the error text does
    // not find it.
    com::takeErrorInfo();
}

} // namespace
} // namespace mirl::testing
