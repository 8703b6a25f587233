#include "platform/com/SafeArray.h"

#include "ValueTestObjects.h"
#include "platform/com/Error.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(SafeArray, ElementSizesFollowOle) {
    struct Case {
        VARTYPE vt;
        UINT size;
    };
    const Case cases[] = {
        {VT_I1, 1},
        {VT_UI1, 1},
        {VT_I2, 2},
        {VT_UI2, 2},
        {VT_BOOL, 2},
        {VT_I4, 4},
        {VT_UI4, 4},
        {VT_INT, 4},
        {VT_UINT, 4},
        {VT_R4, 4},
        {VT_ERROR, 4},
        {VT_I8, 8},
        {VT_UI8, 8},
        {VT_R8, 8},
        {VT_CY, 8},
        {VT_DATE, 8},
        {VT_BSTR, sizeof(void*)},
        {VT_UNKNOWN, sizeof(void*)},
        {VT_DISPATCH, sizeof(void*)},
        {VT_VARIANT, sizeof(VARIANT)},
    };
    for (const auto& c : cases) {
        SAFEARRAY* psa = SafeArrayCreateVector(c.vt, 0, 3);
        ASSERT_NE(psa, nullptr) << c.vt;
        EXPECT_EQ(SafeArrayGetElemsize(psa), c.size) << c.vt;
        VARTYPE vt = VT_EMPTY;
        EXPECT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
        EXPECT_EQ(vt, c.vt);
        EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
    }
}

TEST(SafeArray, UnsupportedElementTypesAndNoDimensionsFail) {
    const SAFEARRAYBOUND bound{3, 0};
    EXPECT_EQ(SafeArrayCreate(VT_EMPTY, 1, &bound), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_NULL, 1, &bound), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4 | VT_BYREF, 1, &bound), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &bound), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 1, nullptr), nullptr);
}

TEST(SafeArray, BoundsKeepAnyLowerBound) {
    struct Case {
        LONG lower;
        ULONG count;
        LONG upper;
    };
    const Case cases[] = {{0, 5, 4}, {1, 5, 5}, {-3, 5, 1}, {-10, 1, -10}, {7, 0, 6}};
    for (const auto& c : cases) {
        com::SafeArray a(VT_R8, c.lower, c.count);
        LONG lb = 99, ub = 99;
        EXPECT_EQ(SafeArrayGetDim(a.get()), 1u);
        EXPECT_EQ(SafeArrayGetLBound(a.get(), 1, &lb), S_OK);
        EXPECT_EQ(SafeArrayGetUBound(a.get(), 1, &ub), S_OK);
        EXPECT_EQ(lb, c.lower);
        EXPECT_EQ(ub, c.upper);
    }
}

TEST(SafeArray, DimensionNumbersOutsideTheArrayFail) {
    const SAFEARRAYBOUND bounds[] = {{2, 1}, {3, -1}};
    com::SafeArray a(SafeArrayCreate(VT_I4, 2, bounds));
    LONG v = 0;
    EXPECT_EQ(SafeArrayGetDim(a.get()), 2u);
    EXPECT_EQ(SafeArrayGetLBound(a.get(), 0, &v), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetUBound(a.get(), 3, &v), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetLBound(a.get(), 2, &v), S_OK);
    EXPECT_EQ(v, -1);
    EXPECT_EQ(SafeArrayGetUBound(a.get(), 2, &v), S_OK);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(SafeArrayGetLBound(nullptr, 1, &v), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetDim(nullptr), 0u);
}

TEST(SafeArray, ElementsAreZeroInitialised) {
    com::SafeArray a(VT_VARIANT, 0, 2);
    com::SafeArrayData<VARIANT> data(a.get());
    ASSERT_EQ(data.result(), S_OK);
    EXPECT_EQ(data[0].vt, VT_EMPTY);
    EXPECT_EQ(data[1].vt, VT_EMPTY);
}

