/*
 * Checks the built-in cross-section table in memory, needing neither a database nor the registry.
 * The tests go from the size and order, through sampled rows and blank cells, to rules that hold
 * across the whole table. Rows are sampled by zero-based position, so inserting or moving a row
 * breaks several tests at once.
 */
#include "Scofield/DefaultScEntries.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>

namespace {

using scofield::DefaultScEntries;
using scofield::ScEntry;

TEST(DefaultScEntries, HoldsTheRowsOfTheDataInOrder) {
    const auto& rows = DefaultScEntries();
    // Asserted rather than expected, because front and back may not be called on an empty table.
    ASSERT_EQ(rows.size(), 832u);
    EXPECT_EQ(rows.front().Line, "At 4d3");
    EXPECT_EQ(rows.back().Line, "Ce 3d");
    for (const ScEntry& row : rows)
        ASSERT_EQ(row.Index, 0) << row.Line; // numbered when a holder copies them
}

TEST(DefaultScEntries, PrincipalAndTellingRowsCarryTheirValues) {
    struct Case {
        std::size_t row;
        const char* line;
        int32_t atomicNo;
        double energy, sigma, lbe, ube;
        const char* symbol;
        const char* element;
        bool principal;
    };
    const Case cases[] = {
        {69, "C 1s", 6, 284.6, 1.00, 278.32, 294, "C", "Carbon", true},
        {440, "O 1s", 8, 532, 2.93, 527, 537, "O", "Oxygen", true},
        {16, "Au 4f7", 79, 83.98, 9.58, 82, 88, "Au", "Gold", false},
        {14, "Au 4f", 79, 83.98, 17.12, 82, 92, "Au", "Gold", true},
        {423, "Ne 1s", 10, 867, 6.3, 849.66, 884.34, "Ne", "Neon", true},
        {372, "Mg a", 12, 307, 4.1, 300, 313, "Mg", "Magnesium", true},
        {29, "Ba 3d5", 56, 781, 25.84, 777, 783, "Ba", "Barium", true},
        {202, "Eu 4f", 63, 0, 1.155, 0, 5, "Eu", "Europium", false},
        {747, "U 4f7", 92, 380, 27, 375, 384, "U", "Uranium", true},
        {821, "Sm 3d", 62, 1081, 68.33, 1076, 1112, "Sm", "Samarium", true},
    };
    const auto& rows = DefaultScEntries();
    for (const Case& c : cases) {
        // The index is unchecked; the largest one above, 821, lies within the 832 rows the first
        // test demands.
        const ScEntry& row = rows[c.row];
        EXPECT_EQ(row.Line, c.line) << c.row;
        EXPECT_EQ(row.AtomicNo, c.atomicNo) << c.line;
        // Doubles are compared exactly, so a stored value must be the very double that the literal
        // here gives.
        EXPECT_EQ(row.Energy, c.energy) << c.line;
        EXPECT_EQ(row.Sigma, c.sigma) << c.line;
        EXPECT_EQ(row.Lbe, c.lbe) << c.line;
        EXPECT_EQ(row.Ube, c.ube) << c.line;
        EXPECT_EQ(row.Symbol, c.symbol) << c.line;
        EXPECT_EQ(row.Element, c.element) << c.line;
        EXPECT_EQ(row.IsPrincipal, c.principal) << c.line;
        EXPECT_TRUE(scofield::HasCrossSection(row)) << c.line;
    }
}

TEST(DefaultScEntries, ABlankCellStaysBlank) {
    const auto& rows = DefaultScEntries();
    const ScEntry& au5d = rows[20]; // a valence level without a published cross-section
    EXPECT_EQ(au5d.Line, "Au 5d");
    EXPECT_TRUE(scofield::IsBlank(au5d.Sigma));
    EXPECT_FALSE(scofield::HasCrossSection(au5d));
    EXPECT_EQ(au5d.Energy, 3);

    const ScEntry& baAuger = rows[26]; // an Auger row without a known position
    EXPECT_EQ(baAuger.Line, "Ba a");
    // Zero is a value and not a blank: this row has a sigma of 0 while its energy and both window
    // ends are blank.
    EXPECT_EQ(baAuger.Sigma, 0);
    EXPECT_TRUE(scofield::IsBlank(baAuger.Energy));
    EXPECT_TRUE(scofield::IsBlank(baAuger.Lbe));
    EXPECT_TRUE(scofield::IsBlank(baAuger.Ube));

    std::size_t blankSigmas = 0;
    for (const ScEntry& row : rows)
        blankSigmas += scofield::HasCrossSection(row) ? 0 : 1;
    EXPECT_EQ(blankSigmas, 73u);
}

TEST(DefaultScEntries, CoversNinetyOneElementsWithOnePrincipalLineEachButYtterbium) {
    std::set<int32_t> atomicNumbers;
    std::map<std::string, int> principals;
    std::map<int32_t, std::set<std::string>> namesOf;
    for (const ScEntry& row : DefaultScEntries()) {
        atomicNumbers.insert(row.AtomicNo);
        // Each number collects its distinct pairs, such as "Au/Gold" for 79. A row that spelled
        // either part differently would add a second pair and fail the size check below.
        namesOf[row.AtomicNo].insert(row.Symbol + "/" + row.Element);
        // "Au 4f7" cut at its first space gives "Au", which must equal the symbol.
        EXPECT_EQ(row.Line.substr(0, row.Line.find(' ')), row.Symbol);
        if (row.IsPrincipal)
            ++principals[row.Symbol];
    }
    // The size, the absence of 91 and the presence of 1 to 90 and 92 together leave no room for
    // any other number.
    EXPECT_EQ(atomicNumbers.size(), 91u);
    EXPECT_EQ(atomicNumbers.count(91), 0u);
    for (int32_t z = 1; z <= 90; ++z)
        EXPECT_EQ(atomicNumbers.count(z), 1u) << z;
    EXPECT_EQ(atomicNumbers.count(92), 1u);
    for (const auto& [z, names] : namesOf)
        EXPECT_EQ(names.size(), 1u) << z; // symbol, name and number agree in every row
    // A symbol enters the map only with its first principal row, so an element without one is
    // absent instead of counted as 0. That gives 90 symbols for 91 elements.
    EXPECT_EQ(principals.size(), 90u);
    EXPECT_EQ(principals.count("Yb"), 0u);
    for (const auto& [symbol, count] : principals)
        EXPECT_EQ(count, 1) << symbol;
}

} // namespace
