// Addition and subtraction of two datasets by the tool engine through the "Tool Parameters" form,
// against the reduction server's Add and Subtract on the same pair; and the resampling of the
// secondary onto the primary's mesh with the registry's "Resample" choice.
#include "Viewer/toolkit/tests/ToolKitFixture.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryComponent.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace {

using toolkittest::get;
using toolkittest::Object;
using toolkittest::text;

constexpr const char* ConfigurationKey = "SOFTWARE\\Norvane\\Veltro\\Configuration";

class AddSubtractTest : public toolkittest::ToolKitTest {
protected:
    // C 1s of 10 scans as primary, a clone of it moved down by half an eV and counting 5 scans as
    // secondary ("C 1s moved"), both in the document.
    void pair(const std::string& code) {
        makeKit(code);
        const Object primary = named("C 1s");
        com::putProperty(primary.get(), "NScans", com::Variant(LONG(10)));
        const Object secondary = viewctltest::objectOf(com::callMethod(primary.get(), "Clone"));
        com::putProperty(secondary.get(), "Region", com::Variant("C 1s moved"));
        com::putProperty(secondary.get(), "Name", com::Variant("C 1s moved"));
        com::putProperty(secondary.get(), "NScans", com::Variant(LONG(5)));
        com::putProperty(secondary.get(), "XShift", com::Variant(-0.5));
        const std::array<com::Variant, 1> args{com::Variant(secondary.get())};
        com::callMethod(get(doc().get(), "Datasets").pdispVal, "Add", args);
        com::callMethod(view(), "HookupSpec");
        com::putProperty(kitObject().get(), "PrimarySpec", com::Variant(primary.get()));
        com::putProperty(kitObject().get(), "SecondarySpec", com::Variant(secondary.get()));
        for (const auto& marker : {kit().PriMarker, kit().SecMarker, kit().YMarker}) {
            marker->Visible = true;
            marker->AlreadyInit = true;
            marker->spec = kit().PrimarySpec;
        }
    }

    // What the server gives for the pair as it now stands.
    Object expected(const std::string& code) {
        const std::array<com::Variant, 1> args{com::Variant(secondary().get())};
        return viewctltest::objectOf(
            com::callMethod(primary().get(), code == "AS" ? "Add" : "Subtract", args));
    }
    Object primary() { return viewctltest::objectOf(get(kitObject().get(), "PrimarySpec")); }
    Object secondary() { return viewctltest::objectOf(get(kitObject().get(), "SecondarySpec")); }

    static void nameBy(int16_t oldName, const std::string& regName = "Sum") {
        form().setOldName(oldName);
        form().setRegName(regName);
        form().setRemoveOrig(0);
        form().setRemoveSec(0);
    }

    long countOf(const std::string& region) {
        const auto names = regions();
        return std::count(names.begin(), names.end(), region);
    }
    void expectRetiredMarkers() {
        for (const auto& marker : {kit().PriMarker, kit().SecMarker, kit().YMarker}) {
            EXPECT_FALSE(marker->Visible);
            EXPECT_FALSE(marker->AlreadyInit);
            EXPECT_FALSE(marker->spec);
        }
    }
};

struct Combination {
    const char* code;
    const char* region;
    LONG scans; // 0: the server's, or the primary's 10 when that is 0
};

class CombinationTest : public AddSubtractTest,
                        public ::testing::WithParamInterface<Combination> {};

TEST_P(CombinationTest, ResultIsTheServersPlacedAndCurrent) {
    const Combination& c = GetParam();
    pair(c.code);
    nameBy(1);
    const Object server = expected(c.code);
    LONG scans = c.scans;
    if (scans == 0) {
        scans = get(server.get(), "NScans").toLong();
        if (scans == 0)
            scans = 10;
    }
    const std::size_t before = spectra().size();

    EXPECT_TRUE(execute());

    ASSERT_EQ(spectra().size(), before + 1);
    const Object result = spectra().back();
    EXPECT_EQ(current(), result);
    EXPECT_EQ(text(result.get(), "Region"), c.region);
    EXPECT_EQ(text(result.get(), "Name"), c.region);
    EXPECT_EQ(counts(result.get()), counts(server.get()));
    EXPECT_EQ(get(result.get(), "NScans").toLong(), scans);
    EXPECT_EQ(get(result.get(), "XShift").toDouble(), 0.0);
    EXPECT_EQ(get(result.get(), "YScale").toDouble(), 1.0);
    EXPECT_FALSE(get(result.get(), "IsTemp").toBool());
    EXPECT_TRUE(viewctltest::graphOf(result.get()));
    expectRetiredMarkers();
    EXPECT_TRUE(m_boxes->questions().empty());
}

INSTANTIATE_TEST_SUITE_P(Codes, CombinationTest,
                         ::testing::Values(Combination{"AS", "C 1s(AddSpc)", 15},
                                           Combination{"SS", "C 1s(SubSpc)", 0}));

