#include "DataRed/numeric/SatelliteGroup.h"

#include "DataRed/numeric/BuiltinSatellites.h"
#include "common/Exception.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace mirl {
namespace {

std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.what();
    }
    return "(no exception)";
}

TSatelliteGroup parsed(const std::string& text) {
    TSatelliteGroup group;
    group.ParseGroup(text);
    return group;
}

void expectSameGroup(const TSatelliteGroup& actual, const TSatelliteGroup& expected) {
    EXPECT_EQ(actual.source(), expected.source());
    EXPECT_DOUBLE_EQ(actual.sourceEnergy(), expected.sourceEnergy());
    EXPECT_EQ(actual.filterMode(), expected.filterMode());
    EXPECT_DOUBLE_EQ(actual.coefM(), expected.coefM());
    EXPECT_DOUBLE_EQ(actual.coefB(), expected.coefB());
    ASSERT_EQ(actual.Count(), expected.Count());
    for (int i = 0; i < expected.Count(); ++i) {
        EXPECT_EQ(actual.Item(i).name, expected.Item(i).name);
        EXPECT_DOUBLE_EQ(actual.Item(i).separation, expected.Item(i).separation);
        EXPECT_DOUBLE_EQ(actual.Item(i).intensity, expected.Item(i).intensity);
    }
}

void expectRoundTrip(const TSatelliteGroup& group) {
    const std::string text = group.SerializeGroup();
    const TSatelliteGroup back = parsed(text);
    expectSameGroup(back, group);
    EXPECT_EQ(back.SerializeGroup(), text);
}

TEST(SatelliteGroupTest, AluminiumGroupIsWrittenInTheStoredForm) {
    EXPECT_EQ(BuiltinSatelliteGroup(0)->SerializeGroup(),
              "XraySource=AlKa;SourceEnergy=1486.6;FilterMode=1;Satellites={ AlKaPrime, 5.6, 1 }, "
              "{ AlKa3, 9.6, 7.8 }, { AlKa4, 11.5, 3.3 }, { AlKa5, 19.8, 0.4 }, { AlKa6, 23.4, 0.3 "
              "}, { AlKBeta, 70, 2.9 };Coef_m=1;Coef_b=0;");
}

