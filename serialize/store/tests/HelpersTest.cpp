#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "serialize/store/MdbUtilsDataset.h"
#include "serialize/store/PropertyAccess.h"
#include "serialize/store/basDeclares.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {

// A property list that behaves as the reduction server's: names without regard to letter case,
// Item of a missing name fails with an invalid argument, Add of a present name fails.
class FakePropertyList final : public IPropertyList {
public:
    virtual ~FakePropertyList() = default;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IUnknown::uuid || riid == IDispatch::uuid || riid == IPropertyList::uuid) {
            *ppv = static_cast<IPropertyList*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override { return --m_refs; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    HRESULT get_Count(LONG* count) override {
        *count = static_cast<LONG>(m_items.size());
        return S_OK;
    }
    HRESULT get_Item(VARIANT index, VARIANT* value) override {
        auto it = find(index);
        if (it == m_items.end())
            return E_INVALIDARG;
        return VariantCopy(value, &it->second);
    }
    HRESULT put_Item(VARIANT index, VARIANT value) override {
        if (refuse)
            return E_FAIL;
        auto it = find(index);
        if (it == m_items.end())
            return E_INVALIDARG;
        it->second = value;
        return S_OK;
    }
    HRESULT get__NewEnum(IUnknown**) override { return E_NOTIMPL; }
    HRESULT Add(BSTR entry, VARIANT value) override {
        if (refuse)
            return E_FAIL;
        const std::string key = lower(com::toUtf8(entry));
        if (m_items.count(key)) {
            com::setErrorInfo(IPropertyList::uuid, "",
                              "PropertyList Add Error: Property already exists?");
            return DISP_E_EXCEPTION;
        }
        m_items[key] = value;
        return S_OK;
    }
    HRESULT Remove(VARIANT) override { return E_NOTIMPL; }

    std::size_t size() const { return m_items.size(); }
    com::Variant at(const std::string& entry) const { return m_items.at(lower(entry)); }
    bool refuse = false;

private:
    static std::string lower(std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
    std::map<std::string, com::Variant>::iterator find(const VARIANT& index) {
        if (index.vt != VT_BSTR)
            return m_items.end();
        return m_items.find(lower(com::toUtf8(index.bstrVal)));
    }
    std::map<std::string, com::Variant> m_items;
    ULONG m_refs = 1;
};

TEST(SetProperty, AddsReplacesAndRefuses) {
    FakePropertyList list;
    EXPECT_TRUE(PropertyAccess::SetProperty(&list, com::Variant("Experiment"), com::Variant("E1")));
    EXPECT_TRUE(PropertyAccess::SetProperty(&list, com::Variant("EXPERIMENT"), com::Variant("E2")));
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(list.at("experiment").toString(), "E2");
    // An object reference replaces a plain value and the other way round.
    FakePropertyList other;
    EXPECT_TRUE(PropertyAccess::SetProperty(&list, com::Variant("Experiment"),
                                            com::Variant(static_cast<IDispatch*>(&other))));
    EXPECT_EQ(list.at("Experiment").vt, VT_DISPATCH);
    EXPECT_TRUE(
        PropertyAccess::SetProperty(&list, com::Variant("Experiment"), com::Variant(LONG(3))));
    EXPECT_EQ(list.at("Experiment").toLong(), 3);
    for (const com::Variant& key : {com::Variant(""), com::Variant(), com::Variant::null()})
        EXPECT_FALSE(PropertyAccess::SetProperty(&list, key, com::Variant("x")));
    EXPECT_EQ(list.size(), 1u);
    EXPECT_FALSE(PropertyAccess::SetProperty(nullptr, com::Variant("a"), com::Variant("x")));
    list.refuse = true;
    EXPECT_FALSE(PropertyAccess::SetProperty(&list, com::Variant("new"), com::Variant("x")));
    EXPECT_FALSE(PropertyAccess::SetProperty(&list, com::Variant("Experiment"), com::Variant("x")));
    EXPECT_FALSE(com::takeErrorInfo().present);
}

TEST(TryGetProperty, GivesTheEntryOrLeavesTheValue) {
    FakePropertyList record; // outlives the list that holds it
    FakePropertyList list;
    list.Add(com::Bstr("SrcEnergy").get(), com::Variant(1253.6));
    list.Add(com::Bstr("pos_table").get(), com::Variant(static_cast<IDispatch*>(&record)));
    com::Variant value("untouched");
    ASSERT_TRUE(PropertyAccess::TryGetProperty(&list, com::Variant("SRCENERGY"), value));
    EXPECT_EQ(value.vt, VT_R8);
    EXPECT_DOUBLE_EQ(value.dblVal, 1253.6);
    ASSERT_TRUE(PropertyAccess::TryGetProperty(&list, com::Variant("pos_table"), value));
    ASSERT_EQ(value.vt, VT_DISPATCH);
    EXPECT_EQ(value.pdispVal, static_cast<IDispatch*>(&record)); // the reference itself

    value = com::Variant("untouched");
    EXPECT_FALSE(PropertyAccess::TryGetProperty(&list, com::Variant("Color"), value));
    EXPECT_FALSE(PropertyAccess::TryGetProperty(nullptr, com::Variant("Color"), value));
    EXPECT_EQ(value.toString(), "untouched");
    EXPECT_FALSE(com::takeErrorInfo().present);

    EXPECT_EQ(
        PropertyAccess::GetPropertyOr(&list, com::Variant("Color"), com::Variant(LONG(0))).toLong(),
        0);
    const auto energy =
        PropertyAccess::GetPropertyOr(&list, com::Variant("SrcEnergy"), com::Variant(SHORT(1487)));
    EXPECT_EQ(energy.vt, VT_R8) << "a stored value keeps its own type";
    EXPECT_EQ(
        PropertyAccess::GetPropertyOr(nullptr, com::Variant("SrcEnergy"), com::Variant(SHORT(1487)))
            .vt,
        VT_I2);
}

TEST(TryGetProperty, FindsAnEntryWhoseValueIsEmpty) {
    FakePropertyList list;
    list.Add(com::Bstr("EtchTime").get(), com::Variant());
    com::Variant value("untouched");
    ASSERT_TRUE(PropertyAccess::TryGetProperty(&list, com::Variant("etchtime"), value));
    EXPECT_EQ(value.vt, VT_EMPTY);
    EXPECT_EQ(
        PropertyAccess::GetPropertyOr(&list, com::Variant("EtchTime"), com::Variant(LONG(0))).vt,
        VT_EMPTY)
        << "the entry, not the default";
}

TEST(Nz, ReplacesOnlyNull) {
    struct Case {
        com::Variant value;
        com::Variant fallback;
        com::Variant expected;
    };
    const Case cases[] = {{com::Variant::null(), com::Variant(""), com::Variant("")},
                          {com::Variant(), com::Variant(""), com::Variant()},
                          {com::Variant::null(), com::Variant::null(), com::Variant::null()},
                          {com::Variant(LONG(0)), com::Variant(LONG(-1)), com::Variant(LONG(0))},
                          {com::Variant(""), com::Variant("x"), com::Variant("")},
                          {com::Variant::null(), com::Variant(LONG(-1)), com::Variant(LONG(-1))}};
    for (const auto& c : cases) {
        const com::Variant got = basDeclares::Nz(c.value, c.fallback);
        EXPECT_EQ(got.vt, c.expected.vt);
        if (!got.isNull() && !got.isEmpty()) {
            EXPECT_EQ(got.toString(), c.expected.toString());
        }
    }
}

struct ITestExtended : IUnknown {
    static constexpr IID uuid = com::guid("5A2E9C10-7B3D-4E55-9A21-0C4B6F7D8E90");
    virtual HRESULT Probe() = 0;
};

class Extended final : public ITestExtended {
public:
    virtual ~Extended() = default;
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IUnknown::uuid || riid == ITestExtended::uuid) {
            *ppv = static_cast<ITestExtended*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT Probe() override { return S_OK; }
    ULONG refs = 1;
};

TEST(AsSpectrumDataset2, GivesTheInterfaceOrNone) {
    Extended extended;
    auto found = MdbUtils::AsSpectrumDataset2<ITestExtended>(&extended);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Probe(), S_OK);
    found.reset();
    EXPECT_EQ(extended.refs, 1u);
    FakePropertyList plain;
    EXPECT_FALSE(MdbUtils::AsSpectrumDataset2<ITestExtended>(static_cast<IPropertyList*>(&plain)));
    EXPECT_FALSE(MdbUtils::AsSpectrumDataset2<ITestExtended>(nullptr));
}

} // namespace
