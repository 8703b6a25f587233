#include "PrintHook/PropSettingTest/ChartSettingManagerImpl.h"

#include "PrintHook/PropSettingTest/Isvalidfilename.h"
#include "common/CaseInsensitivePath.h"
#include "platform/com/Bstr.h"
#include "platform/registry/Registry.h"
#include "platform/registry/TRegistry.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <pwd.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace PH_PropSettings {

namespace {

namespace fs = std::filesystem;

constexpr const char* DefaultRegistryKey = "\\Software\\Norvane\\TChartPreferences";
constexpr HRESULT SettingExists = HRESULT(0x80040200u);
constexpr const char* ExistsMessage = "ChartSettingManager: Setting '%s' already exists";
constexpr const char* NoNameMessage = "ChartSettingManager: a setting needs a name";
constexpr char Separator = fs::path::preferred_separator;

// The folder of the running program; the temporary folder when it cannot be found.
fs::path applicationFolder() {
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && program.has_parent_path())
        return program.parent_path();
    const fs::path temporary = fs::temp_directory_path(ec);
    if (!ec && !temporary.empty())
        return temporary;
    throw Exception("TChartSettingManager unable to locate application directory");
}

// The user's configuration folder of the suite, when the environment names one.
std::optional<fs::path> userConfigurationFolder() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        return fs::path(config) / "veltro";
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".config" / "veltro";
    return std::nullopt;
}

std::string userName() {
    char login[257] = {};
    if (getlogin_r(login, sizeof login) == 0 && login[0])
        return login;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name && found->pw_name[0])
        return found->pw_name;
    return "UnknownUser";
}

// Whether the file lies in the folder or below it.
bool insideFolder(const std::string& file, const fs::path& folder) {
    std::error_code ec;
    const fs::path canonicalFolder = fs::weakly_canonical(folder, ec);
    if (ec)
        return false;
    const fs::path canonicalFile = fs::weakly_canonical(file, ec);
    if (ec)
        return false;
    const auto [end, at] = std::mismatch(canonicalFolder.begin(), canonicalFolder.end(),
                                         canonicalFile.begin(), canonicalFile.end());
    return end == canonicalFolder.end();
}

bool blank(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isspace(c) != 0; });
}

// The first path of the pattern, numbered from 1, that names no file yet in any letter case.
template <typename Pattern> std::string firstFree(Pattern pathFor) {
    for (int n = 1;; ++n) {
        std::string path = pathFor(n);
        if (!common::FindPathNoCase(path))
            return path;
    }
}

// A chart of the control made on the spot for a Create without template: flat, no legend, the
// bottom axis inverted (binding energies grow to the left).
com::ComPtr<ITChart> defaultChart() {
    com::ComPtr<ITChart> chart =
        createFlatChart("ChartSettingManager: unable to create default chart");
    com::ComPtr<IAxes> axes;
    com::check(chart->get_Axis(axes.put()));
    com::ComPtr<IAxis> bottom;
    com::check(axes->get_Bottom(bottom.put()));
    com::check(bottom->put_Inverted(VARIANT_TRUE));
    return chart;
}

const TUserChartSettingImpl& settingOf(IUserChartSetting* setting) {
    const auto* impl = dynamic_cast<const TUserChartSettingImpl*>(common::implOf(setting));
    if (!impl)
        throw Exception("ChartSettingManager: not a setting of this server");
    return *impl;
}

void removeFile(const std::string& path) {
    std::error_code ignored; // a file that is already gone, or cannot go, is left as it is
    if (!path.empty())
        fs::remove(path, ignored);
}

// Holds the object's count up by one for the life of the guard.
class HeldUp {
public:
    explicit HeldUp(IUnknown* object) : m_object(object) { m_object->AddRef(); }
    HeldUp(const HeldUp&) = delete;
    HeldUp& operator=(const HeldUp&) = delete;
    ~HeldUp() { m_object->Release(); }

private:
    IUnknown* m_object;
};

} // namespace

HRESULT TChartSettingManagerImpl::FinalConstruct() {
    if (const HRESULT hr = m_settings.create(controllingUnknown()); FAILED(hr))
        return hr;
    m_registryKey = DefaultRegistryKey;
    return guarded([&] {
        applyDefaultIniFileFolder();
        const HeldUp held(controllingUnknown());
        Refresh();
        return S_OK;
    });
}