TEST(SafeArray, TwoDimensionsAreStoredWithDimensionOneFastest) {
    const SAFEARRAYBOUND bounds[] = {{2, 1}, {3, -1}}; // (1..2, -1..1)
    com::SafeArray a(SafeArrayCreate(VT_I4, 2, bounds));
    for (LONG j = -1; j <= 1; ++j)
        for (LONG i = 1; i <= 2; ++i) {
            const LONG index[] = {i, j};
            const LONG value = 10 * i + j;
            ASSERT_EQ(SafeArrayPutElement(a.get(), index, &value), S_OK);
        }
    com::SafeArrayData<LONG> data(a.get());
    ASSERT_EQ(data.result(), S_OK);
    const LONG expected[] = {9, 19, 10, 20, 11, 21};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(data[k], expected[k]) << k;
    const LONG index[] = {2, 0};
    void* p = nullptr;
    ASSERT_EQ(SafeArrayPtrOfIndex(a.get(), index, &p), S_OK);
    EXPECT_EQ(*static_cast<LONG*>(p), 20);
}

TEST(SafeArray, IndexOutsideBoundsFails) {
    const SAFEARRAYBOUND bounds[] = {{2, 1}, {3, -1}};
    com::SafeArray a(SafeArrayCreate(VT_I4, 2, bounds));
    const LONG bad[][2] = {{0, 0}, {3, 0}, {1, -2}, {1, 2}, {-2147483647 - 1, 0}};
    for (const auto& index : bad) {
        LONG value = 5;
        EXPECT_EQ(SafeArrayPutElement(a.get(), index, &value), DISP_E_BADINDEX);
        EXPECT_EQ(SafeArrayGetElement(a.get(), index, &value), DISP_E_BADINDEX);
        void* p = nullptr;
        EXPECT_EQ(SafeArrayPtrOfIndex(a.get(), index, &p), DISP_E_BADINDEX);
    }
}

