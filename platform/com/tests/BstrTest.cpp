#include "platform/com/Bstr.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

uint32_t prefixOf(BSTR b) {
    uint32_t n = 0;
    std::memcpy(&n, reinterpret_cast<const char*>(b) - 4, 4);
    return n;
}

TEST(Bstr, NullAndEmptyDiffer) {
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    BSTR empty = SysAllocString(u"");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    EXPECT_EQ(empty[0], 0);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(empty);
    SysFreeString(nullptr);
}

TEST(Bstr, LayoutIsBytePrefixDataAndNull) {
    BSTR b = SysAllocString(u"abc");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(prefixOf(b), 6u);
    EXPECT_EQ(SysStringLen(b), 3u);
    EXPECT_EQ(SysStringByteLen(b), 6u);
    EXPECT_EQ(std::u16string(b, 4), std::u16string(u"abc\0", 4));
    SysFreeString(b);
}

TEST(Bstr, EmbeddedNullsCountInLength) {
    const OLECHAR data[] = {u'a', 0, u'b'};
    BSTR b = SysAllocStringLen(data, 3);
    EXPECT_EQ(SysStringLen(b), 3u);
    EXPECT_EQ(com::view(b), std::u16string_view(data, 3));
    SysFreeString(b);
}

TEST(Bstr, AllocWithoutSourceIsZeroed) {
    BSTR b = SysAllocStringLen(nullptr, 4);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 4u);
    for (int i = 0; i <= 4; ++i)
        EXPECT_EQ(b[i], 0);
    SysFreeString(b);
}

TEST(Bstr, ByteLengthKeepsOddLengthsExactly) {
    struct Case {
        UINT bytes;
        UINT chars;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {5, 2}, {8, 4}};
    const char source[] = "\x01\x02\x03\x04\x05\x06\x07\x08";
    for (const auto& c : cases) {
        BSTR b = SysAllocStringByteLen(source, c.bytes);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(SysStringByteLen(b), c.bytes);
        EXPECT_EQ(SysStringLen(b), c.chars);
        const auto* bytes = reinterpret_cast<const unsigned char*>(b);
        EXPECT_EQ(std::memcmp(bytes, source, c.bytes), 0);
        EXPECT_EQ(bytes[c.bytes], 0) << c.bytes;
        EXPECT_EQ(bytes[c.bytes + 1], 0) << c.bytes;
        SysFreeString(b);
    }
}

TEST(Bstr, ReallocReplacesAndMayReadItsOwnText) {
    BSTR b = SysAllocString(u"hello world");
    ASSERT_EQ(SysReAllocString(&b, b + 6), 1);
    EXPECT_EQ(com::view(b), u"world");
    ASSERT_EQ(SysReAllocStringLen(&b, b, 3), 1);
    EXPECT_EQ(com::view(b), u"wor");
    ASSERT_EQ(SysReAllocStringLen(&b, nullptr, 2), 1);
    EXPECT_EQ(SysStringLen(b), 2u);
    EXPECT_EQ(SysReAllocString(nullptr, u"x"), 0);
    SysFreeString(b);
}

TEST(Bstr, Utf8RoundTrip) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"", u""},
        {"Binding Energy", u"Binding Energy"},
        {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
        {"\xE2\x82\xAC 5", u"\u20AC 5"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(com::toUtf16(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(com::toUtf8(std::u16string_view(c.utf16)), c.utf8) << c.utf8;
    }
}

TEST(Bstr, InvalidUtf8BecomesReplacementCharacters) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"a\xFF"
         "b",
         u"a\uFFFDb"},
        {"\xE2\x82", u"\uFFFD"},                           // truncated sequence: one replacement
        {"\xE2\x82x", u"\uFFFDx"},                         // interrupted sequence
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                     // overlong form
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},           // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // beyond U+10FFFF
        {"\x80", u"\uFFFD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(com::toUtf16(c.utf8), c.utf16) << c.utf8;
}

TEST(Bstr, UnpairedSurrogatesBecomeReplacementCharacters) {
    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00};
    EXPECT_EQ(com::toUtf8(std::u16string_view(lone, 4)), "a\xEF\xBF\xBD"
                                                         "b\xEF\xBF\xBD");
}

TEST(BstrHolder, EmptyTextGivesEmptyNotNull) {
    const com::Bstr empty("");
    EXPECT_FALSE(empty.isNull());
    EXPECT_EQ(empty.length(), 0u);
    const com::Bstr none;
    EXPECT_TRUE(none.isNull());
    EXPECT_EQ(none.str(), "");
}

TEST(BstrHolder, ConvertsUtf8BothWays) {
    const com::Bstr b("Pe\xC3\xA4k");
    EXPECT_EQ(b.view(), u"Pe\u00E4k");
    EXPECT_EQ(b.str(), "Pe\xC3\xA4k");
    EXPECT_EQ(com::toUtf8(b.get()), "Pe\xC3\xA4k");
}

TEST(BstrHolder, CopiesAreIndependentAndKeepOddBytes) {
    BSTR raw = SysAllocStringByteLen("abc", 3);
    const com::Bstr original = com::Bstr::attach(raw);
    const com::Bstr copy = original;
    EXPECT_NE(copy.get(), original.get());
    EXPECT_EQ(SysStringByteLen(copy.get()), 3u);
    const com::Bstr exact = com::Bstr::copyOf(raw);
    EXPECT_EQ(SysStringByteLen(exact.get()), 3u);
    EXPECT_EQ(std::memcmp(exact.get(), "abc", 3), 0);
    BSTR handed = copy.copy();
    EXPECT_EQ(SysStringByteLen(handed), 3u);
    SysFreeString(handed);
    EXPECT_TRUE(com::Bstr::copyOf(nullptr).isNull());
}

TEST(BstrHolder, OutParameterFreesPreviousString) {
    com::Bstr b("first");
    BSTR* slot = &b;
    EXPECT_EQ(*slot, nullptr);
    *slot = SysAllocString(u"second");
    EXPECT_EQ(b.str(), "second");
}

TEST(BstrHolder, MoveAndAssignTransferOwnership) {
    com::Bstr a("one");
    com::Bstr b(std::move(a));
    EXPECT_TRUE(a.isNull());
    EXPECT_EQ(b.str(), "one");
    com::Bstr c("two");
    c = b;
    EXPECT_EQ(c, b);
    c = std::move(b);
    EXPECT_EQ(c.str(), "one");
    const com::Bstr& same = c;
    c = same; // self-assignment keeps the string
    EXPECT_EQ(c.str(), "one");
    BSTR d = c.detach();
    EXPECT_TRUE(c.isNull());
    SysFreeString(d);
}

} // namespace
