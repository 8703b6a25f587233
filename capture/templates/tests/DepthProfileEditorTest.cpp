/*
 * Drives a depth profile editor the way a user does (select a region cell, change its text, commit
 * it) on a project database made for the one test. The constructor writes the DetWidthRes settings
 * and opens the editor, so a test begins with a template already current. Outcomes are read from
 * the editor's own cells and fields, from the region rows stored under a template name, and from
 * the texts of the message boxes.
 */
#include "capture/templates/DepthProfileEditor.h"

#include "capture/globals/GlobalDeclares.h"
#include "capture/schema/CaptureQueries.h"
#include "capture/testsupport/CaptureFixture.h"

namespace {

using namespace capture::templates;

class DepthProfileEditorTest : public capturetest::CaptureFixture {
protected:
    DepthProfileEditorTest() : m_db(capturetest::makeProject(m_dir / "Project.mdb")) {
        // Resolutions 1 to 5 get the widths 4.5, 8.5, 12.345, 16.5 and 20.5. They all differ, so a
        // lookup under the wrong number shows, and the third has a decimal too many to show the
        // rounding.
        for (int n = 1; n <= 5; ++n)
            GlobalDeclares::SetRegSetting(GlobalDeclares::ConfigurationKey,
                                          "DetWidthRes" + std::to_string(n),
                                          n == 3 ? "12.345" : std::to_string(4 * n) + ".5");
        m_editor = std::make_unique<DepthProfileEditor>(m_db);
        m_editor->Open();
    }

    // A region row with its cells typed in, committed one by one.
    void addRegion(std::initializer_list<std::pair<int, const char*>> cells) {
        // The new row has to become the current one, since the cells are addressed through
        // CurrentRegion. The list order is the commit order, and it matters because a change of
        // ScannedColumn or ResColumn can fill other cells.
        m_editor->AddRegion();
        for (const auto& [column, text] : cells) {
            m_editor->SetRegionCell(m_editor->CurrentRegion(), column);
            m_editor->ChangeRegionCell(text);
            m_editor->RegionCellUpdated();
        }
    }
    std::string cell(int column) const {
        return m_editor->RegionText(m_editor->CurrentRegion(), column);
    }
    int32_t storedRegions(const char* name) {
        // Counts what is stored, not what the editor shows. The name travels as a query parameter,
        // so quotes in it need no escaping.
        auto rows =
            capture::schema::OpenQuery(*m_db, "qryDepthProfile", {{"pname", com::Variant(name)}});
        int32_t n = 0;
        for (; !rows->Eof(); rows->MoveNext())
            ++n;
        return n;
    }

