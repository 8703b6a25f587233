// SAFEARRAY: descriptors with room for every dimension's bounds, element storage in column-major
// order (dimension 1 varies fastest), and element ownership by type (strings, variants and
// interface references are copied deeply and freed with the array).
#include "platform/com/SafeArray.h"

#include "platform/com/Error.h"
#include "platform/com/Unknown.h"
#include "platform/com/VariantArrays.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr ULONG MaxLocks = 65535;

using com::elementSize;

USHORT featuresFor(VARTYPE vt) {
    switch (vt) {
    case VT_BSTR:
        return FADF_HAVEVARTYPE | FADF_BSTR;
    case VT_UNKNOWN:
        return FADF_HAVEVARTYPE | FADF_UNKNOWN;
    case VT_DISPATCH:
        return FADF_HAVEVARTYPE | FADF_DISPATCH;
    case VT_VARIANT:
        return FADF_HAVEVARTYPE | FADF_VARIANT;
    default:
        return FADF_HAVEVARTYPE;
    }
}

SAFEARRAYBOUND* boundsOf(SAFEARRAY* psa) {
    return psa->rgsabound;
}
const SAFEARRAYBOUND* boundsOf(const SAFEARRAY* psa) {
    return psa->rgsabound;
}

// Room for the descriptor with cDims bounds, never less than the declared structure.
std::size_t descriptorSize(UINT cDims) {
    const std::size_t bytes =
        offsetof(SAFEARRAY, rgsabound) + std::size_t(cDims) * sizeof(SAFEARRAYBOUND);
    return bytes < sizeof(SAFEARRAY) ? sizeof(SAFEARRAY) : bytes;
}

// The number of elements, or nothing when it does not fit in memory at all.
bool elementCount(UINT cDims, const SAFEARRAYBOUND* bounds, ULONG cbElements, std::size_t& count) {
    count = 1;
    for (UINT d = 0; d < cDims; ++d) {
        const std::size_t n = bounds[d].cElements;
        if (n != 0 && count > std::numeric_limits<std::size_t>::max() / n)
            return false;
        count *= n;
    }
    return count <= std::numeric_limits<std::size_t>::max() / cbElements;
}

std::size_t totalElements(const SAFEARRAY* psa) {
    std::size_t count = 1;
    for (UINT d = 0; d < psa->cDims; ++d)
        count *= boundsOf(psa)[d].cElements;
    return count;
}

// Storage for count elements, zeroed; never a null block, so that empty arrays have data too.
void* allocateData(std::size_t count, ULONG cbElements) {
    const std::size_t bytes = count * cbElements;
    return std::calloc(bytes == 0 ? 1 : bytes, 1);
}

unsigned char* elementAt(const SAFEARRAY* psa, std::size_t index) {
    return static_cast<unsigned char*>(psa->pvData) + index * psa->cbElements;
}

// Interface elements are stored as the pointer type of the array (IUnknown* or IDispatch*).
IUnknown* interfaceAt(USHORT features, const void* slot) {
    if (features & FADF_DISPATCH) {
        IDispatch* p = nullptr;
        std::memcpy(&p, slot, sizeof p);
        return p;
    }
    IUnknown* p = nullptr;
    std::memcpy(&p, slot, sizeof p);
    return p;
}

BSTR bstrAt(const void* slot) {
    BSTR b = nullptr;
    std::memcpy(&b, slot, sizeof b);
    return b;
}

HRESULT copyElementBstr(BSTR s, BSTR& out) {
    out = nullptr;
    if (!s)
        return S_OK;
    out = SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s));
    return out ? S_OK : E_OUTOFMEMORY;
}

// Whether the elements of an array of these features own texts, interfaces or variants; the
// elements of others are plain bytes.
bool ownsElements(USHORT features) {
    return (features & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT)) != 0;
}