TEST(SatelliteGroupTest, BuiltinGroupsHoldTheirTableRowsAndReadBack) {
    struct Case {
        int index;
        const char* source;
        double energy;
        EnumSatelliteFilterMode mode;
        const char* third; // name of the third satellite
        double thirdSeparation;
        double thirdPct;
    };
    const Case cases[] = {
        {0, "AlKa", 1486.6, FilterModeNone, "AlKa4", 11.5, 3.3},
        {1, "MgKa", 1253.6, FilterModeNone, "MgKa4", 10.0, 5.1},
        {2, "AgKa", 2984.3, FilterModeNone, "AgKa4", 0, 0},
        {3, "Mo", 2293.2, FilterModeNone, "Ka4", 0, 0},
        {4, "Si", 1739.0, FilterModeNone, "Ka4", 0, 0},
        {5, "Ti", 4510.0, FilterModeNone, "Ka4", 0, 0},
        {6, "Zr", 2042.4, FilterModeNone, "Ka4", 0, 0},
        {7, "HeI", 21.22, FilterModeNone, "Ka4", 0, 0},
        {8, "HeII", 40.8, FilterModeNone, "Ka4", 0, 0},
        {9, "Mono", 1486.6, FilterModeMono, "AlKa4", 11.5, 3.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const auto group = BuiltinSatelliteGroup(c.index);
        ASSERT_TRUE(group);
        EXPECT_EQ(group->source(), c.source);
        EXPECT_DOUBLE_EQ(group->sourceEnergy(), c.energy);
        EXPECT_EQ(group->filterMode(), c.mode);
        EXPECT_EQ(group->coefM(), 1.0);
        EXPECT_EQ(group->coefB(), 0.0);
        ASSERT_EQ(group->Count(), 6);
        EXPECT_EQ(group->Item(2).name, c.third);
        EXPECT_DOUBLE_EQ(group->Item(2).separation, c.thirdSeparation);
        EXPECT_DOUBLE_EQ(group->Item(2).intensity, c.thirdPct / 100);
        expectRoundTrip(*group);
    }
    EXPECT_FALSE(BuiltinSatelliteGroup(-1));
    EXPECT_FALSE(BuiltinSatelliteGroup(10));
}

TEST(SatelliteGroupTest, SourcesMapToTheirBuiltinRows) {
    struct Case {
        int source;
        int row;
    };
    const Case cases[] = {{SrcMono, 9}, {SrcAl, 0},   {SrcMg, 1}, {SrcAg, 2},
                          {SrcMo, 3},   {SrcSi, 4},   {SrcTi, 5}, {SrcZr, 6},
                          {SrcHeI, 7},  {SrcHeII, 8}, {-1, -1},   {10, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(BuiltinSatelliteIndex(EnumXraySources(c.source)), c.row) << c.source;
}

TEST(SatelliteGroupTest, EveryFilterModeAndCoefficientReadsBack) {
    struct Case {
        int mode;
        double coefM;
        double coefB;
    };
    const Case cases[] = {{FilterModeMono, 1, 0},
                          {FilterModeNone, 1, 0},
                          {FilterModeAdjust, 0.01, 0.5},
                          {FilterModeAdjust, -2.5e-7, 1e12},
                          {7, 1, 0},
                          {-3, 0, -0.125}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        TSatelliteGroup group("AlKa", 1486.6, EnumSatelliteFilterMode(c.mode), c.coefM, c.coefB);
        group.AddSatellite("AlKa3", 9.6, 7.8);
        group.AddSatellite("", 0.001, 123456);
        expectRoundTrip(group);
    }
}

TEST(SatelliteGroupTest, GroupWithoutSatellitesReadsBackEmpty) {
    const TSatelliteGroup empty("Zr", 2042.4, FilterModeAdjust, 0.5, 0.25);
    EXPECT_EQ(empty.SerializeGroup(),
              "XraySource=Zr;SourceEnergy=2042.4;FilterMode=2;Satellites=;Coef_m=0.5;Coef_b=0.25;");
    expectRoundTrip(empty);
    expectRoundTrip(TSatelliteGroup("", 0, FilterModeNone, 0, 0)); // "XraySource=;" too
}

TEST(SatelliteGroupTest, AdjustedValuesFollowTheFilterMode) {
    struct Case {
        int mode;
        double expected; // adjusted intensity of AlKa3 (9.6 eV, 7.8 %) with m 0.01, b 0.5
    };
    const Case cases[] = {{FilterModeMono, 0},
                          {FilterModeNone, 0.078},
                          {FilterModeAdjust, 0.078 * (9.6 * 0.01 + 0.5)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        auto group = BuiltinSatelliteGroup(0);
        group->setFilterMode(EnumSatelliteFilterMode(c.mode));
        group->setCoefM(0.01);
        group->setCoefB(0.5);
        double separation = -1;
        double intensity = -1;
        group->get_adjusted_item_values(1, separation, intensity);
        EXPECT_DOUBLE_EQ(separation, 9.6);
        EXPECT_DOUBLE_EQ(intensity, c.expected);
        const TSatellite adjusted = group->AdjustedSatellite(group->FindSatellite("AlKa3"));
        EXPECT_DOUBLE_EQ(adjusted.intensity, c.expected);
        EXPECT_DOUBLE_EQ(group->Item(1).intensity, 0.078); // the listed value is kept
    }
}

TEST(SatelliteGroupTest, UnknownFilterModeFailsOnlyForAdjustedValues) {
    auto group = BuiltinSatelliteGroup(0);
    group->setFilterMode(EnumSatelliteFilterMode(3));
    double separation = -1;
    double intensity = -1;
    EXPECT_EQ(messageOf([&] { group->get_adjusted_item_values(0, separation, intensity); }),
              "TSatelliteGroup: invalid filter mode in get_adjusted_item_values");
    EXPECT_EQ(separation, -1);
    EXPECT_EQ(intensity, -1);
    EXPECT_DOUBLE_EQ(group->AdjustedSatellite(group->Item(1)).intensity, 0.078);
}

TEST(SatelliteGroupTest, PositionsOutsideTheListFail) {
    const auto group = BuiltinSatelliteGroup(0);
    double separation = 0;
    double intensity = 0;
    EXPECT_EQ(messageOf([&] { group->Item(6); }),
              "TSatelliteGroup: satellite index 6 out of range");
    EXPECT_EQ(messageOf([&] { group->get_adjusted_item_values(-1, separation, intensity); }),
              "TSatelliteGroup: satellite index -1 out of range");
}

TEST(SatelliteGroupTest, FindSatelliteIgnoresCase) {
    const auto group = BuiltinSatelliteGroup(0);
    EXPECT_EQ(group->FindSatellite("alka3").name, "AlKa3");
    EXPECT_EQ(group->FindSatellite("ALKBETA").name, "AlKBeta");
    EXPECT_EQ(messageOf([&] { group->FindSatellite("AlKa7"); }),
              "Satellite AlKa7 not found in group AlKa");
}

TEST(SatelliteGroupTest, KeysParseInAnyCaseAndOrderWithBlanks) {
    const TSatelliteGroup group = parsed(" coef_b = 0.5 ;\tSATELLITES= { A , 1.5 , 20 } ,{B,2,3};"
                                         "Other=1;;noequals; filtermode = 2 ;coef_M=1e-2;"
                                         "sourceenergy= 1253.6 ;xraysource=  MgKa  ;");
    EXPECT_EQ(group.source(), "MgKa");
    EXPECT_DOUBLE_EQ(group.sourceEnergy(), 1253.6);
    EXPECT_EQ(group.filterMode(), FilterModeAdjust);
    EXPECT_DOUBLE_EQ(group.coefM(), 0.01);
    EXPECT_DOUBLE_EQ(group.coefB(), 0.5);
    ASSERT_EQ(group.Count(), 2);
    EXPECT_EQ(group.Item(0).name, "A");
    EXPECT_DOUBLE_EQ(group.Item(0).separation, 1.5);
    EXPECT_DOUBLE_EQ(group.Item(0).intensity, 0.2);
    EXPECT_EQ(group.Item(1).name, "B");
}

TEST(SatelliteGroupTest, SatelliteListStopsWhereItIsNoLongerAList) {
    struct Case {
        const char* list;
        const char* names; // the names read, joined by "|"
    };
    const Case cases[] = {
        {"{ X, 5 }, { A, 1, 2 }", "A"},     // an entry of two items is skipped
        {"{ A, 1, 2, extra }", "A"},        // items past the third are ignored
        {"{ A, 1, 2 } { B, 3, 4 }", "A"},   // no comma: the list ends
        {"{ A, 1, 2 }, B, 3, 4 }", "A"},    // no brace: the list ends
        {"{ A, 1, 2 }, { B, 3, 4", "A"},    // no closing brace: the list ends
        {"  {A,1,2}  ,  {B,3,4}  ", "A|B"}, // white space around entries
        {"{ {A, 1, 2 }", "{A"},             // an opening brace may be part of a name
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        const TSatelliteGroup group = parsed(std::string("XraySource=S;SourceEnergy=1;FilterMode=1;"
                                                         "Coef_m=1;Coef_b=0;Satellites=") +
                                             c.list);
        std::string names;
        for (int i = 0; i < group.Count(); ++i)
            names += (i ? "|" : "") + group.Item(i).name;
        EXPECT_EQ(names, c.names);
    }
}

TEST(SatelliteGroupTest, RepeatedKeysReplaceAndRepeatedListsAppend) {
    const TSatelliteGroup group = parsed("XraySource=A;XraySource=B;SourceEnergy=1;SourceEnergy=2;"
                                         "FilterMode=1;Coef_m=1;Coef_b=0;Satellites={ S1, 1, 1 };"
                                         "Satellites={ S2, 2, 2 }");
    EXPECT_EQ(group.source(), "B");
    EXPECT_EQ(group.sourceEnergy(), 2);
    ASSERT_EQ(group.Count(), 2);
    EXPECT_EQ(group.Item(1).name, "S2");
}

TEST(SatelliteGroupTest, TextsThatDoNotDescribeAGroupFailAndChangeNothing) {
    const std::string complete = "SourceEnergy=1;FilterMode=1;Satellites=;Coef_m=1;";
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"XraySource=A;" + complete, "TSatellite group incompletely specified in string"},
        {"", "TSatellite group incompletely specified in string"},
        {"XraySource=A;" + complete + "Coef_b",
         "TSatellite group incompletely specified in string"},
        {"XraySource=A;" + complete + "Coef_b=x", "'x' is not a valid floating point value"},
        {"XraySource=A;" + complete + "Coef_b=", "'' is not a valid floating point value"},
        {"XraySource=A;" + complete + "Coef_b=0;FilterMode=1.5",
         "'1.5' is not a valid integer value"},
        {"XraySource=A;" + complete + "Coef_b=0;FilterMode=4294967296",
         "'4294967296' is not a valid integer value"},
        {"XraySource=A;" + complete + "Coef_b=0;Satellites={ S, 1e, 2 }",
         "'1e' is not a valid floating point value"},
        {"XraySource=A;" + complete + "Coef_b=0;Satellites={ S, 1, two }",
         "'two' is not a valid floating point value"},
        {"XraySource=A;" + complete + "Coef_b=inf", "'inf' is not a valid floating point value"},
        {"XraySource=A;" + complete + "Coef_b=0;Satellites={ S, nan, 2 }",
         "'nan' is not a valid floating point value"},
        {"XraySource=A;" + complete + "Coef_b=+-1", "'+-1' is not a valid floating point value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TSatelliteGroup group;
        EXPECT_EQ(messageOf([&] { group.ParseGroup(c.text); }), c.message);
        EXPECT_EQ(group.Count(), 0);
        EXPECT_EQ(group.source(), "");
    }
}

TEST(SatelliteGroupTest, NamesTheTextCannotHoldAreRefused) {
    TSatelliteGroup group("AlKa", 1486.6, FilterModeNone, 1, 0);
    for (const char* name : {"a,b", "a}", "a;b", "a=b"}) {
        EXPECT_EQ(messageOf([&] { group.AddSatellite(name, 1, 1); }),
                  std::string("Satellite name \"") + name + "\" may not contain any of ;=,}");
    }
    EXPECT_EQ(group.Count(), 0);
    for (const char* source : {"Al;Ka", "Al=Ka"}) {
        EXPECT_EQ(messageOf([&] { TSatelliteGroup(source, 1, FilterModeNone, 1, 0); }),
                  std::string("Satellite source name \"") + source +
                      "\" may not contain any of ;=");
    }
    group.AddSatellite("{x", 1, 1);
    expectRoundTrip(group);
}

} // namespace
} // namespace mirl
