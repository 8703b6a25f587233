// Line assignments of peaks from the Scofield table, the "XPSLine" properties and the energy
// correction of a cross-section.
#include "profile/SpectrumUtilities.h"

#include "profile/tests/ProfileFixture.h"

namespace profiletest {
namespace {

using SpectrumUtilitiesTest = ProfileTest;

const scofield::TScofLookup& table() {
    return profile::GetSharedLookup();
}

int32_t indexOf(const std::string& line) {
    std::string name = line;
    const scofield::ScEntry* entry = nullptr;
    EXPECT_TRUE(table().FindLine(name, &entry)) << line;
    return entry ? entry->Index : -1;
}

// An area peak of a new spectrum (so that it has a group).
com::ComPtr<IPeak> groupedPeak() {
    const auto spectrum = FlatSpectrum("X", 1);
    return AreaPeak(spectrum.get(), 5, 20);
}

std::string text(const com::ComPtr<IPropertyList>& list, const char* name) {
    com::Variant value;
    if (FAILED(list->get_Item(com::Variant(name), &value)))
        return "<none>";
    return value.toString();
}

std::string peakLine(IPeak* peak) {
    return text(profile::readObject(peak, &IPeak::get_Properties), "XPSLine");
}

std::string groupLine(IPeak* peak) {
    const auto group = profile::readObject(peak, &IPeak::get_Parent);
    return text(profile::readObject(group.get(), &ICompositionGroup::get_Properties), "XPSLine");
}

std::string chemicalId(IPeak* peak) {
    return profile::readText(peak, &IPeak::get_ChemicalID);
}

TEST_F(SpectrumUtilitiesTest, AssignLineStoresTheTablesFormInBothLists) {
    const auto peak = groupedPeak();
    EXPECT_TRUE(profile::AssignLine(peak.get(), "cu2p3", table()));
    EXPECT_EQ(chemicalId(peak.get()), std::to_string(indexOf("Cu 2p3")));
    EXPECT_DOUBLE_EQ(profile::read(peak.get(), &IPeak::get_SensitivityFactor), 16.73);
    EXPECT_EQ(peakLine(peak.get()), "Cu 2p3");
    EXPECT_EQ(groupLine(peak.get()), "Cu 2p3");

    const auto other = groupedPeak();
    com::check(other->put_SensitivityFactor(5));
    EXPECT_FALSE(profile::AssignLine(other.get(), "Xx 9z", table()));
    EXPECT_EQ(chemicalId(other.get()), "");
    EXPECT_DOUBLE_EQ(profile::read(other.get(), &IPeak::get_SensitivityFactor), 5);
    EXPECT_EQ(peakLine(other.get()), "<none>");
}

TEST_F(SpectrumUtilitiesTest, CreatePropertyReplacesAPropertyOfAnyCase) {
    const auto peak = groupedPeak();
    const auto list = profile::readObject(peak.get(), &IPeak::get_Properties);
    com::check(list->Add(com::Bstr("xpsline").get(), com::Variant("old")));
    profile::CreateProperty("XPSLine", "new", list.get());
    EXPECT_EQ(profile::countOf(list.get()), 1);
    EXPECT_EQ(text(list, "XPSLine"), "new");
}

TEST_F(SpectrumUtilitiesTest, TransferLineAssignmentByIndexByNameOrVerbatim) {
    const struct {
        std::string chemicalId;
        const char* sourceLine; // nullptr: no XPSLine property on the source
        std::string expectedId;
        std::string expectedLine;
    } cases[] = {
        {std::to_string(indexOf("O 1s")), "whatever", std::to_string(indexOf("O 1s")), "O 1s"},
        {"cu 2p3", nullptr, std::to_string(indexOf("Cu 2p3")), "Cu 2p3"},
        {"", "label", "", "label"},
        {"free text", "label", "free text", "label"},
        {"99999", "label", "99999", "label"},
        {"free text", nullptr, "free text", "<none>"},
    };
    for (const auto& c : cases) {
        const auto source = groupedPeak();
        const auto target = groupedPeak();
        com::check(source->put_ChemicalID(com::Bstr(c.chemicalId).get()));
        if (c.sourceLine)
            profile::CreateProperty(
                "XPSLine", c.sourceLine,
                profile::readObject(source.get(), &IPeak::get_Properties).get());
        profile::TransferLineAssignment(source.get(), target.get(), table());
        EXPECT_EQ(chemicalId(target.get()), c.expectedId) << c.chemicalId;
        EXPECT_EQ(peakLine(target.get()), c.expectedLine) << c.chemicalId;
    }
}

TEST_F(SpectrumUtilitiesTest, LineNamesAndLabelsOfIdentifiers) {
    const auto peak = groupedPeak();
    EXPECT_EQ(profile::GetLineName(peak.get(), table()), "");
    EXPECT_FALSE(profile::HasKnownLine(peak.get(), table()));
    com::check(peak->put_ChemicalID(com::Bstr(std::to_string(indexOf("C 1s"))).get()));
    EXPECT_EQ(profile::GetLineName(peak.get(), table()), "C 1s");
    EXPECT_TRUE(profile::HasKnownLine(peak.get(), table()));
    // A text that is no index of the table is its own label.
    com::check(peak->put_ChemicalID(com::Bstr("C-O").get()));
    EXPECT_EQ(profile::GetLineName(peak.get(), table()), "C-O");
    EXPECT_EQ(profile::LineLabel(peak.get(), table()), "C-O");
    profile::CreateProperty("XPSLine", "Carbonyl",
                            profile::readObject(peak.get(), &IPeak::get_Properties).get());
    EXPECT_EQ(profile::LineLabel(peak.get(), table()), "Carbonyl");
    com::check(peak->put_ChemicalID(com::Bstr("au4f7").get()));
    EXPECT_TRUE(profile::HasKnownLine(peak.get(), table()));
    EXPECT_FALSE(profile::WholeNumber("12a"));
    EXPECT_FALSE(profile::WholeNumber(""));
    EXPECT_EQ(profile::WholeNumber("-3"), -3);
}

TEST_F(SpectrumUtilitiesTest, EnergyCorrectionIsOneAtTheReferenceEnergy) {
    const auto peak = groupedPeak();
    com::check(peak->put_SrcEnergy(1486.6));
    com::check(peak->put_Be(284.6));
    for (const double exponent : {0.0, 0.6, 2.5}) {
        com::check(peak->put_SensFactorExp(exponent));
        EXPECT_DOUBLE_EQ(profile::EnergyCorrectionFactor(peak.get()), 1.0);
    }
    com::check(peak->put_Be(532.0));
    com::check(peak->put_SensFactorExp(0.6));
    EXPECT_NEAR(profile::EnergyCorrectionFactor(peak.get()),
                std::pow((1486.6 - 532.0) / (1486.6 - 284.6), 0.6), 1e-12);
    com::check(peak->put_Area(900));
    com::check(peak->put_SensitivityFactor(3));
    EXPECT_NEAR(profile::RelativeArea(peak.get(), 10),
                900 / (3 * profile::EnergyCorrectionFactor(peak.get())) / 10, 1e-9);
}

} // namespace
} // namespace profiletest
