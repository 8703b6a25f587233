#include "DataRed/DaoArrays.h"

#include "DataRed/tests/ServerFixture.h"
#include "DataRed/tests/SpectrumTestSupport.h"
#include "common/Exception.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace mirl::testing {
namespace {

class DaoArraysTest : public ServerTest {};

std::string bytesOf(BSTR b) {
    return std::string(reinterpret_cast<const char*>(b), SysStringByteLen(b));
}

com::Bstr packedFrom(const std::string& bytes) {
    return com::Bstr::attach(SysAllocStringByteLen(bytes.data(), UINT(bytes.size())));
}

com::Variant variantOf(com::SafeArray array) {
    return com::Variant::fromArray(array.detach());
}

TEST_F(DaoArraysTest, PacksTheElementsLittleEndianWithoutHeader) {
    struct Case {
        const char* what;
        com::Variant value;
        std::string expected;
    };
    const Case cases[] = {
        {"longs 1 to 3 from lower bound 1", variantOf(longArray({1, 2, 3}, 1)),
         std::string("\x01\0\0\0\x02\0\0\0\x03\0\0\0", 12)},
        {"negative long", variantOf(longArray({-1, 256})),
         std::string("\xFF\xFF\xFF\xFF\x00\x01\0\0", 8)},
        {"five shorts", variantOf(arrayOf<SHORT>(VT_I2, {1, -2, 3, 4, 0x1234})),
         std::string("\x01\0\xFE\xFF\x03\0\x04\0\x34\x12", 10)},
        {"bytes of odd count", variantOf(arrayOf<BYTE>(VT_UI1, {7, 0, 9})),
         std::string("\x07\0\x09", 3)},
        {"floats", variantOf(arrayOf<float>(VT_R4, {1.0f, -2.0f})),
         std::string("\x00\x00\x80\x3F\x00\x00\x00\xC0", 8)},
    };
    for (const auto& c : cases) {
        BSTR packed = nullptr;
        ASSERT_EQ(ArrayToDAO(&c.value, &packed), S_OK) << c.what;
        EXPECT_EQ(bytesOf(packed), c.expected) << c.what;
        SysFreeString(packed);
    }
}

TEST_F(DaoArraysTest, DoublesRoundTripBitForBit) {
    const std::vector<double> values{1.0 / 3.0, -0.0};
    const auto value = variantOf(arrayOf<double>(VT_R8, values));
    BSTR packed = nullptr;
    ASSERT_EQ(ArrayToDAO(&value, &packed), S_OK);
    const auto holder = com::Bstr::attach(packed);
    EXPECT_EQ(SysStringByteLen(packed), 16u);
    SAFEARRAY* out = nullptr;
    ASSERT_EQ(DAOToArray(packed, VT_R8, &out), S_OK);
    com::SafeArray result(out);
    VARTYPE vt = VT_EMPTY;
    SafeArrayGetVartype(out, &vt);
    EXPECT_EQ(vt, VT_R8);
    const auto back = elementsOf<double>(out);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(std::memcmp(back.data(), values.data(), 16), 0);
}

TEST_F(DaoArraysTest, ArrayByReferencePacksLikeTheArrayItself) {
    auto array = longArray({5, 6});
    SAFEARRAY* psa = array.get();
    VARIANT byRef{};
    byRef.vt = VT_ARRAY | VT_I4 | VT_BYREF;
    byRef.pparray = &psa;
    BSTR packed = nullptr;
    ASSERT_EQ(ArrayToDAO(&byRef, &packed), S_OK);
    EXPECT_EQ(bytesOf(packed), std::string("\x05\0\0\0\x06\0\0\0", 8));
    SysFreeString(packed);
}

TEST_F(DaoArraysTest, PackingRefusesWhatIsNotAnArrayOfTwoOrMoreValues) {
    com::SafeArray twoDims;
    {
        SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
        twoDims.reset(SafeArrayCreate(VT_I4, 2, bounds));
    }
    VARIANT nullArray{};
    nullArray.vt = VT_ARRAY | VT_I4;
    struct Case {
        const char* what;
        com::Variant value;
    };
    Case cases[] = {
        {"one element", variantOf(longArray({1}))},
        {"empty", variantOf(longArray({}))},
        {"two dimensions", variantOf(std::move(twoDims))},
        {"a single number", com::Variant(LONG(3))},
        {"null array", com::Variant(nullArray)},
        {"strings", variantOf(com::SafeArray(VT_BSTR, 0, 2))},
        {"variants", variantOf(com::SafeArray(VT_VARIANT, 0, 2))},
    };
    for (const auto& c : cases) {
        BSTR packed = reinterpret_cast<BSTR>(0x1);
        EXPECT_EQ(ArrayToDAO(&c.value, &packed), E_INVALIDARG) << c.what;
        EXPECT_EQ(packed, reinterpret_cast<BSTR>(0x1)) << c.what;
    }
    BSTR packed = nullptr;
    const com::Variant ok = variantOf(longArray({1, 2}));
    EXPECT_EQ(ArrayToDAO(&ok, nullptr), E_POINTER);
    EXPECT_EQ(ArrayToDAO(nullptr, &packed), E_POINTER);
}

TEST_F(DaoArraysTest, UnpacksWholeElementsWithLowerBoundZero) {
    const std::string twelve("\x01\0\0\0\x02\0\0\0\x03\0\0\0", 12);
    struct Case {
        std::string bytes;
        LONG vtType;
        VARTYPE expectedVt;
        ULONG expectedCount;
    };
    const Case cases[] = {
        {twelve, VT_I4, VT_I4, 3},
        {twelve + "X", VT_I4, VT_I4, 3},
        {twelve, VT_R8, VT_R8, 1},
        {twelve, VT_I2, VT_I2, 6},
        {twelve + "X", VT_I2, VT_I2, 6},
        {twelve, VT_R4, VT_R4, 3},
        {std::string("\x7F", 1) + twelve, VT_I4, VT_I4, 3},
    };
    for (const auto& c : cases) {
        const auto packed = packedFrom(c.bytes);
        SAFEARRAY* out = nullptr;
        ASSERT_EQ(DAOToArray(packed.get(), c.vtType, &out), S_OK) << c.bytes.size();
        com::SafeArray result(out);
        VARTYPE vt = VT_EMPTY;
        SafeArrayGetVartype(out, &vt);
        LONG lb = -1;
        LONG ub = -1;
        SafeArrayGetLBound(out, 1, &lb);
        SafeArrayGetUBound(out, 1, &ub);
        EXPECT_EQ(vt, c.expectedVt);
        EXPECT_EQ(lb, 0);
        EXPECT_EQ(ULONG(ub + 1), c.expectedCount);
        com::SafeArrayData<char> data(out);
        EXPECT_EQ(
            std::memcmp(data.data(), c.bytes.data(), c.expectedCount * packedElementSize(c.vtType)),
            0);
    }
    const auto packed = packedFrom(twelve);
    SAFEARRAY* out = nullptr;
    ASSERT_EQ(DAOToArray(packed.get(), VT_I4, &out), S_OK);
    EXPECT_EQ(elementsOf<LONG>(out), (std::vector<LONG>{1, 2, 3}));
    SafeArrayDestroy(out);
}

TEST_F(DaoArraysTest, UnpackingTooFewBytesLeavesTheOutputAsItWas) {
    SAFEARRAY* const untouched = reinterpret_cast<SAFEARRAY*>(0x1);
    for (const std::string& bytes : {std::string(), std::string("\x01\x02\x03", 3)}) {
        const auto packed = packedFrom(bytes);
        SAFEARRAY* out = untouched;
        EXPECT_EQ(DAOToArray(packed.get(), VT_I4, &out), S_OK);
        EXPECT_EQ(out, untouched);
    }
}

TEST_F(DaoArraysTest, UnpackingRefusesUnknownTypesAndMissingArguments) {
    const auto packed = packedFrom(std::string(16, '\0'));
    SAFEARRAY* out = nullptr;
    for (const LONG vtType :
         {LONG(VT_BSTR), LONG(VT_UI1), LONG(VT_EMPTY), LONG(-1), LONG(0x2003)}) {
        try {
            DAOToArray(packed.get(), vtType, &out);
            ADD_FAILURE() << "no error for " << vtType;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "DAOToArray: element type not supported");
        }
    }
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(DAOToArray(nullptr, VT_I4, &out), E_POINTER);
    EXPECT_EQ(DAOToArray(packed.get(), VT_I4, nullptr), E_POINTER);
}

} // namespace
} // namespace mirl::testing
