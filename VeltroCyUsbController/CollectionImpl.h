// Collection (VeltroController.Collection): an ordered, one-based list of automation values.
// The configurator keeps its rows and its error lists in collections and hands them out; clients
// read, enumerate and look up values and replace entries. The server's own objects append, empty,
// mark a collection read-only and ask to be told after each replacement.
#pragma once

#include "VeltroCyUsbController/ServerObject.h"
#include "platform/com/Variant.h"

#include <functional>
#include <vector>

namespace veltro {

class TCollectionImpl : public TServerObject<ICollection, COCLASS_Collection> {
public:
    // For the server's own objects.
    void Append(const VARIANT& value);
    void Clear();
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    // Called after every successful replacement of an entry; none removes it.
    void SetChangeNotification(std::function<void()> notify) { m_notify = std::move(notify); }
    std::size_t Size() const { return m_items.size(); }
    // Entry i, counted from 0.
    const com::Variant& At(std::size_t i) const { return m_items.at(i); }

    HRESULT get_Count(LONG* pVal) override;
    HRESULT get__NewEnum(IUnknown** pVal) override;
    HRESULT get_Item(LONG Index, VARIANT* pVal) override;
    HRESULT put_Item(LONG Index, VARIANT newVal) override;
    HRESULT IndexByValue(VARIANT* Value, LONG* Index) override;

private:
    std::vector<com::Variant> m_items;
    bool m_readOnly = false;
    std::function<void()> m_notify;
};

// Whether two values are equal as IndexByValue compares them: of one type, neither by reference
// nor an array; texts letter by letter (a null text equals only a null text).
bool SameEntryValue(const VARIANT& a, const VARIANT& b);

} // namespace veltro
