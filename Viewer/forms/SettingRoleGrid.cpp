#include "Viewer/forms/SettingRoleGrid.h"

#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/ui/InputBox.h"
#include "platform/ui/MessageBox.h"

#include <exception>
#include <utility>

namespace viewerforms {

namespace {

const char* const managerProgId = "MirlChartPrefs.ChartSettingManager";
const char* const boxCaption = "Chart Preferences";
const char* const deleteQuestion = "Are you sure you would like to delete setting ";
const char* const creationFailed = "Error: ";
const char* const newNamePrompt = "Please name your new chart setting";
const char* const newNameTitle = "User chart settings";
const char* const newNameProposal = "Setting";

bool isRole(int32_t role) {
    return role >= 1 && role <= SettingRoleGrid::RoleCount;
}

bool sameObject(const com::ComPtr<IUserChartSetting>& a, const com::ComPtr<IUserChartSetting>& b) {
    return a && b && com::identity(a.get()) == com::identity(b.get());
}

std::string nameOf(const com::ComPtr<IUserChartSetting>& setting) {
    com::Bstr name;
    com::check(setting->get_Name(&name), CLSID_UserChartSetting);
    return name.str();
}

} // namespace

SettingRoleGrid::SettingRoleGrid() {
    LoadSettingList();
}

void SettingRoleGrid::SetSpecialSetting(const com::ComPtr<IUserChartSetting>& setting,
                                        int32_t role) {
    if (!setting)
        return;
    for (const SettingUnit& unit : m_units)
        MatchRoleSetting(setting, unit, role);
}

com::ComPtr<IUserChartSetting> SettingRoleGrid::GetSpecialSetting(int32_t role) const {
    return isRole(role) ? m_slots.at(role - 1) : nullptr;
}

void SettingRoleGrid::SetExampleChart(const com::ComPtr<ITChart>& chart) {
    if (chart)
        m_exampleChart = chart;
}

int SettingRoleGrid::rowCount() const {
    return m_units.empty() ? 1 : static_cast<int>(m_units.size());
}

bool SettingRoleGrid::hasSetting(int row) const {
    return unitAt(row) != nullptr;
}

std::string SettingRoleGrid::name(int row) const {
    const SettingUnit* unit = unitAt(row);
    return unit ? unit->name : std::string();
}

bool SettingRoleGrid::ticked(int row, int32_t role) const {
    const SettingUnit* unit = unitAt(row);
    return unit && isRole(role) && unit->ticks.at(role - 1);
}

void SettingRoleGrid::Click(int column, int row) {
    if (m_loading)
        return;
    const SettingUnit* unit = unitAt(row);
    if (!unit)
        return;                        // the empty row of an empty list has no setting
    const SettingUnit clicked = *unit; // the list may be rebuilt below
    if (column == EditColumn)
        EditSetting(clicked);
    else if (column == DeleteColumn)
        ConfirmDeleteSetting(clicked);
    else if (column >= FirstRoleColumn && column < FirstRoleColumn + RoleCount)
        AssignRole(clicked.setting, column - FirstRoleColumn + 1);
}

void SettingRoleGrid::CreateNewSetting() {
    try {
        const std::string name =
            InputBox(newNamePrompt, newNameTitle, newNameProposal + std::to_string(rowCount() + 1));
        com::ComPtr<IUserChartSetting> setting;
        com::check(m_manager->Create(com::Bstr(name).get(), VARIANT_FALSE, nullptr, setting.put()),
                   CLSID_ChartSettingManager);
        com::check(setting->Edit(m_exampleChart.get()), CLSID_UserChartSetting);
        m_loading = true;
        AddSettingRow(setting);
        m_loading = false;
    } catch (const std::exception& e) {
        m_loading = false;
        MessageBox(creationFailed + std::string(e.what()), boxCaption, MB_OK);
    }
}

void SettingRoleGrid::SaveAll() {
    for (const SettingUnit& unit : m_units)
        com::check(unit.setting->Save(), CLSID_UserChartSetting);
}

// A new manager, the rows rebuilt from its collection, the ticks restored from the role slots.
// A failure ends the loading silently with the rows added so far.
void SettingRoleGrid::LoadSettingList() {
    m_loading = true;
    try {
        m_manager = com::createInstance<IChartSettingManager>(std::string(managerProgId));
        m_units.clear();
        m_hasList = true;
        com::ComPtr<IChartSettingCollection> settings;
        com::check(m_manager->get_Settings(settings.put()), CLSID_ChartSettingManager);
        LONG count = 0;
        com::check(settings->get_Count(&count), CLSID_ChartSettingCollection);
        for (LONG index = 1; index <= count; ++index) {
            com::ComPtr<IUserChartSetting> setting;
            com::check(settings->get_Item(com::Variant(index), setting.put()),
                       CLSID_ChartSettingCollection);
            AddSettingRow(setting);
        }
        for (const SettingUnit& unit : m_units) {
            for (int32_t role = 1; role <= RoleCount; ++role)
                MatchRoleSetting(slot(role), unit, role);
        }
    } catch (const std::exception&) {
        // ignored: the grid keeps the rows added so far
    }
    m_loading = false;
}

void SettingRoleGrid::AddSettingRow(const com::ComPtr<IUserChartSetting>& setting) {
    SettingUnit unit;
    unit.setting = setting;
    unit.ssRow = static_cast<int32_t>(m_units.size()) + 1;
    unit.name = nameOf(setting);
    m_units.push_back(std::move(unit));
}

// Each role column works as a set of radio buttons: the row of the setting is ticked (and the
// setting takes the role), every other row is unticked.
void SettingRoleGrid::AssignRole(const com::ComPtr<IUserChartSetting>& setting, int32_t role) {
    if (!m_hasList || m_assigning || !isRole(role))
        return;
    m_assigning = true;
    for (SettingUnit& unit : m_units) {
        const bool serves = sameObject(unit.setting, setting);
        unit.ticks.at(role - 1) = serves;
        if (serves)
            slot(role) = unit.setting;
    }
    m_assigning = false;
}

void SettingRoleGrid::MatchRoleSetting(const com::ComPtr<IUserChartSetting>& roleSetting,
                                       const SettingUnit& unit, int32_t role) {
    if (roleSetting && nameOf(roleSetting) == unit.name)
        AssignRole(unit.setting, role);
}

void SettingRoleGrid::EditSetting(const SettingUnit& unit) {
    com::check(unit.setting->Edit(m_exampleChart.get()), CLSID_UserChartSetting);
}

void SettingRoleGrid::ConfirmDeleteSetting(const SettingUnit& unit) {
    if (MessageBox(deleteQuestion + unit.name, boxCaption, MB_YESNO) == IDYES)
        DeleteSetting(unit.setting);
}

// The roles the setting served move to the setting of row 1, or stay empty with no setting left.
void SettingRoleGrid::DeleteSetting(com::ComPtr<IUserChartSetting> setting) {
    std::vector<int32_t> freed;
    for (int32_t role = 1; role <= RoleCount; ++role) {
        if (sameObject(slot(role), setting)) {
            slot(role) = nullptr;
            freed.push_back(role);
        }
    }
    const com::Bstr name(nameOf(setting));
    setting = nullptr;
    com::check(m_manager->Remove(name.get()), CLSID_ChartSettingManager);
    LoadSettingList();
    if (m_units.empty())
        return;
    const com::ComPtr<IUserChartSetting> first = m_units.front().setting;
    for (const int32_t role : freed)
        AssignRole(first, role);
}

const SettingRoleGrid::SettingUnit* SettingRoleGrid::unitAt(int row) const {
    if (row < 1 || row > static_cast<int>(m_units.size()))
        return nullptr;
    return &m_units[static_cast<std::size_t>(row - 1)];
}

} // namespace viewerforms
