#include "Viewer/graph/OmniraGlobals.h"

#include "Viewer/ViewerState.h"
#include "Viewer/graph/Defaults.h"
#include "Viewer/tests/FakeDispatch.h"
#include "Viewer/tests/ProjectDatabaseFixture.h"
#include "platform/com/Activation.h"

#include <gtest/gtest.h>

namespace {

TEST(OmniraGlobalsTest, ColourNamesAndIndexes) {
    struct Case {
        int16_t index;
        const char* name;
    };
    for (const Case& c : {Case{0, "Black"}, Case{16, "Black"}, Case{-1, "Black"}, Case{8, "Gray"},
                          Case{15, "Light White"}})
        EXPECT_EQ(OmniraGlobals::ColorNameOf(c.index), c.name) << c.index;
    struct Back {
        const char* name;
        int16_t index;
    };
    for (const Back& c : {Back{"Light White", 15}, Back{"light white", 0}, Back{"Red ", 0},
                          Back{"", 0}, Back{"Cyan", 3}})
        EXPECT_EQ(OmniraGlobals::ColorIndexOf(c.name), c.index) << c.name;
}

TEST(OmniraGlobalsTest, DefaultIfEmptyGivesTheDefaultAsTextForEmptyValues) {
    EXPECT_EQ(OmniraGlobals::DefaultIfEmpty(com::Variant(""), com::Variant(LONG{0})), "0");
    EXPECT_EQ(OmniraGlobals::DefaultIfEmpty(com::Variant(), com::Variant("NA")), "NA");
    EXPECT_EQ(OmniraGlobals::DefaultIfEmpty(com::Variant("Fe 2p"), com::Variant(LONG{0})), "Fe 2p");
    EXPECT_ANY_THROW(OmniraGlobals::DefaultIfEmpty(com::Variant::null(), com::Variant("NA")));
}

TEST(OmniraGlobalsTest, MinOfComparesAsTextModeAndGivesTheSecondOnATie) {
    const com::Variant three(LONG{3});
    const com::Variant alsoThree(3.0);
    EXPECT_EQ(Defaults::MinOf(three, alsoThree).vt, VT_R8);
    EXPECT_EQ(Defaults::MinOf(com::Variant(2.5), com::Variant(LONG{10})).toDouble(), 2.5);
    EXPECT_EQ(Defaults::MinOf(com::Variant("b"), com::Variant("A")).toString(), "A");
    EXPECT_EQ(Defaults::MinOf(com::Variant("a"), com::Variant("B")).toString(), "a");
    EXPECT_EQ(Defaults::MinOf(com::Variant::null(), three).toLong(), 3);
}

TEST(OmniraGlobalsTest, TheSharedDragLinkIsMadeOnceForTheProcess) {
    viewer::ResetViewerState();
    int made = 0;
    viewer::viewerState().newGraphObject = [&](const std::string& name) {
        ++made;
        com::ComPtr<IDispatch> link;
        if (name == "Dlink")
            link = viewertest::FakeDispatch::create({"Visible"});
        return link;
    };
    const auto first = OmniraGlobals::SharedDlink();
    EXPECT_TRUE(first);
    EXPECT_EQ(OmniraGlobals::SharedDlink().get(), first.get());
    EXPECT_EQ(made, 1);
    viewer::ResetViewerState();
}

class SetPropertyTest : public storetest::ProjectDatabaseTest {
protected:
    com::ComPtr<IPropertyList> list() {
        const auto doc = com::createInstance<IEDoc>(std::string("MirlReduce.EDoc"));
        com::ComPtr<IPropertyList> properties;
        com::check(doc->get_Properties(properties.put()));
        return properties;
    }
    static LONG count(IPropertyList& list) {
        LONG n = 0;
        com::check(list.get_Count(&n));
        return n;
    }
};

TEST_F(SetPropertyTest, AddsOrReplacesAndRefusesAnEmptyKeyOrList) {
    const auto properties = list();
    const LONG before = count(*properties);
    EXPECT_TRUE(OmniraGlobals::SetProperty(properties.get(), com::Variant("Color"),
                                           com::Variant(LONG{255})));
    EXPECT_EQ(count(*properties), before + 1);
    EXPECT_TRUE(OmniraGlobals::SetProperty(properties.get(), com::Variant("Color"),
                                           com::Variant(LONG{128})));
    EXPECT_EQ(count(*properties), before + 1);
    com::Variant value;
    com::check(properties->get_Item(com::Variant("Color"), value.out()));
    EXPECT_EQ(value.toLong(), 128);
    for (const com::Variant& key : {com::Variant(), com::Variant::null(), com::Variant("")})
        EXPECT_FALSE(OmniraGlobals::SetProperty(properties.get(), key, com::Variant(LONG{1})));
    EXPECT_EQ(count(*properties), before + 1);
    EXPECT_FALSE(OmniraGlobals::SetProperty(nullptr, com::Variant("Color"), com::Variant(1.0)));
}

} // namespace
