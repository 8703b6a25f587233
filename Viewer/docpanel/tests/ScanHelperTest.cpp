// The scan item sorting callbacks: later times compare 1 and every other pair -1, a swap trades
// all four fields, a collection swap trades two members in either order and drops their keys.
#include "Viewer/docpanel/ScanHelper.h"

#include "Viewer/MirlViewerModule.h"
#include "Viewer/tests/FakeDispatch.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/vb/Collection.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using viewer::CScanHelper;
using viewer::ScanItem;

namespace {

// Checks the three sorting callbacks twice, first as static functions on plain ScanItem values and
// then through the COM object that wraps them. Compare looks at the time alone, Swap trades
// contents in place, and CollectionSwap works on a collection with positions counted from 1. The
// COM calls take their arguments by address and report failure through the HRESULT.
TEST(ScanHelperTest, CompareNeverAnswersEqual) {
    const ScanItem early{DATE(100.0), "a", 1, "x"};
    const ScanItem late{DATE(100.5), "b", 2, "y"};
    EXPECT_EQ(CScanHelper::Compare(late, early), 1);
    EXPECT_EQ(CScanHelper::Compare(early, late), -1);
    // Equal time with every other field different. Both argument orders give -1, so exchanging the
    // arguments does not turn the sign round, and a caller can rely on 1 alone, which means
    // strictly later.
    const ScanItem same{DATE(100.0), "c", 3, "z"};
    EXPECT_EQ(CScanHelper::Compare(early, same), -1);
    EXPECT_EQ(CScanHelper::Compare(same, early), -1);
}

TEST(ScanHelperTest, SwapTradesEveryField) {
    // The two items differ in all four fields, so a field that was not traded would show.
    ScanItem a{DATE(1.0), "a", 1, "x"};
    ScanItem b{DATE(2.0), "b", 2, "y"};
    CScanHelper::Swap(a, b);
    EXPECT_EQ(a.STime.value, 2.0);
    EXPECT_EQ(a.name, "b");
    EXPECT_EQ(a.Seq, 2);
    EXPECT_EQ(a.LType, "y");
    EXPECT_EQ(b.name, "a");
    EXPECT_EQ(b.Seq, 1);
}

// Lists the members in their order as text, so a whole collection can be compared at once.
// Positions run from 1 to the count, both included.
std::vector<std::string> members(IVBCollection& c) {
    LONG count = 0;
    com::check(c.get_Count(&count));
    std::vector<std::string> result;
    for (LONG i = 1; i <= count; ++i) {
        com::Variant item;
        com::check(c.Item(com::Variant(i), item.out()));
        result.push_back(item.toString());
    }
    return result;
}

TEST(ScanHelperTest, CollectionSwapTradesTwoMembersAndDropsKeys) {
    struct Case {
        int32_t i;
        int32_t j;
        std::vector<std::string> expected;
    };
    // The second case repeats the first with the positions exchanged and must give the same order:
    // b and d trade places, so a b c d becomes a d c b. Equal positions leave the collection as it
    // is.
    const Case cases[] = {{2, 4, {"a", "d", "c", "b"}},
                          {4, 2, {"a", "d", "c", "b"}},
                          {1, 2, {"b", "a", "c", "d"}},
                          {3, 3, {"a", "b", "c", "d"}}};
    // This error value is how COM marks an optional argument as omitted; here it stands for the
    // Before and After positions of Add, so members are appended.
    const com::Variant none = com::Variant::error(DISP_E_PARAMNOTFOUND);
    for (const Case& c : cases) {
        const auto collection = vb::NewCollection();
        for (const char* text : {"a", "b", "c", "d"})
            com::check(collection->Add(com::Variant(text), com::Variant(text), none, none));
        CScanHelper::CollectionSwap(*collection, c.i, c.j);
        EXPECT_EQ(members(*collection), c.expected) << c.i << "," << c.j;
        com::Variant item;
        const HRESULT byKey = collection->Item(com::Variant("b"), item.out());
        // Member b, at position 2, takes part in every real swap of the table, so its key must be
        // gone afterwards. With 3 and 3 nothing moves and the key still finds it.
        EXPECT_EQ(SUCCEEDED(byKey), c.i == c.j) << c.i << "," << c.j;
    }
}

// The automation object of the library's class table, held through ISortHelper, on scan items
// that answer their fields by name. It has no registration: other programs cannot create it.
TEST(ScanHelperTest, TheClassTableHandsOutTheCallbacksThroughISortHelper) {
    com::ComPtr<IClassFactory> factory;
    ASSERT_EQ(viewer::mirlViewerModule().getClassObject(COCLASS_CScanHelper.clsid,
                                                        IClassFactory::uuid, factory.putVoid()),
              S_OK);
    com::ComPtr<ISortHelper> helper;
    ASSERT_EQ(factory->CreateInstance(nullptr, ISortHelper::uuid, helper.putVoid()), S_OK);
    // The same object must answer to both interfaces, its default one and ISortHelper.
    com::ComPtr<_CScanHelper> byDefault;
    EXPECT_EQ(helper->QueryInterface(_CScanHelper::uuid, byDefault.putVoid()), S_OK);

    // Builds an item whose four fields are reached by name through IDispatch, unlike the ScanItem
    // structure used above.
    const auto item = [](double time, const char* name, LONG seq, const char* type) {
        auto object = viewertest::FakeDispatch::create({"STime", "name", "Seq", "LType"});
        com::putProperty(object.get(), "STime", com::Variant(DATE(time)));
        com::putProperty(object.get(), "name", com::Variant(name));
        com::putProperty(object.get(), "Seq", com::Variant(seq));
        com::putProperty(object.get(), "LType", com::Variant(type));
        return object;
    };
    const auto early = item(100.0, "a", 1, "x");
    const auto late = item(100.5, "b", 2, "y");
    com::Variant a(static_cast<IDispatch*>(early.get()));
    com::Variant b(static_cast<IDispatch*>(late.get()));
    SHORT order = 0;
    ASSERT_EQ(helper->Compare(&b, &a, &order), S_OK);
    EXPECT_EQ(order, 1);
    // An item compared with itself has equal times and gives -1 here too, never 0.
    ASSERT_EQ(helper->Compare(&a, &a, &order), S_OK);
    EXPECT_EQ(order, -1);

    // Swap trades the field values inside the two objects. The checks therefore read through early
    // and late, which still point to the same objects: early now carries the name b, and late the
    // time 100.0.
    ASSERT_EQ(helper->Swap(&a, &b), S_OK);
    EXPECT_EQ(com::getProperty(early.get(), "name").toString(), "b");
    EXPECT_EQ(com::getProperty(early.get(), "Seq").toLong(), 2);
    EXPECT_EQ(com::getProperty(late.get(), "LType").toString(), "x");
    EXPECT_EQ(com::getProperty(late.get(), "STime").toDate().value, 100.0);

    const auto collection = vb::NewCollection();
    const com::Variant none = com::Variant::error(DISP_E_PARAMNOTFOUND);
    for (const char* text : {"a", "b", "c"})
        com::check(collection->Add(com::Variant(text), none, none, none));
    IDispatch* col = collection.get();
    // The positions are variables because the interface takes them by address.
    LONG i = 1;
    LONG j = 3;
    ASSERT_EQ(helper->CollectionSwap(&col, &i, &j), S_OK);
    EXPECT_EQ(members(*collection), (std::vector<std::string>{"c", "b", "a"}));

    // A number is not an object with fields, so the call must return a failure code and not let an
    // exception out.
    com::Variant notAnItem(LONG(3));
    EXPECT_TRUE(FAILED(helper->Compare(&notAnItem, &a, &order)));
}

} // namespace
