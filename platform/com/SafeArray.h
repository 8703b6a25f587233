// SAFEARRAY: a self-describing array with element type, element size, dimensions and lower bounds.
#pragma once

#include "platform/com/Types.h"
#include "platform/com/Variant.h"

struct SAFEARRAYBOUND {
    ULONG cElements = 0;
    LONG lLbound = 0;
};

// Feature flags.
inline constexpr USHORT FADF_AUTO = 0x0001;
inline constexpr USHORT FADF_STATIC = 0x0002;
inline constexpr USHORT FADF_FIXEDSIZE = 0x0010;
inline constexpr USHORT FADF_BSTR = 0x0100;
inline constexpr USHORT FADF_UNKNOWN = 0x0200;
inline constexpr USHORT FADF_DISPATCH = 0x0400;
inline constexpr USHORT FADF_VARIANT = 0x0800;
inline constexpr USHORT FADF_HAVEVARTYPE = 0x0080;

// Bounds are kept in the order the dimensions are given to SafeArrayCreate: rgsabound[0] is
// dimension 1 (OLE keeps them reversed in memory; callers here only use the functions below).
struct SAFEARRAY {
    USHORT cDims = 0;
    USHORT fFeatures = 0;
    ULONG cbElements = 0;
    ULONG cLocks = 0;
    void* pvData = nullptr;
    VARTYPE vt = VT_EMPTY;
    SAFEARRAYBOUND rgsabound[1];
};

// Element types: VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_INT, VT_UINT, VT_I8, VT_UI8,
// VT_R4, VT_R8, VT_CY, VT_DATE, VT_BOOL, VT_ERROR, VT_BSTR, VT_VARIANT, VT_UNKNOWN, VT_DISPATCH.
// Elements are zero-initialised (VT_EMPTY, null strings and interfaces).
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* rgsabound);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
HRESULT SafeArrayDestroy(SAFEARRAY* psa); // frees elements (strings, variants, references) too
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);
UINT SafeArrayGetDim(SAFEARRAY* psa);
UINT SafeArrayGetElemsize(SAFEARRAY* psa);
HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound); // nDim is 1-based
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
HRESULT SafeArrayLock(SAFEARRAY* psa);
HRESULT SafeArrayUnlock(SAFEARRAY* psa);
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
// rgIndices holds one index per dimension, dimension 1 first. Get copies out (strings and
// variants deep-copied, references added); Put copies in.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* rgIndices, void* pv);
HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* rgIndices, const void* pv);
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, const LONG* rgIndices, void** ppvData);
// Changes the element count of the last dimension (dimension cDims); new elements are zeroed.
HRESULT SafeArrayRedim(SAFEARRAY* psa, const SAFEARRAYBOUND* psaboundNew);

namespace com {

// Owns one SAFEARRAY.
class SafeArray {
public:
    SafeArray() = default;
    explicit SafeArray(SAFEARRAY* owned) : m_psa(owned) {}
    SafeArray(VARTYPE vt, LONG lowerBound, ULONG count); // one dimension; throws on failure
    SafeArray(const SafeArray&) = delete;
    SafeArray& operator=(const SafeArray&) = delete;
    SafeArray(SafeArray&& o) noexcept : m_psa(o.detach()) {}
    SafeArray& operator=(SafeArray&& o) noexcept;
    ~SafeArray() { reset(); }

    SAFEARRAY* get() const { return m_psa; }
    SAFEARRAY* detach() {
        SAFEARRAY* p = m_psa;
        m_psa = nullptr;
        return p;
    }
    void reset(SAFEARRAY* p = nullptr);

private:
    SAFEARRAY* m_psa = nullptr;
};

// Scoped SafeArrayAccessData / SafeArrayUnaccessData over elements of type T.
template <typename T> class SafeArrayData {
public:
    explicit SafeArrayData(SAFEARRAY* psa) : m_psa(psa) {
        void* p = nullptr;
        m_hr = SafeArrayAccessData(psa, &p);
        m_data = static_cast<T*>(p);
    }
    SafeArrayData(const SafeArrayData&) = delete;
    SafeArrayData& operator=(const SafeArrayData&) = delete;
    ~SafeArrayData() {
        if (SUCCEEDED(m_hr))
            SafeArrayUnaccessData(m_psa);
    }
    HRESULT result() const { return m_hr; }
    T* data() const { return m_data; }
    T& operator[](std::size_t i) const { return m_data[i]; }

private:
    SAFEARRAY* m_psa;
    HRESULT m_hr;
    T* m_data = nullptr;
};

} // namespace com
