#include "Viewer/prefs/ChartPrefRoleMgr.h"

#include "Viewer/prefs/ChartPreferencesDialogHook.h"
#include "Viewer/prefs/DefaultChartsForm.h"
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/registry/TRegistry.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Error.h"

#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

const char* const managerProgId = "MirlChartPrefs.ChartSettingManager";
const char* const rolesKey = "\\Software\\Norvane\\TChartPreferences\\Roles";
const char* const boxCaption = "ChartPrefRoleMgr";
const char* const creationFailed = "Error creating chart special setting: ";
const char* const noDialog = "The Chart Preferences dialog is not available";

struct RoleNames {
    const char* valueName;
    const char* defaultName;
};
constexpr RoleNames roleNames[] = {
    {"WkSettingName", "DfltWkSp"},
    {"PrSettingName", "DfltPrnt"},
    {"ChSettingName", "DfltChartCopy"},
};
constexpr int32_t roles[] = {WorkSpaceSetting, PrintSetting, ChartCopySetting};

bool isRole(int32_t role) {
    return role >= WorkSpaceSetting && role <= ChartCopySetting;
}

// The role assignment key, created when missing.
void openRolesKey(TRegistry& reg) {
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!reg.OpenKey(rolesKey, true))
        throw ERegistryException(std::string("Failed to create key ") + rolesKey);
}

void requireObject(const com::ComPtr<IUserChartSetting>& setting) {
    if (!setting)
        throw vb::Error(vb::errObjectNotSet);
}

} // namespace

HRESULT ChartPrefRoleMgr::FinalConstruct() {
    return guarded([&] {
        if (!m_manager)
            m_manager = com::createInstance<IChartSettingManager>(std::string(managerProgId));
        for (const int32_t role : roles)
            CreateRoleSetting(role);
        return S_OK;
    });
}

void ChartPrefRoleMgr::FinalRelease() {
    if (!m_manager) // the chart preference server could not be reached: nothing to record
        return;
    for (const int32_t role : roles) {
        try {
            WriteRoleSettingName(role, RoleSetting(role));
        } catch (const std::exception&) {
            // a slot that stays empty has no name to record; the other roles still are
        }
    }
}

com::ComPtr<IUserChartSetting> ChartPrefRoleMgr::RoleSetting(int32_t role) {
    if (!isRole(role))
        return nullptr;
    if (!slot(role))
        CreateRoleSetting(role);
    return slot(role);
}

void ChartPrefRoleMgr::RunChartPreferencesDialog(const com::ComPtr<ITChart>& chart) {
    std::array<com::ComPtr<IUserChartSetting>, 3> current;
    for (const int32_t role : roles)
        current[std::size_t(role - 1)] = RoleSetting(role);
    const auto& factory = viewer::chartPreferencesDialogFactory();
    const std::unique_ptr<viewer::ChartPreferencesDialog> dialog = factory ? factory() : nullptr;
    if (!dialog)
        throw std::runtime_error(noDialog);
    for (const int32_t role : roles)
        dialog->SetSpecialSetting(current[std::size_t(role - 1)], role);
    dialog->SetExampleChart(chart);
    dialog->ShowModal();
    for (const int32_t role : roles)
        slot(role) = dialog->GetSpecialSetting(role);
}

void ChartPrefRoleMgr::PassThroughTitle(int32_t titlesFlag, bool passThrough) {
    for (const auto& setting : m_slots) {
        try {
            PassTitleToSetting(setting, titlesFlag, passThrough);
        } catch (const std::exception&) {
            // ignored: the rest of this slot is skipped, the next slot is handled
        }
    }
}

HRESULT ChartPrefRoleMgr::get_WkChartSettings(IUserChartSetting** pVal) {
    return getRole(WorkSpaceSetting, pVal);
}

HRESULT ChartPrefRoleMgr::get_PrChartSettings(IUserChartSetting** pVal) {
    return getRole(PrintSetting, pVal);
}

HRESULT ChartPrefRoleMgr::get_ChChartSettings(IUserChartSetting** pVal) {
    return getRole(ChartCopySetting, pVal);
}

HRESULT ChartPrefRoleMgr::GetUserChartSetting(LONG* role, IUserChartSetting** pVal) {
    if (!role)
        return E_POINTER;
    return getRole(*role, pVal);
}

HRESULT ChartPrefRoleMgr::RunChartPreferencesDialog(IDispatch** chart) {
    if (!chart)
        return E_POINTER;
    return guarded([&] {
        com::ComPtr<ITChart> example;
        if (*chart && FAILED((*chart)->QueryInterface(ITChart::uuid, example.putVoid())))
            throw vb::Error(vb::errTypeMismatch);
        RunChartPreferencesDialog(example);
        return S_OK;
    });
}