TEST(SafeArray, AccessLocksAndLockedArraysCannotBeDestroyedOrResized) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_I2, 0, 4);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(psa, &data), S_OK);
    EXPECT_EQ(data, psa->pvData);
    EXPECT_EQ(psa->cLocks, 1u);
    ASSERT_EQ(SafeArrayLock(psa), S_OK);
    EXPECT_EQ(psa->cLocks, 2u);
    const SAFEARRAYBOUND bigger{8, 0};
    EXPECT_EQ(SafeArrayRedim(psa, &bigger), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnlock(psa), S_OK);
    EXPECT_EQ(SafeArrayUnaccessData(psa), S_OK);
    EXPECT_EQ(SafeArrayUnaccessData(psa), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

TEST(SafeArray, StringElementsAreCopiedInAndOut) {
    com::SafeArray a(VT_BSTR, 1, 2);
    const LONG one[] = {1};
    BSTR mine = SysAllocString(u"Cu 2p");
    ASSERT_EQ(SafeArrayPutElement(a.get(), one, mine), S_OK);
    SysFreeString(mine); // the array holds its own copy
    BSTR odd = SysAllocStringByteLen("odd", 3);
    ASSERT_EQ(SafeArrayPutElement(a.get(), one, odd), S_OK); // replaces and frees "Cu 2p"
    SysFreeString(odd);
    BSTR out = nullptr;
    ASSERT_EQ(SafeArrayGetElement(a.get(), one, &out), S_OK);
    EXPECT_EQ(SysStringByteLen(out), 3u);
    BSTR stored = nullptr;
    const LONG two[] = {2};
    ASSERT_EQ(SafeArrayGetElement(a.get(), two, &stored), S_OK);
    EXPECT_EQ(stored, nullptr);
    com::SafeArrayData<BSTR> data(a.get());
    EXPECT_NE(data[0], out);
    SysFreeString(out);
}

TEST(SafeArray, PuttingAnElementOverItselfKeepsIt) {
    com::SafeArray a(VT_BSTR, 0, 1);
    const LONG zero[] = {0};
    BSTR s = SysAllocString(u"self");
    ASSERT_EQ(SafeArrayPutElement(a.get(), zero, s), S_OK);
    SysFreeString(s);
    BSTR* slot = nullptr;
    ASSERT_EQ(SafeArrayPtrOfIndex(a.get(), zero, reinterpret_cast<void**>(&slot)), S_OK);
    ASSERT_EQ(SafeArrayPutElement(a.get(), zero, *slot), S_OK);
    EXPECT_EQ(com::view(*slot), u"self");
}

TEST(SafeArray, CopyIsDeepAndDestroyFreesStrings) {
    const SAFEARRAYBOUND bounds[] = {{2, -1}, {2, 5}};
    SAFEARRAY* original = SafeArrayCreate(VT_BSTR, 2, bounds);
    const char16_t* texts[] = {u"a", u"bb", u"ccc", u"dddd"};
    int k = 0;
    for (LONG j = 5; j <= 6; ++j)
        for (LONG i = -1; i <= 0; ++i) {
            const LONG index[] = {i, j};
            BSTR b = SysAllocString(texts[k++]);
            ASSERT_EQ(SafeArrayPutElement(original, index, b), S_OK);
            SysFreeString(b);
        }
    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(original, &copy), S_OK);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(SafeArrayGetDim(copy), 2u);
    LONG lb = 0;
    EXPECT_EQ(SafeArrayGetLBound(copy, 2, &lb), S_OK);
    EXPECT_EQ(lb, 5);
    EXPECT_EQ(SafeArrayDestroy(original), S_OK); // the copy survives the original
    const LONG last[] = {0, 6};
    BSTR b = nullptr;
    ASSERT_EQ(SafeArrayGetElement(copy, last, &b), S_OK);
    EXPECT_EQ(com::view(b), u"dddd");
    SysFreeString(b);
    EXPECT_EQ(copy->cLocks, 0u);
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
}

// A copy of an array of plain elements holds every element of the original, each at its index,
// and changes apart from it.
TEST(SafeArray, CopiesOfPlainElementsHoldEveryElement) {
    for (const VARTYPE vt : {VARTYPE(VT_UI1), VARTYPE(VT_I2), VARTYPE(VT_I4), VARTYPE(VT_R8)}) {
        SCOPED_TRACE(vt);
        SAFEARRAYBOUND bounds[] = {{3, -1}, {2, 4}};
        SAFEARRAY* original = SafeArrayCreate(vt, 2, bounds);
        ASSERT_NE(original, nullptr);
        const auto put = [&](SAFEARRAY* a, LONG i, LONG j, LONG value) {
            const LONG index[] = {i, j};
            com::Variant v(value);
            com::Variant typed;
            ASSERT_EQ(VariantChangeType(&typed, &v, 0, vt), S_OK);
            ASSERT_EQ(SafeArrayPutElement(a, index,
                                          vt == VT_R8   ? static_cast<void*>(&typed.dblVal)
                                          : vt == VT_I4 ? static_cast<void*>(&typed.lVal)
                                          : vt == VT_I2 ? static_cast<void*>(&typed.iVal)
                                                        : static_cast<void*>(&typed.bVal)),
                      S_OK);
        };
        const auto got = [&](SAFEARRAY* a, LONG i, LONG j) {
            const LONG index[] = {i, j};
            double d = 0;
            LONG l = 0;
            SHORT h = 0;
            BYTE b = 0;
            void* out = vt == VT_R8   ? static_cast<void*>(&d)
                        : vt == VT_I4 ? static_cast<void*>(&l)
                        : vt == VT_I2 ? static_cast<void*>(&h)
                                      : static_cast<void*>(&b);
            EXPECT_EQ(SafeArrayGetElement(a, index, out), S_OK);
            return vt == VT_R8 ? LONG(d) : vt == VT_I4 ? l : vt == VT_I2 ? LONG(h) : LONG(b);
        };
        for (LONG j = 4; j <= 5; ++j)
            for (LONG i = -1; i <= 1; ++i)
                put(original, i, j, 10 * j + i + 2);
        SAFEARRAY* copy = nullptr;
        ASSERT_EQ(SafeArrayCopy(original, &copy), S_OK);
        put(original, 0, 4, 99);
        EXPECT_EQ(SafeArrayDestroy(original), S_OK);
        for (LONG j = 4; j <= 5; ++j)
            for (LONG i = -1; i <= 1; ++i)
                EXPECT_EQ(got(copy, i, j), 10 * j + i + 2) << i << "," << j;
        EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
    }
}

