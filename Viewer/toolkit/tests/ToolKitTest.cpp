#include "Viewer/toolkit/tests/ToolKitFixture.h"
#include "platform/com/OleDate.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/PopupMenu.h"

#include <optional>

namespace toolkittest {
namespace {

using viewer::ToolKit;
using Command = ToolKit::Command;

// The engine's keys and pop-up items as one table: what each runs.
TEST(ToolKitCommands, KeysAndPopupItemsRunTheirCommands) {
    enum class From { Key, Item };
    struct Case {
        From from;
        int16_t code; // key code or item index
        int16_t shift;
        Command runs;
    };
    constexpr int16_t F = ui::KeyF1 - 1; // F + n is the key Fn
    const Case cases[] = {
        {From::Key, F + 3, 0, Command::None},
        {From::Key, F + 4, 0, Command::None},
        {From::Key, F + 5, 0, Command::DisplaySpectra},
        {From::Key, F + 6, 0, Command::AutoAlign},
        {From::Key, 'X', 1, Command::HorizontalMove},
        {From::Key, 'X', 3, Command::None},
        {From::Key, 'X', 0, Command::None},
        {From::Key, 'Y', 1, Command::VerticalMove},
        {From::Key, 'Y', 4, Command::None},
        {From::Key, 'A', 1, Command::VerticalScale},
        {From::Key, 'A', 2, Command::None},
        {From::Key, 'C', 1, Command::CenterMarkers},
        {From::Key, 'C', 0, Command::None},
        {From::Key, ui::KeyLeft, 0, Command::Nudge},
        {From::Key, ui::KeyUp, 1, Command::Nudge},
        {From::Key, ui::KeyRight, 2, Command::Nudge},
        {From::Key, ui::KeyDown, 0, Command::Nudge},
        {From::Key, F + 10, 0, Command::Execute},
        {From::Key, F + 7, 0, Command::None},
        {From::Key, 'Z', 1, Command::None},
        {From::Item, 0, 0, Command::None},
        {From::Item, 1, 0, Command::None},
        {From::Item, 2, 0, Command::Unknown},
        {From::Item, 3, 0, Command::DisplaySpectra},
        {From::Item, 4, 0, Command::Unknown},
        {From::Item, 5, 0, Command::AutoAlign},
        {From::Item, 6, 0, Command::HorizontalMove},
        {From::Item, 7, 0, Command::VerticalMove},
        {From::Item, 8, 0, Command::VerticalScale},
        {From::Item, 9, 0, Command::Unknown},
        {From::Item, 10, 0, Command::Execute},
        {From::Item, 11, 0, Command::Unknown},
        {From::Item, -1, 0, Command::Unknown},
    };
    for (const Case& c : cases) {
        const Command runs = c.from == From::Key ? ToolKit::keyCommand(c.code, c.shift)
                                                 : ToolKit::popupCommand(c.code);
        EXPECT_EQ(runs, c.runs) << (c.from == From::Key ? "key " : "item ") << c.code << " shift "
                                << c.shift;
    }
}

// The view's pop-up of two-spectrum commands handed to the engine: its clicks reach the engine.
TEST_F(ToolKitTest, ThePopupsClicksAndTheKeysReachTheEngine) {
    makeKit("IS");
    com::putProperty(kitObject().get(), "PopDualMode", get(view(), "popSetSpecs"));
    form().setOldName(1);
    form().setRemoveOrig(0);

    m_boxes->push(ui::Answer::Ok);
    m_view->mnuSetSpecs().OnClick.fire(int16_t(4));
    ASSERT_EQ(m_boxes->questions().size(), 1U);
    EXPECT_EQ(m_boxes->questions()[0].text, "Unknown Item type");
    EXPECT_EQ(m_boxes->questions()[0].caption, "Fatal Error");
    EXPECT_EQ(m_boxes->questions()[0].icon, ui::Icon::Stop);
    EXPECT_EQ(regions(), (std::vector<std::string>{"C 1s", "O 1s"}));

    m_view->mnuSetSpecs().OnClick.fire(int16_t(10));
    EXPECT_EQ(regions(), (std::vector<std::string>{"C 1s", "O 1s", "C 1s(Int)"}));

    // F10 runs the tool again: named by source and suffix, the second result asks nothing and
    // stands beside the first.
    select("C 1s");
    const std::array<com::Variant, 2> f10{com::Variant(SHORT(ui::KeyF10)), com::Variant(SHORT(0))};
    com::callMethod(kitObject().get(), "Keydown", f10);
    EXPECT_EQ(regions(), (std::vector<std::string>{"C 1s", "O 1s", "C 1s(Int)", "C 1s(Int)"}));
    EXPECT_EQ(m_boxes->questions().size(), 1U);
}

TEST_F(ToolKitTest, ExecuteRunsOnlyAnExactCode) {
    for (const char* code : {"is", "", "X", "St"}) {
        makeKit(code);
        EXPECT_TRUE(execute()) << code;
        EXPECT_EQ(regions(), (std::vector<std::string>{"C 1s", "O 1s"})) << code;
    }
    EXPECT_TRUE(m_boxes->questions().empty());
}

TEST_F(ToolKitTest, LookupsFindRegionsExactlyAndDatasetsByIdentity) {
    ToolKit& engine = makeKit("IS");
    const Object carbon = named("C 1s");
    EXPECT_EQ(static_cast<IDispatch*>(engine.RegionExists("C 1s").get()), carbon.get());
    EXPECT_FALSE(engine.RegionExists("c 1s"));
    EXPECT_FALSE(engine.RegionExists("C 1s "));

    const auto oxygen = engine.RegionExists("O 1s");
    EXPECT_EQ(engine.GetSpectrumIndex(oxygen.get()), 2);
    com::ComPtr<ISpectrumDataset> copy;
    ASSERT_EQ(oxygen->Clone(copy.put()), S_OK);
    EXPECT_EQ(engine.GetSpectrumIndex(copy.get()), 0);
    EXPECT_TRUE(m_boxes->questions().empty());
}

TEST_F(ToolKitTest, AResultTakesItsSourcesPropertiesByTheTable) {
    ToolKit& engine = makeKit("IS");
    const auto source = engine.RegionExists("C 1s");
    IDispatch* from = source.get();
    com::putProperty(from, "Comment", com::Variant("from C"));
    com::putProperty(from, "XShift", com::Variant(1.5));
    com::putProperty(from, "YScale", com::Variant(3.0));
    com::putProperty(from, "IsTemp", com::Variant(true));

    for (const LONG scans : {LONG(0), LONG(7)}) {
        com::ComPtr<ISpectrumDataset> result;
        ASSERT_EQ(source->Integrate(result.put()), S_OK);
        IDispatch* to = result.get();
        com::putProperty(to, "NScans", com::Variant(scans));
        com::putProperty(to, "Visible", com::Variant(false));
        ASSERT_TRUE(engine.Assign_Resultant_Properties(result.get(), source.get(), "Res"));

        for (const char* copied : {"History", "Method", "SOperator", "Resolution", "Recipe", "DBe",
                                   "DetWidth", "DwellMs", "FGeV", "SensFactorExp", "SpotSize",
                                   "ProjectName", "ExperimentName", "Comment", "IsScanned"})
            EXPECT_EQ(get(to, copied).toString(), get(from, copied).toString()) << copied;
        EXPECT_EQ(text(to, "Region"), "Res");
        EXPECT_EQ(text(to, "Name"), "Res");
        EXPECT_EQ(get(to, "XShift").toDouble(), 0.0);
        EXPECT_EQ(get(to, "YOffset").toDouble(), 0.0);
        EXPECT_EQ(get(to, "YScale").toDouble(), 1.0);
        EXPECT_TRUE(get(to, "Visible").toBool());
        EXPECT_FALSE(get(to, "IsTemp").toBool());
        EXPECT_EQ(get(to, "NScans").toLong(), scans ? scans : get(from, "NScans").toLong());
        const Object list = objectOf(get(to, "Properties"));
        const std::array<com::Variant, 1> key{com::Variant("SrcEnergy")};
        EXPECT_DOUBLE_EQ(com::getProperty(list.get(), "Item", key).toDouble(), 1486.6);
    }
    EXPECT_TRUE(m_boxes->questions().empty());
}

// A derived spectrum is dated as its source, or, from a source without dates, when it was made;
// never at the zero date (30 December 1899).
TEST_F(ToolKitTest, AResultCarriesItsSourcesDatesOrTheTimeItWasMade) {
    ToolKit& engine = makeKit("IS");
    const auto source = engine.RegionExists("C 1s");
    const DATE start = 45000.25;
    const DATE end = 45000.5;
    for (const bool dated : {true, false}) {
        SCOPED_TRACE(dated ? "dated" : "undated");
        com::putProperty(source.get(), "StartTime", com::Variant(dated ? start : DATE(0)));
        com::putProperty(source.get(), "EndTime", com::Variant(dated ? end : DATE(0)));
        com::ComPtr<ISpectrumDataset> result;
        ASSERT_EQ(source->Integrate(result.put()), S_OK);
        const DATE before = com::now();
        ASSERT_TRUE(engine.Assign_Resultant_Properties(result.get(), source.get(), "Res"));
        const DATE after = com::now();
        DATE madeStart = 0;
        DATE madeEnd = 0;
        com::check(result->get_StartTime(&madeStart));
        com::check(result->get_EndTime(&madeEnd));
        if (dated) {
            EXPECT_EQ(double(madeStart), double(start));
            EXPECT_EQ(double(madeEnd), double(end));
        } else {
            for (const DATE made : {madeStart, madeEnd}) {
                EXPECT_GE(double(made), double(before));
                EXPECT_LE(double(made), double(after));
            }
        }
    }
}

// A new name that is taken asks before anything leaves the document; No leaves both the source and
// the existing dataset where they were, even with "Remove Primary Region from display".
struct OverwriteCase {
    const char* name;
    int16_t removeOrig;
    std::optional<ui::Answer> answer; // none: no question
    std::vector<std::string> regions; // afterwards
    bool placed;
};

class OverwriteTest : public ToolKitTest, public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(OverwriteTest, AnExistingNameIsAskedForBeforeAnythingIsRemoved) {
    const OverwriteCase& c = GetParam();
    const Object source = current();
    const Object other = named("O 1s");
    makeKit("DS");
    form().setOldName(0);
    form().setRegName(c.name);
    form().setRemoveOrig(c.removeOrig);
    if (c.answer)
        m_boxes->push(*c.answer);