void TChartSettingManagerImpl::FinalRelease() {
    m_settings.release("m_settings->m_dwRef == 1");
}

HRESULT TChartSettingManagerImpl::get_Settings(IChartSettingCollection** value) {
    if (!value)
        return E_POINTER;
    *value = nullptr;
    if (!m_settings.get())
        return error("TChartSettingManager improperly initialized -- no settings collection");
    return m_settings.copyTo(value);
}

HRESULT TChartSettingManagerImpl::Create(BSTR Name, VARIANT_BOOL Overwrite, ITChart* TemplateChart,
                                         IUserChartSetting** value) {
    if (!value)
        return E_POINTER;
    *value = nullptr;
    const std::string name = com::toUtf8(Name);
    const com::ComPtr<ITChart> templateChart(TemplateChart);
    return guarded([&] {
        if (blank(name))
            return error(NoNameMessage);
        const com::ComPtr<IUserChartSetting> listed = m_settings->find(name);
        if (listed && !Overwrite)
            return error(fillIn(ExistsMessage, {name}), SettingExists);

        Setting* created = nullptr;
        if (const HRESULT hr = Setting::CreateInstance(&created); FAILED(hr))
            return hr;
        const com::ComPtr<Setting> setting(created);
        setting->readFromChart(templateChart ? templateChart : defaultChart());
        const std::string path = iniFileFor(name);
        setting->setFilename(path);
        setting->setName(name);
        setting->save(); // a setting whose file was not written is not registered
        registerSetting(name, path);
        if (listed)
            replaceSetting(listed.get(), setting.get());
        else
            m_settings->add(setting.get());
        return setting->QueryInterface(IUserChartSetting::uuid, reinterpret_cast<void**>(value));
    });
}

HRESULT TChartSettingManagerImpl::Remove(BSTR Name) {
    const std::string name = com::toUtf8(Name);
    return guarded([&] {
        const com::ComPtr<IUserChartSetting> listed = m_settings->find(name);
        if (!listed)
            return S_OK;
        m_settings->remove(listed.get());
        ForgetSetting(settingOf(listed.get()));
        return S_OK;
    });
}

HRESULT TChartSettingManagerImpl::get_RegistryKey(BSTR* pVal) {
    return textOut(m_registryKey, pVal);
}

HRESULT TChartSettingManagerImpl::put_RegistryKey(BSTR newVal) {
    std::string key = com::toUtf8(newVal);
    if (!key.empty() && key.front() != '\\')
        key = "\\" + key;
    return guarded([&] {
        bool opened = false;
        try {
            TRegistry registry;
            registry.SetRootKey(HKEY_CURRENT_USER);
            opened = registry.OpenKey(key, true);
        } catch (const std::exception& e) {
            throw Exception(fillIn("ChartSettingManager unable to create registry key %s: %s",
                                   {key, e.what()}));
        }
        if (opened) // a key the registry refuses leaves the one in use
            m_registryKey = key;
        return S_OK;
    });
}

HRESULT TChartSettingManagerImpl::get_IniFileFolder(BSTR* pVal) {
    return textOut(m_iniFileFolder, pVal);
}

HRESULT TChartSettingManagerImpl::put_IniFileFolder(BSTR newVal) {
    const std::string folder = com::toUtf8(newVal);
    return guarded([&] {
        setIniFileFolder(folder);
        return S_OK;
    });
}

// The program folder stays as it was installed: the user's settings live in the user's
// configuration folder, and beside the program only when the environment names no such folder.
void TChartSettingManagerImpl::applyDefaultIniFileFolder() {
    const std::string user = userName();
    if (const char* chosen = std::getenv("VELTRO_PREFERENCES"); chosen && *chosen)
        return setIniFileFolder((fs::path(chosen) / user).string());
    if (const auto configuration = userConfigurationFolder())
        return setIniFileFolder((*configuration / "Preferences" / user).string());
    setIniFileFolder((applicationFolder() / "Preferences" / user).string());
}

