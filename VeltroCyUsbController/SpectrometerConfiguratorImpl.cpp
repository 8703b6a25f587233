/*
 * Presents the instrument's registry settings to automation clients as an editable table and
 * writes the table back. The table is a set of parallel collections: the items at one index of the
 * key, note, name, value and type collections describe one registry value. Reading fills them from
 * the parameter rows and substitutes defaults where a value is missing or unreadable; writing
 * walks them by index and converts each value to its entry's type. Problems with single values go
 * to the read or write error collection, while a key that cannot be opened ends the whole
 * operation.
 */
#include "VeltroCyUsbController/SpectrometerConfiguratorImpl.h"

#include "VeltroCyUsbController/InstrumentConstants.h"
#include "VeltroCyUsbController/ParameterTable.h"
#include "common/Exception.h"
#include "platform/com/Bstr.h"
#include "platform/registry/TRegistry.h"

#include <cerrno>
#include <cstring>

namespace veltro {

namespace {

constexpr const char* LocalMachine = "HKEY_LOCAL_MACHINE";
constexpr const char* StringType = "String";
constexpr const char* DwordType = "DWORD";

com::Variant textValue(const std::string& text) {
    return com::Variant(std::string_view(text));
}

// A variant that is not a string yields an empty text instead of being converted.
std::string textOf(const VARIANT& v) {
    return v.vt == VT_BSTR ? com::toUtf8(v.bstrVal) : std::string();
}

// The text of an error entry: the row's key text, "\", the value name, ": " and the message.
com::Variant entryError(const std::string& keyText, const std::string& name,
                        const std::string& message) {
    return textValue(keyText + "\\" + name + ": " + message);
}

// A row's default is either an integer or a text, matching the two registry types the table knows.
com::Variant defaultValue(const TParameterRow& row) {
    const TParameterDefault value = DefaultOfRow(row, InstrumentConstants());
    if (const auto* number = std::get_if<int32_t>(&value))
        return com::Variant(LONG(*number));
    return textValue(std::get<std::string>(value));
}

} // namespace

HRESULT TSpectrometerConfiguratorImpl::FinalConstruct() {
    return guarded([&] {
        // Every collection must exist before the callbacks are attached and before read() clears
        // and fills them.
        for (auto* collection : {&m_registryKeys, &m_notes, &m_valueNames, &m_values, &m_dataTypes,
                                 &m_readErrors, &m_writeErrors})
            *collection = Collection::create();
        // The two error collections get no callback, so recording an error does not mark the
        // settings as changed.
        for (const auto& row : {m_registryKeys, m_notes, m_valueNames, m_values, m_dataTypes})
            row->SetChangeNotification([this] { m_isDirty = true; });
        // The key of an entry is the block's own: moving it would write the value elsewhere.
        m_registryKeys->SetReadOnly(true);
        m_valueNames->SetReadOnly(true);
        m_dataTypes->SetReadOnly(true);
        read();
        return S_OK;
    });
}

// The callbacks capture this, and a client may still hold a collection after this object is gone;
// detaching them keeps a later edit from calling into a destroyed object. The null test covers a
// FinalConstruct that failed before all collections were created.
void TSpectrometerConfiguratorImpl::FinalRelease() {
    for (const auto& row : {m_registryKeys, m_notes, m_valueNames, m_values, m_dataTypes})
        if (row)
            row->SetChangeNotification(nullptr);
}

// Gives the client the live collection, not a copy, so its edits are what write() later stores.
// The added reference belongs to the caller, who must release it.
HRESULT TSpectrometerConfiguratorImpl::handOut(const com::ComPtr<Collection>& collection,
                                               ICollection** pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = static_cast<ICollection*>(collection.get());
    (*pVal)->AddRef();
    return S_OK;
}

HRESULT TSpectrometerConfiguratorImpl::ReadFromRegistry() {
    return guarded([&] {
        read();
        return S_OK;
    });
}

void TSpectrometerConfiguratorImpl::read() {
    // The write errors stay, since they describe the last write and not this read.
    for (const auto& collection :
         {m_registryKeys, m_notes, m_valueNames, m_values, m_dataTypes, m_readErrors})
        collection->Clear();
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    // Opens (or creates) a key of the block with full access; its key text.
    const auto open = [&](const char* path) {
        if (!registry.OpenKey(path, true))
            throw Exception(std::string("Error reading registry subkey: ") + path);
        return std::string(LocalMachine) + path;
    };
    // Reads from whichever key the registry object has open, so open() must run first; in the
    // nested calls below it does, being an argument. Exactly one item goes to each of the five
    // collections per row, even after an error, because write() relies on equal sizes.
    const auto readRows = [&](const std::string& keyText, std::span<const TParameterRow> rows) {
        for (const TParameterRow& row : rows) {
            const bool text = row.Kind == ValueKind::Text;
            com::Variant value;
            if (!registry.ValueExists(row.ValueName)) {
                value = defaultValue(row);
                // The default enters only the table here; the registry receives it when the table
                // is written.
                m_readErrors->Append(entryError(keyText, row.ValueName, "Value does not exist"));
            } else {
                try {
                    value = text ? textValue(registry.ReadString(row.ValueName))
                                 : com::Variant(LONG(registry.ReadInteger(row.ValueName)));
                } catch (const std::exception& e) {
                    value = defaultValue(row);
                    m_readErrors->Append(entryError(keyText, row.ValueName, e.what()));
                }
            }
            m_registryKeys->Append(textValue(keyText));
            m_notes->Append(textValue(row.Note));
            m_valueNames->Append(textValue(row.ValueName));
            m_values->Append(value);
            m_dataTypes->Append(textValue(text ? StringType : DwordType));
        }
    };
    readRows(open(LegacyDriverKeyPath), LegacyDriverRows());
    // Opened once for two row sets: the key stays current until the next open().
    const std::string configuration = open(ConfigurationBlockKeyPath);
    readRows(configuration, ConfigurationRows());
    readRows(configuration, ConfigurationPathRows());
    readRows(open(DetectorKeyPath), DetectorRows());
}

HRESULT TSpectrometerConfiguratorImpl::WriteToRegistry() {
    return guarded([&] {
        write();
        return S_OK;
    });
}

void TSpectrometerConfiguratorImpl::write() {
    const std::size_t n = m_registryKeys->Size();
    // Tested before anything is written: with unequal sizes an index could pair a name with
    // another entry's value.
    if (m_valueNames->Size() != n || m_values->Size() != n || m_dataTypes->Size() != n)
        throw Exception(
            "Spectrometer Configurator in inconsistent state. Unable to save to registry");
    m_writeErrors->Clear();
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string keyText = textOf(m_registryKeys->At(i));
        const std::string name = textOf(m_valueNames->At(i));
        const std::string type = textOf(m_dataTypes->At(i));
        const std::size_t root = keyText.find(LocalMachine);
        // The root is already set on the registry object, so its name is cut from the key text; a
        // text without it is used whole.
        const std::string path =
            root == std::string::npos ? keyText : keyText.substr(root + std::strlen(LocalMachine));
        // Cleared so that a number left by an earlier call is not reported for this key.
        errno = 0;
        // Unlike a bad value, a key that fails to open stops the loop; entries already written
        // stay written.
        if (!registry.OpenKey(path, true))
            throw Exception(
                "SpectrometerConfigurator::WriteToRegistry: Error opening registry key " + keyText +
                ". Error number " + std::to_string(errno));
        // Converting into a separate variant leaves the client's value in the table with its own
        // type.
        com::Variant converted;
        try {
            if (type == StringType) {
                if (FAILED(VariantChangeType(&converted, &m_values->At(i), 0, VT_BSTR))) {
                    m_writeErrors->Append(
                        entryError(keyText, name, "Error converting value to string"));
                    continue;
                }
                registry.WriteString(name, com::toUtf8(converted.bstrVal));
            } else if (type == DwordType) {
                // A text such as "12" becomes 12, while "abc" or a number beyond 32 signed bits
                // fails and is listed as an error.
                if (FAILED(VariantChangeType(&converted, &m_values->At(i), 0, VT_I4))) {
                    m_writeErrors->Append(
                        entryError(keyText, name, "Error converting value to DWORD"));
                    continue;
                }
                registry.WriteInteger(name, converted.lVal);
            }
        } catch (const std::exception& e) {
            // Caught inside the loop, so that one refused value does not keep the remaining
            // entries from being written.
            m_writeErrors->Append(entryError(keyText, name, e.what()));
        }
    }
    // Every entry that could be written is; the call does not succeed while some could not.
    if (const std::size_t failed = m_writeErrors->Size(); failed > 0)
        throw Exception("SpectrometerConfigurator::WriteToRegistry: " + std::to_string(failed) +
                        " of " + std::to_string(n) +
                        " entries were not written; WriteErrors lists them");
}

