/*
 * Forwards the calls on TChartSettings through TChartSettingsImpl to the root of one
 * TChartClassTree, which does the work on the nodes. The facade holds only a pointer to the
 * implementation, so its header needs neither the tree nor IniFile. The tree is built together
 * with the facade and is the only state kept between calls; exceptions raised in it pass through
 * unchanged.
 */
#include "PrintHook/PropSettingTest/Propsettings.h"

#include "PrintHook/PropSettingTest/PropInterfaces.h"
#include "platform/ini/IniFile.h"

namespace PH_PropSettings {

// The owner of the tree; every operation goes to the root. The ini store lives for one call.
class TChartSettingsImpl {
public:
    TChartSettingsImpl() : m_tree(std::make_unique<TChartClassTree>("Chart")) {}

    void ReadFromChart(const com::ComPtr<ITChart>& chart, bool doModify) {
        m_tree->ReadFromChart(chart, doModify);
    }
    void WriteToChart(const com::ComPtr<ITChart>& chart) { m_tree->WriteToChart(chart); }
    void ReadFromIniFile(const std::string& path) {
        const IniFile ini(path);
        m_tree->ReadFromIniFile(ini);
    }
    // The existing file is loaded first, so entries the tree does not write survive. UpdateFile
    // comes last and is not reached if the tree throws.
    void WriteToIniFile(const std::string& path) {
        IniFile ini(path);
        m_tree->WriteToIniFile(ini);
        ini.UpdateFile();
    }
    void SetProperty(const std::string& path, const TPropSpecifier& carrier) {
        m_tree->SetProperty(path, carrier);
    }
    void GetProperty(const std::string& path, TPropSpecifier& carrier) {
        m_tree->GetProperty(path, carrier);
    }
    std::vector<std::string> PropertyPaths() const {
        std::vector<std::string> paths;
        // The root gets an empty prefix, so paths start below it: "Panel.Color", not
        // "Chart.Panel.Color".
        m_tree->AppendPropertyPaths({}, paths);
        return paths;
    }

private:
    std::unique_ptr<TChartClassTree> m_tree;
};

TChartSettings::TChartSettings() : m_impl(std::make_unique<TChartSettingsImpl>()) {}

// Defaulted here because unique_ptr can delete TChartSettingsImpl only where that type is
// complete.
TChartSettings::~TChartSettings() = default;

void TChartSettings::ReadFromChart(const com::ComPtr<ITChart>& chart, bool doModify) {
    m_impl->ReadFromChart(chart, doModify);
}

void TChartSettings::WriteToChart(const com::ComPtr<ITChart>& chart) {
    m_impl->WriteToChart(chart);
}

void TChartSettings::ReadFromIniFile(const std::string& path) {
    m_impl->ReadFromIniFile(path);
}

void TChartSettings::WriteToIniFile(const std::string& path) {
    m_impl->WriteToIniFile(path);
}

void TChartSettings::SetProperty(const std::string& path, const TPropSpecifier& carrier) {
    m_impl->SetProperty(path, carrier);
}

void TChartSettings::GetProperty(const std::string& path, TPropSpecifier& carrier) {
    m_impl->GetProperty(path, carrier);
}

std::vector<std::string> TChartSettings::PropertyPaths() const {
    return m_impl->PropertyPaths();
}

} // namespace PH_PropSettings
