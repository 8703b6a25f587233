#include "DataRed/XRaySatelliteGroupImpl.h"
#include "DataRed/XRaySatelliteImpl.h"
#include "DataRed/tests/ServerFixture.h"
#include "common/Exception.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace mirl::testing {
namespace {

class XRaySatelliteTest : public ServerTest {};

template <typename T, typename I> com::ComPtr<I> createAsClient() {
    com::ComPtr<I> object;
    com::check(com::createAggregatable<T>(nullptr, I::uuid, object.putVoid()));
    return object;
}

ULONG refCount(IUnknown* p) {
    p->AddRef();
    return p->Release();
}

struct SatelliteValues {
    std::string name;
    double separation = 0;
    double pct = 0;
};

SatelliteValues valuesOf(IXraySatellite* satellite) {
    SatelliteValues values;
    com::Bstr name;
    EXPECT_EQ(satellite->get_Name(&name), S_OK);
    EXPECT_EQ(satellite->get_Separation(&values.separation), S_OK);
    EXPECT_EQ(satellite->get_IntensityPct(&values.pct), S_OK);
    values.name = name.str();
    return values;
}

SatelliteValues itemOf(IXRaySatelliteGroup* group, const com::Variant& index, bool adjusted) {
    com::ComPtr<IXraySatellite> satellite;
    const HRESULT hr = adjusted ? group->get_AdjustedItem(index, satellite.put())
                                : group->get_Item(index, satellite.put());
    EXPECT_EQ(hr, S_OK);
    return satellite ? valuesOf(satellite.get()) : SatelliteValues{};
}

com::ComPtr<IXRaySatelliteGroup> aluminium() {
    return createBuiltinSatelliteGroup(SrcAl);
}

TEST_F(XRaySatelliteTest, ClientCreatedSatelliteIsEmpty) {
    auto satellite = createAsClient<TXRaySatelliteImpl, IXraySatellite>();
    const SatelliteValues values = valuesOf(satellite.get());
    EXPECT_EQ(values.name, "");
    EXPECT_EQ(values.separation, 0);
    EXPECT_EQ(values.pct, 0);
    EXPECT_EQ(satellite->get_Name(nullptr), E_POINTER);
    EXPECT_EQ(satellite->get_IntensityPct(nullptr), E_POINTER);
}

TEST_F(XRaySatelliteTest, ClientCreatedGroupRefusesEveryMember) {
    auto group = createAsClient<TXRaySatelliteGroupImpl, IXRaySatelliteGroup>();
    LONG count = 0;
    double value = 0;
    EnumSatelliteFilterMode mode{};
    com::Bstr text;
    IXraySatellite* satellite = nullptr;
    const std::function<HRESULT()> members[] = {
        [&] { return group->get_Count(&count); },
        [&] { return group->get_Item(com::Variant(LONG(1)), &satellite); },
        [&] { return group->get_AdjustedItem(com::Variant(LONG(1)), &satellite); },
        [&] { return group->get_Source(&text); },
        [&] { return group->get_SourceEnergy(&value); },
        [&] { return group->get_filterMode(&mode); },
        [&] { return group->put_filterMode(FilterModeAdjust); },
        [&] { return group->get_FilterCoefm(&value); },
        [&] { return group->put_FilterCoefm(1); },
        [&] { return group->get_FilterCoefb(&value); },
        [&] { return group->put_FilterCoefb(1); },
        [&] { return group->Serialize(&text); },
        [&] { return group->AddSatellite(com::Bstr("A").get(), 1, 1); },
        [&] { return group->get_Count(nullptr); },
    };
    for (std::size_t i = 0; i < std::size(members); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(members[i](), DISP_E_EXCEPTION);
        const auto info = com::takeErrorInfo();
        EXPECT_EQ(info.description, "Use of satellite group before it is initialized");
        EXPECT_EQ(info.iid, IXRaySatelliteGroup::uuid);
    }
    void* set = reinterpret_cast<void*>(1);
    EXPECT_EQ(group->QueryInterface(IID_NULL, &set), E_NOINTERFACE);
    EXPECT_EQ(set, nullptr);
    EXPECT_EQ(satelliteSetOf(group.get()), nullptr);
}

TEST_F(XRaySatelliteTest, InterfacesAnsweredWithoutErrorInfoSupport) {
    auto satellite = createAsClient<TXRaySatelliteImpl, IXraySatellite>();
    auto group = aluminium();
    EXPECT_TRUE(satellite.query<IDispatch>());
    EXPECT_TRUE(group.query<IDispatch>());
    EXPECT_FALSE(satellite.query<ISupportErrorInfo>());
    EXPECT_FALSE(group.query<ISupportErrorInfo>());
    EXPECT_FALSE(group.query<IXraySatellite>());
}

TEST_F(XRaySatelliteTest, NullIidAnswersTheInternalSetWithoutAReference) {
    auto group = aluminium();
    auto* impl = static_cast<TXRaySatelliteGroupImpl*>(group.get());
    const ULONG before = refCount(group.get());
    void* set = nullptr;
    ASSERT_EQ(group->QueryInterface(IID_NULL, &set), S_OK);
    EXPECT_EQ(refCount(group.get()), before);
    TSatelliteGroup* internal = satelliteSetOf(group.get());
    ASSERT_NE(internal, nullptr);
    EXPECT_EQ(internal, impl->satelliteSet());
    EXPECT_EQ(static_cast<TSatelliteSetHandle*>(static_cast<IUnknown*>(set))->set, internal);
    EXPECT_EQ(refCount(group.get()), before);

    ASSERT_EQ(group->put_filterMode(FilterModeAdjust), S_OK);
    EXPECT_EQ(internal->filterMode(), FilterModeAdjust);
    EXPECT_EQ(internal->Count(), 6);
    double separation = 0;
    double intensity = 0;
    internal->get_adjusted_item_values(5, separation, intensity);
    EXPECT_DOUBLE_EQ(separation, 70);
    EXPECT_DOUBLE_EQ(intensity, 0.029 * 70);
}

TEST_F(XRaySatelliteTest, InvalidFilterModeIsStoredAndRefusedByTheAdjustedValues) {
    auto group = aluminium();
    ASSERT_EQ(group->put_filterMode(EnumSatelliteFilterMode(7)), S_OK);
    EnumSatelliteFilterMode mode{};
    ASSERT_EQ(group->get_filterMode(&mode), S_OK);
    EXPECT_EQ(mode, 7);
    double separation = 0;
    double intensity = 0;
    try {
        satelliteSetOf(group.get())->get_adjusted_item_values(0, separation, intensity);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "TSatelliteGroup: invalid filter mode in get_adjusted_item_values");
    }
    EXPECT_DOUBLE_EQ(itemOf(group.get(), com::Variant(LONG(2)), true).pct, 7.8);
}

