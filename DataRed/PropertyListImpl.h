// A property list: the bag of named values that spectra, composition groups, peaks and documents
// carry for their clients. Names are compared without regard to letter case and the list is kept
// in name order. Child only: its owner creates it as a member child.
#pragma once

#include "DataRed/OwnedObject.h"
#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/Variant.h"

#include <map>
#include <string>

namespace mirl {

// Name order of the list: the case-insensitive wide-string comparison (lower-case folding).
struct WStrInsensitiveLess {
    bool operator()(const std::u16string& a, const std::u16string& b) const;
};

using PropertyListCollType = std::map<std::u16string, com::Variant, WStrInsensitiveLess>;

class TPropertyListImpl : public TOwnedObjectImpl<IPropertyList, COCLASS_PropertyList>,
                          public com::DispatchImpl<IPropertyList>,
                          public com::SupportErrorInfoImpl<IPropertyList> {
public:
    using Interfaces = com::InterfaceList<IPropertyList, ISupportErrorInfo>;
    static constexpr const char* className = "TPropertyListImpl";

    HRESULT get_Count(LONG* pVal) override;
    HRESULT get_Item(VARIANT Index, VARIANT* pVal) override;
    HRESULT put_Item(VARIANT Index, VARIANT newVal) override;
    HRESULT get__NewEnum(IUnknown** pVal) override;
    HRESULT Add(BSTR Name, VARIANT Value) override;
    HRESULT Remove(VARIANT Item) override;

    const PropertyListCollType& properties() const { return m_properties; }

private:
    PropertyListCollType::iterator at(LONG position);

    PropertyListCollType m_properties;
};

} // namespace mirl