HRESULT ChartPrefRoleMgr::PassThroughTitle(LONG* titlesFlag, VARIANT_BOOL* passThrough) {
    if (!titlesFlag || !passThrough)
        return E_POINTER;
    PassThroughTitle(*titlesFlag, *passThrough != VARIANT_FALSE);
    return S_OK;
}

std::string ChartPrefRoleMgr::RoleValueName(int32_t role) {
    return isRole(role) ? roleNames[role - 1].valueName : "";
}

std::string ChartPrefRoleMgr::DefaultSettingName(int32_t role) {
    return isRole(role) ? roleNames[role - 1].defaultName : "";
}

std::optional<std::string> ChartPrefRoleMgr::ReadRoleSettingName(int32_t role) {
    TRegistry reg;
    openRolesKey(reg);
    const std::string valueName = RoleValueName(role);
    if (!reg.ValueExists(valueName))
        return std::nullopt;
    return reg.ReadString(valueName);
}

// A registered name whose setting the manager does not list, or any failure on the way, falls
// back to the role's default setting; only the failure of that shows a message.
void ChartPrefRoleMgr::CreateRoleSetting(int32_t role) {
    try {
        if (const auto name = ReadRoleSettingName(role)) {
            com::ComPtr<IChartSettingCollection> settings;
            com::check(m_manager->get_Settings(settings.put()), CLSID_ChartSettingManager);
            com::ComPtr<IUserChartSetting> setting;
            com::check(settings->get_Item(com::Variant(*name), setting.put()),
                       CLSID_ChartSettingCollection);
            requireObject(setting);
            slot(role) = std::move(setting);
            return;
        }
    } catch (const std::exception&) {
        // falls back to the default setting below
    }
    try {
        com::ComPtr<IUserChartSetting> setting = CreateDefaultSetting(role);
        WriteRoleSettingName(role, setting);
        slot(role) = std::move(setting);
    } catch (const std::exception& e) {
        MessageBox(creationFailed + std::string(e.what()), boxCaption, MB_OK);
    }
}

void ChartPrefRoleMgr::WriteRoleSettingName(int32_t role,
                                            const com::ComPtr<IUserChartSetting>& setting) {
    requireObject(setting);
    com::Bstr name;
    com::check(setting->get_Name(&name), CLSID_UserChartSetting);
    TRegistry reg;
    openRolesKey(reg);
    reg.WriteString(RoleValueName(role), name.str());
}

// A new setting of the default name (replacing one of that name), with the look of the role's
// template chart, saved.
com::ComPtr<IUserChartSetting> ChartPrefRoleMgr::CreateDefaultSetting(int32_t role) {
    if (!m_manager)
        throw vb::Error(91);
    const com::Bstr name(DefaultSettingName(role));
    com::ComPtr<IUserChartSetting> setting;
    com::check(m_manager->Create(name.get(), VARIANT_TRUE, nullptr, setting.put()),
               CLSID_ChartSettingManager);
    requireObject(setting);
    const DefaultChartsForm form;
    form.FormatUserChartSetting(setting, role);
    com::check(setting->Save(), CLSID_UserChartSetting);
    return setting;
}

// The caption keeps its text; only its modify flag changes.
void ChartPrefRoleMgr::PassTitleToSetting(const com::ComPtr<IUserChartSetting>& setting,
                                          int32_t titlesFlag, bool passThrough) {
    requireObject(setting);
    com::ComPtr<ITeeChartSetting> alias;
    com::check(setting->get_ChartSettingInterface(alias.put()), CLSID_UserChartSetting);
    const std::pair<int32_t, const char*> captions[] = {{TopTitle, "Header.Caption"},
                                                        {FooterTitle, "Footer.Caption"}};
    for (const auto& [bit, path] : captions) {
        if (!(titlesFlag & bit))
            continue;
        const com::Bstr name(path);
        com::Variant value;
        VARIANT_BOOL modify = VARIANT_FALSE;
        com::check(alias->GetProperty(name.get(), value.out(), &modify), CLSID_TeeChartSetting);
        com::check(alias->SetProperty(name.get(), value, toVariantBool(!passThrough)),
                   CLSID_TeeChartSetting);
    }
}

HRESULT ChartPrefRoleMgr::getRole(int32_t role, IUserChartSetting** pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    return guarded([&] {
        *pVal = RoleSetting(role).detach();
        return S_OK;
    });
}
