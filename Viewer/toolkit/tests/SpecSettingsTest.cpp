// Saving and restoring the display settings of a document's datasets through the tool engine, as
// the add and subtract modes do on entering and leaving.
#include "Viewer/graph/OmniraGlobals.h"
#include "Viewer/toolkit/pdSpecSettings.h"
#include "Viewer/toolkit/tests/ToolKitFixture.h"
#include "serialize/store/PropertyAccess.h"

#include <array>

namespace {

using toolkittest::get;
using toolkittest::Object;

// What the settings cover, read from a dataset; the colour is Empty without a "Color" item.
struct Look {
    com::Variant color;
    bool visible = false;
    bool temporary = false;
    double xShift = 0;
    double yOffset = 0;
    double yScale = 1;
};

class SpecSettingsTest : public toolkittest::ToolKitTest {
protected:
    SpecSettingsTest() { makeKit("AS"); }

    // SaveRestoreSettings through the engine's automation member.
    bool saveRestore(bool save, IDispatch* document = nullptr) {
        com::Variant docArgument(document ? document : doc().get());
        com::Variant saveArgument(save);
        const std::array<com::Variant, 2> args{docArgument, saveArgument};
        return com::callMethod(kitObject().get(), "SaveRestoreSettings", args).toBool();
    }

    static com::ComPtr<IPropertyList> properties(IDispatch* spectrum) {
        return viewctltest::objectOf(get(spectrum, "Properties")).query<IPropertyList>();
    }
    static com::Variant item(IDispatch* spectrum, const char* key) {
        com::Variant value;
        PropertyAccess::TryGetProperty(properties(spectrum).get(), com::Variant(key), value);
        return value;
    }
    static bool hasSettings(IDispatch* spectrum) {
        com::Variant value;
        return PropertyAccess::TryGetProperty(
            properties(spectrum).get(), com::Variant(viewer::pdSpecSettings::PropertyKey), value);
    }

    static Look lookOf(IDispatch* spectrum) {
        return {item(spectrum, "Color"),
                get(spectrum, "Visible").toBool(),
                get(spectrum, "IsTemp").toBool(),
                get(spectrum, "XShift").toDouble(),
                get(spectrum, "YOffset").toDouble(),
                get(spectrum, "YScale").toDouble()};
    }
    static void setLook(IDispatch* spectrum, LONG color, bool visible, bool temporary,
                        double xShift, double yOffset, double yScale) {
        OmniraGlobals::SetProperty(properties(spectrum).get(), com::Variant("Color"),
                                   com::Variant(color));
        com::putProperty(spectrum, "Visible", com::Variant(visible));
        com::putProperty(spectrum, "IsTemp", com::Variant(temporary));
        com::putProperty(spectrum, "XShift", com::Variant(xShift));
        com::putProperty(spectrum, "YOffset", com::Variant(yOffset));
        com::putProperty(spectrum, "YScale", com::Variant(yScale));
    }
    // What the alignment does to a pair: red and green, shown, not temporary, the secondary moved.
    void align(IDispatch* primary, IDispatch* secondary) {
        setLook(primary, 0x0000FF, true, false, 0, 0, 1);
        setLook(secondary, 0x00FF00, true, false, -1.0 / 3.0, 1e-7 + 12345.678, 0.1 + 0.2);
    }

    // The colour is an item of the property list, which a lock does not cover.
    static void expectLook(IDispatch* spectrum, const Look& expected, bool withColour = true) {
        const Look actual = lookOf(spectrum);
        if (withColour) {
            EXPECT_EQ(actual.color.toLong(), expected.color.toLong());
        }
        EXPECT_EQ(actual.visible, expected.visible);
        EXPECT_EQ(actual.temporary, expected.temporary);
        EXPECT_EQ(actual.xShift, expected.xShift); // exact: no rounding on the way
        EXPECT_EQ(actual.yOffset, expected.yOffset);
        EXPECT_EQ(actual.yScale, expected.yScale);
    }

