// UserChartSetting: one named chart setting of the user, a settings tree with the ini file that
// stores it. The manager makes every one (when it loads its list and in Create) and lists it in
// its collection; clients take its look from a chart, apply it, save it, edit it in the chart
// preferences editor form and get a TeeChartSetting that works on the same tree.
#pragma once

#include "PrintHook/PropSettingTest/Propsettings.h"
#include "PrintHook/PropSettingTest/ServerObject.h"
#include "PrintHook/interfaces/MirlChartPrefs.h"
#include "common/OwnedObject.h"

#include <array>
#include <boost/shared_ptr.hpp>
#include <string>

namespace PH_PropSettings {

// The paths whose doModify flag Edit clears after the user accepted the editor, so that an edited
// setting never changes the scale of the axes of the charts it is applied to.
inline constexpr std::array<const char*, 16> AxisScaleProperties = {
    "AxisLeft.Automatic",
    "AxisLeft.AutomaticMaximum",
    "AxisLeft.AutomaticMinimum",
    "AxisLeft.Increment",
    "AxisLeft.Maximum",
    "AxisLeft.Minimum",
    "AxisLeft.Labels.RoundFirstLabel",
    "AxisLeft.Labels.Separation",
    "AxisBottom.Automatic",
    "AxisBottom.AutomaticMaximum",
    "AxisBottom.AutomaticMinimum",
    "AxisBottom.Increment",
    "AxisBottom.Maximum",
    "AxisBottom.Minimum",
    "AxisBottom.Labels.RoundFirstLabel",
    "AxisBottom.Labels.Separation",
};

class TUserChartSettingImpl
    : public TServerObject<IUserChartSetting, COCLASS_UserChartSetting, common::TOwnedBase>,
      public com::DispatchImpl<IUserChartSetting>,
      public com::SupportErrorInfoImpl<IUserChartSetting> {
public:
    using Interfaces = com::InterfaceList<IUserChartSetting, ISupportErrorInfo>;
    static constexpr const char* className = "TUserChartSettingImpl";

    // Makes the setting's tree; E_FAIL when it cannot be made.
    HRESULT FinalConstruct();

    HRESULT get_Name(BSTR* value) override;
    HRESULT get_filename(BSTR* value) override;
    HRESULT Edit(ITChart* ExampleChart) override;
    HRESULT Save() override;
    HRESULT Apply(ITChart* chart) override;
    HRESULT CopyFromChart(ITChart* chart) override;
    HRESULT get_ChartSettingInterface(ITeeChartSetting** value) override;

    // ---- used by the manager
    const std::string& name() const { return m_name; }
    const std::string& filename() const { return m_filename; }
    void setName(std::string name) { m_name = std::move(name); }
    void setFilename(std::string filename) { m_filename = std::move(filename); }
    // Reads the tree from the file; on success the setting is initialized and its file is the
    // path, else it is uninitialized without a file and the error goes on.
    void LoadFromIniFile(const std::string& path);
    // Reads every property from the chart, marked to be applied; the setting is initialized on
    // success, else uninitialized and the error goes on.
    void readFromChart(const com::ComPtr<ITChart>& chart);
    // Writes the tree into the setting's file; raises for an uninitialized setting.
    void save();

private:
    // The steps of Edit on its example chart, after which the editor form is shown.
    void editOn(const com::ComPtr<ITChart>& example);

    boost::shared_ptr<TChartSettings> m_chartSettings;
    bool m_initialized = false;
    std::string m_filename;
    std::string m_name;
};

// A chart of the chart control made on the spot by CLSID (the control's class is served to the
// process first), flat and without legend; `failure` is the message when it cannot be made.
com::ComPtr<ITChart> createFlatChart(const std::string& failure);

} // namespace PH_PropSettings
