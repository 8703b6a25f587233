// The automation class ChartPrefRoleMgr (VoviZadive.ChartPrefRoleMgr): binds the three looks of
// the spectrum chart (work space, print, chart copy) to named chart settings of the chart
// preference server. The role assignment lives per user under
// HKEY_CURRENT_USER\Software\Norvane\TChartPreferences\Roles; a role without a setting that can
// be found gets its default setting, built from the role's template chart (DefaultChartsForm).
// The view control creates one at its initialisation and applies the role settings it hands out.
#pragma once

#include "Viewer/ServerObject.h"
#include "Viewer/interfaces/MirlViewer.h"
#include "platform/com/ComPtr.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

class ChartPrefRoleMgr : public viewer::TServerObject<_ChartPrefRoleMgr, COCLASS_ChartPrefRoleMgr> {
public:
    ChartPrefRoleMgr() = default;
    // Works with the given chart setting manager instead of creating one.
    explicit ChartPrefRoleMgr(com::ComPtr<IChartSettingManager> manager)
        : m_manager(std::move(manager)) {}

    // Creates the chart setting manager (unless one was given), then fills the slots of roles 1,
    // 2 and 3.
    HRESULT FinalConstruct();
    // Writes the name of each role's setting (creating a default one for an empty slot).
    void FinalRelease();

    // The setting of a role (1 to 3), created first when the slot is empty; empty when that
    // failed or for any other role.
    com::ComPtr<IUserChartSetting> RoleSetting(int32_t role);
    // Runs the Chart Preferences dialog on the three role settings with the chart as example,
    // then takes its choice into the slots.
    void RunChartPreferencesDialog(const com::ComPtr<ITChart>& chart);
    // The modify flag of the header caption, the footer caption or both (TitleSelector bits) in
    // every role setting becomes !passThrough. Never fails: a slot that fails is passed over.
    void PassThroughTitle(int32_t titlesFlag, bool passThrough);

    // _ChartPrefRoleMgr
    HRESULT get_WkChartSettings(IUserChartSetting** pVal) override;
    HRESULT get_PrChartSettings(IUserChartSetting** pVal) override;
    HRESULT get_ChChartSettings(IUserChartSetting** pVal) override;
    HRESULT GetUserChartSetting(LONG* role, IUserChartSetting** pVal) override;
    HRESULT RunChartPreferencesDialog(IDispatch** chart) override;
    HRESULT PassThroughTitle(LONG* titlesFlag, VARIANT_BOOL* passThrough) override;

private:
    void CreateRoleSetting(int32_t role);
    // The setting name registered for the role, none when the value does not exist (an empty
    // text is a name). The key is created when missing; registry failures are thrown.
    static std::optional<std::string> ReadRoleSettingName(int32_t role);
    static void WriteRoleSettingName(int32_t role, const com::ComPtr<IUserChartSetting>& setting);
    com::ComPtr<IUserChartSetting> CreateDefaultSetting(int32_t role);
    static void PassTitleToSetting(const com::ComPtr<IUserChartSetting>& setting,
                                   int32_t titlesFlag, bool passThrough);
    // The role's registry value ("WkSettingName", ...) and default setting name ("DfltWkSp",
    // ...); empty for a value outside 1..3.
    static std::string RoleValueName(int32_t role);
    static std::string DefaultSettingName(int32_t role);
    HRESULT getRole(int32_t role, IUserChartSetting** pVal);
    com::ComPtr<IUserChartSetting>& slot(int32_t role) { return m_slots[std::size_t(role - 1)]; }

    com::ComPtr<IChartSettingManager> m_manager;
    std::array<com::ComPtr<IUserChartSetting>, 3> m_slots;
};
