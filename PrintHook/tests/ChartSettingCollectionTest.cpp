#include "PrintHook/tests/ChartPrefsServerFixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace chartprefstest {
namespace {

class ChartSettingCollectionTest : public ChartPrefsTest {
protected:
    ChartSettingCollectionTest() {
        for (const char* name : {"Wk", "Pr", "Ch"})
            createSetting(m_manager.get(), name);
    }

    // The name of the setting Item answers for the index, or the failure.
    std::string itemName(const VARIANT& index) const {
        com::ComPtr<IUserChartSetting> setting;
        const HRESULT hr = settingsOf(m_manager.get())->get_Item(index, setting.put());
        if (FAILED(hr))
            return "failed " + std::to_string(hr);
        return nameOf(setting.get());
    }

    static std::vector<std::string> namesOf(IEnumVARIANT* items) {
        std::vector<std::string> names;
        com::Variant item;
        while (items->Next(1, item.out(), nullptr) == S_OK) {
            EXPECT_EQ(item.vt, VT_DISPATCH);
            names.push_back(com::getProperty(item.pdispVal, "Name").toString());
        }
        return names;
    }

    com::ComPtr<IChartSettingManager> m_manager = newManager();
};

TEST_F(ChartSettingCollectionTest, ItemByPositionCountsFromOneAndClampsAtTheFront) {
    struct Case {
        com::Variant index;
        std::string expected;
    };
    const std::string pastEnd = "failed " + std::to_string(E_FAIL);
    const Case cases[] = {
        {com::Variant(LONG(1)), "Wk"},  {com::Variant(LONG(3)), "Ch"},
        {com::Variant(SHORT(2)), "Pr"}, {com::Variant(LONG(4)), pastEnd},
        {com::Variant(LONG(0)), "Wk"},  {com::Variant(LONG(-5)), "Wk"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(itemName(c.index), c.expected) << c.index.toString();
    LONG count = 0;
    ASSERT_EQ(settingsOf(m_manager.get())->get_Count(&count), S_OK);
    EXPECT_EQ(count, 3);
}

TEST_F(ChartSettingCollectionTest, ItemByNameAndOtherIndexTypes) {
    const std::string notFound = "failed " + std::to_string(E_FAIL);
    const std::string invalid = "failed " + std::to_string(E_INVALIDARG);
    EXPECT_EQ(itemName(com::Variant("Pr")), "Pr");
    EXPECT_EQ(itemName(com::Variant("cH")), "Ch");
    EXPECT_EQ(itemName(com::Variant("Other")), notFound);
    EXPECT_EQ(itemName(com::Variant("")), notFound);
    EXPECT_EQ(itemName(com::Variant(2.0)), invalid);
    EXPECT_EQ(itemName(com::Variant(true)), invalid);
    EXPECT_FALSE(com::takeErrorInfo().present); // Item fails without error text

    IUserChartSetting** none = nullptr;
    EXPECT_EQ(settingsOf(m_manager.get())->get_Item(com::Variant(LONG(1)), none), E_POINTER);
    EXPECT_EQ(settingsOf(m_manager.get())->get_Count(nullptr), E_POINTER);
}

TEST_F(ChartSettingCollectionTest, EmptyCollectionHasNoPosition) {
    for (const char* name : {"Wk", "Pr", "Ch"})
        ASSERT_EQ(m_manager->Remove(com::Bstr(name).get()), S_OK);
    const std::string notFound = "failed " + std::to_string(E_FAIL);
    for (const LONG position : {1, 0, -1})
        EXPECT_EQ(itemName(com::Variant(position)), notFound) << position;
}

// The enumerator walks a snapshot in list order: settings added later are not in it.
TEST_F(ChartSettingCollectionTest, EnumeratorWalksASnapshotInListOrder) {
    com::ComPtr<IUnknown> unknown;
    ASSERT_EQ(settingsOf(m_manager.get())->get__NewEnum(unknown.put()), S_OK);
    const auto items = unknown.query<IEnumVARIANT>();
    ASSERT_TRUE(items);
    createSetting(m_manager.get(), "Late");

    com::ComPtr<IEnumVARIANT> clone;
    ASSERT_EQ(items->Clone(clone.put()), S_OK);
    EXPECT_EQ(namesOf(items.get()), (std::vector<std::string>{"Wk", "Pr", "Ch"}));
    EXPECT_EQ(items->Skip(1), S_FALSE);
    ASSERT_EQ(items->Reset(), S_OK);
    EXPECT_EQ(items->Skip(3), S_OK);
    EXPECT_EQ(namesOf(clone.get()), (std::vector<std::string>{"Wk", "Pr", "Ch"}));

    VARIANT two[2];
    ULONG fetched = 7;
    ASSERT_EQ(clone->Reset(), S_OK);
    EXPECT_EQ(clone->Next(2, two, nullptr), E_POINTER);
    EXPECT_EQ(clone->Next(2, two, &fetched), S_OK);
    EXPECT_EQ(fetched, 2u);
    VariantClear(&two[0]);
    VariantClear(&two[1]);
}

} // namespace
} // namespace chartprefstest
