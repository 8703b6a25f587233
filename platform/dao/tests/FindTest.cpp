// Finds on recordsets: criteria in Jet SQL over the recordset's columns.
#include "platform/dao/tests/DaoFixture.h"

#include <vector>

namespace dao::testing {
namespace {

class FindTest : public DaoTest {
protected:
    FindTest() {
        createTable("Peaks", {autoKey("PeakID"),
                              {"PeakGroupID", dbLong},
                              {"Display Name", dbText, 255},
                              {"IsFitted", dbBoolean},
                              {"Be", dbDouble},
                              {"Fitted", dbDate}});
        const struct {
            LONG group;
            const char* name;
            bool fitted;
            double be;
        } rows[] = {{5, "C-C", true, 284.6},
                    {7, "C-O", false, 286.1},
                    {5, "O'Hara", false, 531.0},
                    {5, "c-c", true, 285.0},
                    {7, "Fe", true, 707.0}};
        for (const auto& r : rows)
            addRow("Peaks",
                   {{"PeakGroupID", com::Variant(r.group)},
                    {"Display Name", com::Variant(r.name)},
                    {"IsFitted", com::Variant(r.fitted)},
                    {"Be", com::Variant(r.be)},
                    {"Fitted", r.fitted ? com::Variant(DATE(45000.0)) : com::Variant::null()}});
    }

    std::shared_ptr<Recordset> peaks() { return db()->OpenRecordset("SELECT * FROM Peaks"); }

    static LONG key(const std::shared_ptr<Recordset>& rs) {
        return rs->Fields()("PeakID")->Value().toLong();
    }

    // The keys of the rows FindFirst and FindNext visit, in order.
    std::vector<LONG> found(const std::string& criteria) {
        auto rs = peaks();
        std::vector<LONG> keys;
        for (rs->FindFirst(criteria); !rs->NoMatch(); rs->FindNext(criteria))
            keys.push_back(key(rs));
        return keys;
    }
};

TEST_F(FindTest, CriteriaOverTheColumns) {
    struct Case {
        const char* criteria;
        std::vector<LONG> keys;
    };
    const Case cases[] = {
        {"PeakGroupID = 5", {1, 3, 4}},
        {"peakgroupid = 5 and IsFitted = True", {1, 4}},
        {"PeakGroupID = 7 Or Be < 285", {1, 2, 5}},
        {"[Display Name] = 'c-c'", {1, 4}}, // texts compare without regard to case
        {"[display name] = 'O''Hara'", {3}},
        {"[Display Name] = \"o'hara\"", {3}},
        {"Fitted Is Null", {2, 3}},
        {"Fitted = #3/15/2023#", {1, 4, 5}},
        {"Len([Display Name]) > 3", {3}},
        {"PeakGroupID = 6", {}},
        {"PeakID Mod 2 = 0 AND NOT IsFitted", {2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(found(c.criteria), c.keys) << c.criteria;
}

TEST_F(FindTest, EachFindStartsWhereItsDirectionSays) {
    auto rs = peaks();
    rs->FindLast("PeakGroupID = 5");
    EXPECT_EQ(key(rs), 4);
    rs->FindPrevious("PeakGroupID = 5");
    EXPECT_EQ(key(rs), 3);
    rs->FindNext("IsFitted");
    EXPECT_EQ(key(rs), 4);
    rs->FindNext("PeakGroupID = 5");
    EXPECT_TRUE(rs->NoMatch());
    EXPECT_EQ(key(rs), 4) << "no match leaves the position";
    rs->MoveLast();
    rs->MoveNext();
    rs->FindPrevious("PeakGroupID = 7");
    EXPECT_EQ(key(rs), 5) << "from after the last row";
    rs->MoveFirst();
    rs->MovePrevious();
    rs->FindNext("PeakGroupID = 5");
    EXPECT_EQ(key(rs), 1) << "from before the first row";
    EXPECT_FALSE(rs->NoMatch());
}

TEST_F(FindTest, RowsChangedOrDeletedSinceOpeningAreNotFound) {
    auto rs = peaks();
    db()->Execute("UPDATE Peaks SET PeakGroupID = 9 WHERE PeakID = 1");
    db()->Execute("DELETE FROM Peaks WHERE PeakID = 3");
    rs->FindFirst("PeakGroupID = 5");
    EXPECT_EQ(key(rs), 4);
    rs->FindPrevious("PeakGroupID = 5");
    EXPECT_TRUE(rs->NoMatch());
}

TEST_F(FindTest, CriteriaThatAreNoExpressionOverTheColumnsAreRefused) {
    struct Case {
        const char* criteria;
        int32_t error;
    };
    const Case cases[] = {
        {"GroupID = 5", errUnknownName},       {"1), (2", errSyntax},
        {"1) FROM Peaks WHERE (1", errSyntax}, {"1); DELETE FROM Peaks; --", errSyntax},
        {"PeakGroupID =", errSyntax},
    };
    auto rs = peaks();
    for (const auto& c : cases) {
        EXPECT_EQ(daoError([&] { rs->FindFirst(c.criteria); }), c.error) << c.criteria;
        EXPECT_EQ(key(rs), 1) << c.criteria;
    }
    EXPECT_EQ(daoMessage([&] { rs->FindFirst("GroupID = 5"); }),
              "The database engine does not recognize 'GroupID' as a valid field name or "
              "expression.");
    EXPECT_EQ(count("SELECT count(*) FROM Peaks"), 5);
    auto table = db()->OpenRecordset("Peaks", dbOpenTable);
    EXPECT_EQ(daoError([&] { table->FindFirst("PeakID = 1"); }), errNotSupported);
}

TEST_F(FindTest, AnEmptyRecordsetFindsNothing) {
    auto rs = db()->OpenRecordset("SELECT * FROM Peaks WHERE PeakID > 10");
    rs->FindFirst("PeakID > 0");
    EXPECT_TRUE(rs->NoMatch());
    rs->FindNext("PeakID > 0");
    EXPECT_TRUE(rs->NoMatch());
    EXPECT_TRUE(rs->Eof());
}

} // namespace
} // namespace dao::testing
