// The rules of the Chart Preferences dialog without its window: the user's chart settings as grid
// rows (name, Edit, Delete and a check box per role), the three role slots, and the answer to a
// click in a cell. ChartPreferencesDialog shows the rows and forwards its clicks to it.
#pragma once

#include "PrintHook/interfaces/MirlChartPrefs.h"
#include "platform/com/ComPtr.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace viewerforms {

class SettingRoleGrid {
public:
    // Grid columns, counted from 1; role r is shown in column r + 3.
    static constexpr int NameColumn = 1;
    static constexpr int EditColumn = 2;
    static constexpr int DeleteColumn = 3;
    static constexpr int FirstRoleColumn = 4;
    static constexpr int RoleCount = 3;

    // Loads the list of the user's settings from a new chart setting manager.
    SettingRoleGrid();

    // Ticks the role of the row whose setting has the same name; an empty setting marks none.
    void SetSpecialSetting(const com::ComPtr<IUserChartSetting>& setting, int32_t role);
    // The role slot (1 to 3); empty for a role without a setting and for any other value.
    com::ComPtr<IUserChartSetting> GetSpecialSetting(int32_t role) const;
    // The chart the editor shows a setting on; an empty chart keeps the one stored.
    void SetExampleChart(const com::ComPtr<ITChart>& chart);

    // The grid's rows, counted from 1: at least one, an empty one when the list is empty.
    int rowCount() const;
    bool hasSetting(int row) const;
    std::string name(int row) const;
    bool ticked(int row, int32_t role) const;

    // A click on the button or check box of a cell; ignored while the list is being built.
    void Click(int column, int row);
    // "Create New...": asks for a name, creates the setting, edits it and adds its row.
    void CreateNewSetting();
    // The dialog's unload: every setting of the list is written to its file.
    void SaveAll();

private:
    struct SettingUnit {
        com::ComPtr<IUserChartSetting> setting;
        int32_t ssRow = 0;
        std::string name;
        std::array<bool, RoleCount> ticks{};
    };

    void LoadSettingList();
    void AddSettingRow(const com::ComPtr<IUserChartSetting>& setting);
    void AssignRole(const com::ComPtr<IUserChartSetting>& setting, int32_t role);
    void MatchRoleSetting(const com::ComPtr<IUserChartSetting>& roleSetting,
                          const SettingUnit& unit, int32_t role);
    void EditSetting(const SettingUnit& unit);
    void ConfirmDeleteSetting(const SettingUnit& unit);
    void DeleteSetting(com::ComPtr<IUserChartSetting> setting);
    const SettingUnit* unitAt(int row) const;
    com::ComPtr<IUserChartSetting>& slot(int32_t role) { return m_slots.at(role - 1); }

    com::ComPtr<IChartSettingManager> m_manager;
    std::vector<SettingUnit> m_units; // in row order: unit i holds row i + 1
    bool m_hasList = false;
    std::array<com::ComPtr<IUserChartSetting>, RoleCount> m_slots;
    com::ComPtr<ITChart> m_exampleChart;
    bool m_loading = false;
    bool m_assigning = false;
};

} // namespace viewerforms