TEST_F(AddSubtractTest, SourceNameWithSuffixTakenAddsBesideWithoutAsking) {
    pair("AS");
    nameBy(1);
    EXPECT_TRUE(execute());
    EXPECT_TRUE(execute());
    EXPECT_EQ(countOf("C 1s(AddSpc)"), 2);
    EXPECT_TRUE(m_boxes->questions().empty());
}

TEST_F(AddSubtractTest, NewNameTakenAnsweredNoAddsNothing) {
    pair("AS");
    nameBy(0, "O 1s");
    const Object before = current();
    const auto regionsBefore = regions();
    m_boxes->push(ui::Answer::No);

    EXPECT_FALSE(kit().AddSubtractSpectra("AS"));
    EXPECT_EQ(regions(), regionsBefore);
    EXPECT_EQ(current(), before);
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    const ui::Question q = m_boxes->questions().front();
    EXPECT_EQ(q.text,
              "You are about to overwrite a spectrum named O 1s.  Do you want to continue?");
    EXPECT_EQ(q.caption, "New Region Name Exist");
    EXPECT_EQ(q.buttons, ui::Buttons::YesNo);
    expectRetiredMarkers(); // retired before the question
}

TEST_F(AddSubtractTest, NewNameTakenAnsweredYesReplacesIt) {
    pair("SS");
    nameBy(0, "O 1s");
    const Object old = named("O 1s");
    m_boxes->push(ui::Answer::Yes);

    EXPECT_TRUE(execute());
    EXPECT_EQ(countOf("O 1s"), 1);
    EXPECT_NE(named("O 1s"), old);
    EXPECT_EQ(current(), named("O 1s"));
    EXPECT_EQ(counts(current().get()), counts(expected("SS").get()));
}

TEST_F(AddSubtractTest, PrimarysNameWithItsRemovalAsksNothing) {
    pair("AS");
    nameBy(0, "C 1s");
    form().setRemoveOrig(1);
    const Object source = primary();

    EXPECT_TRUE(execute());
    EXPECT_EQ(countOf("C 1s"), 1);
    EXPECT_NE(named("C 1s"), source);
    EXPECT_EQ(current(), named("C 1s"));
    EXPECT_TRUE(m_boxes->questions().empty());
}

// Each removal box acts on its own dataset: (RemoveOrig, RemoveSec).
class RemovalTest : public AddSubtractTest,
                    public ::testing::WithParamInterface<std::pair<int16_t, int16_t>> {};

TEST_P(RemovalTest, EachBoxRemovesItsOwn) {
    const auto [removeOrig, removeSec] = GetParam();
    pair("AS");
    nameBy(1);
    form().setRemoveOrig(removeOrig);
    form().setRemoveSec(removeSec);

    EXPECT_TRUE(kit().AddSubtractSpectra("AS"));
    EXPECT_EQ(countOf("C 1s"), removeOrig ? 0 : 1);
    EXPECT_EQ(countOf("C 1s moved"), removeSec ? 0 : 1);
    EXPECT_EQ(countOf("C 1s(AddSpc)"), 1);
}

INSTANTIATE_TEST_SUITE_P(Boxes, RemovalTest,
                         ::testing::Values(std::pair<int16_t, int16_t>{1, 0},
                                           std::pair<int16_t, int16_t>{0, 1},
                                           std::pair<int16_t, int16_t>{1, 1},
                                           std::pair<int16_t, int16_t>{0, 0}));

TEST_F(AddSubtractTest, MissingOperandChangesNothingSilently) {
    for (const char* unset : {"PrimarySpec", "SecondarySpec"}) {
        pair("AS");
        nameBy(1);
        com::putProperty(kitObject().get(), unset, com::Variant(static_cast<IDispatch*>(nullptr)));
        const auto regionsBefore = regions();

        EXPECT_FALSE(kit().AddSubtractSpectra("AS")) << unset;
        EXPECT_EQ(regions(), regionsBefore) << unset;
        EXPECT_TRUE(kit().PriMarker->Visible) << unset;
        EXPECT_TRUE(m_boxes->questions().empty()) << unset;
    }
}

// The server's refusal reaches the caller of Execute; the markers are retired all the same.
TEST_F(AddSubtractTest, DisjointSubtractionIsRefused) {
    pair("SS");
    nameBy(1);
    com::putProperty(secondary().get(), "XShift", com::Variant(1000.0));
    const auto regionsBefore = regions();

    EXPECT_THROW(execute(), com::Error);
    EXPECT_EQ(regions(), regionsBefore);
    expectRetiredMarkers();
}

TEST_F(AddSubtractTest, NoCurrentDatasetIsReported) {
    pair("SS");
    nameBy(1);
    com::putProperty(view(), "CSpectrum", com::Variant(static_cast<IDispatch*>(nullptr)));
    ASSERT_FALSE(current());
    const auto regionsBefore = regions();
    m_boxes->push(ui::Answer::Ok);

    EXPECT_FALSE(kit().AddSubtractSpectra("SS"));
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(m_boxes->questions().front().text, "No current spectrum available.");
    EXPECT_EQ(m_boxes->questions().front().caption, "Message");
    EXPECT_EQ(regions(), regionsBefore);
    EXPECT_TRUE(kit().PriMarker->Visible);
}