HRESULT TSpectrometerConfiguratorImpl::get_IsDirty(VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = m_isDirty ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// Returns a one-based position so that 0 can mean not found. If a name occurs in more than one
// block, the first entry is found and the later ones cannot be reached by name.
std::size_t TSpectrometerConfiguratorImpl::entryOf(BSTR name) const {
    com::Variant wanted;
    wanted.vt = VT_BSTR;
    // Copied with its explicit length, which keeps embedded null characters and turns a null name
    // into an empty string.
    wanted.bstrVal = SysAllocStringLen(name, SysStringLen(name));
    for (std::size_t i = 0; i < m_valueNames->Size(); ++i)
        if (SameEntryValue(wanted, m_valueNames->At(i)))
            return i + 1;
    return 0;
}

HRESULT TSpectrometerConfiguratorImpl::get_ValueEntry(BSTR Name, VARIANT* pVal) {
    if (!pVal)
        return E_POINTER;
    return guarded([&] {
        VariantClear(pVal);
        // At() counts from zero and entryOf from one. An unknown name is no failure: the caller
        // gets S_OK and an empty variant.
        if (const std::size_t entry = entryOf(Name))
            return VariantCopy(pVal, &m_values->At(entry - 1));
        return S_OK;
    });
}

HRESULT TSpectrometerConfiguratorImpl::put_ValueEntry(BSTR Name, VARIANT newVal) {
    return guarded([&] {
        // put_Item counts from one like entryOf, so the position passes unchanged. An unknown name
        // changes nothing and still returns S_OK; no entry is added.
        if (const std::size_t entry = entryOf(Name))
            return m_values->put_Item(LONG(entry), newVal);
        return S_OK;
    });
}

} // namespace veltro
