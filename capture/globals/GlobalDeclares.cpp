/*
 * Reads and writes settings below HKEY_LOCAL_MACHINE. Each call opens its key anew through
 * openKey, which creates a missing one, so even a read needs write access and can leave a new key
 * behind. The two getters treat a missing or empty value as unset, store the default in its place
 * and return it. A registry call that fails ends in an ERegistryException carrying the error code.
 */
#include "capture/globals/GlobalDeclares.h"

#include "platform/registry/ERegistryException.h"
#include "platform/registry/Registry.h"
#include "platform/vb/Conversions.h"

namespace GlobalDeclares {

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& name, LONG code) {
    throw ERegistryException(what + " \"" + name + "\" failed (registry error " +
                             std::to_string(code) + ")");
}

// The key, created when it is missing, open for reading and writing.
reg::Key openKey(const std::string& path) {
    reg::Key key;
    if (const LONG rc = key.create(HKEY_LOCAL_MACHINE, path); rc != ERROR_SUCCESS)
        fail("Opening the key", path, rc);
    return key;
}

// The value as the registry holds it: a text, the number of a DWORD, Empty when it is missing.
com::Variant readValue(const reg::Key& key, const std::string& name) {
    DWORD type = REG_NONE;
    LONG rc = RegQueryValueEx(key.get(), name, &type, nullptr);
    // A missing value is an ordinary answer here, since it leads the getters to their default;
    // other errors raise.
    if (rc == ERROR_FILE_NOT_FOUND)
        return {};
    if (rc != ERROR_SUCCESS)
        fail("Reading the value", name, rc);
    if (type == REG_DWORD) {
        DWORD number = 0;
        if (rc = reg::getDword(key.get(), name, &number); rc != ERROR_SUCCESS)
            fail("Reading the value", name, rc);
        // The number becomes signed: a DWORD above 2147483647 comes out negative.
        return com::Variant(static_cast<LONG>(number));
    }
    std::string text;
    if (rc = reg::getString(key.get(), name, &text); rc != ERROR_SUCCESS)
        fail("Reading the value", name, rc);
    return com::Variant(text);
}

void writeText(const reg::Key& key, const std::string& name, const std::string& text) {
    if (const LONG rc = reg::setString(key.get(), name, text); rc != ERROR_SUCCESS)
        fail("Writing the value", name, rc);
}

std::string textOf(const VARIANT& value) {
    return value.vt == VT_EMPTY || value.vt == VT_NULL ? std::string() : vb::CStr(value);
}

} // namespace

std::string GetRegSetting(const std::string& keyPath, const std::string& name,
                          const std::string& defaultText) {
    const reg::Key key = openKey(keyPath);
    std::string text = textOf(readValue(key, name));
    if (!text.empty())
        return text;
    writeText(key, name, defaultText);
    return defaultText;
}

com::Variant GetRegValue(const std::string& keyPath, const std::string& name,
                         const VARIANT& defaultValue) {
    const reg::Key key = openKey(keyPath);
    com::Variant value = readValue(key, name);
    // The text form serves only for the test, and the value keeps its type. A DWORD of 0 reads as
    // "0", which is not empty, so it is returned and does not give way to the default.
    if (!textOf(value).empty())
        return value;
    // The default is stored as text whatever its type: a numeric 5 is returned as a number now and
    // as the text "5" by later calls.
    writeText(key, name, textOf(defaultValue));
    return com::Variant(defaultValue);
}

// An empty text is written too, but the getters then take the value as unset.
void SetRegSetting(const std::string& keyPath, const std::string& name, const std::string& text) {
    writeText(openKey(keyPath), name, text);
}

void EnsureRegKey(const std::string& parentPath, const std::string& subKey) {
    const reg::Key parent = openKey(parentPath);
    HKEY created = nullptr;
    // RegCreateKeyEx opens a sub-key that exists already, so repeated calls do no harm to its
    // contents.
    if (const LONG rc = RegCreateKeyEx(parent.get(), subKey, KEY_ALL_ACCESS, &created);
        rc != ERROR_SUCCESS)
        fail("Creating the sub-key", subKey, rc);
    RegCloseKey(created);
}

} // namespace GlobalDeclares
