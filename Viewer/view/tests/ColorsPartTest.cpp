// Chart colours and settings: the hot spot in the registry, the colour table, the system colours,
// dist, the element list reset, the Adjust Axes window and the Scofield table editor.
#include "Viewer/forms/AdjustAxesForm.h"
#include "Viewer/forms/ScofieldForm.h"
#include "Viewer/modes/LibraryForm.h"
#include "Viewer/store/ProgramDatabase.h"
#include "Viewer/store/ScofieldTable.h"
#include "Viewer/view/ViewColorTable.h"
#include "Viewer/view/tests/ViewCtlFixture.h"
#include "platform/dao/Automation.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/forms/Forms.h"
#include "platform/registry/TRegistry.h"

#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

using namespace viewctltest;

namespace {

constexpr const char* configurationKey = "\\SOFTWARE\\Norvane\\Veltro\\Configuration";

class ColorsPartTest : public ViewCtlTest {
protected:
    // A program database of the test's own, handed to the view as the capture program does.
    std::shared_ptr<dao::Database> ownProgramDatabase() {
        const auto file = m_folder / "programdb.mdb";
        std::filesystem::copy_file(testsupport::binDir() / "programdb.mdb", file);
        auto db = dao::DBEngine::instance().OpenDatabase(file.string());
        com::putProperty(view(), "programdb",
                         com::Variant(static_cast<IDispatch*>(dao::toAutomation(db).get())));
        return db;
    }

    static TRegistry& configuration(TRegistry& reg) {
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        EXPECT_TRUE(reg.OpenKey(configurationKey, true));
        return reg;
    }
};

TEST_F(ColorsPartTest, HotspotSizeKeepsItsValueInTheRegistry) {
    site();
    TRegistry reg;
    configuration(reg).DeleteValue("HSpot");
    viewer::viewerState().GHotspot = 5;
    EXPECT_EQ(com::getProperty(view(), "HotspotSize").toLong(), 8);
    EXPECT_EQ(reg.ReadString("HSpot"), "8");
    EXPECT_EQ(viewer::viewerState().GHotspot, 5) << "the get leaves GHotspot";

    com::putProperty(view(), "HotspotSize", com::Variant(SHORT(12)));
    EXPECT_EQ(viewer::viewerState().GHotspot, 12);
    EXPECT_EQ(com::getProperty(view(), "HotspotSize").toLong(), 12);

    reg.WriteString("HSpot", "0");
    EXPECT_EQ(com::getProperty(view(), "HotspotSize").toLong(), 0);
    EXPECT_EQ(reg.ReadString("HSpot"), "0");
}

TEST_F(ColorsPartTest, TheColorTableRepeatsTheTwentyFiveColours) {
    site();
    const auto db = ownProgramDatabase();
    db->Execute("UPDATE tblcolor SET C3 = Null");
    viewctl::ColorTableEntries table{};
    table[0] = -1;
    table[128] = -1;
    viewctl::LoadColorTable(*db, table);
    const auto& colors = viewer::DefaultChartColors();
    EXPECT_EQ(table[1], colors[0]);
    EXPECT_EQ(table[25], colors[24]);
    EXPECT_EQ(table[26], colors[0]);
    EXPECT_EQ(table[127], colors[1]);
    EXPECT_EQ(table[4], 0) << "a Null colour";
    EXPECT_EQ(table[0], -1);
    EXPECT_EQ(table[128], -1);

    db->Execute("DELETE FROM tblcolor");
    viewctl::ColorTableEntries kept{};
    kept.fill(7);
    viewctl::LoadColorTable(*db, kept);
    EXPECT_EQ(kept[1], 7) << "no row leaves the table";
    EXPECT_NO_THROW(com::callMethod(view(), "loadcolors"));
}

TEST_F(ColorsPartTest, InstInitTakesTheColoursOfTheGivenDatabase) {
    site();
    const auto db = ownProgramDatabase();
    const std::vector<com::Variant> args{
        com::Variant(static_cast<IDispatch*>(dao::toAutomation(db).get()))};
    db->Execute("UPDATE tblsystemoptions SET BackGroundColor = 123, PeakColor = 456");
    com::callMethod(view(), "instInit", args);
    EXPECT_EQ(viewer::viewerState().GBackColor, 123);
    EXPECT_EQ(viewer::viewerState().GPeakColor, 456);
    db->Execute("DELETE FROM tblsystemoptions");
    com::callMethod(view(), "instInit", args);
    EXPECT_EQ(viewer::viewerState().GBackColor, 65535);
    EXPECT_EQ(viewer::viewerState().GPeakColor, 255);
}

TEST_F(ColorsPartTest, DistIsTheDistanceRoundedHalfToEven) {
    struct Case {
        double a;
        double b;
        LONG expected;
    };
    const Case cases[] = {{3, 7, 4}, {7, 3, 4}, {2.5, 0, 2}, {0, 3.5, 4}, {-1, 1, 2}};
    site();
    for (const Case& c : cases) {
        const std::vector<com::Variant> args{com::Variant(c.a), com::Variant(c.b)};
        EXPECT_EQ(com::callMethod(view(), "dist", args).toLong(), c.expected) << c.a << " " << c.b;
    }
}

TEST_F(ColorsPartTest, ResetElementListWithoutTheWindowChangesNothing) {
    site();
    EXPECT_TRUE(com::callMethod(view(), "ResetElementList").toBool());
    EXPECT_FALSE(viewer::IsFormLoaded("frmElementList"));
}

TEST_F(ColorsPartTest, TheAdjustAxesWindowIsOpenedForThisView) {
    site();
    com::callMethod(view(), "ShowAdjustAxesForm");
    auto* window = dynamic_cast<viewerforms::frmAdjAxis*>(forms::Forms::find("frmAdjAxis"));
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->gsc.get(), view());
    EXPECT_EQ(chart::chartOf(window->GSControl.get()), m_view->graph1().chartPtr());
    window->unload();
}