void TChartSettingManagerImpl::setIniFileFolder(const std::string& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        throw Exception(fillIn("ChartSettingManager unable to create directory '%s': %s",
                               {folder, ec.message()}));
    m_iniFileFolder = folder;
}

void TChartSettingManagerImpl::Refresh() {
    reg::Key key;
    if (key.create(HKEY_CURRENT_USER, m_registryKey) != ERROR_SUCCESS)
        return;
    std::vector<std::pair<std::string, DWORD>> values;
    std::string name;
    DWORD type = REG_NONE;
    for (DWORD i = 0; RegEnumValue(key.get(), i, &name, &type) == ERROR_SUCCESS; ++i)
        values.emplace_back(name, type);

    for (const auto& [valueName, valueType] : values) {
        // A text value names a setting; a blank name (the key's default value) never does.
        if (valueType != REG_SZ || blank(valueName))
            continue;
        try {
            std::string path;
            std::error_code ec;
            if (reg::getString(key.get(), valueName, &path) == ERROR_SUCCESS &&
                fs::is_regular_file(path, ec))
                LoadSetting(valueName, path);
        } catch (const std::exception&) {
            // An entry that cannot be loaded is skipped and stays in the registry as it is.
        }
    }
}

// A setting registered with a file of the program folder (an earlier installation's) is a
// read-only default: it is copied into the user's ini folder and registered there, so that its
// changes are the user's and the program folder is never written.
std::string TChartSettingManagerImpl::userCopyOf(const std::string& name, const std::string& path) {
    if (!insideFolder(path, applicationFolder()) || insideFolder(path, m_iniFileFolder))
        return path;
    const std::string copy = iniFileFor(name);
    std::error_code ec;
    if (!fs::copy_file(path, copy, ec))
        return path; // read where it is; the user's folder takes no copy
    // The copy takes the installed file's mode, read-only as the program folder is; the user's
    // copy is the user's to save.
    fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add,
                    ec);
    registerSetting(name, copy);
    return copy;
}

void TChartSettingManagerImpl::LoadSetting(const std::string& name, const std::string& registered) {
    Setting* created = nullptr;
    if (FAILED(Setting::CreateInstance(&created)))
        throw Exception("ChartSettingManager unable to create setting object");
    const com::ComPtr<Setting> setting(created);
    const std::string path = userCopyOf(name, registered);
    setting->LoadFromIniFile(path);
    setting->setName(name);
    m_settings->add(setting.get());
}

void TChartSettingManagerImpl::ForgetSetting(const TUserChartSettingImpl& setting) {
    try {
        TRegistry registry;
        registry.SetRootKey(HKEY_CURRENT_USER);
        if (registry.OpenKey(m_registryKey, false) && registry.ValueExists(setting.name()))
            registry.DeleteValue(setting.name());
    } catch (const std::exception&) {
        // The setting has left the collection whatever the registry says.
    }
    removeFile(setting.filename());
}

std::string TChartSettingManagerImpl::iniFileFor(const std::string& name) const {
    const std::string numbered = firstFree(
        [&](int n) { return m_iniFileFolder + Separator + name + std::to_string(n) + ".ini"; });
    // A name holding a folder separator would lead out of the ini folder.
    std::string why;
    if (name.find(Separator) == std::string::npos && IsValidFileName(numbered, why))
        return numbered;
    return firstFree([&](int n) {
        return m_iniFileFolder + Separator + "ChartPref" + std::to_string(n) + ".ini";
    });
}

void TChartSettingManagerImpl::registerSetting(const std::string& name, const std::string& path) {
    try {
        TRegistry registry;
        registry.SetRootKey(HKEY_CURRENT_USER);
        registry.OpenKey(m_registryKey, true); // a key that does not open fails the write
        registry.WriteString(name, path);
    } catch (...) {
        removeFile(path); // the file of a setting that is not registered
        throw;
    }
}

void TChartSettingManagerImpl::replaceSetting(IUserChartSetting* listed, Setting* setting) {
    const std::string oldFile = settingOf(listed).filename();
    m_settings->replace(listed, setting);
    if (oldFile != setting->filename())
        removeFile(oldFile);
}

} // namespace PH_PropSettings
