// The position lists of position-table rows as the Run check reads them: numbers and ranges, the
// whole table, the messages of the lists it refuses, and the repeats it asks for.
#include "capture/run/tests/ExecutorFixture.h"

namespace {

using namespace runtest;

class PositionListTest : public ExecutorTest {
protected:
    // The outcome of one parse: the positions read, and the count as ParsePositionList leaves it,
    // which repeats can raise above the table size passed in.
    struct Parsed {
        std::vector<int32_t> positions; // empty: refused
        int32_t count = 0;
    };
    // The count goes in as the table's size and is changed in place, so it is copied only after
    // the call. A -1 in the second entry of the result means a refusal; otherwise the positions
    // begin at that entry, and the first one is skipped.
    Parsed parse(std::string list, int32_t count = 5) {
        std::vector<int32_t> result = m_executor.ParsePositionList(list, count);
        Parsed parsed;
        parsed.count = count;
        if (result.size() >= 2 && result[1] == -1)
            return parsed;
        parsed.positions.assign(result.begin() + 1, result.end());
        return parsed;
    }
};

TEST_F(PositionListTest, NumbersRangesAndTheWholeTable) {
    struct Case {
        const char* list;
        std::vector<int32_t> positions;
        int32_t count;
    };
    // With a table of 5, "1,3-5" gives four positions and lowers the count to 4. A trailing comma
    // adds nothing, a blank list means the same as "all", and 0 passes as a position.
    for (const Case& c :
         {Case{"1,3-5", {1, 3, 4, 5}, 4}, Case{"3-3", {3}, 1}, Case{"1,2,", {1, 2}, 2},
          Case{" 2 , 4 ", {2, 4}, 2}, Case{"all", {1, 2, 3, 4, 5}, 5},
          Case{"  ", {1, 2, 3, 4, 5}, 5}, Case{"0", {0}, 1}}) {
        // Without this, a message left by one list would be charged to the next.
        clearBoxes();
        const Parsed p = parse(c.list);
        EXPECT_EQ(p.positions, c.positions) << c.list;
        EXPECT_EQ(p.count, c.count) << c.list;
        EXPECT_TRUE(boxes().empty()) << c.list;
    }
}

TEST_F(PositionListTest, RefusedListsSayWhy) {
    const std::string leading =
        "Must have a leading number to interpret positions. eg 1,3-5 etc\r\n"
        "Comas and dashs must be seperated.  eg: no use of 1,3,,5 or 1,3,-5";
    struct Case {
        const char* list;
        std::string message;
    };
    for (const Case& c :
         {Case{"1,,3", leading}, Case{"1,3,-5", leading},
          Case{"-1",
               "The first character in the position specification must be a number.  eg 1,3-5"},
          Case{",1",
               "The first character in the position specification must be a number.  eg 1,3-5"},
          Case{"3-6-8",
               "You may not have a Position list of the form 3-6-8.  Replace with form 3-8."},
          Case{"1,7", "One of the Positions specified exceeds the largest table position Pos:5.\r\n"
                      "Please correct the position entry and try again."}}) {
        clearBoxes();
        const Parsed p = parse(c.list);
        EXPECT_TRUE(p.positions.empty()) << c.list;
        EXPECT_EQ(p.count, 5) << "unchanged";
        EXPECT_EQ(boxes(), std::vector<std::string>{c.message}) << c.list;
    }
    // These lists raise an error instead of showing a message, so parse never gets as far as
    // building its result.
    EXPECT_THROW(parse("5-3"), vb::Error) << "a range that runs downwards";
    EXPECT_THROW(parse("1-"), vb::Error) << "a list that ends in a dash";
    EXPECT_THROW(parse("1,x"), vb::Error);
}

TEST_F(PositionListTest, RepeatsAreAskedForAndWidenTheList) {
    // The answer is queued before the parse that asks for it. The list names 10 positions against
    // a table of 5, which is what brings up the question.
    m_boxes->pushInput("5");
    const Parsed p = parse("1-5,1-5");
    EXPECT_EQ(p.positions, (std::vector<int32_t>{1, 2, 3, 4, 5, 1, 2, 3, 4, 5}));
    EXPECT_EQ(p.count, 10);
    ASSERT_EQ(m_boxes->inputQuestions().size(), 1u);
    EXPECT_EQ(m_boxes->inputQuestions()[0].prompt,
              "The number of Positions specified exceeds the Number of Positions in the Table.\r\n"
              "The largest table position Number is POS5.\r\n"
              "If you are repeating positions, what is the total number of repeats?");

    m_boxes->pushInput("NONE");
    EXPECT_TRUE(parse("1-5,1-5").positions.empty());
    // Seven positions again exceed 5, so a fresh answer is needed. Without repeats, position 7 is
    // refused, as "1,7" is in the test above.
    m_boxes->pushInput("2");
    EXPECT_EQ(parse("1,2,3,4,5,6,7").positions, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}))
        << "after two repeats, positions up to 7 pass";
}

} // namespace