// Runs a step on the editor window once it is shown.
void onceEditorShown(std::function<void(viewerforms::frmScofield&)> step) {
    QTimer::singleShot(0, [step = std::move(step)]() mutable {
        auto* form = dynamic_cast<viewerforms::frmScofield*>(forms::Forms::find("frmScofield"));
        if (form && form->isVisible()) {
            step(*form);
            return;
        }
        onceEditorShown(std::move(step));
    });
}

TEST_F(ColorsPartTest, TheScofieldEditorsDoneWritesTheEditBack) {
    site();
    const auto db = ownProgramDatabase();
    std::string element;
    int column = -1;
    onceEditorShown([&](viewerforms::frmScofield& form) {
        EXPECT_EQ(form.windowTitle().toStdString(), "Scofield Table Editor");
        const auto& names = form.rows()->fieldNames();
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == "CrossSec")
                column = static_cast<int>(i);
        element = form.SSDBGrid1().item(0, 0)->text().toStdString();
        if (column >= 0)
            form.SSDBGrid1().item(0, column)->setText("12.5");
        EXPECT_EQ(form.UpdateBtn().text().toStdString(), "&Done");
        form.UpdateBtn().click();
    });
    com::callMethod(view(), "EditScofield");
    ASSERT_GE(column, 0);
    EXPECT_FALSE(forms::IsFormLoaded("frmScofield"));

    const auto rs = db->OpenRecordset(viewer::ScofieldQuery);
    EXPECT_EQ(rs->Fields()("Element")->Value().toString(), element);
    EXPECT_DOUBLE_EQ(rs->Fields()("CrossSec")->Value().toDouble(), 12.5);
    // The view's own table is read again.
    const com::Variant table = com::getProperty(view(), "scofield");
    ASSERT_EQ(table.vt, VT_ARRAY | VT_VARIANT);
    com::Variant cell;
    const LONG at[2] = {column, 0};
    ASSERT_EQ(SafeArrayGetElement(table.parray, at, &cell), S_OK);
    EXPECT_DOUBLE_EQ(cell.toDouble(), 12.5);
}

} // namespace