// Releases what elements [first, first + count) own (strings, interfaces, variants); elements of
// other types own nothing and are not visited.
void releaseOwned(SAFEARRAY* psa, std::size_t first, std::size_t count) {
    if (!ownsElements(psa->fFeatures))
        return;
    for (std::size_t i = first; i < first + count; ++i) {
        unsigned char* p = elementAt(psa, i);
        if (psa->fFeatures & FADF_BSTR) {
            SysFreeString(bstrAt(p));
        } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
            if (IUnknown* unk = interfaceAt(psa->fFeatures, p))
                unk->Release();
        } else if (psa->fFeatures & FADF_VARIANT) {
            VariantClear(reinterpret_cast<VARIANT*>(p)); // a locked inner array stays allocated
        }
    }
}

// Releases the elements and zeroes them.
void releaseElements(SAFEARRAY* psa, std::size_t first, std::size_t count) {
    releaseOwned(psa, first, count);
    if (count > 0)
        std::memset(elementAt(psa, first), 0, count * psa->cbElements);
}

// Copies one element of type vt from src to dest storage, which holds nothing owned.
HRESULT copyElement(USHORT features, ULONG cbElements, const void* src, void* dest) {
    if (features & FADF_BSTR) {
        BSTR copy = nullptr;
        const HRESULT hr = copyElementBstr(bstrAt(src), copy);
        if (SUCCEEDED(hr))
            std::memcpy(dest, &copy, sizeof copy);
        return hr;
    }
    if (features & (FADF_UNKNOWN | FADF_DISPATCH)) {
        if (IUnknown* unk = interfaceAt(features, src))
            unk->AddRef();
        std::memcpy(dest, src, sizeof(void*));
        return S_OK;
    }
    if (features & FADF_VARIANT) {
        auto* v = static_cast<VARIANT*>(dest);
        VariantInit(v);
        return VariantCopy(v, static_cast<const VARIANT*>(src));
    }
    std::memcpy(dest, src, cbElements);
    return S_OK;
}

// The element index of rgIndices (dimension 1 first), or DISP_E_BADINDEX.
HRESULT indexOf(const SAFEARRAY* psa, const LONG* rgIndices, std::size_t& index) {
    index = 0;
    std::size_t stride = 1;
    for (UINT d = 0; d < psa->cDims; ++d) {
        const SAFEARRAYBOUND& b = boundsOf(psa)[d];
        const int64_t offset = int64_t(rgIndices[d]) - int64_t(b.lLbound);
        if (offset < 0 || offset >= int64_t(b.cElements))
            return DISP_E_BADINDEX;
        index += std::size_t(offset) * stride;
        stride *= b.cElements;
    }
    return S_OK;
}

SAFEARRAY* allocateDescriptor(UINT cDims) {
    void* block = std::calloc(1, descriptorSize(cDims));
    return block ? new (block) SAFEARRAY{} : nullptr;
}