TEST_F(XRaySatelliteTest, ItemFindsByNameOrOneBasedPosition) {
    struct Case {
        com::Variant index;
        const char* name;
    };
    const Case cases[] = {
        {com::Variant(LONG(2)), "AlKa3"},      {com::Variant("alka3"), "AlKa3"},
        {com::Variant(LONG(1)), "AlKaPrime"},  {com::Variant(LONG(0)), "AlKaPrime"},
        {com::Variant(LONG(-4)), "AlKaPrime"}, {com::Variant(LONG(6)), "AlKBeta"},
        {com::Variant(SHORT(3)), "AlKa4"},     {com::Variant(2.0), "AlKa3"},
    };
    auto group = aluminium();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(itemOf(group.get(), c.index, false).name, c.name);
        EXPECT_EQ(itemOf(group.get(), c.index, true).name, c.name);
    }
    const SatelliteValues byName = itemOf(group.get(), com::Variant("AlKa3"), false);
    EXPECT_DOUBLE_EQ(byName.separation, 9.6);
    EXPECT_DOUBLE_EQ(byName.pct, 7.8);
}

TEST_F(XRaySatelliteTest, ItemFailures) {
    auto group = aluminium();
    auto empty = createSatelliteGroup("X", 1, FilterModeNone, 1, 0);
    auto other = createAsClient<TXRaySatelliteImpl, IXraySatellite>();
    IXraySatellite* occupied = other.get();
    IXraySatellite* none = nullptr;
    struct Case {
        const char* what;
        std::function<HRESULT()> call;
        HRESULT expected;
    };
    const Case cases[] = {
        {"past the end", [&] { return group->get_Item(com::Variant(LONG(7)), &none); },
         E_INVALIDARG},
        {"empty group", [&] { return empty->get_AdjustedItem(com::Variant(LONG(1)), &none); },
         E_INVALIDARG},
        {"Item null output", [&] { return group->get_Item(com::Variant(LONG(1)), nullptr); },
         E_INVALIDARG},
        {"AdjustedItem null output",
         [&] { return group->get_AdjustedItem(com::Variant(LONG(1)), nullptr); }, E_POINTER},
        {"Item occupied output", [&] { return group->get_Item(com::Variant(LONG(1)), &occupied); },
         E_INVALIDARG},
        {"AdjustedItem occupied output",
         [&] { return group->get_AdjustedItem(com::Variant(LONG(1)), &occupied); }, E_INVALIDARG},
        {"not a number", [&] { return group->get_Item(com::Variant::null(), &none); },
         DISP_E_TYPEMISMATCH},
        {"Count null output", [&] { return group->get_Count(nullptr); }, E_POINTER},
        {"Serialize null output", [&] { return group->Serialize(nullptr); }, E_POINTER},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), c.expected) << c.what;
        EXPECT_EQ(none, nullptr) << c.what;
        EXPECT_EQ(occupied, other.get()) << c.what;
    }
    EXPECT_EQ(group->get_Item(com::Variant("AlKa9"), &none), DISP_E_EXCEPTION);
    EXPECT_EQ(com::takeErrorInfo().description, "Satellite AlKa9 not found in group AlKa");
    IUnknown* enumerator = group.get();
    EXPECT_EQ(group->get__NewEnum(&enumerator), E_NOTIMPL);
    EXPECT_EQ(enumerator, nullptr);
}

