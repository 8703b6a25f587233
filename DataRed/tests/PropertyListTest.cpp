#include "DataRed/PropertyListImpl.h"
#include "DataRed/tests/ServerFixture.h"
#include "DataRed/tests/TestOwner.h"
#include "platform/com/Error.h"

#include <gtest/gtest.h>

namespace mirl::testing {
namespace {

class PropertyListTest : public ServerTest {
protected:
    PropertyListTest() : m_owner(createTestOwner()) {
        com::check(m_owner->get_Properties(m_list.put()));
    }
    void add(const char* name, const com::Variant& value) {
        ASSERT_EQ(m_list->Add(com::Bstr(name).get(), value), S_OK) << name;
    }
    com::Variant item(const com::Variant& index, HRESULT expected = S_OK) {
        com::Variant out;
        EXPECT_EQ(m_list->get_Item(index, &out), expected) << index.toString();
        return out;
    }

    com::ComPtr<ITestOwner> m_owner;
    com::ComPtr<IPropertyList> m_list;
};

TEST_F(PropertyListTest, NamesAreCaseInsensitiveAndUnique) {
    add("Energy", com::Variant(1486.6));
    EXPECT_EQ(m_list->Add(com::Bstr("ENERGY").get(), com::Variant(1.0)), DISP_E_EXCEPTION);
    const auto info = com::takeErrorInfo();
    EXPECT_EQ(info.description, "PropertyList Add Error: Property already exists?");
    EXPECT_EQ(info.iid, IPropertyList::uuid);
    EXPECT_EQ(info.source, ""); // child-only classes are not registered
    EXPECT_DOUBLE_EQ(item(com::Variant("energy")).toDouble(), 1486.6);
}

TEST_F(PropertyListTest, PositionsFollowNameOrder) {
    add("b", com::Variant(LONG(2)));
    add("A", com::Variant(LONG(1)));
    add("c", com::Variant(LONG(3)));
    struct Case {
        LONG position;
        const char* name;
    };
    const Case cases[] = {{1, "A"}, {2, "b"}, {3, "c"}, {0, "A"}, {-3, "A"}};
    for (const auto& c : cases)
        EXPECT_EQ(item(com::Variant(c.position)).toString(), c.name) << c.position;
    EXPECT_EQ(item(com::Variant(SHORT(2))).toString(), "b");
    item(com::Variant(LONG(4)), E_FAIL);

    com::ComPtr<IUnknown> unknown;
    ASSERT_EQ(m_list->get__NewEnum(unknown.put()), S_OK);
    auto enumerator = unknown.query<IEnumVARIANT>();
    m_list->Add(com::Bstr("B2").get(), com::Variant(LONG(0))); // not seen by the enumerator
    com::Variant names[4];
    ULONG fetched = 0;
    EXPECT_EQ(enumerator->Next(4, names, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 3u);
    EXPECT_EQ(names[0].toString(), "A");
    EXPECT_EQ(names[1].toString(), "b");
    EXPECT_EQ(names[2].toString(), "c");
}

TEST_F(PropertyListTest, PastTheEndLeavesTheOutputUntouched) {
    add("a", com::Variant(LONG(1)));
    com::Variant out(LONG(77));
    EXPECT_EQ(m_list->get_Item(com::Variant(LONG(2)), &out), E_FAIL);
    EXPECT_EQ(out.toLong(), 77);
}

TEST_F(PropertyListTest, PutReplacesButNeverAdds) {
    add("a", com::Variant(LONG(1)));
    add("b", com::Variant(LONG(2)));
    EXPECT_EQ(m_list->put_Item(com::Variant(LONG(2)), com::Variant("two")), S_OK);
    EXPECT_EQ(item(com::Variant("B")).toString(), "two");
    EXPECT_EQ(m_list->put_Item(com::Variant("missing"), com::Variant(LONG(5))), E_INVALIDARG);
    EXPECT_EQ(m_list->put_Item(com::Variant(LONG(3)), com::Variant(LONG(5))), E_INVALIDARG);
    EXPECT_EQ(m_list->put_Item(com::Variant(2.0), com::Variant(LONG(5))), E_INVALIDARG);
    LONG count = 0;
    m_list->get_Count(&count);
    EXPECT_EQ(count, 2);
}

TEST_F(PropertyListTest, UnknownNamesAndOtherIndexTypes) {
    add("a", com::Variant(LONG(1)));
    com::Variant out(LONG(5));
    EXPECT_EQ(m_list->get_Item(com::Variant("nothing"), &out), E_INVALIDARG);
    EXPECT_TRUE(out.isEmpty());
    out = com::Variant(LONG(5));
    EXPECT_EQ(m_list->get_Item(com::Variant(2.0), &out), E_INVALIDARG);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(m_list->get_Item(com::Variant(LONG(1)), nullptr), E_POINTER);
    EXPECT_EQ(m_list->Add(com::Bstr("").get(), com::Variant(LONG(1))), E_INVALIDARG);
}

TEST_F(PropertyListTest, RemoveIsAlwaysByName) {
    add("x", com::Variant(LONG(1)));
    EXPECT_EQ(m_list->Remove(com::Variant(LONG(1))), E_INVALIDARG); // no property named "1"
    add("1", com::Variant(LONG(2)));
    EXPECT_EQ(m_list->Remove(com::Variant(LONG(1))), S_OK);
    EXPECT_EQ(m_list->Remove(com::Variant("X")), S_OK);
    EXPECT_EQ(m_list->Remove(com::Variant("X")), E_INVALIDARG);
    LONG count = -1;
    m_list->get_Count(&count);
    EXPECT_EQ(count, 0);
}

TEST_F(PropertyListTest, ValuesAreCopies) {
    VARIANT byRef{};
    LONG stored = 10;
    byRef.vt = VT_BYREF | VT_I4;
    byRef.plVal = &stored;
    ASSERT_EQ(m_list->Add(com::Bstr("n").get(), byRef), S_OK);
    stored = 20;
    EXPECT_EQ(item(com::Variant("n")).toLong(), 10);
}

TEST_F(PropertyListTest, HoldingOnlyTheListKeepsTheOwnerAlive) {
    const LONG before = lockCount();
    add("a", com::Variant(LONG(1)));
    m_owner.reset();
    EXPECT_EQ(lockCount(), before); // the owner and its children are still alive
    EXPECT_EQ(item(com::Variant("a")).toLong(), 1);
    EXPECT_EQ(m_list.detach()->Release(), 0u);
    EXPECT_LT(lockCount(), before);
}

TEST(WStrInsensitiveLess, FoldsToLowerCase) {
    const WStrInsensitiveLess less;
    EXPECT_FALSE(less(u"Energy", u"ENERGY"));
    EXPECT_FALSE(less(u"ENERGY", u"Energy"));
    EXPECT_TRUE(less(u"A", u"b"));
    EXPECT_TRUE(less(u"_x", u"a")); // '_' sorts before the lower-case letters
    EXPECT_TRUE(less(u"ab", u"ABC"));
}

} // namespace
} // namespace mirl::testing