// Unlocks on scope exit what was locked on construction (element access keeps the array alive).
class ScopedLock {
public:
    explicit ScopedLock(SAFEARRAY* psa) : m_psa(psa), m_hr(SafeArrayLock(psa)) {}
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;
    ~ScopedLock() {
        if (SUCCEEDED(m_hr))
            SafeArrayUnlock(m_psa);
    }
    HRESULT result() const { return m_hr; }

private:
    SAFEARRAY* m_psa;
    HRESULT m_hr;
};

} // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* rgsabound) {
    const ULONG cbElements = elementSize(vt);
    if (cbElements == 0 || cDims == 0 || cDims > std::numeric_limits<USHORT>::max() || !rgsabound)
        return nullptr;
    std::size_t count = 0;
    if (!elementCount(cDims, rgsabound, cbElements, count))
        return nullptr;
    SAFEARRAY* psa = allocateDescriptor(cDims);
    if (!psa)
        return nullptr;
    psa->cDims = static_cast<USHORT>(cDims);
    psa->fFeatures = featuresFor(vt);
    psa->cbElements = cbElements;
    psa->vt = vt;
    for (UINT d = 0; d < cDims; ++d)
        boundsOf(psa)[d] = rgsabound[d];
    psa->pvData = allocateData(count, cbElements);
    if (!psa->pvData) {
        std::free(psa);
        return nullptr;
    }
    return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
    const SAFEARRAYBOUND bound{cElements, lLbound};
    return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
    if (!psa)
        return S_OK;
    if (psa->cLocks > 0)
        return DISP_E_ARRAYISLOCKED;
    releaseOwned(psa, 0, totalElements(psa));
    std::free(psa->pvData);
    std::free(psa);
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
    if (!ppsaOut)
        return E_INVALIDARG;
    *ppsaOut = nullptr;
    if (!psa)
        return S_OK;
    SAFEARRAY* copy = allocateDescriptor(psa->cDims);
    if (!copy)
        return E_OUTOFMEMORY;
    copy->cDims = psa->cDims;
    copy->fFeatures = psa->fFeatures & ~(FADF_AUTO | FADF_STATIC | FADF_FIXEDSIZE);
    copy->cbElements = psa->cbElements;
    copy->vt = psa->vt;
    for (UINT d = 0; d < psa->cDims; ++d)
        boundsOf(copy)[d] = boundsOf(psa)[d];
    const std::size_t count = totalElements(psa);
    copy->pvData = allocateData(count, psa->cbElements);
    if (!copy->pvData) {
        std::free(copy);
        return E_OUTOFMEMORY;
    }
    if (!ownsElements(psa->fFeatures) && count > 0 && psa->pvData) {
        std::memcpy(copy->pvData, psa->pvData, count * psa->cbElements);
        *ppsaOut = copy;
        return S_OK;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const HRESULT hr =
            copyElement(psa->fFeatures, psa->cbElements, elementAt(psa, i), elementAt(copy, i));
        if (FAILED(hr)) {
            SafeArrayDestroy(copy); // unlocked and ours: frees the elements copied so far
            return hr;
        }
    }
    *ppsaOut = copy;
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) {
    return psa ? psa->cDims : 0;
}

UINT SafeArrayGetElemsize(SAFEARRAY* psa) {
    return psa ? psa->cbElements : 0;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
    if (!psa || !pvt)
        return E_INVALIDARG;
    *pvt = psa->vt;
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
    if (!psa || !plLbound)
        return E_INVALIDARG;
    if (nDim == 0 || nDim > psa->cDims)
        return DISP_E_BADINDEX;
    *plLbound = boundsOf(psa)[nDim - 1].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
    if (!psa || !plUbound)
        return E_INVALIDARG;
    if (nDim == 0 || nDim > psa->cDims)
        return DISP_E_BADINDEX;
    const SAFEARRAYBOUND& b = boundsOf(psa)[nDim - 1];
    *plUbound = static_cast<LONG>(int64_t(b.lLbound) + int64_t(b.cElements) - 1);
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* psa) {
    if (!psa)
        return E_INVALIDARG;
    if (psa->cLocks >= MaxLocks)
        return E_UNEXPECTED;
    ++psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
    if (!psa)
        return E_INVALIDARG;
    if (psa->cLocks == 0)
        return E_UNEXPECTED;
    --psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
    if (!psa || !ppvData)
        return E_INVALIDARG;
    const HRESULT hr = SafeArrayLock(psa);
    if (FAILED(hr))
        return hr;
    *ppvData = psa->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) {
    return SafeArrayUnlock(psa);
}

HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* rgIndices, void* pv) {
    if (!psa || !rgIndices || !pv)
        return E_INVALIDARG;
    std::size_t index = 0;
    if (const HRESULT hr = indexOf(psa, rgIndices, index); FAILED(hr))
        return hr;
    const ScopedLock lock(psa);
    if (FAILED(lock.result()))
        return lock.result();
    return copyElement(psa->fFeatures, psa->cbElements, elementAt(psa, index), pv);
}

