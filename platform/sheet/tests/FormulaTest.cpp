// The evaluator on a table of formulas over a small sheet: every operator, SUM and IF, references,
// ranges and names, the errors, and the quantification formulas the composition table writes.
#include "platform/sheet/F1Book.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace sheet;

namespace {

// A1 2, A2 3, A3 "x", A4 empty, B1 "4", B2 TRUE from a formula, C1 0.
class FormulaTest : public ::testing::Test {
protected:
    FormulaTest() {
        book.SetNumberRC(1, 1, 2);
        book.SetNumberRC(2, 1, 3);
        book.SetTextRC(3, 1, "x");
        book.SetTextRC(1, 2, "4");
        book.SetFormulaRC(2, 2, "1<2");
        book.SetNumberRC(1, 3, 0);
        book.SetDefinedName("Pair", "$A$1:$A$2");
        book.SetDefinedName("Twice", "2*A1");
    }

    Value eval(const std::string& formula) {
        book.SetFormulaRC(10, 10, formula);
        return book.ValueRC(10, 10);
    }

    F1Book book;
};

struct FormulaCase {
    const char* formula;
    Value expected;
};

const FormulaCase Cases[] = {
    {"1+2*3", 7.0},
    {"(1+2)*3", 9.0},
    {"2^3^2", 64.0}, // left to right
    {"-2^2", 4.0},   // unary minus binds first
    {"+A1", 2.0},
    {"A1-A2", -1.0},
    {"A2/A1", 1.5},
    {"A1*B1", 8.0}, // a text that reads as a number
    {"A4+1", 1.0},  // an empty cell is 0
    {"$A$1+$A2+A$1", 7.0},
    {"a1 + a2", 5.0},
    {"1.5E2+.5", 150.5},
    {"SUM(A1:A4)", 5.0},    // texts in ranges do not count
    {"SUM(A1,A2,B1)", 5.0}, // a referenced text does not count
    {"SUM(\"4\",1)", 5.0},  // a text argument converts
    {"SUM(A2:A1)", 5.0},
    {"sum(Pair)", 5.0},
    {"Twice+1", 5.0},
    {"100*A1/SUM(A1:A2)", 40.0},
    {"IF(A1>1,\"big\",\"small\")", std::string("big")},
    {"IF(A1>5,1)", false},
    {"IF(C1,1,2)", 2.0},
    {"IF(B2,A4,0)", 0.0},
    {"A1=2", true},
    {"A1<>2", false},
    {"A3=\"X\"", true}, // texts ignore case
    {"A3<1", false},    // a number sorts before a text
    {"A1<=2", true},
    {"A1>=3", false},
    {"A4=0", true},
    {"A4=\"\"", true},
    {"A1&\"-\"&A3&B2", std::string("2-xTRUE")},
    {"\"say \"\"hi\"\"\"", std::string("say \"hi\"")},
    {"TRUE+1", 2.0},
    {"A4", 0.0},
    {"A1/C1", CellError::Div0},
    {"C1^-1", CellError::Div0},
    {"A3*2", CellError::Value},
    {"-A3", CellError::Value},
    {"SUM(\"x\",1)", CellError::Value},
    {"SUM(A3,1)", 1.0},
    {"IF(A3,1,2)", CellError::Value},
    {"A1:A2+1", CellError::Value},
    {"Missing*2", CellError::Name},
    {"LOG(A1)", CellError::Name},
    {"#REF!+1", CellError::Ref},
    {"SUM(1,#DIV/0!)", CellError::Div0},
    {"(-8)^0.5", CellError::Num},
    {"10^400", CellError::Num},
};

TEST_F(FormulaTest, EvaluatesEveryOperatorFunctionAndError) {
    for (const FormulaCase& c : Cases) {
        EXPECT_EQ(eval(c.formula), c.expected) << c.formula;
    }
}

TEST_F(FormulaTest, MalformedFormulasAreRefused) {
    for (const char* formula : {"", "1+", "(1", "1)", "SUM()", "IF(1)", "IF(1,2,3,4)",
                                "A1:", "\"open", "1 2", "#BAD!", "A1:Pair", "1,2", "$Name", "@"}) {
        EXPECT_THROW(book.SetFormulaRC(10, 10, formula), SheetError) << formula;
    }
}

TEST_F(FormulaTest, KeepsTheTextAsWrittenWithoutTheEqualsSign) {
    book.SetFormulaRC(5, 13, "=Z5*((P5-G5)/(P5- 284.6))^U5");
    EXPECT_EQ(book.FormulaRC(5, 13), "Z5*((P5-G5)/(P5- 284.6))^U5");
    EXPECT_EQ(book.FormulaRC(1, 1), ""); // a constant has no formula
}

TEST_F(FormulaTest, MovedFormulaShiftsRelativeReferencesOnly) {
    const Formula f = Formula::Parse("H5/M5/V5+SUM($I$2:$I$9)+A$1*$B3");
    EXPECT_EQ(f.Moved(-3, 0).Text(), "H2/M2/V2+SUM($I$2:$I$9)+A$1*#REF!");
    EXPECT_EQ(f.Moved(2, 1).Text(), "I7/N7/W7+SUM($I$2:$I$9)+B$1*$B5");
    EXPECT_EQ(Formula::Parse("A1+1").Moved(-1, 0).Text(), "#REF!+1");
    EXPECT_EQ(Formula::Parse("SUM(A1:A3)").Moved(0, -1).Text(), "SUM(#REF!)");
}

TEST_F(FormulaTest, TextOnSheetNamesTheSheetOfEveryReference) {
    EXPECT_EQ(Formula::Parse("$I$1:$I$9").TextOnSheet("Areas"), "'Areas'!$I$1:$I$9");
    EXPECT_EQ(Formula::Parse("A1+B2").TextOnSheet("It's"), "'It''s'!A1+'It''s'!B2");
}

TEST_F(FormulaTest, NestingDeeperThanTheLimitIsRefusedWithAClearError) {
    const int limit = Formula::MaxNesting;
    const auto repeated = [](const char* part, int times) {
        std::string text;
        for (int i = 0; i < times; ++i) {
            text += part;
        }
        return text;
    };
    book.SetNumberRC(10, 10, 7);
    for (const std::string& deep :
         {repeated("(", 4000) + "1" + repeated(")", 4000), repeated("-", 20000) + "1",
          repeated("SUM(", limit + 1) + "1" + repeated(")", limit + 1),
          repeated("(", limit + 1) + "1" + repeated(")", limit + 1),
          repeated("+", limit + 1) + "1"}) {
        try {
            book.SetFormulaRC(10, 10, deep);
            ADD_FAILURE() << deep.substr(0, 20);
        } catch (const SheetError& e) {
            EXPECT_NE(std::string(e.what()).find("more than 100 nested parentheses, functions or "
                                                 "signs"),
                      std::string::npos)
                << e.what();
            EXPECT_LT(std::string(e.what()).size(), 200u) << "the formula is not repeated whole";
        }
        EXPECT_EQ(book.ValueRC(10, 10), Value(7.0)) << "the cell is kept";
    }
    EXPECT_EQ(eval(repeated("(", limit) + "1" + repeated(")", limit)), Value(1.0));
    EXPECT_EQ(eval(repeated("-", limit) + "A1"), Value(2.0));
    EXPECT_EQ(eval(repeated("IF(1,", limit) + "3" + repeated(")", limit)), Value(3.0));
    // A long run of operators of one precedence is no nesting.
    EXPECT_EQ(eval("1" + repeated("+1", 9999)), Value(10000.0));
    EXPECT_EQ(eval("2" + repeated("*A1/2", 2000)), Value(2.0));
    EXPECT_EQ(eval("A1-1-1"), Value(0.0)); // still left to right
}

// A chain of cells each waiting on the next, their formulas nested as deep as allowed: the
// chain is followed to its end without exhausting the stack, and the cells near its end read.
TEST_F(FormulaTest, ALongChainOfDeeplyNestedCellsIsFollowedWithoutExhaustingTheStack) {
    const std::string signs(Formula::MaxNesting, '-');
    const int rows = 200;
    for (int r = 1; r <= rows; ++r) {
        book.SetFormulaRC(r, 20, signs + "T" + std::to_string(r + 1) + "+1");
    }
    EXPECT_EQ(book.ValueRC(1, 20), Value(double(rows)));
    EXPECT_EQ(book.ValueRC(rows, 20), Value(1.0));
    // A chain of a thousand plain cells is followed to its end.
    for (int r = 1; r <= 1000; ++r) {
        book.SetFormulaRC(r, 21, "U" + std::to_string(r + 1) + "+1");
    }
    EXPECT_EQ(book.ValueRC(1, 21), Value(1000.0));
}

// A running total down many thousand rows, read from its far end first, and one over ranges
// read from its middle: every row has its sum. Closing the chain into a cycle makes every cell
// of it #REF!, as a short cycle is; opening it again gives the sums back.
TEST_F(FormulaTest, ARunningTotalOfManyThousandRowsEvaluatesAndACycleThroughItIsRef) {
    const int rows = 6000;
    for (int r = 1; r <= rows; ++r) {
        book.SetNumberRC(r, 40, r % 7);
        book.SetFormulaRC(
            r, 41, r == 1 ? "AN1" : "AO" + std::to_string(r - 1) + "+AN" + std::to_string(r));
        book.SetFormulaRC(r, 42,
                          r == 1 ? "AN1"
                                 : "SUM(AP" + std::to_string(r - 1) + ",AN" + std::to_string(r) +
                                       ":AN" + std::to_string(r) + ")");
    }
    const auto total = [](int row) {
        double sum = 0;
        for (int r = 1; r <= row; ++r) {
            sum += r % 7;
        }
        return sum;
    };
    EXPECT_EQ(book.ValueRC(rows, 41), Value(total(rows)));
    EXPECT_EQ(book.ValueRC(rows / 2, 42), Value(total(rows / 2)));
    EXPECT_EQ(book.ValueRC(rows, 42), Value(total(rows)));
    for (const int row : {1, 2, 1499, 1500, 1501, 4444, rows - 1}) {
        EXPECT_EQ(book.ValueRC(row, 41), Value(total(row))) << row;
    }
    book.SetFormulaRC(1, 41, "AO" + std::to_string(rows) + "+AN1");
    for (const int row : {rows, 1, rows / 2}) {
        EXPECT_EQ(book.ValueRC(row, 41), Value(CellError::Ref)) << row;
    }
    book.SetFormulaRC(1, 41, "AN1");
    EXPECT_EQ(book.ValueRC(rows, 41), Value(total(rows)));
}

// Texts that double down a column, as a formula list "xxxxxxxx", A1&A1, A2&A2, ... gives them:
// a joined text longer than 32,767 characters is #VALUE! (and so are the cells after it), one of
// exactly that many is kept whole, counted in characters and not in bytes.
TEST_F(FormulaTest, AJoinedTextLongerThanTheSheetsLimitIsAValueError) {
    book.SetTextRC(1, 30, "xxxxxxxx");
    for (int r = 2; r <= 40; ++r) {
        const std::string above = "AD" + std::to_string(r - 1);
        book.SetFormulaRC(r, 30, above + "&" + above);
    }
    const auto length = [&](int row, int col) {
        const Value value = book.ValueRC(row, col);
        return std::holds_alternative<std::string>(value) ? std::get<std::string>(value).size()
                                                          : std::size_t(0);
    };
    EXPECT_EQ(length(12, 30), 16384u);
    EXPECT_EQ(book.ValueRC(13, 30), Value(CellError::Value));
    EXPECT_EQ(book.ValueRC(40, 30), Value(CellError::Value));
    book.SetTextRC(1, 31, std::string(MaxTextLength - 16384, 'y'));
    std::string accented;
    for (std::size_t i = 0; i < MaxTextLength - 16384; ++i) {
        accented += "\xc3\xa9"; // e acute
    }
    book.SetTextRC(2, 31, accented);
    book.SetFormulaRC(3, 31, "AD12&AE1");
    book.SetFormulaRC(4, 31, "AD12&AE1&\"z\"");
    book.SetFormulaRC(5, 31, "AE2&AD12");
    book.SetFormulaRC(6, 31, "AE2&AD12&AE1");
    EXPECT_EQ(length(3, 31), MaxTextLength);
    EXPECT_EQ(book.ValueRC(4, 31), Value(CellError::Value));
    EXPECT_EQ(length(5, 31), 16384 + 2 * (MaxTextLength - 16384));
    EXPECT_EQ(book.ValueRC(6, 31), Value(CellError::Value));
}

// One Areas row as the composition table writes it: area, sensitivity and normalised area.
TEST_F(FormulaTest, QuantificationFormulasGiveTheirNumbers) {
    const int r = 5;
    book.SetNumberRC(r, 8, 12000);   // H area
    book.SetNumberRC(r, 26, 1.0);    // Z cross-section
    book.SetNumberRC(r, 16, 1486.6); // P source energy
    book.SetNumberRC(r, 7, 532.0);   // G adjusted BE
    book.SetNumberRC(r, 21, 0.6);    // U exponent
    book.SetNumberRC(r, 22, 6.0);    // V accumulation time
    book.SetNumberRC(r, 5, 0.2);     // E shift
    book.SetFormulaRC(r, 13, "Z5*((P5-G5)/(P5- 284.6))^U5");
    book.SetFormulaRC(r, 9, "H5/M5/V5");
    book.SetFormulaRC(r, 11, "H5/V5/(M5*((1486.6-(G5+E5))/(1486.6-285))^U5 ) ");
    const double sensitivity = std::pow((1486.6 - 532.0) / (1486.6 - 284.6), 0.6);
    EXPECT_NEAR(book.NumberRC(r, 13), sensitivity, 1e-12);
    EXPECT_NEAR(book.NumberRC(r, 9), 12000 / sensitivity / 6.0, 1e-9);
    EXPECT_NEAR(book.NumberRC(r, 11),
                12000 / 6.0 / (sensitivity * std::pow((1486.6 - 532.2) / (1486.6 - 285), 0.6)),
                1e-9);
}

} // namespace
