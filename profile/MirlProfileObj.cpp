/*
 * Serves a depth profile matrix to automation clients through COM objects. The profile object
 * reads its matrix and fills new collections with names or counted spectrum references, so a
 * collection is a snapshot that a later change of the matrix's layout doesn't alter, while the
 * spectra in it are shared. The collections check the out pointer, turn the client's index into a
 * position and hand out a reference or copy. Work that may throw runs inside guarded, which turns
 * exceptions into result codes, as none may cross a COM boundary.
 */
#include "profile/MirlProfileObj.h"

#include "common/DebugTrace.h"
#include "platform/com/Bstr.h"
#include "platform/com/EnumVariant.h"
#include "platform/com/Error.h"

#include <exception>
#include <new>

namespace profile {

namespace {

std::function<void()>& releasedHandler() {
    // Local to the function, so it is constructed at first use, even if that comes during the
    // start-up of another source file.
    static std::function<void()> handler;
    return handler;
}

// A failure while a collection or enumerator is made.
struct CreationFailed {};

// A failure code and a null object both end as CreationFailed, which guarded answers with
// E_OUTOFMEMORY.
template <typename T> com::ComPtr<com::ComObject<T>> made() {
    com::ComObject<T>* object = nullptr;
    if (FAILED(com::ComObject<T>::CreateInstance(&object)) || !object)
        throw CreationFailed{};
    return com::ComPtr<com::ComObject<T>>(object);
}

// Item's index: the standard conversion to a 32-bit integer, its failure code when it fails; a
// value outside 1 to count gives E_INVALIDARG.
HRESULT positionOf(const VARIANT& index, std::size_t count, std::size_t& position) {
    com::Variant converted;
    // The index may come by reference or in another type, as script clients send it: the text "2"
    // becomes 2, while text that is no number returns the conversion's own code.
    if (const HRESULT hr = VariantChangeType(&converted, &com::disp::deref(index), 0, VT_I4);
        FAILED(hr))
        return hr;
    // The test against 1 comes first, so a negative value never reaches the unsigned cast. With
    // three items, index 3 gives position 2, while 0 and 4 are refused.
    if (converted.lVal < 1 || static_cast<std::size_t>(converted.lVal) > count)
        return E_INVALIDARG;
    position = static_cast<std::size_t>(converted.lVal - 1);
    return S_OK;
}

// Asks for IDispatch because a client of an enumerator receives its items as variants and calls
// them late bound.
template <typename I> com::Variant itemDispatch(const com::ComPtr<I>& item) {
    com::ComPtr<IDispatch> dispatch;
    com::check(item->QueryInterface(IDispatch::uuid, dispatch.putVoid()));
    return com::Variant(dispatch.get());
}

// Builds the full list of variants first, so the enumerator doesn't depend on the collection's own
// vector.
template <typename I> HRESULT enumerate(const std::vector<com::ComPtr<I>>& items, IUnknown** pVal) {
    if (!pVal)
        return E_POINTER;
    std::vector<com::Variant> values;
    values.reserve(items.size());
    for (const auto& item : items)
        values.push_back(itemDispatch(item));
    return com::createEnumVariant(mirlProfileLock(), std::move(values), pVal);
}

// Keeps the order given; an empty list gives an empty array, not null. The returned pointer takes
// its own reference before the local one is released.
com::ComPtr<ISpectrumArray> arrayOf(const std::vector<com::ComPtr<ISpectrumDataset>>& spectra) {
    const auto array = made<TSpectrumArrayImpl>();
    for (const auto& spectrum : spectra)
        array->Append(spectrum);
    return com::ComPtr<ISpectrumArray>(array.get());
}

} // namespace

// The one lock shared by this module's enumerators, built at first use.
com::ModuleLock& mirlProfileLock() {
    static com::ModuleLock lock;
    return lock;
}

// Replaces the earlier handler; an empty function switches the notice off, as FinalRelease tests
// it before the call.
void setProfileObjectReleasedHandler(std::function<void()> handler) {
    releasedHandler() = std::move(handler);
}

// Passes the body's own result through. The order of the handlers matters: std::bad_alloc is a
// std::exception and would otherwise end as DISP_E_EXCEPTION. For other standard exceptions the
// message travels as error info under the interface's id.
template <typename I> template <typename F> HRESULT TProfileAutomation<I>::guarded(F&& body) {
    try {
        return body();
    } catch (const CreationFailed&) {
        return E_OUTOFMEMORY;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        com::setErrorInfo(I::uuid, "", e.what());
        return DISP_E_EXCEPTION;
    }
}

// ---- NameCollection --------------------------------------------------------------------------

HRESULT TNameCollectionImpl::get_Count(LONG* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = static_cast<LONG>(m_names.size());
    return S_OK;
}

HRESULT TNameCollectionImpl::get_Item(VARIANT Index, VARIANT* pItem) {
    if (!pItem)
        return E_POINTER;
    std::size_t position = 0;
    if (const HRESULT hr = positionOf(Index, m_names.size(), position); FAILED(hr))
        return hr;
    // The index is checked before this, so a bad one returns its plain code without error info.
    return guarded([&] {
        const com::Variant text{com::Bstr(std::u16string_view(m_names[position]))};
        // The client gets a string of its own, since text frees the local one on return.
        return VariantCopy(pItem, &text);
    });
}

HRESULT TNameCollectionImpl::get__NewEnum(IUnknown** pVal) {
    if (!pVal)
        return E_POINTER;
    return guarded([&] {
        std::vector<com::Variant> values;
        // Same order as get_Item, so the first name enumerated is the one at index 1.
        for (const auto& text : m_names)
            values.emplace_back(com::Bstr(std::u16string_view(text)));
        return com::createEnumVariant(mirlProfileLock(), std::move(values), pVal);
    });
}

// ---- SpectrumArray ---------------------------------------------------------------------------

HRESULT TSpectrumArrayImpl::get_Count(LONG* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = static_cast<LONG>(m_spectra.size());
    return S_OK;
}

// Hands out an additional reference with copy, which the client must release; detach would empty
// the collection's own slot.
HRESULT TSpectrumArrayImpl::get_Item(VARIANT Index, ISpectrumDataset** pItem) {
    if (!pItem)
        return E_POINTER;
    std::size_t position = 0;
    if (const HRESULT hr = positionOf(Index, m_spectra.size(), position); FAILED(hr))
        return hr;
    *pItem = m_spectra[position].copy();
    return S_OK;
}

HRESULT TSpectrumArrayImpl::get__NewEnum(IUnknown** pVal) {
    // The null test of pVal lies in enumerate, so it isn't repeated here.
    return guarded([&] { return enumerate(m_spectra, pVal); });
}

// ---- SpectrumArrayCollection -----------------------------------------------------------------

HRESULT TSpectrumArrayCollectionImpl::get_Count(LONG* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = static_cast<LONG>(m_arrays.size());
    return S_OK;
}

// Same index rules as the other collections; the item is itself a collection, so a client reaches
// a spectrum in two steps, first the array, then the position in it.
HRESULT TSpectrumArrayCollectionImpl::get_Item(VARIANT Index, ISpectrumArray** pItem) {
    if (!pItem)
        return E_POINTER;
    std::size_t position = 0;
    if (const HRESULT hr = positionOf(Index, m_arrays.size(), position); FAILED(hr))
        return hr;
    *pItem = m_arrays[position].copy();
    return S_OK;
}

HRESULT TSpectrumArrayCollectionImpl::get__NewEnum(IUnknown** pVal) {
    return guarded([&] { return enumerate(m_arrays, pVal); });
}

// ---- MirlProfileObj --------------------------------------------------------------------------

void TMirlProfileObjImpl::FinalRelease() {
    // Runs when the last reference to the object is gone; the handler gets no argument and so
    // learns only that a profile object was released.
    common::debugTrace("TMirlProfileObjImpl Final Release(): %x", common::traceAddress(this));
    if (releasedHandler())
        releasedHandler()();
}

// Counts the distinct cycle numbers over all elements, not the longest element: with cycles 1, 2
// in one and 2, 3 in another the answer is 3. It equals the number of arrays in get_Cycles.
HRESULT TMirlProfileObjImpl::get_CountCycles(LONG* Value) {
    if (!Value)
        return E_POINTER;
    return guarded([&] {
        *Value = static_cast<LONG>(m_matrix.GetCycleNumbers().size());
        return S_OK;
    });
}

HRESULT TMirlProfileObjImpl::get_CountElements(LONG* Value) {
    if (!Value)
        return E_POINTER;
    *Value = static_cast<LONG>(m_matrix.ElemNames().size());
    return S_OK;
}

// Names come in matrix order, the same order get_Elements uses, so index n means the same element
// in both.
HRESULT TMirlProfileObjImpl::get_ElemNames(INameCollection** Value) {
    if (!Value)
        return E_POINTER;
    return guarded([&] {
        const auto names = made<TNameCollectionImpl>();
        std::vector<std::u16string> wide;
        for (const std::string& element : m_matrix.ElemNames())
            wide.push_back(com::toUtf16(element));
        // The out pointer is set only after this, so a failure while the names are built leaves it
        // untouched.
        names->Assign(std::move(wide));
        *Value = com::ComPtr<INameCollection>(names.get()).detach();
        return S_OK;
    });
}

// One array per element, its spectra by ascending cycle. The position in an array isn't the cycle
// number: for cycles 2 and 5, index 2 is cycle 5.
HRESULT TMirlProfileObjImpl::get_Elements(ISpectrumArrayCollection** Value) {
    if (!Value)
        return E_POINTER;
    return guarded([&] {
        const auto collection = made<TSpectrumArrayCollectionImpl>();
        for (const std::string& element : m_matrix.ElemNames()) {
            const TDpManager::cycle_map* cycles = nullptr;
            // GetCycles gives null only for a name the matrix doesn't hold; these names come from
            // the matrix itself, so the pointer can be used without a test.
            m_matrix.GetCycles(element, &cycles);
            std::vector<com::ComPtr<ISpectrumDataset>> spectra;
            for (const auto& entry : *cycles)
                spectra.push_back(entry.second);
            collection->Append(arrayOf(spectra));
        }
        *Value = com::ComPtr<ISpectrumArrayCollection>(collection.get()).detach();
        return S_OK;
    });
}

// The same spectra turned the other way: one array per cycle number, ascending, with the elements
// in matrix order inside it.
HRESULT TMirlProfileObjImpl::get_Cycles(ISpectrumArrayCollection** Value) {
    if (!Value)
        return E_POINTER;
    return guarded([&] {
        const auto collection = made<TSpectrumArrayCollectionImpl>();
        for (const int32_t cycle : m_matrix.GetCycleNumbers()) {
            std::vector<com::ComPtr<ISpectrumDataset>> spectra;
            for (const std::string& element : m_matrix.ElemNames()) {
                const TDpManager::cycle_map* cycles = nullptr;
                m_matrix.GetCycles(element, &cycles);
                // An element without this cycle is left out, with no gap kept. If A has cycles 1
                // and 2 and B only 2, the first array holds A alone and the second A and B, so a
                // position here doesn't identify the element.
                if (const auto found = cycles->find(cycle); found != cycles->end())
                    spectra.push_back(found->second);
            }
            collection->Append(arrayOf(spectra));
        }
        *Value = com::ComPtr<ISpectrumArrayCollection>(collection.get()).detach();
        return S_OK;
    });
}

// Succeeds with a null BSTR, which by COM convention stands for an empty string. get_Project and
// get_Experiment answer through this method, null check included.
HRESULT TMirlProfileObjImpl::get_Name(BSTR* Value) {
    if (!Value)
        return E_POINTER;
    *Value = nullptr;
    return S_OK;
}

HRESULT TMirlProfileObjImpl::get_Project(BSTR* Value) {
    return get_Name(Value);
}

HRESULT TMirlProfileObjImpl::get_Experiment(BSTR* Value) {
    return get_Name(Value);
}

// Cycle is the cycle number, not a position. The name is converted to the matrix's narrow form and
// must match exactly, case included; detach passes the reference on to the client.
HRESULT TMirlProfileObjImpl::get_Spectrum(BSTR Element, LONG Cycle, ISpectrumDataset** Value) {
    if (!Value)
        return E_POINTER;
    return guarded([&] {
        *Value = m_matrix.GetSpectrum(com::toUtf8(Element), Cycle).detach();
        return S_OK;
    });
}

} // namespace profile
