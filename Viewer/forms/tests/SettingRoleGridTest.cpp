#include "Viewer/forms/SettingRoleGrid.h"

#include "ViewerFormsFixture.h"
#include "platform/chart/Chart.h"
#include "platform/chart/control/ChartControl.h"

#include <QDialog>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using viewerforms::SettingRoleGrid;

constexpr int wkspace = 1;
constexpr int rolePrint = 2;
constexpr int roleChartCopy = 3;

class SettingRoleGridTest : public viewerformstest::ViewerFormsTest {
protected:
    static int rowOf(const SettingRoleGrid& grid, const std::string& name) {
        for (int row = 1; row <= grid.rowCount(); ++row) {
            if (grid.name(row) == name)
                return row;
        }
        ADD_FAILURE() << "no row " << name;
        return 0;
    }
    static std::vector<std::string> names(const SettingRoleGrid& grid) {
        std::vector<std::string> result;
        for (int row = 1; row <= grid.rowCount(); ++row) {
            if (grid.hasSetting(row))
                result.push_back(grid.name(row));
        }
        return result;
    }
    // The names of the rows whose box of the role is ticked.
    static std::vector<std::string> tickedIn(const SettingRoleGrid& grid, int role) {
        std::vector<std::string> result;
        for (int row = 1; row <= grid.rowCount(); ++row) {
            if (grid.ticked(row, role))
                result.push_back(grid.name(row));
        }
        return result;
    }
    static void click(SettingRoleGrid& grid, int column, const std::string& name) {
        grid.Click(column, rowOf(grid, name));
    }
    static int roleColumn(int role) { return SettingRoleGrid::FirstRoleColumn + role - 1; }
};

TEST_F(SettingRoleGridTest, ListsTheUsersSettingsWithTheRolesOfTheSlotsTicked) {
    createSettings({"A", "B", "C"});
    SettingRoleGrid grid;
    EXPECT_EQ(names(grid), (std::vector<std::string>{"A", "B", "C"}));
    grid.SetSpecialSetting(settingNamed("B"), wkspace);
    grid.SetSpecialSetting(nullptr, rolePrint);
    EXPECT_EQ(tickedIn(grid, wkspace), std::vector<std::string>{"B"});
    EXPECT_TRUE(tickedIn(grid, rolePrint).empty());
    EXPECT_EQ(nameOf(grid.GetSpecialSetting(wkspace)), "B");
    EXPECT_FALSE(grid.GetSpecialSetting(rolePrint));
    for (const int outside : {0, 4, -1})
        EXPECT_FALSE(grid.GetSpecialSetting(outside)) << outside;
}

TEST_F(SettingRoleGridTest, ARoleColumnWorksAsRadioButtons) {
    createSettings({"A", "B", "C"});
    SettingRoleGrid grid;
    grid.SetSpecialSetting(settingNamed("B"), wkspace);
    grid.SetSpecialSetting(settingNamed("A"), roleChartCopy);

    click(grid, roleColumn(wkspace), "C");
    EXPECT_EQ(tickedIn(grid, wkspace), std::vector<std::string>{"C"});
    EXPECT_EQ(nameOf(grid.GetSpecialSetting(wkspace)), "C");
    click(grid, roleColumn(wkspace), "C");
    EXPECT_EQ(tickedIn(grid, wkspace), std::vector<std::string>{"C"}) << "a ticked box stays";
    EXPECT_EQ(tickedIn(grid, roleChartCopy), std::vector<std::string>{"A"}) << "other roles keep";

    click(grid, roleColumn(rolePrint), "B");
    EXPECT_EQ(nameOf(grid.GetSpecialSetting(rolePrint)), "B");
}

