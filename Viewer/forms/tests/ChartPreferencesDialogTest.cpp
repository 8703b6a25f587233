#include "Viewer/forms/ChartPreferencesDialog.h"

#include "Viewer/interfaces/MirlViewer.h"
#include "ViewerFormsFixture.h"
#include "platform/chart/Chart.h"
#include "platform/chart/control/ChartControl.h"
#include "platform/registry/TRegistry.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

class ChartPreferencesDialogTest : public viewerformstest::ViewerFormsTest {
protected:
    static void assignRoles(const char* workSpace, const char* print, const char* chartCopy) {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey("\\Software\\Norvane\\TChartPreferences\\Roles", true));
        reg.WriteString("WkSettingName", workSpace);
        reg.WriteString("PrSettingName", print);
        reg.WriteString("ChSettingName", chartCopy);
    }
    static int rowOf(const QTableWidget& table, const char* name) {
        for (int row = 0; row < table.rowCount(); ++row) {
            if (table.item(row, 0) && table.item(row, 0)->text() == QString::fromUtf8(name))
                return row;
        }
        ADD_FAILURE() << "no row " << name;
        return -1;
    }
    static QCheckBox& roleBox(const QTableWidget& table, int row, int role) {
        auto* box = table.cellWidget(row, 2 + role)->findChild<QCheckBox*>();
        EXPECT_NE(box, nullptr);
        return *box;
    }
};

TEST_F(ChartPreferencesDialogTest, ShowsItsCaptionColumnsAndButtons) {
    createSettings({"A"});
    viewerforms::ChartPreferencesDialog dialog;
    EXPECT_EQ(dialog.objectName(), "ChartPreferencesDialog");
    EXPECT_EQ(dialog.windowTitle(), "Chart Preferences");
    const auto& table = *dialog.findChild<QTableWidget*>("grdSettings");
    const char* const headers[] = {"Name",           "Edit ",        "Delete ",
                                   "Use in Wkspace", "Use in Print", "Use in CopyChart"};
    ASSERT_EQ(table.columnCount(), 6);
    for (int column = 0; column < 6; ++column)
        EXPECT_EQ(table.horizontalHeaderItem(column)->text(), headers[column]);
    ASSERT_EQ(table.rowCount(), 1);
    EXPECT_EQ(table.item(0, 0)->text(), "A");
    EXPECT_EQ(qobject_cast<QPushButton*>(table.cellWidget(0, 1))->text(), "Edit");
    EXPECT_EQ(qobject_cast<QPushButton*>(table.cellWidget(0, 2))->text(), "Delete");
    EXPECT_NE(dialog.findChild<QPushButton*>("cmdCreateNew"), nullptr);
    EXPECT_EQ(dialog.findChild<QPushButton*>("cmdCreateNew")->text(), "Create New...");
    EXPECT_EQ(dialog.findChild<QPushButton*>("cmdDone")->text(), "Done");
}

TEST_F(ChartPreferencesDialogTest, ItsUnloadSavesEverySettingOfTheList) {
    createSettings({"A"});
    const com::Bstr colour("Panel.Color");
    const LONG changed = 0x123456;
    {
        viewerforms::ChartPreferencesDialog dialog;
        dialog.SetSpecialSetting(settingNamed("A"), 1);
        const auto own = dialog.GetSpecialSetting(1); // the dialog's own object of that name
        ASSERT_TRUE(own);
        com::ComPtr<ITeeChartSetting> alias;
        com::check(own->get_ChartSettingInterface(alias.put()));
        com::check(alias->SetProperty(colour.get(), com::Variant(changed), VARIANT_TRUE));
    }
    com::ComPtr<ITeeChartSetting> stored;
    com::check(settingNamed("A")->get_ChartSettingInterface(stored.put()));
    com::Variant value;
    VARIANT_BOOL modify = VARIANT_FALSE;
    com::check(stored->GetProperty(colour.get(), value.out(), &modify));
    EXPECT_EQ(value.toLong(), changed);
}

// The role manager of the registered viewer library runs the dialog that its library installed.
TEST_F(ChartPreferencesDialogTest, ATickedBoxAndDoneGiveTheRoleManagerItsNewRoleSetting) {
    createSettings({"A", "B"});
    assignRoles("A", "A", "B");
    const auto roles = com::createInstance<_ChartPrefRoleMgr>(CLSID_ChartPrefRoleMgr);
    const auto chart = chart::createChartControl(std::make_shared<chart::Chart>());

    bool shown = false;
    viewerformstest::onNextModal([&](QWidget& dialog) {
        shown = dialog.objectName() == "ChartPreferencesDialog";
        const auto& table = *dialog.findChild<QTableWidget*>("grdSettings");
        EXPECT_TRUE(roleBox(table, rowOf(table, "A"), 1).isChecked());
        EXPECT_FALSE(roleBox(table, rowOf(table, "B"), 1).isChecked());
        roleBox(table, rowOf(table, "B"), 1).click();
        QCoreApplication::processEvents();
        EXPECT_TRUE(roleBox(table, rowOf(table, "B"), 1).isChecked());
        EXPECT_FALSE(roleBox(table, rowOf(table, "A"), 1).isChecked());
        roleBox(table, rowOf(table, "A"), 3).click();
        QCoreApplication::processEvents();
        dialog.findChild<QPushButton*>("cmdDone")->click();
    });
    IDispatch* example = chart.get();
    ASSERT_EQ(roles->RunChartPreferencesDialog(&example), S_OK);
    EXPECT_TRUE(shown);

    const char* const expected[] = {"B", "A", "A"};
    com::ComPtr<IUserChartSetting> settings[3];
    ASSERT_EQ(roles->get_WkChartSettings(settings[0].put()), S_OK);
    ASSERT_EQ(roles->get_PrChartSettings(settings[1].put()), S_OK);
    ASSERT_EQ(roles->get_ChChartSettings(settings[2].put()), S_OK);
    for (int role = 0; role < 3; ++role)
        EXPECT_EQ(nameOf(settings[role]), expected[role]) << role + 1;
}

} // namespace