TEST_F(XRaySatelliteTest, AdjustedItemFollowsTheFilterAndCopiesStayIndependent) {
    auto group = aluminium();
    com::ComPtr<IXraySatellite> before;
    ASSERT_EQ(group->get_AdjustedItem(com::Variant(LONG(2)), before.put()), S_OK);
    EXPECT_DOUBLE_EQ(valuesOf(before.get()).pct, 7.8);
    group->put_filterMode(FilterModeAdjust);
    group->put_FilterCoefm(0.01);
    group->put_FilterCoefb(0.5);
    EXPECT_DOUBLE_EQ(itemOf(group.get(), com::Variant("AlKa3"), true).pct, 4.6488);
    EXPECT_DOUBLE_EQ(itemOf(group.get(), com::Variant("AlKa3"), false).pct, 7.8);
    EXPECT_DOUBLE_EQ(valuesOf(before.get()).pct, 7.8);

    auto mono = createBuiltinSatelliteGroup(SrcMono);
    for (LONG i = 1; i <= 6; ++i) {
        EXPECT_EQ(itemOf(mono.get(), com::Variant(i), true).pct, 0);
        EXPECT_GT(itemOf(mono.get(), com::Variant(i), false).pct, 0);
    }
}

TEST_F(XRaySatelliteTest, BuiltinCreatorCoversEverySource) {
    struct Case {
        int source;
        const char* name;
        double energy;
        EnumSatelliteFilterMode mode;
    };
    const Case cases[] = {
        {SrcMono, "Mono", 1486.6, FilterModeMono}, {SrcAl, "AlKa", 1486.6, FilterModeNone},
        {SrcMg, "MgKa", 1253.6, FilterModeNone},   {SrcAg, "AgKa", 2984.3, FilterModeNone},
        {SrcMo, "Mo", 2293.2, FilterModeNone},     {SrcSi, "Si", 1739.0, FilterModeNone},
        {SrcTi, "Ti", 4510.0, FilterModeNone},     {SrcZr, "Zr", 2042.4, FilterModeNone},
        {SrcHeI, "HeI", 21.22, FilterModeNone},    {SrcHeII, "HeII", 40.8, FilterModeNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto group = createBuiltinSatelliteGroup(EnumXraySources(c.source));
        ASSERT_TRUE(group);
        com::Bstr source;
        double energy = 0;
        EnumSatelliteFilterMode mode{};
        LONG count = 0;
        EXPECT_EQ(group->get_Source(&source), S_OK);
        EXPECT_EQ(source.str(), c.name);
        EXPECT_EQ(group->get_SourceEnergy(&energy), S_OK);
        EXPECT_DOUBLE_EQ(energy, c.energy);
        EXPECT_EQ(group->get_filterMode(&mode), S_OK);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(group->get_Count(&count), S_OK);
        EXPECT_EQ(count, 6);
    }
    EXPECT_FALSE(createBuiltinSatelliteGroup(EnumXraySources(10)));
    EXPECT_FALSE(createBuiltinSatelliteGroup(EnumXraySources(-1)));
}

TEST_F(XRaySatelliteTest, GroupsBuiltByClientsReadBackFromTheirText) {
    auto group = createSatelliteGroup("Custom", 1000, FilterModeAdjust, 0.02, 0.1);
    com::Bstr text;
    ASSERT_EQ(group->Serialize(&text), S_OK);
    EXPECT_EQ(text.str(), "XraySource=Custom;SourceEnergy=1000;FilterMode=2;Satellites=;"
                          "Coef_m=0.02;Coef_b=0.1;");
    auto back = createSatelliteGroupFromString(text.str());
    LONG count = -1;
    ASSERT_EQ(back->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);

    ASSERT_EQ(group->AddSatellite(com::Bstr("K3").get(), 9.5, 6.25), S_OK);
    EXPECT_EQ(group->AddSatellite(com::Bstr("K,4").get(), 1, 1), DISP_E_EXCEPTION);
    EXPECT_EQ(com::takeErrorInfo().description,
              "Satellite name \"K,4\" may not contain any of ;=,}");
    ASSERT_EQ(group->Serialize(&text), S_OK);
    back = createSatelliteGroupFromString(text.str());
    com::Bstr again;
    ASSERT_EQ(back->Serialize(&again), S_OK);
    EXPECT_EQ(again.str(), text.str());
    EXPECT_DOUBLE_EQ(itemOf(back.get(), com::Variant("k3"), false).pct, 6.25);
}

TEST_F(XRaySatelliteTest, CreatorsReportTheirFailures) {
    try {
        createSatelliteGroupFromString("XraySource=A;SourceEnergy=1");
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "TSatellite group incompletely specified in string");
    }
    EXPECT_THROW(createSatelliteGroup("A;B", 1, FilterModeNone, 1, 0), Exception);

    auto group = aluminium();
    auto* impl = static_cast<TXRaySatelliteGroupImpl*>(group.get());
    try {
        impl->Initialize(std::make_unique<TSatelliteGroup>());
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(
            e.what(),
            "TXRaySatelliteGroupImpl: attempt to initialize an already initialized object");
    }
    LONG count = 0;
    group->get_Count(&count);
    EXPECT_EQ(count, 6);
}