TEST(SafeArray, CopyOfNoArrayIsNoArray) {
    SAFEARRAY* copy = reinterpret_cast<SAFEARRAY*>(1);
    EXPECT_EQ(SafeArrayCopy(nullptr, &copy), S_OK);
    EXPECT_EQ(copy, nullptr);
    com::SafeArray a(VT_I4, 0, 1);
    EXPECT_EQ(SafeArrayCopy(a.get(), nullptr), E_INVALIDARG);
}

TEST(SafeArray, InterfaceElementsHoldReferences) {
    comtest::CountedDispatch object;
    {
        com::SafeArray a(VT_DISPATCH, 0, 2);
        const LONG zero[] = {0};
        ASSERT_EQ(SafeArrayPutElement(a.get(), zero, static_cast<IDispatch*>(&object)), S_OK);
        EXPECT_EQ(object.refs(), 2u);
        IDispatch* out = nullptr;
        ASSERT_EQ(SafeArrayGetElement(a.get(), zero, &out), S_OK);
        EXPECT_EQ(out, &object);
        EXPECT_EQ(object.refs(), 3u);
        out->Release();
        SAFEARRAY* copy = nullptr;
        ASSERT_EQ(SafeArrayCopy(a.get(), &copy), S_OK);
        EXPECT_EQ(object.refs(), 3u);
        SafeArrayDestroy(copy);
        EXPECT_EQ(object.refs(), 2u);
        ASSERT_EQ(SafeArrayPutElement(a.get(), zero, nullptr), S_OK); // replacing releases
        EXPECT_EQ(object.refs(), 1u);
        ASSERT_EQ(SafeArrayPutElement(a.get(), zero, static_cast<IDispatch*>(&object)), S_OK);
    }
    EXPECT_EQ(object.refs(), 1u); // destroying the array released its reference
}

TEST(SafeArray, VariantElementsAreDeepCopied) {
    com::SafeArray a(VT_VARIANT, 0, 2);
    const LONG zero[] = {0};
    com::Variant text("Peak 1");
    ASSERT_EQ(SafeArrayPutElement(a.get(), zero, &text), S_OK);
    com::Variant out;
    ASSERT_EQ(SafeArrayGetElement(a.get(), zero, out.out()), S_OK);
    EXPECT_EQ(out.vt, VT_BSTR);
    EXPECT_NE(out.bstrVal, text.bstrVal);
    EXPECT_EQ(out.toString(), "Peak 1");
    const com::Variant number(LONG(7));
    ASSERT_EQ(SafeArrayPutElement(a.get(), zero, &number), S_OK); // the string is freed
}

