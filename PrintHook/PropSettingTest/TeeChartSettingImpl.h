// TeeChartSetting: the scriptable face of one chart look. It owns, or shares with the
// UserChartSetting that handed it out, one settings tree, and copies a chart's look into it,
// applies it to another chart, stores it in an ini file or loads it from one, and reads or sets
// one property by its dotted name ("Panel.Color"). Clients create it by its ProgID or get it from
// IUserChartSetting::ChartSettingInterface.
#pragma once

#include "PrintHook/PropSettingTest/Propsettings.h"
#include "PrintHook/PropSettingTest/ServerObject.h"
#include "PrintHook/interfaces/MirlChartPrefs.h"

#include <boost/shared_ptr.hpp>
#include <cstddef>

namespace PH_PropSettings {

// The event source of TeeChartSetting: one connection point for ITeeChartSettingEvents.
template <typename T>
using TEvents_TeeChartSetting = com::ConnectionPointContainerImpl<T, ITeeChartSettingEvents>;

class TTeeChartSettingImpl : public TServerObject<ITeeChartSetting, COCLASS_TeeChartSetting>,
                             public TEvents_TeeChartSetting<TTeeChartSettingImpl>,
                             public com::SupportErrorInfoImpl<ITeeChartSetting>,
                             public com::DispatchImpl<ITeeChartSetting> {
public:
    using Interfaces =
        com::InterfaceList<ITeeChartSetting, IConnectionPointContainer, ISupportErrorInfo>;
    // The event source keeps its sinks in a fixed table of five slots.
    static constexpr std::size_t ConnectionSlots = 5;

    // Builds the object's own fresh tree; E_FAIL when it cannot be built.
    HRESULT FinalConstruct();
    // Shares the given tree from now on (the own one is let go) and takes the given flag.
    void AttachSettings(boost::shared_ptr<TChartSettings> settings, bool initialized);

    HRESULT ReadFromChart(ITChart* chart, VARIANT_BOOL doModify) override;
    HRESULT ReadFromIniFile(BSTR filename) override;
    HRESULT WriteToChart(ITChart* chart) override;
    HRESULT WriteToIniFile(BSTR filename) override;
    HRESULT SetProperty(BSTR propertyName, VARIANT value, VARIANT_BOOL doModify) override;
    HRESULT GetProperty(BSTR propertyName, VARIANT* value, VARIANT_BOOL* doModify) override;
    HRESULT get_Initialized(VARIANT_BOOL* pVal) override;

private:
    boost::shared_ptr<TChartSettings> m_chartSettings;
    bool m_initialized = false;
};

// Builds a fresh tree into the holder; E_FAIL when it cannot be built.
HRESULT newChartSettings(boost::shared_ptr<TChartSettings>& settings);

// Raises the empty-reference condition for a missing chart, which no tree operation calls
// through.
void requireChart(const ITChart* chart);

} // namespace PH_PropSettings
