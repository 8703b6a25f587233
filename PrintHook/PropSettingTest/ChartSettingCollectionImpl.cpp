#include "PrintHook/PropSettingTest/ChartSettingCollectionImpl.h"

#include "platform/com/Bstr.h"
#include "platform/registry/FoldName.h"

namespace PH_PropSettings {

namespace {

const common::CollectionTexts SettingTexts{"IUserChartSetting", "IChartSettingManager"};

HRESULT nameOf(IUserChartSetting* setting, BSTR* name) {
    return setting->get_Name(name);
}

// A setting whose Name could not be read (no text) matches nothing; a missing index is the
// empty name.
bool sameName(BSTR settingName, BSTR index) {
    return settingName && sameSettingName(com::toUtf8(settingName), com::toUtf8(index));
}

} // namespace

bool sameSettingName(const std::string& a, const std::string& b) {
    return reg::foldName(a) == reg::foldName(b);
}

void TChartSettingCollectionImpl::FinalRelease() {
    m_settings.releaseItems("Exception caught in TChartSettingCollectionImpl::FinalRelease(): %s");
}

HRESULT TChartSettingCollectionImpl::get_Count(LONG* value) {
    if (!value)
        return E_POINTER;
    *value = m_settings.count();
    return S_OK;
}

HRESULT TChartSettingCollectionImpl::get_Item(VARIANT Index, IUserChartSetting** pItem) {
    if (!pItem)
        return E_POINTER;
    *pItem = nullptr;
    return guarded([&] { return m_settings.item(Index, pItem, &nameOf, &sameName); });
}

HRESULT TChartSettingCollectionImpl::get__NewEnum(IUnknown** value) {
    return guarded([&] { return m_settings.newEnum(value); });
}

void TChartSettingCollectionImpl::add(IUserChartSetting* setting) {
    com::check(m_settings.addChild(this, setting, SettingTexts));
}

void TChartSettingCollectionImpl::remove(IUserChartSetting* setting) {
    com::check(m_settings.removeChild(this, setting));
}

void TChartSettingCollectionImpl::replace(IUserChartSetting* listed,
                                          IUserChartSetting* replacement) {
    const std::size_t position = m_settings.indexOf(listed);
    remove(listed);
    com::check(m_settings.addChild(this, replacement, SettingTexts, position));
}

com::ComPtr<IUserChartSetting> TChartSettingCollectionImpl::find(const std::string& name) const {
    const com::Variant index(name);
    com::ComPtr<IUserChartSetting> setting;
    m_settings.item(index, setting.put(), &nameOf, &sameName);
    return setting;
}

} // namespace PH_PropSettings
