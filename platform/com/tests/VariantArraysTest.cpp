#include "platform/com/VariantArrays.h"

#include <gtest/gtest.h>

namespace {

VARIANT arrayVariant(SAFEARRAY* psa, VARTYPE type) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VARTYPE(VT_ARRAY | type);
    v.parray = psa;
    return v;
}

VARIANT referenceTo(SAFEARRAY** ppsa, VARTYPE type) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VARTYPE(VT_ARRAY | VT_BYREF | type);
    v.pparray = ppsa;
    return v;
}

TEST(VariantArrays, VectorIsReadDirectlyOrByReference) {
    com::SafeArray a(VT_R4, -2, 5);
    SAFEARRAY* psa = a.get();
    for (const VARIANT& v : {arrayVariant(psa, VT_R4), referenceTo(&psa, VT_R4)}) {
        const auto vector = com::vectorOf(v);
        ASSERT_TRUE(vector);
        EXPECT_EQ(vector->array, psa);
        EXPECT_EQ(vector->type, VT_R4);
        EXPECT_EQ(vector->lowerBound, -2);
        EXPECT_EQ(vector->count, 5u);
    }
    com::SafeArray empty(VT_I4, 3, 0);
    const auto none = com::vectorOf(arrayVariant(empty.get(), VT_I4));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->count, 0u);
}

TEST(VariantArrays, NoArrayOrOtherDimensionsGiveNoVector) {
    const SAFEARRAYBOUND bounds[] = {{2, 0}, {3, 0}};
    com::SafeArray matrix(SafeArrayCreate(VT_I4, 2, bounds));
    SAFEARRAY* missing = nullptr;
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_I4;
    number.lVal = 7;
    for (const VARIANT& v : {arrayVariant(matrix.get(), VT_I4), arrayVariant(nullptr, VT_I4),
                             referenceTo(nullptr, VT_I4), referenceTo(&missing, VT_I4), number}) {
        SCOPED_TRACE(v.vt);
        EXPECT_FALSE(com::vectorOf(v));
    }
    EXPECT_EQ(com::arrayOf(arrayVariant(matrix.get(), VT_I4)), matrix.get());
    EXPECT_EQ(com::arrayOf(number), nullptr);
}

TEST(VariantArrays, CodesNoArrayHoldsHaveNoElementSize) {
    for (const VARTYPE vt : {VARTYPE(VT_EMPTY), VARTYPE(VT_NULL), VARTYPE(VT_ARRAY | VT_I4),
                             VARTYPE(VT_BYREF | VT_I4)})
        EXPECT_EQ(com::elementSize(vt), 0u) << vt;
}

} // namespace
