// The X-ray source table: its defaults, the spot size names, the satellite filter turned into
// transmission fractions and back, the satellite lists, and the source and supply codes. The
// satellite groups come from the registered reduction server.
#include "capture/panel/XrayConf.h"

#include "DataRed/interfaces/MirlReduce.h"
#include "capture/globals/GlobalDeclares.h"
#include "capture/globals/RegistryAccess.h"
#include "capture/globals/RunState.h"
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/testsupport/Shipped.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"

#include <gtest/gtest.h>

namespace {

// Gives each test a registry of its own and a scripted message service. Boxes shown by the code
// under test are recorded there and read back through boxes().
class XrayConfTest : public ::testing::Test {
protected:
    XrayConfTest() {
        testsupport::registerServers({"libMirlReduce.so"});
        // Creates the key but none of its values. A test that needs the source texts calls
        // InitSourceTable first and then overwrites single sources.
        GlobalDeclares::EnsureRegKey(GlobalDeclares::ConfigurationKey, "XRays");
    }
    static capture::RegKey table() { return capture::OpenMachineKey(XrayConf::XRaysKey); }
    // A satellite text of a source with the satellites (name, separation, intensity) given.
    static std::string satelliteText(const char* source, double energy, int mode, double m,
                                     double b,
                                     std::vector<std::tuple<const char*, double, double>> lines) {
        // The server itself writes the text, so the tests need not build its format by hand and a
        // stored text is one that the server can read back.
        const auto engine = com::createInstance<IDataReductionEngine>(
            std::string("MirlReduce.DataReductionEngine"));
        com::ComPtr<IXRaySatelliteGroup> group;
        EXPECT_EQ(engine->CreateSatelliteGroup(com::Bstr(source).get(), energy,
                                               EnumSatelliteFilterMode(mode), m, b, group.put()),
                  S_OK);
        for (const auto& [name, separation, intensity] : lines)
            EXPECT_EQ(group->AddSatellite(com::Bstr(name).get(), separation, intensity), S_OK);
        com::Bstr text;
        EXPECT_EQ(group->Serialize(&text), S_OK);
        return text.str();
    }
    std::vector<std::string> boxes() const {
        std::vector<std::string> texts;
        for (const ui::Question& q : m_boxes->questions())
            texts.push_back(q.text);
        return texts;
    }

