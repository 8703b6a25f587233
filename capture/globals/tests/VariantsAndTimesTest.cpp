#include "capture/globals/FunctionTypes.h"
#include "capture/globals/TimeConvFunc.h"
#include "capture/globals/basDeclares.h"
#include "platform/vb/Error.h"

#include <gtest/gtest.h>

namespace {

TEST(VariantComparisons, NullEmptyNumbersAndTexts) {
    using basDeclares::Nz;
    using GGlobals::MaxOf;
    using GGlobals::MinOf;
    EXPECT_EQ(Nz(com::Variant::null(), com::Variant(LONG(5))).toLong(), 5);
    EXPECT_TRUE(Nz(com::Variant(), com::Variant(LONG(5))).isEmpty());
    EXPECT_EQ(MaxOf(com::Variant(LONG(3)), com::Variant(LONG(7))).toLong(), 7);
    EXPECT_EQ(MaxOf(com::Variant(LONG(9)), com::Variant(2.5)).toLong(), 9);
    EXPECT_TRUE(MaxOf(com::Variant(LONG(7)), com::Variant::null()).isNull());
    EXPECT_EQ(MaxOf(com::Variant::null(), com::Variant(LONG(7))).toLong(), 7);
    EXPECT_EQ(MinOf(com::Variant("b"), com::Variant("a")).toString(), "a");
    EXPECT_EQ(MinOf(com::Variant("B"), com::Variant("a")).toString(), "B") << "texts exactly";
    EXPECT_EQ(MaxOf(com::Variant(LONG(3)), com::Variant("abc")).toString(), "abc")
        << "a number is below any text";
}

TEST(TimeTexts, SecondsFromTexts) {
    struct Case {
        const char* text;
        int32_t seconds;
    };
    for (const Case& c : {Case{"90", 90}, Case{"1:30", 90}, Case{"00:15", 15},
                          Case{"1:30:00", 5400}, Case{"2.5", 2}, Case{"1:2:3:4", 0}})
        EXPECT_EQ(TimeConvFunc::TimeToSeconds(c.text), c.seconds) << c.text;
    EXPECT_THROW(TimeConvFunc::TimeToSeconds("1:xx"), vb::Error);
    EXPECT_EQ(TimeConvFunc::SecondsToTime(0), "0:00:00");
    EXPECT_EQ(TimeConvFunc::SecondsToTime(79), "0:01:19");
    EXPECT_EQ(TimeConvFunc::SecondsToTime(36005), "10:00:05");
}

TEST(TimeTexts, TheMainWindowsConversionCompletesAndRefuses) {
    struct Case {
        const char* text;
        double seconds;
        bool error;
        const char* rewritten;
    };
    for (const Case& c :
         {Case{"90", 90, false, "90"}, Case{"1:30", 90, false, "1:30"},
          Case{"1:00:01", 3601, false, "1:00:01"}, Case{":30", 30, false, "0:30"},
          Case{"2:", 120, false, "2:0"}, Case{"", 0, true, ""}, Case{"abc", 0, true, "abc"}}) {
        std::string time = c.text;
        bool error = false;
        std::string message;
        EXPECT_EQ(capture::Time_Sec_Convert(time, error, message), c.seconds) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(time, c.rewritten);
        EXPECT_EQ(message, c.error ? capture::TimeNotConvertedMessage : "");
    }
}

TEST(FunctionTypeTable, CodesEditorsAndTemplateTypesAgree) {
    using capture::FindFunctionType;
    ASSERT_TRUE(FindFunctionType("reshi"));
    EXPECT_STREQ(FindFunctionType("reshi")->editor, "HiresDlg");
    EXPECT_FALSE(FindFunctionType(" ResHi")) << "codes are compared untrimmed";
    // The neutraliser's rows, whichever spelling they carry, and the I/O rows reach the editors
    // whose templates they list.
    for (const char* code : {"Neutralizer", "NETRALIZER"}) {
        ASSERT_TRUE(FindFunctionType(code)) << code;
        EXPECT_STREQ(FindFunctionType(code)->editor, "Netralizer");
        EXPECT_EQ(capture::TemplateTypeOf(code), "Neutralizer");
    }
    EXPECT_STREQ(FindFunctionType("iosystem")->editor, "IOControl");
    EXPECT_EQ(capture::TemplateTypeOf("IOSystem"), "IOControl");
    EXPECT_EQ(capture::TemplateTypeOf("Custom"), "Custom");
    // Every editor's type is found back from the editor, and its code names that type.
    for (const capture::FunctionType& type : capture::FunctionTypes()) {
        if (!*type.editor)
            continue;
        const capture::FunctionType* back = capture::FindEditorType(type.editor);
        ASSERT_TRUE(back) << type.editor;
        EXPECT_EQ(back, FindFunctionType(type.code));
    }
    EXPECT_TRUE(capture::IsTemplateLess("ETCH"));
    EXPECT_TRUE(capture::IsTemplateLess("neutralizer"));
    EXPECT_FALSE(capture::IsTemplateLess("Netralizer")) << "the editor's spelling has templates";
    EXPECT_FALSE(capture::IsTemplateLess("Scanned"));
    EXPECT_TRUE(capture::IsScannedRegion("HISEN"));
    EXPECT_TRUE(capture::IsUnscannedRegion("unscanned"));
    EXPECT_FALSE(capture::IsScannedRegion("Scanned"));
}

} // namespace