TEST_F(SettingRoleGridTest, DeleteAsksAndOnYesMovesTheFreedRolesToRowOne) {
    struct Case {
        const char* label;
        std::vector<const char*> settings;
        ui::Answer answer;
        std::vector<std::string> remaining;
        std::string wkspaceAndPrint; // the setting of roles 1 and 2 afterwards, empty for none
    };
    const Case cases[] = {
        {"yes", {"A", "B", "C"}, ui::Answer::Yes, {"A", "C"}, "A"},
        {"no", {"A", "B", "C"}, ui::Answer::No, {"A", "B", "C"}, "B"},
        {"only one", {"B"}, ui::Answer::Yes, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto manager = createManager();
        for (const std::string& name : names(SettingRoleGrid()))
            com::check(manager->Remove(com::Bstr(name).get()));
        for (const char* name : c.settings)
            createSettings({name});
        SettingRoleGrid grid;
        grid.SetSpecialSetting(settingNamed("B"), wkspace);
        grid.SetSpecialSetting(settingNamed("B"), rolePrint);
        if (c.settings.size() > 1)
            grid.SetSpecialSetting(settingNamed("C"), roleChartCopy);

        const std::size_t asked = m_boxes->questions().size();
        m_boxes->push(c.answer);
        click(grid, SettingRoleGrid::DeleteColumn, "B");
        ASSERT_EQ(m_boxes->questions().size(), asked + 1);
        EXPECT_EQ(m_boxes->questions().back().text,
                  "Are you sure you would like to delete setting B");
        EXPECT_EQ(m_boxes->questions().back().buttons, ui::Buttons::YesNo);

        EXPECT_EQ(names(grid), c.remaining);
        EXPECT_EQ(nameOf(grid.GetSpecialSetting(wkspace)), c.wkspaceAndPrint);
        EXPECT_EQ(nameOf(grid.GetSpecialSetting(rolePrint)), c.wkspaceAndPrint);
        if (!c.wkspaceAndPrint.empty()) {
            EXPECT_EQ(tickedIn(grid, wkspace), std::vector<std::string>{c.wkspaceAndPrint});
            EXPECT_EQ(tickedIn(grid, roleChartCopy), std::vector<std::string>{"C"});
            EXPECT_EQ(nameOf(grid.GetSpecialSetting(roleChartCopy)), "C");
        }
        EXPECT_EQ(names(SettingRoleGrid()), c.remaining) << "the server's list";
    }
}

TEST_F(SettingRoleGridTest, CreateNewProposesANameEditsOnTheExampleChartAndAddsAnUntickedRow) {
    createSettings({"A", "B", "C"});
    SettingRoleGrid grid;
    grid.SetSpecialSetting(settingNamed("A"), wkspace);
    const auto example = chart::createChartControl(std::make_shared<chart::Chart>());
    grid.SetExampleChart(example);

    m_boxes->pushInput("Fresh");
    bool edited = false;
    viewerformstest::onNextModal([&](QWidget& editor) {
        edited = true;
        editor.close();
    });
    grid.CreateNewSetting();

    ASSERT_EQ(m_boxes->inputQuestions().size(), 1u);
    const ui::InputQuestion asked = m_boxes->inputQuestions().front();
    EXPECT_EQ(asked.prompt, "Please name your new chart setting");
    EXPECT_EQ(asked.title, "User chart settings");
    EXPECT_EQ(asked.defaultText, "Setting4");
    EXPECT_TRUE(edited) << "the chart preferences editor was shown";
    EXPECT_EQ(names(grid), (std::vector<std::string>{"A", "B", "C", "Fresh"}));
    for (const int role : {wkspace, rolePrint, roleChartCopy})
        EXPECT_FALSE(grid.ticked(4, role)) << role;
    EXPECT_EQ(nameOf(grid.GetSpecialSetting(wkspace)), "A");
}

TEST_F(SettingRoleGridTest, AFailedCreationShowsTheErrorAndAddsNothing) {
    createSettings({"A"});
    SettingRoleGrid grid;
    m_boxes->pushInput("A"); // taken already, and the dialog does not overwrite
    m_boxes->push(ui::Answer::Ok);
    grid.CreateNewSetting();
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(m_boxes->questions().front().text.rfind("Error: ", 0), 0u)
        << m_boxes->questions().front().text;
    EXPECT_EQ(names(grid), std::vector<std::string>{"A"});
}

TEST_F(SettingRoleGridTest, EditShowsTheEditorAndOtherColumnsDoNothing) {
    createSettings({"A"});
    SettingRoleGrid grid;
    int shown = 0;
    viewerformstest::onNextModal([&](QWidget& editor) {
        ++shown;
        editor.close();
    });
    grid.Click(SettingRoleGrid::EditColumn, 1);
    EXPECT_EQ(shown, 1);
    for (const int column : {0, SettingRoleGrid::NameColumn, 7})
        grid.Click(column, 1);
    grid.Click(SettingRoleGrid::EditColumn, 2); // no such row
    EXPECT_EQ(names(grid), std::vector<std::string>{"A"});
    EXPECT_TRUE(m_boxes->questions().empty());
}

} // namespace