    // Members are made before the constructor body runs, so the key created there already goes
    // into this registry.
    testsupport::ScopedRegistry m_registry;
    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    // Has to stay declared after m_boxes: members are initialised in the order of their
    // declaration, and this one takes that pointer.
    ui::ScopedService m_scope{m_boxes};
};

TEST_F(XrayConfTest, TheTableIsMadeOnceAndTheSpotTypeIsOneEveryTime) {
    // A value other than 1, so that the check below proves the call sets it. It is changed again
    // before the second call, because the spot type is reset even when the table already exists.
    capture::glb_SpotType() = 3;
    XrayConf::InitSourceTable();
    EXPECT_EQ(capture::glb_SpotType(), 1);
    EXPECT_EQ(table().Text("SourceType"), "Al");
    EXPECT_EQ(table().Text("SpotType"), "1");
    EXPECT_NE(table().Text("Al").find("FilterMode=0;"), std::string::npos);
    // rfind with position 0 matches only at the start, so this checks that the text begins with
    // "XraySource=".
    for (const char* source : {"Mg", "Ag", "Mo", "Si", "Ti", "Zr", "HeI", "HeII"})
        EXPECT_EQ(table().Text(source).rfind("XraySource=", 0), 0u) << source;
    EXPECT_EQ(table().Text("XRays"), "") << "written by the configuration editor only";

    table().WriteValue(com::Variant("Mg"), "SourceType");
    // A text that no default would hold. If the second call rewrote the table, this edit would be
    // lost.
    table().WriteValue(com::Variant("edited"), "Al");
    capture::glb_SpotType() = 4;
    XrayConf::InitSourceTable();
    EXPECT_EQ(capture::glb_SpotType(), 1);
    EXPECT_EQ(table().Text("Al"), "edited") << "an existing table is left as it is";
}

TEST_F(XrayConfTest, SpotSizeNames) {
    struct Case {
        int32_t type, index;
        const char* name;
    };
    // Type 0 answers "Other" at both indices tried. Types 1 to 4 have lists of their own, and an
    // index past the end, such as 5 for type 1 or 9 for type 4, gives an empty name. So do the
    // types -1 and 5.
    for (const Case& c :
         {Case{0, 0, "Other"}, Case{0, 7, "Other"}, Case{1, 3, "600"}, Case{2, 4, "450X1200"},
          Case{3, 1, "100"}, Case{4, 6, "100X400"}, Case{4, 8, "450X1200"}, Case{4, 9, ""},
          Case{5, 0, ""}, Case{1, 5, ""}, Case{-1, 0, ""}})
        EXPECT_EQ(XrayConf::SpotSizeName(c.type, c.index), c.name) << c.type << " " << c.index;
}

TEST_F(XrayConfTest, AFoilGoesIntoTheTextAndComesBackAsItsFractions) {
    XrayConf::InitSourceTable();
    table().WriteValue(
        com::Variant(satelliteText("Mg", 1253.6, 1, 0, 1, {{"a3", 10, 8}, {"a4", 70, 4.1}})), "Mg");
    // Returns the changed text and leaves storing it to the caller, which is why the test writes
    // it to the table before reading the filter back.
    const std::string text = XrayConf::SetSourceFilter("Mg", 2, 0.8, 0.2);
    EXPECT_NE(text.find(";FilterMode=2;"), std::string::npos) << text;
    // The stored line passes through both satellites, 0.8 at separation 10 and 0.2 at 70. The
    // slope is (0.2 - 0.8) / (70 - 10) = -0.01 and the intercept 0.8 + 0.01 × 10 = 0.9.
    EXPECT_NE(text.find("};Coef_m=-0.01;Coef_b=0.9;"), std::string::npos) << text;
    table().WriteValue(com::Variant(text), "Mg");

    std::string source = "Mg";
    double energy = 0, nearFraction = 0, farFraction = 0;
    int16_t filter = -1;
    ASSERT_TRUE(XrayConf::GetSourceFilter(source, energy, filter, nearFraction, farFraction));
    EXPECT_EQ(energy, 1253.6);
    EXPECT_EQ(filter, 2);
    // Reading back evaluates the line at each separation: -0.01 × 10 + 0.9 = 0.8 and -0.01 × 70 +
    // 0.9 = 0.2. The tolerance allows for rounding in double arithmetic.
    EXPECT_NEAR(nearFraction, 0.8, 1e-12);
    EXPECT_NEAR(farFraction, 0.2, 1e-12);

    std::string names, offsets, amplitudes;
    ASSERT_TRUE(XrayConf::ListSatellites("Mg", names, offsets, amplitudes));
    EXPECT_EQ(names, "a3\r\na4\r\n");
    // The second entry has one more leading space than the first, here and in the amplitudes. The
    // comparison is exact, so a change of padding fails the test.
    EXPECT_EQ(offsets, "     10\r\n      70\r\n");
    EXPECT_EQ(amplitudes, "         8\r\n          4.1\r\n");
    EXPECT_TRUE(boxes().empty());
}

TEST_F(XrayConfTest, FractionsAreClampedToOneAndZero) {
    XrayConf::InitSourceTable();
    // This line leaves the range of a fraction at both ends: -0.025 × 10 + 1.55 = 1.3 at the near
    // satellite and -0.025 × 70 + 1.55 = -0.2 at the far one.
    table().WriteValue(
        com::Variant(satelliteText("Mg", 1253.6, 2, -0.025, 1.55, {{"a3", 10, 8}, {"a4", 70, 4}})),
        "Mg");
    std::string source = "Mg";
    // The 5s lie outside the range of a fraction, so they cannot pass for results if an output is
    // left unwritten.
    double energy = 0, nearFraction = 5, farFraction = 5;
    int16_t filter = 0;
    ASSERT_TRUE(XrayConf::GetSourceFilter(source, energy, filter, nearFraction, farFraction));
    EXPECT_EQ(nearFraction, 1) << "1.3 given back as 1";
    EXPECT_EQ(farFraction, 0) << "-0.2 given back as 0";
}

TEST_F(XrayConfTest, AOneSatelliteFilterKeepsTheOperatorsTransmission) {
    XrayConf::InitSourceTable();
    // With a single satellite, near and far are the same separation, so a slope taken from their
    // difference would divide by zero.
    table().WriteValue(com::Variant(satelliteText("Mg", 1253.6, 1, 0, 1, {{"a3", 8.4, 8}})), "Mg");
    const std::string text = XrayConf::SetSourceFilter("Mg", 2, 0.6, 0.6);
    table().WriteValue(com::Variant(text), "Mg");
    std::string source = "Mg";
    double energy = 0, nearFraction = 0, farFraction = 0;
    int16_t filter = 0;
    ASSERT_TRUE(XrayConf::GetSourceFilter(source, energy, filter, nearFraction, farFraction));
    EXPECT_NEAR(nearFraction, 0.6, 1e-12) << "not stored as zero transmission: " << text;
    EXPECT_NEAR(farFraction, 0.6, 1e-12);
    double m = 9, b = 9;
    // Equal separations must give a flat line, slope 0 and intercept 0.6, which yields the
    // transmission at 8.4 and everywhere else.
    XrayConf::FilterLine(0.6, 0.6, 8.4, 8.4, m, b);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(b, 0.6);
}

TEST_F(XrayConfTest, SourcesWithoutTextOrSatellites) {
    XrayConf::InitSourceTable();
    // No stored text: the stored source is handed back.
    std::string source = "ISS";
    double energy = 7, nearFraction = 0.3, farFraction = 0.4;
    int16_t filter = 9;
    EXPECT_FALSE(XrayConf::GetSourceFilter(source, energy, filter, nearFraction, farFraction));
    EXPECT_EQ(source, "Al");
    std::string names = "x", offsets = "y", amplitudes = "z";
    EXPECT_FALSE(XrayConf::ListSatellites("ISS", names, offsets, amplitudes));
    EXPECT_EQ(names, "x") << "the outputs stay";
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           "ISS not defined in source table.  Returning to Source = Al",
                           "ISS is not in source table."}));

    // A source without satellites: filter index 1, fractions untouched, only the mode stored.
    const std::string bare = satelliteText("Si", 1739.5, 0, 0.5, 0.25, {});
    table().WriteValue(com::Variant(bare), "Si");
    source = "Si";
    EXPECT_FALSE(XrayConf::GetSourceFilter(source, energy, filter, nearFraction, farFraction));
    // The energy is delivered although the call answers false. False here means there are no
    // satellites to take fractions from, not that nothing was read.
    EXPECT_EQ(energy, 1739.5);
    EXPECT_EQ(filter, 1);
    EXPECT_EQ(nearFraction, 0.3);
    EXPECT_FALSE(XrayConf::ListSatellites("Si", names, offsets, amplitudes));
    // The lists are emptied here, whereas for a source with no stored text they were left as they
    // were.
    EXPECT_EQ(names, "");
    const std::string changed = XrayConf::SetSourceFilter("Si", 2, 0.1, 0.9);
    std::string expected = bare;
    // "FilterMode=0" is 12 characters long, so the expected text differs from the stored one in
    // the mode digit alone.
    expected.replace(expected.find("FilterMode=0"), 12, "FilterMode=2");
    EXPECT_EQ(changed, expected);
    EXPECT_EQ(XrayConf::SetSourceFilter("", 2, 0.1, 0.9), "");
}

