// ChartSettingCollection: the settings of one manager in the order they were added, found by
// 1-based position or by name. The manager makes the one collection it owns and is the owner of
// every setting listed in it; only the manager adds and removes settings.
#pragma once

#include "PrintHook/PropSettingTest/ServerObject.h"
#include "PrintHook/PropSettingTest/UserChartSettingImpl.h"
#include "PrintHook/interfaces/MirlChartPrefs.h"
#include "common/OwnedCollection.h"

#include <string>

namespace PH_PropSettings {

// Setting names compare as the registry compares its value names: without regard to letter case.
bool sameSettingName(const std::string& a, const std::string& b);

class TChartSettingCollectionImpl
    : public TServerObject<IChartSettingCollection, COCLASS_ChartSettingCollection,
                           common::TOwnedBase>,
      public com::DispatchImpl<IChartSettingCollection>,
      public com::SupportErrorInfoImpl<IChartSettingCollection> {
public:
    using Interfaces = com::InterfaceList<IChartSettingCollection, ISupportErrorInfo>;
    static constexpr const char* className = "TChartSettingCollectionImpl";

    void FinalRelease();

    HRESULT get_Count(LONG* value) override;
    HRESULT get_Item(VARIANT Index, IUserChartSetting** pItem) override;
    HRESULT get__NewEnum(IUnknown** value) override;

    // ---- used by the manager; failures raise
    // Appends the setting, which becomes the manager's.
    void add(IUserChartSetting* setting);
    // Takes the setting out and detaches it from the manager.
    void remove(IUserChartSetting* setting);
    // Puts `replacement` in the place of `listed`, which is detached from the manager.
    void replace(IUserChartSetting* listed, IUserChartSetting* replacement);
    // The first setting of that name (as Item finds it), or none.
    com::ComPtr<IUserChartSetting> find(const std::string& name) const;

private:
    common::TOwnedCollection<IUserChartSetting, &mirlChartPrefsLock> m_settings;
};

} // namespace PH_PropSettings
