// The demonstration capture project that ./run capture opens, run from the Run button on the
// simulated instrument: the survey and the high-resolution regions, the three positions of the
// table (the stage visits each), the depth profile with its etching, each region saved as it
// ends, and the regions read back with their peaks where the simulated sample has its lines.
#include "capture/demo/DemoCaptureProject.h"
#include "capture/main/shipped/ShippedCapture.h"

namespace shippedcapture {
namespace {

TEST_F(ShippedCapture, TheDemonstrationRecipeRunsFromTheRunButton) {
    namespace demo = capture::demo;
    const fs::path project = m_shipped.scratch() / demo::DatabaseName;
    demo::WriteDemoCaptureProject(project, m_shipped.programFolder() / "VezoTemplate.mdb");
    m_projectPath = project; // what documents() and the checks read
    openWindow(project);
    model().StateEng("LoadNewScript", com::Variant(project.string()), com::Variant(demo::Category),
                     com::Variant(demo::RecipeName), com::Variant(false));
    com::callMethod(model().DocumentControl().get(), "NewDoc",
                    std::vector<com::Variant>{com::Variant(project.string()), com::Variant(Project),
                                              com::Variant(Experiment),
                                              com::Variant("the demonstration")});
    button("RunBtn").click();

    const auto& positions = demo::Positions();
    ASSERT_EQ(m_visited.size(), positions.size()) << "each position's recipe ran once";
    for (std::size_t i = 0; i < positions.size(); ++i) {
        EXPECT_EQ(m_visited[i][0], long(positions[i].x)) << i;
        EXPECT_EQ(m_visited[i][1], long(positions[i].y)) << i;
        EXPECT_EQ(m_visited[i][2], long(positions[i].z)) << i;
    }
    // The run's document holds the survey and the three regions, each position's document its
    // region, and the depth profile's regions (two a cycle) are saved too. (They land in the
    // document the position table left current, that of the last position.)
    const auto saved = documents();
    ASSERT_EQ(saved.size(), 4u) << ::testing::PrintToString(saved);
    EXPECT_EQ(saved[0], "Run 1|4");
    EXPECT_EQ(saved[1], "Run 1:POS1|1");
    EXPECT_EQ(saved[2], "Run 1:POS2|1");
    const std::size_t depthSpectra =
        demo::DepthProfileRegions().size() * std::size_t(demo::DepthProfileCycles);
    EXPECT_EQ(saved[3], "Run 1:POS3|" + std::to_string(1 + depthSpectra));
    expectEndedCleanly();
    keepPicture(*m_window, "capture_demo_after");

    // The regions of the run, read back: each high-resolution region's peak on its line.
    com::callMethod(model().DocumentControl().get(), "loadDoc",
                    std::vector<com::Variant>{com::Variant(project.string()), com::Variant(Project),
                                              com::Variant(Experiment),
                                              com::Variant("the demonstration")});
    const auto read = spectra();
    const auto& regions = demo::Regions();
    ASSERT_GE(read.size(), regions.size());
    for (std::size_t i = 0; i < regions.size(); ++i) {
        if (regions[i].linePeak > 0) {
            EXPECT_NEAR(peakOf(read[i].get()), regions[i].linePeak, 0.5) << regions[i].name;
        }
    }
}

} // namespace
} // namespace shippedcapture