TEST_F(XrayConfTest, ATextTheServerCannotReadFailsAndChangesNothing) {
    XrayConf::InitSourceTable();
    // The text ends after the energy, without the filter and satellite parts. The server's refusal
    // must reach the caller as com::Error from all three functions.
    table().WriteValue(com::Variant("XraySource=Mg;SourceEnergy=1253.6;"), "Mg");
    std::string source = "Mg";
    double energy = 0, nearFraction = 0, farFraction = 0;
    int16_t filter = 0;
    EXPECT_THROW(XrayConf::GetSourceFilter(source, energy, filter, nearFraction, farFraction),
                 com::Error);
    std::string names, offsets, amplitudes;
    EXPECT_THROW(XrayConf::ListSatellites("Mg", names, offsets, amplitudes), com::Error);
    EXPECT_THROW(XrayConf::SetSourceFilter("Mg", 1, 1, 1), com::Error);
    EXPECT_EQ(table().Text("Mg"), "XraySource=Mg;SourceEnergy=1253.6;");
}

TEST_F(XrayConfTest, SourceAndSupplyCodes) {
    // The second argument is passed through for "Al", giving 0 and 2. A name without a code, such
    // as "Ti" or "al", also gives 0, so 0 alone does not identify "Al".
    EXPECT_EQ(XrayConf::XraySourceCode("Al", 0), 0);
    EXPECT_EQ(XrayConf::XraySourceCode("Al", 2), 2);
    EXPECT_EQ(XrayConf::XraySourceCode("al", 2), 0) << "exact case";
    EXPECT_EQ(XrayConf::XraySourceCode("Mg", 0), 3);
    EXPECT_EQ(XrayConf::XraySourceCode("Zr", 1), 4);
    EXPECT_EQ(XrayConf::XraySourceCode("Ag", 1), 5);
    EXPECT_EQ(XrayConf::XraySourceCode("Ti", 1), 0);
    struct Case {
        int16_t type, range, index;
    };
    // Type 2 gives the range plus 1 for ranges 0 to 2 and falls back to 0 for range 5. Types 0 and
    // 1 give 0 for the ranges tried.
    for (const Case& c : {Case{0, 1, 0}, Case{0, 0, 0}, Case{1, 2, 0}, Case{2, 0, 1}, Case{2, 1, 2},
                          Case{2, 2, 3}, Case{2, 5, 0}})
        EXPECT_EQ(XrayConf::SupplyIndex(c.type, c.range), c.index) << c.type << " " << c.range;
    // Index 4 is accepted but stands for no pair, so both variables must keep the 7s.
    int16_t type = 7, range = 7;
    EXPECT_TRUE(XrayConf::SupplyFromIndex(4, type, range));
    EXPECT_EQ(type, 7);
    EXPECT_EQ(range, 7);
    // The round trip starts from the index because several pairs share index 0, and a trip
    // starting from a pair could come back as a different one.
    for (int16_t index = 0; index < 4; ++index) {
        ASSERT_TRUE(XrayConf::SupplyFromIndex(index, type, range));
        EXPECT_EQ(XrayConf::SupplyIndex(type, range), index);
    }
}

} // namespace