    EXPECT_EQ(kit().IntegrateDifferentiateSpectrum("DS"), c.placed);

    const auto questions = m_boxes->questions();
    ASSERT_EQ(questions.size(), c.answer ? 1U : 0U);
    if (c.answer) {
        EXPECT_EQ(questions[0].text, "You are about to Overwrite a spectrum named" +
                                         std::string(c.name) + ".  Do you want to continue?");
        EXPECT_EQ(questions[0].caption, "New Region Name Exist");
        EXPECT_EQ(questions[0].icon, ui::Icon::Question);
        EXPECT_EQ(questions[0].buttons, ui::Buttons::YesNo);
    }
    EXPECT_EQ(regions(), c.regions);
    if (!c.placed) {
        EXPECT_EQ(current(), source);
        EXPECT_EQ(spectra(), (std::vector<Object>{source, other}));
        return;
    }
    const Object result = current();
    EXPECT_EQ(text(result.get(), "Region"), c.name);
    EXPECT_EQ(spectra().back(), result);
    EXPECT_NE(result, source);
    EXPECT_NE(result, other);
}

INSTANTIATE_TEST_SUITE_P(
    ToolKit, OverwriteTest,
    ::testing::Values(OverwriteCase{"O 1s", 1, ui::Answer::No, {"C 1s", "O 1s"}, false},
                      OverwriteCase{"O 1s", 0, ui::Answer::No, {"C 1s", "O 1s"}, false},
                      OverwriteCase{"O 1s", 1, ui::Answer::Yes, {"O 1s"}, true},
                      OverwriteCase{"O 1s", 0, ui::Answer::Yes, {"C 1s", "O 1s"}, true},
                      OverwriteCase{"C 1s", 1, std::nullopt, {"O 1s", "C 1s"}, true},
                      OverwriteCase{"C 1s", 0, ui::Answer::Yes, {"O 1s", "C 1s"}, true},
                      OverwriteCase{"Fresh", 1, std::nullopt, {"O 1s", "Fresh"}, true}));

} // namespace
} // namespace toolkittest
