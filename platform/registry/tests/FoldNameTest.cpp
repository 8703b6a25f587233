#include "platform/registry/FoldName.h"

#include <gtest/gtest.h>

namespace {

TEST(FoldName, FoldsCapitalsOfTheCoveredScriptsToSmallLetters) {
    struct Case {
        std::string name;
        std::string folded;
    };
    const Case cases[] = {
        {"", ""},
        {"SOFTWARE\\Norvane", "software\\norvane"},
        {"XMin_09", "xmin_09"},
        {"ÄÖÜ ÀÉÎ Þ", "äöü àéî þ"},       // Latin-1
        {"×÷ß", "×÷ß"},                   // not letters, or no single small form
        {"ŁÓDŹ Ĳ Ÿ Ž", "łódź ĳ ÿ ž"},     // Latin Extended-A
        {"ΩΜΕΓΑ Άλφα ς", "ωμεγα άλφα σ"}, // Greek, final sigma
        {"ПРИВЕТ ЁЖ Ђ", "привет ёж ђ"},   // Cyrillic
        {"日本 €", "日本 €"},             // untouched
    };
    for (const Case& c : cases)
        EXPECT_EQ(reg::foldName(c.name), c.folded) << c.name;
}

TEST(FoldName, KeepsBytesThatAreNotUtf8) {
    struct Case {
        std::string name;
        std::string folded;
    };
    const Case cases[] = {
        {"A\xFF"
         "B",
         "a\xFF"
         "b"}, // invalid lead byte
        {"\xC3"
         "A",
         "\xC3"
         "a"}, // truncated sequence
        {"\xC0\x81"
         "Z",
         "\xC0\x81"
         "z"},                            // overlong form
        {"\xED\xA0\x80", "\xED\xA0\x80"}, // surrogate
        {"Q\xC3", "q\xC3"},               // sequence cut at the end
    };
    for (const Case& c : cases)
        EXPECT_EQ(reg::foldName(c.name), c.folded);
}

} // namespace
