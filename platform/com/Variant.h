// VARIANT: the self-describing value of automation, with the OLE type codes, the copy and clear
// rules and the standard type conversions (VariantChangeType).
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/Types.h"

#include <string>
#include <string_view>

struct IUnknown;
struct IDispatch;
struct SAFEARRAY;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_SAFEARRAY = 27,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    USHORT wReserved1 = 0;
    USHORT wReserved2 = 0;
    USHORT wReserved3 = 0;
    union {
        LONGLONG llVal = 0;
        ULONGLONG ullVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        double date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        char cVal;
        USHORT uiVal;
        ULONG ulVal;
        INT intVal;
        UINT uintVal;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        float* pfltVal;
        double* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        CY* pcyVal;
        double* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        void* byref;
    };
};
using VARIANTARG = VARIANT;

// Flags of VariantChangeType(Ex).
inline constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
inline constexpr USHORT VARIANT_ALPHABOOL = 0x02;
inline constexpr USHORT VARIANT_NOUSEROVERRIDE = 0x04;
inline constexpr USHORT VARIANT_LOCALBOOL = 0x10;

inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_EN_US = 0x0409;

void VariantInit(VARIANT* pvarg);
// Frees what the VARIANT owns (string, array, interface reference) and leaves it VT_EMPTY.
HRESULT VariantClear(VARIANT* pvarg);
// Deep copy: strings and arrays are copied, interfaces gain a reference. dest is cleared first.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// As VariantCopy, but a VT_BYREF source is copied as the value it refers to.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src);
// Converts src to type vt into dest (dest may equal src). Conversions follow OLE: reals round
// half to even into integers, out-of-range values fail with DISP_E_OVERFLOW, text that does not
// parse fails with DISP_E_TYPEMISMATCH, Null converts to nothing but Null.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt);
HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* src, LCID lcid, USHORT flags, VARTYPE vt);

namespace com {

// Owns one VARIANT; the equivalent of the framework's VARIANT holder.
class Variant : public VARIANT {
public:
    Variant() { VariantInit(this); }
    Variant(const VARIANT& src);
    Variant(const Variant& src) : Variant(static_cast<const VARIANT&>(src)) {}
    Variant(Variant&& src) noexcept;
    Variant(SHORT v);
    Variant(LONG v);
    Variant(float v);
    Variant(double v);
    Variant(DATE v);
    Variant(VARIANT_BOOL v);
    Variant(bool v) : Variant(toVariantBool(v)) {}
    explicit Variant(std::string_view utf8);
    explicit Variant(const char* utf8) : Variant(std::string_view(utf8)) {}
    explicit Variant(const Bstr& b);
    Variant(IDispatch* p); // adds a reference; null gives VT_DISPATCH holding none
    Variant(IUnknown* p);  // adds a reference
    ~Variant() { VariantClear(this); }

    Variant& operator=(const VARIANT& src);
    Variant& operator=(const Variant& src) { return *this = static_cast<const VARIANT&>(src); }
    Variant& operator=(Variant&& src) noexcept;

    static Variant null();
    static Variant error(SCODE code); // VT_ERROR, DISP_E_PARAMNOTFOUND marks a missing optional
    // Takes ownership of an array (VT_ARRAY | element type).
    static Variant fromArray(SAFEARRAY* psa);

    void clear() { VariantClear(this); }
    VARIANT* out() { // out-parameter use: cleared first
        clear();
        return this;
    }
    VARIANT detach(); // hands the contents over, leaving this VT_EMPTY

    VARTYPE type() const { return vt; }
    bool isEmpty() const { return vt == VT_EMPTY; }
    bool isNull() const { return vt == VT_NULL; }

    // Conversions through VariantChangeType; each throws com::Error on failure.
    LONG toLong() const;
    SHORT toShort() const;
    double toDouble() const;
    float toFloat() const;
    bool toBool() const;
    DATE toDate() const;
    std::string toString() const;
    Bstr toBstr() const;
};

// Whether a text reads as a number: VariantChangeType of the text to VT_R8 succeeds (the run
// time's numeric test of a text, such as "3", " 2.5 ", "&H1F" or "(1,000)").
bool readsAsNumber(std::string_view utf8);

} // namespace com
