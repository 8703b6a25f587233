// The fit propagation against a profile of known truth: a fit made on one cycle, marked as the
// template and propagated to every cycle gives each cycle's line areas within 2 % of the truth and
// an atomic-% profile that follows it; saved as an analysis and opened again, the same numbers.
#include "Scofield/Lookup.h"
#include "platform/com/Dispatch.h"
#include "profile/CompGroupCloning.h"
#include "profile/ProfileStore.h"
#include "profile/SpectrumUtilities.h"
#include "profile/tests/ProfileFixture.h"
#include "profile/tests/SyntheticProfile.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace profiletest {
namespace {

using profile::TDpManager;

// The fitted area of each line of the element in every cycle, by line name.
std::map<std::pair<LONG, std::string>, double> FittedAreas(const TDpManager& matrix,
                                                           const TruthRegion& region) {
    std::map<std::pair<LONG, std::string>, double> areas;
    const TDpManager::cycle_map* cycles = nullptr;
    matrix.GetCycles(region.name, &cycles);
    for (const auto& [cycle, spectrum] : *cycles) {
        EXPECT_EQ(GroupCount(spectrum.get()), 1) << region.name << " cycle " << cycle;
        if (GroupCount(spectrum.get()) != 1)
            continue;
        const auto group = Group(spectrum.get(), 1);
        const LONG n = profile::countOf(profile::peaksOf(group.get()).get());
        for (LONG i = 1; i <= n; ++i) {
            const auto peak = PeakOf(group.get(), i);
            areas[{cycle, profile::readText(peak.get(), &IPeak::get_DisplayName)}] =
                profile::read(peak.get(), &IPeak::get_Area);
        }
    }
    return areas;
}

// The atomic percentages of a cycle by display name, from the matrix's composition table.
std::map<std::string, double> AtomPercents(const TDpManager& matrix, LONG cycle) {
    profile::TCompTable table;
    matrix.GetCompTable(cycle, table);
    EXPECT_TRUE(table.problems.empty());
    std::map<std::string, double> percents;
    for (const auto& entry : table.entries)
        percents[profile::readText(entry.peak.get(), &IPeak::get_DisplayName)] = entry.atomPct;
    return percents;
}

// The atomic percentages the truth gives, with the one formula.
std::map<std::string, double> TruthPercents(LONG cycle) {
    const scofield::TScofLookup& lookup = profile::GetSharedLookup();
    std::map<std::string, double> relative;
    double total = 0;
    for (const TruthRegion& region : TruthRegions()) {
        std::string name = region.name;
        const scofield::ScEntry* entry = nullptr;
        EXPECT_TRUE(lookup.FindLine(name, &entry));
        const FitRegion r = regionOf(region);
        for (const TruthLine& line : region.lines) {
            const double correction = std::pow((1486.6 - line.be) / (1486.6 - 284.6), 0.6);
            const double rel =
                TruthArea(region, line, cycle, r.high, r.low) / (entry->Sigma * correction * Scans);
            relative[line.name] = rel;
            total += rel;
        }
    }
    for (auto& [name, rel] : relative)
        rel = rel * 100 / total;
    return relative;
}

class TruthPropagationTest : public ProfileTest {
protected:
    // The raw profile of the database, loaded as the viewer loads it.
    com::ComPtr<IEDoc> LoadRaw(const std::string& database, LONG rawId) {
        const auto unit = profile::ResolveUnit(database, profile::UnitKind::Raw, rawId);
        return profile::LoadFromMdb(database, unit.get());
    }

    void FitAndPropagate(TDpManager& matrix) {
        for (const TruthRegion& region : TruthRegions()) {
            HandFit(matrix.GetSpectrum(region.name, TemplateCycle).get(), region);
            matrix.SetTemplateSpectrum(region.name, TemplateCycle);
            EXPECT_TRUE(matrix.PropagateFit(region.name).empty()) << region.name;
            EXPECT_TRUE(matrix.IsPropagated(region.name));
        }
    }

    void ExpectTruth(const TDpManager& matrix) {
        for (const TruthRegion& region : TruthRegions()) {
            const FitRegion r = regionOf(region);
            const auto areas = FittedAreas(matrix, region);
            for (LONG cycle = 1; cycle <= Cycles; ++cycle)
                for (const TruthLine& line : region.lines) {
                    const double truth = TruthArea(region, line, cycle, r.high, r.low);
                    const auto found = areas.find({cycle, line.name});
                    ASSERT_NE(found, areas.end()) << line.name << " cycle " << cycle;
                    EXPECT_NEAR(found->second / truth, 1.0, 0.02)
                        << line.name << " cycle " << cycle << ": " << found->second << " against "
                        << truth;
                }
        }
        double lastOxide = 101;
        double lastMetal = -1;
        for (LONG cycle = 1; cycle <= Cycles; ++cycle) {
            const auto percents = AtomPercents(matrix, cycle);
            const auto truth = TruthPercents(cycle);
            ASSERT_EQ(percents.size(), truth.size()) << "cycle " << cycle;
            double sum = 0;
            for (const auto& [line, percent] : truth) {
                EXPECT_NEAR(percents.at(line), percent, 1.0) << line << " cycle " << cycle;
                sum += percents.at(line);
            }
            EXPECT_NEAR(sum, 100, 1e-9);
            // The oxide thins away and the metal takes its place.
            EXPECT_LT(percents.at("SiO2"), lastOxide);
            EXPECT_GT(percents.at("Si"), lastMetal);
            lastOxide = percents.at("SiO2");
            lastMetal = percents.at("Si");
        }
    }
};

TEST_F(TruthPropagationTest, TemplateFitPropagatedGivesTheTruthAndSurvivesASave) {
    const std::string database = temp("Truth.mdb").string();
    const LONG rawId = WriteTruthDatabase(database, templateDatabase());

    TDpManager matrix;
    matrix.Bind(LoadRaw(database, rawId).get());
    ASSERT_EQ(matrix.ElemNames(), (std::vector<std::string>{"Si 2p", "O 1s"}));
    ASSERT_EQ(matrix.GetMaxCycleCount(), Cycles);
    FitAndPropagate(matrix);
    ExpectTruth(matrix);

    // Saved as an analysis, opened again from it: the same numbers.
    const auto doc = com::ComPtr<IEDoc>(matrix.Document());
    com::check(doc->put_DocName(com::Bstr("Propagated").get()));
    const LONG analysis = profile::SaveToMdb(database, doc.get(), true);
    ASSERT_GT(analysis, 0);
    const auto before = FittedAreas(matrix, TruthRegions().front());

    TDpManager reopened;
    const auto unit = profile::ResolveUnit(database, profile::UnitKind::Reduced, analysis);
    reopened.Bind(profile::LoadFromMdb(database, unit.get()).get());
    const auto after = FittedAreas(reopened, TruthRegions().front());
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [key, area] : before)
        EXPECT_DOUBLE_EQ(after.at(key), area) << key.second << " cycle " << key.first;
    for (LONG cycle = 1; cycle <= Cycles; ++cycle) {
        const auto first = AtomPercents(matrix, cycle);
        const auto second = AtomPercents(reopened, cycle);
        for (const auto& [line, percent] : first)
            EXPECT_NEAR(second.at(line), percent, 1e-9) << line << " cycle " << cycle;
    }
    ExpectTruth(reopened);
}

} // namespace
} // namespace profiletest