    std::shared_ptr<dao::Database> m_db;
    std::unique_ptr<DepthProfileEditor> m_editor;
};

TEST_F(DepthProfileEditorTest, ANewTemplateHasItsDefaultsAndAUniqueName) {
    EXPECT_EQ(m_editor->Field("templateName").toString(), "New Template");
    EXPECT_EQ(m_editor->Field("o3").toString(), "Flood Gun");
    EXPECT_EQ(m_editor->Field("ov3").toString(), "off");
    EXPECT_TRUE(m_editor->Field("s6").toBool());
    m_editor->New();
    EXPECT_EQ(m_editor->Field("templateName").toString(), "New Template 2");
}

TEST_F(DepthProfileEditorTest, TheScannedFlagAndTheResolutionFillWidthAndStep) {
    addRegion({{ScannedColumn, "True"}, {ResColumn, "3"}});
    EXPECT_EQ(cell(EvStepColumn), "0.2");
    // From here on the cell is changed but not committed: the width and step must follow the
    // change itself, without RegionCellUpdated.
    m_editor->SetRegionCell(0, ScannedColumn);
    m_editor->ChangeRegionCell("False");
    EXPECT_EQ(cell(EvStepColumn), "");
    EXPECT_EQ(cell(WindowColumn), "12.34") << "two decimals, the half to the even digit";
    EXPECT_TRUE(m_editor->RegionColumnReadOnly(0, WindowColumn));
    m_editor->ChangeRegionCell("True");
    EXPECT_EQ(cell(WindowColumn), "20");
    EXPECT_EQ(cell(EvStepColumn), "0.2");
    EXPECT_FALSE(m_editor->RegionColumnReadOnly(0, EvStepColumn));
}

TEST_F(DepthProfileEditorTest, ResolutionFiveHasItsOwnWidthAndBadResolutionsAreReported) {
    addRegion({{ScannedColumn, "False"}, {ResColumn, "5"}});
    EXPECT_EQ(cell(WindowColumn), "20.5") << "DetWidthRes5, not DetWidthRes4";
    EXPECT_EQ(DefaultEvStepForRes(5), 0.065);

    m_editor->SetRegionCell(0, ResColumn);
    m_editor->ChangeRegionCell("6");
    EXPECT_EQ(cell(WindowColumn), "0") << "while the cell changes";
    EXPECT_EQ(boxes().back(), "Resolution entered is not a valid entry");
    m_editor->ChangeRegionCell("2");
    clearBoxes();
    // The same bad value again, this time committed, to show that the commit keeps the width at 0.
    m_editor->ChangeRegionCell("6");
    m_editor->RegionCellUpdated();
    EXPECT_EQ(cell(WindowColumn), "0");
    m_editor->ChangeRegionCell("2");
    EXPECT_EQ(cell(WindowColumn), "8.5");
    // A fraction is reported by the time the cell is committed, and the text stays in the cell so
    // the user can correct it.
    m_editor->ChangeRegionCell("2.5");
    m_editor->RegionCellUpdated();
    EXPECT_EQ(boxes().back(), "Res # must be an integer value.  Correct input and try again.");
    EXPECT_EQ(cell(ResColumn), "2.5");

    // The width is looked up at each change, not once at opening: resolution 2 gave 8.5 above and
    // gives 0 after its setting is replaced.
    GlobalDeclares::SetRegSetting(GlobalDeclares::ConfigurationKey, "DetWidthRes2", "");
    m_editor->ChangeRegionCell("2");
    EXPECT_EQ(cell(WindowColumn), "0") << "a missing width is 0";
}

TEST_F(DepthProfileEditorTest, RegionRowsAreCheckedBeforeAPaste) {
    struct Case {
        const char* cbe;
        const char* scanned;
        const char* evStep;
        const char* entry; // empty: passes
    };
    // The CBE limits themselves are refused: -50 and 1500 fail, -49.9 and 1499.9 pass. A step of 5
    // fails on a scanned row, while an unscanned row passes without a step.
    const Case cases[] = {{"-50", "True", "1", "CBE"}, {"1500", "True", "1", "CBE"},
                          {"-49.9", "True", "1", ""},  {"1499.9", "True", "1", ""},
                          {"285", "False", "", ""},    {"285", "True", "5", "ev/stp"}};
    for (const Case& c : cases) {
        addRegion({{CbeColumn, c.cbe},
                   {ScannedColumn, c.scanned},
                   {ResColumn, "2"},
                   {WindowColumn, "20"},
                   {ScansTimeColumn, "0:30"},
                   {EvStepColumn, c.evStep}});
        clearBoxes();
        const bool valid = m_editor->ValidateRegionRows();
        EXPECT_EQ(valid, !*c.entry) << c.cbe;
        if (*c.entry) {
            // Comparing the whole list also proves that a bad row brings up one box and no more.
            EXPECT_EQ(boxes(), (std::vector<std::string>{std::string("The entry [") + c.entry +
                                                         "] in Row 1 is out of specification.  "
                                                         "Please correct."}));
        }
        // Keeps the next case in Row 1, the row its message must name, and leaves no regions for
        // the check after the loop.
        m_editor->RemoveRegion();
    }
    EXPECT_TRUE(m_editor->ValidateRegionRows()) << "no regions";
}

TEST_F(DepthProfileEditorTest, ARegionNeedsANamedTemplateAndFollowsItsRenameAndDelete) {
    m_editor->SetField("templateName", com::Variant(""));
    m_editor->AddRegion();
    EXPECT_EQ(boxes().back(), "The template must have a name before using this function.");
    EXPECT_EQ(m_editor->RegionCount(), 0);
    m_editor->SetField("templateName", com::Variant("Ta2O5 'profile'"));
    addRegion({{RegionNameColumn, "Ta 4f"}});
    addRegion({{RegionNameColumn, "O 1s"}});
    EXPECT_EQ(storedRegions("Ta2O5 'profile'"), 2);

    m_editor->SetField("templateName", com::Variant("Renamed"));
    // Moves off the renamed template, so the counts below hold for the rename after the record has
    // been left.
    m_editor->New();
    EXPECT_EQ(storedRegions("Renamed"), 2) << "the regions go with the new name";
    EXPECT_EQ(storedRegions("Ta2O5 'profile'"), 0);
    m_editor->MoveFirst();
    EXPECT_EQ(m_editor->RegionCount(), 2);
    EXPECT_EQ(m_editor->RegionText(1, RegionNameColumn), "O 1s");
    m_editor->Delete();
    EXPECT_EQ(storedRegions("Renamed"), 0) << "and are deleted with the template";
}

TEST_F(DepthProfileEditorTest, TheLockIsOneWayAndAsksOnce) {
    // Answers are queued before the call that asks: the No leaves the lock released, the Yes
    // presses it.
    m_boxes->push(ui::Answer::No);
    m_editor->Lock(true);
    EXPECT_FALSE(m_editor->LockPressed());
    m_boxes->push(ui::Answer::Yes);
    m_editor->Lock(true);
    EXPECT_TRUE(m_editor->LockPressed());
    clearBoxes();
    m_editor->Lock(false);
    EXPECT_EQ(boxes(),
              (std::vector<std::string>{"This record is locked.  You may not unlock it."}));
    EXPECT_TRUE(m_editor->LockPressed());
}

} // namespace