TEST_F(XRaySatelliteTest, LateBoundClientsReachMembersByName) {
    auto group = aluminium();
    auto disp = group.query<IDispatch>();
    ASSERT_TRUE(disp);
    EXPECT_EQ(com::getProperty(disp.get(), "count").toLong(), 6);
    EXPECT_EQ(com::getProperty(disp.get(), "Source").toString(), "AlKa");
    EXPECT_DOUBLE_EQ(com::getProperty(disp.get(), "SourceEnergy").toDouble(), 1486.6);

    const com::Variant byName[] = {com::Variant("AlKa3")};
    com::Variant item = com::getProperty(disp.get(), "Item", byName);
    ASSERT_EQ(item.vt, VT_DISPATCH);
    EXPECT_EQ(com::getProperty(item.pdispVal, "Name").toString(), "AlKa3");
    EXPECT_DOUBLE_EQ(com::getProperty(item.pdispVal, "Separation").toDouble(), 9.6);
    EXPECT_DOUBLE_EQ(com::getProperty(item.pdispVal, "IntensityPct").toDouble(), 7.8);
    EXPECT_THROW(com::putProperty(item.pdispVal, "Name", com::Variant("X")), com::Error);

    com::putProperty(disp.get(), "filterMode", com::Variant(LONG(FilterModeAdjust)));
    com::putProperty(disp.get(), "FilterCoefm", com::Variant(0.01));
    com::putProperty(disp.get(), "FilterCoefb", com::Variant("0.5"));
    EXPECT_EQ(com::getProperty(disp.get(), "filterMode").toLong(), FilterModeAdjust);
    const com::Variant second[] = {com::Variant(LONG(2))};
    item = com::getProperty(disp.get(), "AdjustedItem", second);
    EXPECT_DOUBLE_EQ(com::getProperty(item.pdispVal, "IntensityPct").toDouble(), 4.6488);

    const com::Variant satellite[] = {com::Variant("New"), com::Variant(30.0), com::Variant(1.5)};
    com::callMethod(disp.get(), "AddSatellite", satellite);
    EXPECT_EQ(com::getProperty(disp.get(), "Count").toLong(), 7);
    EXPECT_NE(com::callMethod(disp.get(), "Serialize").toString().find("{ New, 30, 1.5 };"),
              std::string::npos);

    const com::Variant missing[] = {com::Variant("Nope")};
    try {
        com::getProperty(disp.get(), "Item", missing);
        ADD_FAILURE() << "no exception";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.hr(), DISP_E_EXCEPTION);
        EXPECT_STREQ(e.what(), "Satellite Nope not found in group AlKa");
    }
    EXPECT_EQ(com::dispIdOf(disp.get(), "_NewEnum"), DISPID_NEWENUM);
    EXPECT_EQ(com::dispIdOf(disp.get(), "Item"), DISPID_VALUE);
}

TEST_F(XRaySatelliteTest, ObjectsHoldTheServerLock) {
    const LONG before = lockCount();
    {
        auto group = aluminium();
        com::ComPtr<IXraySatellite> satellite;
        group->get_Item(com::Variant(LONG(1)), satellite.put());
        EXPECT_EQ(lockCount(), before + 2);
    }
    EXPECT_EQ(lockCount(), before);
}

} // namespace
} // namespace mirl::testing