// ResampleSecondary by the registry's choice and the pair's kinds.
struct Resampling {
    const char* name;
    std::optional<std::string> stored; // the value "Resample"; none: missing
    bool secondaryScanned;             // the primary is not scanned
    std::optional<std::string> box;    // the message shown, if any
    const char* outcome;               // "none", "secondary" or "resampled"
    std::optional<std::string> after;  // the value afterwards; none: still missing
};

class ResampleTest : public AddSubtractTest, public ::testing::WithParamInterface<Resampling> {};

TEST_P(ResampleTest, ChoiceDecides) {
    const Resampling& r = GetParam();
    pair("AS");
    reg::Key key;
    ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE, ConfigurationKey), ERROR_SUCCESS);
    reg::RegistryObject registry;
    registry.OpenKey(HKEY_LOCAL_MACHINE, ConfigurationKey);
    if (r.stored)
        registry.WriteValue(*r.stored, "Resample");
    com::putProperty(primary().get(), "IsScanned", com::Variant(false));
    com::putProperty(secondary().get(), "IsScanned", com::Variant(r.secondaryScanned));
    const Object secondaryBefore = secondary();
    const std::size_t before = spectra().size();
    if (r.box)
        m_boxes->push(ui::Answer::Ok);

    const auto result = kit().ResampleSecondary(kit().PrimarySpec.get(), kit().SecondarySpec.get());

    const std::string outcome = !result                                     ? "none"
                                : result.get() == kit().SecondarySpec.get() ? "secondary"
                                                                            : "resampled";
    EXPECT_EQ(outcome, r.outcome);
    std::vector<std::string> texts = boxTexts();
    EXPECT_EQ(texts.empty() ? std::nullopt : std::optional<std::string>(texts.front()), r.box);
    const std::string stored = registry.ReadValue("Resample");
    EXPECT_EQ(stored.empty() ? std::nullopt : std::optional<std::string>(stored), r.after);
    EXPECT_EQ(secondary(), secondaryBefore); // the engine's secondary stays
    if (outcome == "resampled") {
        EXPECT_EQ(spectra().size(), before); // the secondary purged, the resampled added
        EXPECT_EQ(current().get(), static_cast<IDispatch*>(result.get()));
        EXPECT_EQ(get(current().get(), "LowBe").toDouble(),
                  get(primary().get(), "LowBe").toDouble());
        EXPECT_FALSE(named("C 1s moved") == secondaryBefore);
    } else {
        EXPECT_EQ(spectra().size(), before);
        EXPECT_EQ(current(), named("C 1s"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Registry, ResampleTest,
    ::testing::Values(Resampling{"ScannedMismatch", std::nullopt, true,
                                 "Both spectra must be scanned or unscanned", "none", std::nullopt},
                      Resampling{"MissingWritesOne", std::nullopt, false, std::nullopt, "resampled",
                                 "1"},
                      Resampling{"One", "1", false, std::nullopt, "resampled", "1"},
                      Resampling{"Zero", "0", false, std::nullopt, "secondary", "0"},
                      Resampling{"OtherText", "yes", false, std::nullopt, "none", "yes"}),
    [](const ::testing::TestParamInfo<Resampling>& row) { return std::string(row.param.name); });

TEST_F(AddSubtractTest, DissimilarResampledSecondaryIsRefused) {
    pair("AS");
    com::putProperty(secondary().get(), "DwellMs", com::Variant(LONG(12345)));
    reg::Key key;
    ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE, ConfigurationKey), ERROR_SUCCESS);
    const std::size_t before = spectra().size();
    m_boxes->push(ui::Answer::Ok);

    EXPECT_FALSE(kit().ResampleSecondary(kit().PrimarySpec.get(), kit().SecondarySpec.get()));
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(m_boxes->questions().front().text, "Primary and secondary spectra must be similiar");
    EXPECT_EQ(m_boxes->questions().front().caption, "Resampling error");
    EXPECT_EQ(spectra().size(), before);
}

TEST_F(AddSubtractTest, SimilarityComparesTheAcquisitionSettings) {
    pair("AS");
    EXPECT_TRUE(viewer::ToolKit::SimiliarSpecs(kit().PrimarySpec.get(), kit().SecondarySpec.get()));
    for (const auto& [member, value] :
         {std::pair{"FGeV", com::Variant(1.5)}, std::pair{"SpotSize", com::Variant(LONG(7))},
          std::pair{"DwellMs", com::Variant(LONG(7))},
          std::pair{"Resolution", com::Variant(LONG(7))},
          std::pair{"IsScanned", com::Variant(!get(primary().get(), "IsScanned").toBool())}}) {
        const Object other = viewctltest::objectOf(com::callMethod(primary().get(), "Clone"));
        com::putProperty(other.get(), member, value);
        EXPECT_FALSE(viewer::ToolKit::SimiliarSpecs(kit().PrimarySpec.get(),
                                                    other.query<ISpectrumDataset>().get()))
            << member;
    }
}

} // namespace
