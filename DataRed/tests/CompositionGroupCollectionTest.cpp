#include "DataRed/SpectrumDatasetImpl.h"
#include "DataRed/tests/PeakTestSupport.h"
#include "DataRed/tests/ServerFixture.h"
#include "platform/com/Dispatch.h"

#include <gtest/gtest.h>

namespace mirl::testing {
namespace {

class CompositionGroupCollectionTest : public ServerTest {};

// A free group over channels high ... low, as the serializer builds one.
com::ComPtr<ICompositionGroup> groupOver(LONG high, LONG mid, LONG low) {
    auto group = newGroup();
    group->put_HighBEIndex(high);
    group->put_MidBEIndex(mid);
    group->put_LowBEIndex(low);
    return group;
}

com::ComPtr<ISpectrumDataset> parentOf(ICompositionGroup* group) {
    com::ComPtr<ISpectrumDataset> parent;
    com::check(group->get_Parent(parent.put()));
    return parent;
}

std::vector<LONG> rampCounts() {
    std::vector<LONG> counts(50);
    for (int i = 0; i < 50; ++i)
        counts[std::size_t(i)] = 10 + (i * 7) % 23;
    return counts;
}

TEST_F(CompositionGroupCollectionTest, ItemIndexTable) {
    auto spectrum = datasetWith(rampCounts());
    auto groups = groupsOf(spectrum.get());
    com::ComPtr<ICompositionGroup> none;
    EXPECT_EQ(groups->get_Item(com::Variant(LONG(1)), none.put()), E_FAIL);
    std::vector<com::ComPtr<ICompositionGroup>> members{groupOver(1, 2, 3), groupOver(4, 5, 6)};
    for (const auto& g : members)
        ASSERT_EQ(groups->Add(g.get()), S_OK);
    struct Case {
        com::Variant index;
        HRESULT expected;
        int item;
    };
    const Case cases[] = {
        {com::Variant(LONG(0)), S_OK, 0},      {com::Variant(LONG(1)), S_OK, 0},
        {com::Variant(LONG(-5)), S_OK, 0},     {com::Variant(SHORT(2)), S_OK, 1},
        {com::Variant(LONG(3)), E_FAIL, -1},   {com::Variant("1"), E_INVALIDARG, -1},
        {com::Variant(2.0), E_INVALIDARG, -1},
    };
    for (const auto& c : cases) {
        com::ComPtr<ICompositionGroup> found;
        EXPECT_EQ(groups->get_Item(c.index, found.put()), c.expected) << c.index.toString();
        if (c.item >= 0) {
            EXPECT_EQ(found.get(), members[std::size_t(c.item)].get()) << c.index.toString();
        }
    }
    EXPECT_EQ(groups->get_Item(com::Variant(LONG(1)), nullptr), E_INVALIDARG);
    ICompositionGroup* occupied = members[0].get();
    EXPECT_EQ(groups->get_Item(com::Variant(LONG(1)), &occupied), E_INVALIDARG);
}

TEST_F(CompositionGroupCollectionTest, ItemByIdFindsMembersOnly) {
    auto spectrum = datasetWith(rampCounts());
    auto groups = groupsOf(spectrum.get());
    auto group = groupOver(1, 2, 3);
    ASSERT_EQ(groups->Add(group.get()), S_OK);
    LONG id = 0;
    group->get_ID(&id);
    com::ComPtr<ICompositionGroup> found;
    EXPECT_EQ(groups->get_ItemByID(id, found.put()), S_OK);
    EXPECT_EQ(found.get(), group.get());
    com::ComPtr<ICompositionGroup> missing;
    EXPECT_EQ(groups->get_ItemByID(id + 1000, missing.put()), E_FAIL);
    EXPECT_EQ(groups->get_ItemByID(id, nullptr), E_INVALIDARG);
}

TEST_F(CompositionGroupCollectionTest, AddAndRemoveRules) {
    auto spectrum = datasetWith(rampCounts());
    auto other = datasetWith(rampCounts());
    auto groups = groupsOf(spectrum.get());
    auto otherGroups = groupsOf(other.get());
    auto group = groupOver(10, 12, 20);
    auto stranger = groupOver(10, 12, 20);
    const std::string withParent =
        "You cannot add a composition group with a parent to a spectrum dataset's collection of "
        "composition groups.";
    const std::string notMember =
        "Removal from Collection: object does not belong to this collection";
    struct Case {
        const char* name;
        ICompositionGroupCollection* collection;
        bool add;
        ICompositionGroup* group;
        HRESULT expected;
        std::string message;
        LONG countAfter;
    };
    const Case cases[] = {
        {"add free group", groups.get(), true, group.get(), S_OK, "", 1},
        {"add member again", groups.get(), true, group.get(), DISP_E_EXCEPTION, withParent, 1},
        {"add to another spectrum", otherGroups.get(), true, group.get(), DISP_E_EXCEPTION,
         withParent, 0},
        {"remove non-member", groups.get(), false, stranger.get(), DISP_E_EXCEPTION, notMember, 1},
        {"remove member", groups.get(), false, group.get(), S_OK, "", 0},
        {"remove it again", groups.get(), false, group.get(), DISP_E_EXCEPTION, notMember, 0},
        {"move to another spectrum", otherGroups.get(), true, group.get(), S_OK, "", 1},
        {"add null", groups.get(), true, nullptr, E_POINTER, "", 0},
        {"remove null", groups.get(), false, nullptr, E_POINTER, "", 0},
    };
    for (const auto& c : cases) {
        const HRESULT hr = c.add ? c.collection->Add(c.group) : c.collection->Remove(c.group);
        EXPECT_EQ(hr, c.expected) << c.name;
        EXPECT_EQ(lastErrorText(), c.message) << c.name;
        EXPECT_EQ(countOf(c.collection), c.countAfter) << c.name;
    }
    EXPECT_EQ(com::identity(parentOf(group.get()).get()), com::identity(other.get()));
    EXPECT_FALSE(parentOf(stranger.get()));
}

TEST_F(CompositionGroupCollectionTest, AddRefusesARegionOutsideTheSpectrum) {
    auto spectrum = datasetWith(rampCounts()); // 50 channels
    auto groups = groupsOf(spectrum.get());
    struct Case {
        const char* name;
        LONG high, mid, low;
        HRESULT expected;
    };
    const Case cases[] = {
        {"last channel", 40, 45, 49, S_OK},
        {"low at Npts", 40, 45, 50, E_INVALIDARG},
        {"negative high", -1, 5, 10, E_INVALIDARG},
        {"mid above high", 10, 5, 20, E_INVALIDARG},
        {"low above mid", 10, 20, 15, E_INVALIDARG},
        {"far outside", 1000, 1000, 1000, E_INVALIDARG},
    };
    LONG expectedCount = 0;
    for (const auto& c : cases) {
        auto group = groupOver(c.high, c.mid, c.low);
        EXPECT_EQ(groups->Add(group.get()), c.expected) << c.name;
        expectedCount += c.expected == S_OK ? 1 : 0;
        EXPECT_EQ(countOf(groups.get()), expectedCount) << c.name;
        EXPECT_EQ(bool(parentOf(group.get())), c.expected == S_OK) << c.name;
    }
}

TEST_F(CompositionGroupCollectionTest, AddBindsTheGroupToTheSpectrumsCounts) {
    const auto counts = rampCounts();
    auto spectrum = datasetWith(counts);
    auto groups = groupsOf(spectrum.get());
    auto group = groupOver(10, 12, 20);
    group->put_Area(77.0);
    ASSERT_EQ(groups->Add(group.get()), S_OK);
    EXPECT_EQ(com::identity(parentOf(group.get()).get()), com::identity(spectrum.get()));
    LONG npts = 0;
    LONG maximum = 0;
    LONG offset = 0;
    group->get_Npts(&npts);
    group->get_Maximum(&maximum);
    group->get_MaxOffset(&offset);
    EXPECT_EQ(npts, 11);
    const auto best = std::max_element(counts.begin() + 10, counts.begin() + 21);
    EXPECT_EQ(maximum, *best);
    EXPECT_EQ(offset, LONG(best - (counts.begin() + 10)));
    double area = 0;
    group->get_Area(&area);
    EXPECT_EQ(area, 77.0); // not recomputed
    auto* impl = groupImplOf(group.get());
    double be = 0;
    spectrum->BEofIndex(10, &be);
    EXPECT_EQ(impl->startEnergy(), be);
    EXPECT_EQ(impl->regionCounts(), std::vector<LONG>(counts.begin() + 10, counts.begin() + 21));
}

TEST_F(CompositionGroupCollectionTest, FirstChannelMaximumHasOffsetZero) {
    std::vector<LONG> counts(30, 10);
    counts[5] = 90;
    counts[9] = 90;
    auto spectrum = datasetWith(counts);
    auto group = groupOver(5, 5, 9);
    ASSERT_EQ(groupsOf(spectrum.get())->Add(group.get()), S_OK);
    LONG offset = -1;
    group->get_MaxOffset(&offset);
    EXPECT_EQ(offset, 0);
}

TEST_F(CompositionGroupCollectionTest, RemovedGroupSurvivesWhileHeld) {
    auto spectrum = datasetWith(rampCounts());
    auto groups = groupsOf(spectrum.get());
    auto group = groupOver(10, 12, 20);
    ASSERT_EQ(groups->Add(group.get()), S_OK);
    auto* spectrumImpl = implOf(spectrum.get());
    const LONG bound = spectrumImpl->m_dwRef;
    ASSERT_EQ(groups->Remove(group.get()), S_OK);
    EXPECT_EQ(spectrumImpl->m_dwRef, bound - 1); // the client's group reference went back
    EXPECT_FALSE(parentOf(group.get()));
    LONG npts = 0;
    EXPECT_EQ(group->get_Npts(&npts), S_OK);
}

TEST_F(CompositionGroupCollectionTest, EnumeratorTakenBeforeARemoveStillYieldsTheGroup) {
    auto spectrum = datasetWith(rampCounts());
    auto groups = groupsOf(spectrum.get());
    auto group = groupOver(10, 12, 20);
    ASSERT_EQ(groups->Add(group.get()), S_OK);
    com::ComPtr<IUnknown> unknown;
    ASSERT_EQ(groups->get__NewEnum(unknown.put()), S_OK);
    auto enumerator = unknown.query<IEnumVARIANT>();
    ASSERT_EQ(groups->Remove(group.get()), S_OK);
    com::Variant item;
    ULONG fetched = 0;
    EXPECT_EQ(enumerator->Next(1, &item, &fetched), S_OK);
    EXPECT_EQ(item.vt, VT_DISPATCH);
    EXPECT_EQ(com::identity(item.pdispVal), com::identity(group.get()));
}

TEST_F(CompositionGroupCollectionTest, InternalAddAndRemoveGroupMessages) {
    auto spectrum = datasetWith(rampCounts());
    auto* collection =
        dynamic_cast<TSpectrumDatasetImpl*>(implOf(spectrum.get()))->compositionGroups();
    ASSERT_NE(collection, nullptr);
    auto group = groupOver(10, 12, 20);
    EXPECT_EQ(collection->RemoveGroup(group.get()), DISP_E_EXCEPTION);
    EXPECT_EQ(lastErrorText(), "Composition Group is not a member of this collection");
    EXPECT_EQ(collection->AddGroup(group.get()), S_OK);
    EXPECT_EQ(collection->AddGroup(group.get()), DISP_E_EXCEPTION);
    EXPECT_EQ(lastErrorText(), "Composition Group is already a member of this collection");
    EXPECT_EQ(collection->AddGroup(nullptr), E_POINTER);
    EXPECT_EQ(collection->RemoveGroup(group.get()), S_OK);
    EXPECT_EQ(countOf(groupsOf(spectrum.get()).get()), 0);
}

TEST_F(CompositionGroupCollectionTest, CollectionIsLateBound) {
    auto spectrum = datasetWith(rampCounts());
    auto disp = spectrum.query<IDispatch>();
    const com::Variant groups = com::getProperty(disp.get(), "CompositionGroups");
    ASSERT_EQ(groups.vt, VT_DISPATCH);
    auto group = groupOver(10, 12, 20);
    com::Variant arg(group.query<IDispatch>().get());
    com::callMethod(groups.pdispVal, "Add", {&arg, 1});
    EXPECT_EQ(com::getProperty(groups.pdispVal, "Count").toLong(), 1);
    const com::Variant first = com::invoke(groups.pdispVal, 0, DISPATCH_PROPERTYGET,
                                           std::vector<com::Variant>{com::Variant(LONG(1))});
    EXPECT_EQ(com::identity(first.pdispVal), com::identity(group.get()));
    com::callMethod(groups.pdispVal, "Remove", {&arg, 1});
    EXPECT_EQ(com::getProperty(groups.pdispVal, "Count").toLong(), 0);
}

} // namespace
} // namespace mirl::testing
