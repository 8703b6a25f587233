// SpectrometerConfigurator (VeltroController.SpectrometerConfigurator): the instrument
// configuration block as five parallel collections, one entry per row of the parameter table
// (key, note, value name, value, kind), with the errors of its last read and its last write. The
// launchers store every default on a first run with ReadFromRegistry and WriteToRegistry; the
// set-up module reads and stores values by name.
#pragma once

#include "VeltroCyUsbController/CollectionImpl.h"
#include "VeltroCyUsbController/ServerObject.h"
#include "platform/com/ComPtr.h"

namespace veltro {

class TSpectrometerConfiguratorImpl
    : public TServerObject<ISpectrometerConfigurator, COCLASS_SpectrometerConfigurator> {
public:
    // Makes the collections and reads the registry; a failed read fails the creation.
    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT get_RegistryKeys(ICollection** pVal) override { return handOut(m_registryKeys, pVal); }
    HRESULT get_ValueNames(ICollection** pVal) override { return handOut(m_valueNames, pVal); }
    HRESULT get_DataTypes(ICollection** pVal) override { return handOut(m_dataTypes, pVal); }
    HRESULT get_Values(ICollection** pVal) override { return handOut(m_values, pVal); }
    HRESULT get_Notes(ICollection** pVal) override { return handOut(m_notes, pVal); }
    HRESULT ReadFromRegistry() override;
    HRESULT WriteToRegistry() override;
    HRESULT get_IsDirty(VARIANT_BOOL* pVal) override;
    HRESULT get_ReadErrors(ICollection** pVal) override { return handOut(m_readErrors, pVal); }
    HRESULT get_WriteErrors(ICollection** pVal) override { return handOut(m_writeErrors, pVal); }
    HRESULT get_ValueEntry(BSTR Name, VARIANT* pVal) override;
    HRESULT put_ValueEntry(BSTR Name, VARIANT newVal) override;

private:
    using Collection = com::ComObject<TCollectionImpl>;

    static HRESULT handOut(const com::ComPtr<Collection>& collection, ICollection** pVal);
    void read();
    void write();
    // The entry (from 1) of a value name, compared exactly; 0 when there is none.
    std::size_t entryOf(BSTR name) const;

    com::ComPtr<Collection> m_registryKeys, m_notes, m_valueNames, m_values, m_dataTypes,
        m_readErrors, m_writeErrors;
    bool m_isDirty = false;
};

} // namespace veltro