TEST(SafeArray, RedimResizesTheLastDimension) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, 3);
    for (LONG i = 0; i < 3; ++i) {
        const std::u16string t(1, char16_t(u'a' + i));
        BSTR b = SysAllocString(t.c_str());
        ASSERT_EQ(SafeArrayPutElement(psa, &i, b), S_OK);
        SysFreeString(b);
    }
    const SAFEARRAYBOUND smaller{2, 1}; // frees "c", the range becomes 1..2
    ASSERT_EQ(SafeArrayRedim(psa, &smaller), S_OK);
    LONG lb = 0, ub = 0;
    SafeArrayGetLBound(psa, 1, &lb);
    SafeArrayGetUBound(psa, 1, &ub);
    EXPECT_EQ(lb, 1);
    EXPECT_EQ(ub, 2);
    const SAFEARRAYBOUND bigger{4, 1};
    ASSERT_EQ(SafeArrayRedim(psa, &bigger), S_OK);
    const char16_t* expected[] = {u"a", u"b", nullptr, nullptr};
    for (LONG i = 1; i <= 4; ++i) {
        BSTR b = nullptr;
        ASSERT_EQ(SafeArrayGetElement(psa, &i, &b), S_OK);
        if (expected[i - 1]) {
            EXPECT_EQ(com::view(b), expected[i - 1]);
        } else {
            EXPECT_EQ(b, nullptr);
        }
        SysFreeString(b);
    }
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArray, RedimOfTwoDimensionsKeepsWholeColumns) {
    const SAFEARRAYBOUND bounds[] = {{2, 0}, {2, 0}};
    com::SafeArray a(SafeArrayCreate(VT_I4, 2, bounds));
    for (LONG j = 0; j < 2; ++j)
        for (LONG i = 0; i < 2; ++i) {
            const LONG index[] = {i, j};
            const LONG v = 10 * j + i;
            SafeArrayPutElement(a.get(), index, &v);
        }
    const SAFEARRAYBOUND three{3, 0};
    ASSERT_EQ(SafeArrayRedim(a.get(), &three), S_OK);
    const LONG kept[] = {1, 1};
    const LONG added[] = {1, 2};
    LONG v = -1;
    ASSERT_EQ(SafeArrayGetElement(a.get(), kept, &v), S_OK);
    EXPECT_EQ(v, 11);
    ASSERT_EQ(SafeArrayGetElement(a.get(), added, &v), S_OK);
    EXPECT_EQ(v, 0);
}

TEST(SafeArray, VariantOfArrayCopiesAndFreesTheArray) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, 1);
    const LONG zero[] = {0};
    BSTR b = SysAllocString(u"x");
    SafeArrayPutElement(psa, zero, b);
    SysFreeString(b);
    com::Variant v = com::Variant::fromArray(psa);
    EXPECT_EQ(v.vt, VT_ARRAY | VT_BSTR);
    com::Variant copy = v;
    EXPECT_NE(copy.parray, v.parray);
    EXPECT_EQ(SafeArrayGetDim(copy.parray), 1u);
    v.clear();
    EXPECT_EQ(v.vt, VT_EMPTY);
    BSTR out = nullptr;
    ASSERT_EQ(SafeArrayGetElement(copy.parray, zero, &out), S_OK);
    EXPECT_EQ(com::view(out), u"x");
    SysFreeString(out);
}

TEST(SafeArray, VariantClearOfLockedArrayFails) {
    com::Variant v = com::Variant::fromArray(SafeArrayCreateVector(VT_I4, 0, 1));
    ASSERT_EQ(SafeArrayLock(v.parray), S_OK);
    EXPECT_EQ(VariantClear(&v), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(v.vt, VT_ARRAY | VT_I4);
    SafeArrayUnlock(v.parray);
}

TEST(SafeArray, HolderDestroysAndMoves) {
    com::SafeArray a(VT_I4, 0, 3);
    com::SafeArray b(std::move(a));
    EXPECT_EQ(a.get(), nullptr);
    ASSERT_NE(b.get(), nullptr);
    com::SafeArray c;
    c = std::move(b);
    EXPECT_EQ(SafeArrayGetDim(c.get()), 1u);
    SAFEARRAY* raw = c.detach();
    EXPECT_EQ(SafeArrayDestroy(raw), S_OK);
    EXPECT_THROW(com::SafeArray(VT_EMPTY, 0, 1), com::Error);
}

} // namespace