// pv is the BSTR itself for VT_BSTR arrays, the interface pointer for VT_UNKNOWN and VT_DISPATCH
// arrays, and a pointer to the value otherwise.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* rgIndices, const void* pv) {
    if (!psa || !rgIndices)
        return E_INVALIDARG;
    const bool byPointerValue = psa->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH);
    if (!pv && !byPointerValue)
        return E_INVALIDARG;
    std::size_t index = 0;
    if (const HRESULT hr = indexOf(psa, rgIndices, index); FAILED(hr))
        return hr;
    const ScopedLock lock(psa);
    if (FAILED(lock.result()))
        return lock.result();
    unsigned char* element = elementAt(psa, index);
    if (psa->fFeatures & FADF_VARIANT)
        return VariantCopy(reinterpret_cast<VARIANT*>(element), static_cast<const VARIANT*>(pv));
    if (!byPointerValue) {
        std::memcpy(element, pv, psa->cbElements);
        return S_OK;
    }
    // The new value is copied before the old one is freed: it may be the element itself.
    unsigned char fresh[sizeof(void*)];
    const HRESULT hr = copyElement(psa->fFeatures, psa->cbElements, &pv, fresh);
    if (FAILED(hr))
        return hr;
    releaseElements(psa, index, 1);
    std::memcpy(element, fresh, sizeof fresh);
    return S_OK;
}

HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, const LONG* rgIndices, void** ppvData) {
    if (!psa || !rgIndices || !ppvData)
        return E_INVALIDARG;
    std::size_t index = 0;
    if (const HRESULT hr = indexOf(psa, rgIndices, index); FAILED(hr))
        return hr;
    *ppvData = elementAt(psa, index);
    return S_OK;
}

HRESULT SafeArrayRedim(SAFEARRAY* psa, const SAFEARRAYBOUND* psaboundNew) {
    if (!psa || !psaboundNew || psa->cDims == 0)
        return E_INVALIDARG;
    if (psa->cLocks > 0)
        return DISP_E_ARRAYISLOCKED;
    if (psa->fFeatures & FADF_FIXEDSIZE)
        return E_INVALIDARG;
    SAFEARRAYBOUND& last = boundsOf(psa)[psa->cDims - 1];
    std::size_t stride = 1; // elements in one step of the last dimension
    for (UINT d = 0; d + 1 < psa->cDims; ++d)
        stride *= boundsOf(psa)[d].cElements;
    const std::size_t oldCount = stride * last.cElements;
    const std::size_t newElements = psaboundNew->cElements;
    if (newElements != 0 &&
        stride > std::numeric_limits<std::size_t>::max() / psa->cbElements / newElements)
        return E_OUTOFMEMORY;
    const std::size_t newCount = stride * newElements;
    if (newCount != oldCount) {
        void* data = allocateData(newCount, psa->cbElements);
        if (!data)
            return E_OUTOFMEMORY;
        if (newCount < oldCount)
            releaseElements(psa, newCount, oldCount - newCount);
        const std::size_t kept = newCount < oldCount ? newCount : oldCount;
        if (kept > 0)
            std::memcpy(data, psa->pvData, kept * psa->cbElements);
        std::free(psa->pvData);
        psa->pvData = data;
    }
    last = *psaboundNew;
    return S_OK;
}

namespace com {

SafeArray::SafeArray(VARTYPE vt, LONG lowerBound, ULONG count)
    : m_psa(SafeArrayCreateVector(vt, lowerBound, count)) {
    if (!m_psa)
        throw Error(E_OUTOFMEMORY, systemMessage(E_OUTOFMEMORY));
}

SafeArray& SafeArray::operator=(SafeArray&& o) noexcept {
    if (this != &o)
        reset(o.detach());
    return *this;
}

// A locked array cannot be destroyed; it is then left to its lockers rather than freed under them.
void SafeArray::reset(SAFEARRAY* p) {
    SAFEARRAY* old = m_psa;
    m_psa = p;
    if (old && old != p)
        SafeArrayDestroy(old);
}

} // namespace com
