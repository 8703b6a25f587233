#include "platform/com/Guid.h"

#include <gtest/gtest.h>
#include <string>

namespace {

constexpr GUID Sample = com::guid("a9cff5ac-2dba-11d3-9bb8-0000000000ff");

TEST(Guid, TextIsUpperCaseWithBraces) {
    EXPECT_EQ(com::toString(Sample), "{A9CFF5AC-2DBA-11D3-9BB8-0000000000FF}");
    EXPECT_EQ(com::toString(GUID_NULL), "{00000000-0000-0000-0000-000000000000}");
}

TEST(Guid, FieldsFollowTheTextOrder) {
    EXPECT_EQ(Sample.Data1, 0xA9CFF5ACu);
    EXPECT_EQ(Sample.Data2, 0x2DBA);
    EXPECT_EQ(Sample.Data3, 0x11D3);
    EXPECT_EQ(Sample.Data4[0], 0x9B);
    EXPECT_EQ(Sample.Data4[7], 0xFF);
}

TEST(Guid, ClassStringParsesBracedFormInAnyCase) {
    struct Case {
        std::u16string text;
        HRESULT hr;
    };
    const Case cases[] = {
        {u"{A9CFF5AC-2DBA-11D3-9BB8-0000000000FF}", S_OK},
        {u"{a9cff5ac-2dba-11d3-9bb8-0000000000ff}", S_OK},
        {u"A9CFF5AC-2DBA-11D3-9BB8-0000000000FF", CO_E_CLASSSTRING},
        {u"{A9CFF5AC-2DBA-11D3-9BB8-0000000000F}", CO_E_CLASSSTRING},
        {u"{A9CFF5AC-2DBA-11D3-9BB8-0000000000FG}", CO_E_CLASSSTRING},
        {u"{A9CFF5AC+2DBA-11D3-9BB8-0000000000FF}", CO_E_CLASSSTRING},
        {u"{A9CFF5AC-2DBA-11D3-9BB8-0000000000FF}x", CO_E_CLASSSTRING},
        {u"{A9CFF5AC-2DBA-11D3-9BB8-0000000000F\u00C9}", CO_E_CLASSSTRING},
        {u"", CO_E_CLASSSTRING},
    };
    for (const auto& c : cases) {
        CLSID clsid = GUID_NULL;
        EXPECT_EQ(CLSIDFromString(c.text.c_str(), &clsid), c.hr) << com::toString(clsid);
        if (c.hr == S_OK) {
            EXPECT_EQ(clsid, Sample);
        }
    }
}

TEST(Guid, NullClassStringIsNullGuidAndNullResultIsRefused) {
    CLSID clsid = Sample;
    EXPECT_EQ(CLSIDFromString(nullptr, &clsid), S_OK);
    EXPECT_EQ(clsid, GUID_NULL);
    EXPECT_EQ(CLSIDFromString(u"{A9CFF5AC-2DBA-11D3-9BB8-0000000000FF}", nullptr), E_INVALIDARG);
}

TEST(Guid, StringFromGuidWritesThirtyNineCharactersWithNull) {
    OLECHAR buffer[39];
    ASSERT_EQ(StringFromGUID2(Sample, buffer, 39), 39);
    EXPECT_EQ(std::u16string(buffer), u"{A9CFF5AC-2DBA-11D3-9BB8-0000000000FF}");
    CLSID back = GUID_NULL;
    EXPECT_EQ(CLSIDFromString(buffer, &back), S_OK);
    EXPECT_EQ(back, Sample);
}

TEST(Guid, StringFromGuidRefusesShortBuffer) {
    OLECHAR buffer[38] = {u'x'};
    EXPECT_EQ(StringFromGUID2(Sample, buffer, 38), 0);
    EXPECT_EQ(buffer[0], u'x');
    EXPECT_EQ(StringFromGUID2(Sample, nullptr, 39), 0);
}

} // namespace
