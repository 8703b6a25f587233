#include "Scofield/Lookup.h"

#include "platform/testsupport/TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

using scofield::ScEntry;
using scofield::TScEntries;
using scofield::TScofLookup;

std::vector<std::string> entryLines(const TScEntries& entries) {
    std::vector<std::string> lines;
    for (const ScEntry& entry : entries)
        lines.push_back(entry.Line);
    return lines;
}

TEST(NormaliseLineName, GivesTheCanonicalFormOfASymbolAndAShell) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"Au4f7", "Au 4f7"},
        {"au 4f7", "Au 4f7"},
        {"au 4F7", "Au 4f7"},
        {"au  4f7", "Au 4f7"},
        {"au\t4f7", "Au 4f7"},
        {"ba A", "Ba a"},
        {"aU4f7", "AU 4f7"},
        {"Au 4f7 ", "Au 4f7 "},
        {"Au", "Au"},
        {"4f7", "4f7"},
        {" Au 4f7", " Au 4f7"},
        {"Au x", "Au x"},
        {"", ""},
        {"AU4F7", "AU 4f7"},
        {"cu a", "Cu a"},
        {"\xC3\xA9 1s", "\xC3\xA9 1s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scofield::NormaliseLineName(c.text), c.expected) << c.text;
}

TEST(TScofLookup, ANewHolderHasTheBuiltInTableNumberedFromZero) {
    const TScofLookup table;
    ASSERT_EQ(table.Entries().size(), 832u);
    EXPECT_EQ(table.EntryAt(0).Line, "At 4d3");
    EXPECT_EQ(table.EntryAt(16).Line, "Au 4f7");
    EXPECT_EQ(table.EntryAt(831).Line, "Ce 3d");
    for (std::size_t i = 0; i < table.Entries().size(); ++i)
        ASSERT_EQ(table.Entries()[i].Index, int32_t(i));
}

TEST(TScofLookup, APositionOutsideTheTableFailsNamingItAndTheSize) {
    const TScofLookup table;
    for (const int32_t position : {-1, 832}) {
        try {
            table.EntryAt(position);
            ADD_FAILURE() << position;
        } catch (const std::exception& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find(std::to_string(position)), std::string::npos) << text;
            EXPECT_NE(text.find("832"), std::string::npos) << text;
        }
    }
}

TEST(TScofLookup, FindsALineByItsNormalisedNameAndRewritesTheName) {
    struct Case {
        const char* name;
        int32_t index; // -1: not found
        const char* nameAfter;
    };
    const Case cases[] = {
        {"au 4f7", 16, "Au 4f7"}, {"Au4f7", 16, "Au 4f7"},    {"au\t 4F7", 16, "Au 4f7"},
        {"AU4F7", -1, "AU4F7"},   {"Au 4f7 ", -1, "Au 4f7 "}, {"c 1s", 69, "C 1s"},
        {"o1s", 440, "O 1s"},     {"Cu a", 172, "Cu a"},      {"Mg a", 371, "Mg a"},
        {"Xx 1s", -1, "Xx 1s"},   {"16", -1, "16"},
    };
    const TScofLookup table;
    for (const Case& c : cases) {
        std::string name = c.name;
        const ScEntry* found = nullptr;
        EXPECT_EQ(table.FindLine(name, &found), c.index >= 0) << c.name;
        EXPECT_EQ(name, c.nameAfter) << c.name;
        if (c.index >= 0 && found) {
            EXPECT_EQ(found->Index, c.index) << c.name;
        }
    }
}

TEST(TScofLookup, SelectsTheLinesWhoseWindowHoldsTheEnergyInTableOrder) {
    struct Case {
        double energy;
        bool principalOnly;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {285,
         false,
         {"C 1s", "Eu 4p1", "Gd 4p1", "Kr 3s", "Ru 3d", "Ru 3d3", "Ru 3d5", "Se a", "Tb 4p3",
          "Th 5s"}},
        {285, true, {"C 1s", "Ru 3d"}},
        {284.6, true, {"C 1s", "Ru 3d"}},
        {82, true, {"Au 4f", "Kr 3d", "Pt 4f"}},
        {std::numeric_limits<double>::quiet_NaN(), false, {}},
        {-10, false, {}},
    };
    const TScofLookup table;
    for (const Case& c : cases) {
        TScEntries selected{ScEntry()}; // emptied first
        table.SelectByBE(c.energy, c.principalOnly, selected);
        EXPECT_EQ(entryLines(selected), c.lines) << c.energy;
    }
}

TEST(TScofLookup, BothEndsOfAWindowSelectItsLine) {
    const TScofLookup table;
    const ScEntry& au4f7 = table.EntryAt(16);
    for (const double energy : {au4f7.Lbe, au4f7.Ube}) {
        TScEntries selected;
        table.SelectByBE(energy, false, selected);
        const auto lines = entryLines(selected);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Au 4f7"), lines.end()) << energy;
    }
}

TEST(TScofLookup, PrincipalSelectionsNeverGiveYtterbium) {
    const TScofLookup table;
    for (const ScEntry& yb : table.Entries()) {
        if (yb.Symbol != "Yb" || scofield::IsBlank(yb.Energy))
            continue;
        TScEntries selected;
        table.SelectByBE(yb.Energy, true, selected);
        for (const ScEntry& entry : selected)
            EXPECT_NE(entry.Symbol, "Yb") << yb.Line;
    }
}

TEST(TScofLookup, AFailedLoadLeavesAnEmptyTableThatAnswersNothing) {
    TScofLookup table;
    EXPECT_THROW(table.LoadFromDatabase(""), std::exception);
    EXPECT_TRUE(table.Entries().empty());
    EXPECT_THROW(table.EntryAt(0), std::exception);
    std::string name = "C 1s";
    const ScEntry* found = nullptr;
    EXPECT_FALSE(table.FindLine(name, &found));
    TScEntries selected;
    table.SelectByBE(284.6, false, selected);
    EXPECT_TRUE(selected.empty());

    table.LoadBuiltInTable();
    EXPECT_TRUE(table.FindLine(name, &found));
    EXPECT_EQ(found->Index, 69);
}

} // namespace
