// ChartSettingManager: the user's named chart settings. Each setting's name is a string value in
// the current user's registry naming the ini file that holds its look. A new manager loads every
// registered setting whose file it can read; Create makes a setting from a template chart (or a
// default chart made on the spot), writes its file and registers its name; Remove forgets one.
// The viewer's chart preference roles create it by ProgID and reach every setting through it.
#pragma once

#include "PrintHook/PropSettingTest/ChartSettingCollectionImpl.h"
#include "PrintHook/PropSettingTest/ServerObject.h"
#include "PrintHook/PropSettingTest/UserChartSettingImpl.h"
#include "PrintHook/interfaces/MirlChartPrefs.h"
#include "common/OwnedObject.h"

#include <string>

namespace PH_PropSettings {

class TChartSettingManagerImpl
    : public TServerObject<IChartSettingManager, COCLASS_ChartSettingManager>,
      public com::DispatchImpl<IChartSettingManager>,
      public com::SupportErrorInfoImpl<IChartSettingManager> {
public:
    using Interfaces = com::InterfaceList<IChartSettingManager, ISupportErrorInfo>;

    // Makes the collection (owned by this manager), the default registry key and ini folder,
    // and loads the registered settings. A failing step fails the creation with its message.
    HRESULT FinalConstruct();
    // Lets go of the collection, which lets go of its settings.
    void FinalRelease();

    HRESULT get_Settings(IChartSettingCollection** value) override;
    HRESULT Create(BSTR Name, VARIANT_BOOL Overwrite, ITChart* TemplateChart,
                   IUserChartSetting** value) override;
    HRESULT Remove(BSTR Name) override;
    HRESULT get_RegistryKey(BSTR* pVal) override;
    HRESULT put_RegistryKey(BSTR newVal) override;
    HRESULT get_IniFileFolder(BSTR* pVal) override;
    HRESULT put_IniFileFolder(BSTR newVal) override;

private:
    using Setting = common::CComOwnedObject<TUserChartSettingImpl>;

    IUnknown* controllingUnknown() {
        return com::controllingUnknown<TChartSettingManagerImpl>(this);
    }

    // The folder "<user>" under $VELTRO_PREFERENCES when it is set; else "Preferences/<user>" in
    // the user's configuration folder (beside the program only when there is none).
    void applyDefaultIniFileFolder();
    // Creates the folder with its missing parents and keeps it.
    void setIniFileFolder(const std::string& folder);
    // Loads the collection from the registry, skipping every entry that cannot be loaded.
    void Refresh();
    void LoadSetting(const std::string& name, const std::string& registered);
    // The file the setting is read from: the registered one, or for a file of the program
    // folder the user's copy of it in the ini folder, registered in its place.
    std::string userCopyOf(const std::string& name, const std::string& path);
    // Deletes the registry value and the ini file of a setting that left the collection.
    void ForgetSetting(const TUserChartSettingImpl& setting);
    // The first free ini file of the name in the ini folder.
    std::string iniFileFor(const std::string& name) const;
    // Writes the registry value name = path; the file is deleted again when that fails.
    void registerSetting(const std::string& name, const std::string& path);
    // Puts the new setting in the place of the listed one of its name, whose file goes.
    void replaceSetting(IUserChartSetting* listed, Setting* setting);

    common::MemberChild<TChartSettingCollectionImpl> m_settings;
    std::string m_registryKey;
    std::string m_iniFileFolder;
};

} // namespace PH_PropSettings
