/*
 * Carries out the COM members of TeeChartSetting on a TChartSettings tree that may be shared with
 * another object. Members turn BSTR, VARIANT and VARIANT_BOOL arguments into the tree's types and
 * call the tree inside guarded, so an exception reaches the client as an HRESULT with error
 * information. Writing and single-property access are refused until a read has succeeded or
 * AttachSettings has handed over a true flag.
 */
#include "PrintHook/PropSettingTest/TeeChartSettingImpl.h"

#include "platform/com/Bstr.h"

#include <boost/make_shared.hpp>
#include <filesystem>

namespace PH_PropSettings {

namespace {

// The gate on an uninitialized object, by member name.
std::string uninitializedMessage(const char* member) {
    return fillIn("TeeChartSetting %s called on uninitialized instance. Call ReadFromChart or "
                  "ReadFromFile first",
                  {member});
}

// Describes an error raised inside a member by the member's pattern: the error's message last,
// after the subject (a name as passed) where the pattern has one.
auto describedAs(const char* pattern) {
    return [pattern](const std::string& message) { return fillIn(pattern, {message}); };
}
// With the subject "Foo" and the message "Property Foo not found", the GetProperty pattern gives
// "TeeChartSetting error in GetProperty(Foo): Property Foo not found". fillIn does not rescan what
// it inserts, so a "%s" inside a file name stays as it is.
auto describedAs(const char* pattern, std::string subject) {
    return [pattern, subject = std::move(subject)](const std::string& message) {
        return fillIn(pattern, {subject, message});
    };
}

} // namespace

void requireChart(const ITChart* chart) {
    if (!chart)
        throw Exception("intf != 0");
}

// Running out of memory also ends as E_FAIL, since bad_alloc is a std::exception. The holder is
// assigned only after the tree is built, so a failure leaves it as it was.
HRESULT newChartSettings(boost::shared_ptr<TChartSettings>& settings) {
    try {
        settings = boost::make_shared<TChartSettings>();
        return S_OK;
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

HRESULT TTeeChartSettingImpl::FinalConstruct() {
    return newChartSettings(m_chartSettings);
}

// The tree is shared but the flag is a copy: later property changes show on both sides, while each
// object goes on tracking its own initialized state.
void TTeeChartSettingImpl::AttachSettings(boost::shared_ptr<TChartSettings> settings,
                                          bool initialized) {
    m_chartSettings = std::move(settings);
    m_initialized = initialized;
}

HRESULT TTeeChartSettingImpl::ReadFromChart(ITChart* chart, VARIANT_BOOL doModify) {
    const com::ComPtr<ITChart> held(chart);
    return guarded(
        [&] {
            requireChart(chart);
            m_chartSettings->ReadFromChart(held, doModify != 0);
            // Set only after the whole read has succeeded; a read that throws leaves the flag at
            // its earlier value.
            m_initialized = true;
            return S_OK;
        },
        describedAs("TeeChartSetting error in ReadFromChart(): %s"));
}

HRESULT TTeeChartSettingImpl::ReadFromIniFile(BSTR filename) {
    const std::string path = com::toUtf8(filename);
    // The tree reads a missing file as an empty one, which would quietly load all defaults, so
    // existence is checked first. With the error code the check does not throw, and a folder or an
    // unreadable path counts as missing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return error(fillIn("TeeChartSetting::ReadFromIniFile: file %s does not exist", {path}));
    return guarded([&] {
        m_chartSettings->ReadFromIniFile(path);
        m_initialized = true;
        return S_OK;
    });
}

HRESULT TTeeChartSettingImpl::WriteToChart(ITChart* chart) {
    const com::ComPtr<ITChart> held(chart);
    // A missing chart is reported before the gate.
    if (chart && !m_initialized)
        return error(uninitializedMessage("WriteToChart"));
    return guarded(
        [&] {
            // A null chart passes the gate above and is reported from here as "TeeChartSetting
            // error in WriteToChart(): intf != 0".
            requireChart(chart);
            m_chartSettings->WriteToChart(held);
            return S_OK;
        },
        describedAs("TeeChartSetting error in WriteToChart(): %s"));
}

HRESULT TTeeChartSettingImpl::WriteToIniFile(BSTR filename) {
    if (!m_initialized)
        return error(uninitializedMessage("WriteToIniFile"));
    const std::string path = com::toUtf8(filename);
    return guarded(
        [&] {
            m_chartSettings->WriteToIniFile(path);
            return S_OK;
        },
        describedAs("TeeChartSetting error in WriteToIniFile(%s): %s", path));
}

HRESULT TTeeChartSettingImpl::SetProperty(BSTR propertyName, VARIANT value, VARIANT_BOOL doModify) {
    if (!m_initialized)
        return error(uninitializedMessage("SetProperty"));
    return guarded(
        [&] {
            TPropSpecifier specifier;
            // VariantCopyInd also follows a by-reference variant, as scripts pass for variables,
            // so the tree receives the value itself.
            com::check(VariantCopyInd(&specifier.value, &value)); // the caller's stays the caller's
            specifier.doModify = doModify != 0;
            m_chartSettings->SetProperty(com::toUtf8(propertyName), specifier);
            return S_OK;
        },
        describedAs("TeeChartSetting error in SetProperty(): %s"));
}

HRESULT TTeeChartSettingImpl::GetProperty(BSTR propertyName, VARIANT* value,
                                          VARIANT_BOOL* doModify) {
    if (!value || !doModify)
        return E_POINTER;
    if (!m_initialized)
        return error(uninitializedMessage("GetProperty"));
    const std::string name = com::toUtf8(propertyName);
    return guarded(
        [&] {
            TPropSpecifier specifier;
            m_chartSettings->GetProperty(name, specifier);
            // VariantCopy clears its target before copying, so the caller must pass an initialized
            // VARIANT. The flag is written only once this copy has succeeded.
            com::check(VariantCopy(value, &specifier.value));
            *doModify = toVariantBool(specifier.doModify);
            return S_OK;
        },
        describedAs("TeeChartSetting error in GetProperty(%s): %s", name));
}

HRESULT TTeeChartSettingImpl::get_Initialized(VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = toVariantBool(m_initialized);
    return S_OK;
}

} // namespace PH_PropSettings