    Object c1s() { return named("C 1s"); }
    Object o1s() { return named("O 1s"); }
};

TEST_F(SpecSettingsTest, RestoreBringsBackEveryValueExactly) {
    setLook(c1s().get(), 0x123456, true, false, 0.1, 2.0 / 3.0, 1.0 + 1e-15);
    setLook(o1s().get(), 0x654321, false, false, -0.7, 1e-300, 3.141592653589793);
    const Look c1sBefore = lookOf(c1s().get());
    const Look o1sBefore = lookOf(o1s().get());

    ASSERT_TRUE(saveRestore(true));
    EXPECT_TRUE(hasSettings(c1s().get()));
    EXPECT_TRUE(hasSettings(o1s().get()));
    align(c1s().get(), o1s().get());

    EXPECT_TRUE(saveRestore(false));
    expectLook(c1s().get(), c1sBefore);
    expectLook(o1s().get(), o1sBefore);
    EXPECT_FALSE(hasSettings(c1s().get()));
    EXPECT_FALSE(hasSettings(o1s().get()));
}

TEST_F(SpecSettingsTest, SecondSaveReplacesTheFirst) {
    setLook(o1s().get(), 0x111111, false, false, 0.5, 5, 2);
    ASSERT_TRUE(saveRestore(true));
    setLook(o1s().get(), 0x222222, true, true, 0.25, 7, 4);
    const Look second = lookOf(o1s().get());
    ASSERT_TRUE(saveRestore(true));
    align(c1s().get(), o1s().get());

    EXPECT_TRUE(saveRestore(false));
    expectLook(o1s().get(), second);
    EXPECT_FALSE(hasSettings(o1s().get()));
    EXPECT_FALSE(saveRestore(false)); // nothing left to restore
}

TEST_F(SpecSettingsTest, RestoreWithoutSaveChangesNothing) {
    setLook(o1s().get(), 0x333333, true, false, 0.125, 3, 0.5);
    const Look before = lookOf(o1s().get());
    EXPECT_FALSE(saveRestore(false));
    expectLook(o1s().get(), before);

    const auto emptyDoc = com::createInstance<IEDoc>(std::string("MirlReduce.EDoc"));
    EXPECT_TRUE(saveRestore(false, emptyDoc.get()));
    EXPECT_TRUE(saveRestore(true, emptyDoc.get()));
}

TEST_F(SpecSettingsTest, TemporaryDatasetStaysTemporary) {
    com::putProperty(o1s().get(), "IsTemp", com::Variant(true));
    ASSERT_TRUE(saveRestore(true));
    align(c1s().get(), o1s().get()); // clears the flag, as the alignment does
    EXPECT_TRUE(saveRestore(false));
    EXPECT_TRUE(get(o1s().get(), "IsTemp").toBool());
}

TEST_F(SpecSettingsTest, DatasetWithoutColourGetsBlack) {
    properties(o1s().get())->Remove(com::Variant("Color"));
    ASSERT_TRUE(saveRestore(true));
    align(c1s().get(), o1s().get());
    EXPECT_TRUE(saveRestore(false));
    EXPECT_EQ(item(o1s().get(), "Color").toLong(), 0);
}

TEST_F(SpecSettingsTest, DatasetAddedMeanwhileKeepsItsOwnLook) {
    ASSERT_TRUE(saveRestore(true));
    com::Variant clone = com::callMethod(c1s().get(), "Clone");
    const Object added = viewctltest::objectOf(clone);
    setLook(added.get(), 0x0000FF, true, false, 0.75, 9, 2);
    const Look own = lookOf(added.get());
    const std::array<com::Variant, 1> args{com::Variant(added.get())};
    com::callMethod(get(doc().get(), "Datasets").pdispVal, "Add", args);

    EXPECT_FALSE(saveRestore(false));
    expectLook(added.get(), own);
    EXPECT_FALSE(hasSettings(c1s().get()));
}

// A locked dataset refuses the restore: those before it are restored, it and those after it keep
// their saved settings and their present look.
TEST_F(SpecSettingsTest, LockedDatasetEndsTheRestore) {
    ASSERT_EQ(spectra().size(), 2u);
    const Object first = spectra()[0];
    const Object second = spectra()[1];
    const Look firstBefore = lookOf(first.get());
    ASSERT_TRUE(saveRestore(true));
    align(first.get(), second.get());
    const Look secondAligned = lookOf(second.get());
    com::putProperty(second.get(), "Locked", com::Variant(true));

    EXPECT_THROW(saveRestore(false), com::Error);
    expectLook(first.get(), firstBefore);
    EXPECT_FALSE(hasSettings(first.get()));
    expectLook(second.get(), secondAligned, false);
    EXPECT_TRUE(hasSettings(second.get()));
}

} // namespace
