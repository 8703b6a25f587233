#include "platform/dao/tests/DaoFixture.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace dao::testing {
namespace {

// What a read gave: its value as text, or the error it raised.
struct Outcome {
    std::string value;
    int32_t error = 0;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

template <typename F> Outcome outcomeOf(F read) {
    try {
        return {read(), 0};
    } catch (const com::Error& e) {
        const auto* vbError = dynamic_cast<const vb::Error*>(&e);
        return {{}, vbError ? vbError->number() : -1};
    }
}

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << (o.error ? "error " + std::to_string(o.error) : "'" + o.value + "'");
}

// Every kind of value a Long, Double, Text and Memo field may hold in the file, as another
// program could have written it past the engine's checks: each row's values are SQLite
// literals in the column order of the table.
class RowReaderTest : public DaoTest {
protected:
    RowReaderTest() {
        createTable(
            "Cells",
            {autoKey("ID"), {"L", dbLong}, {"X", dbDouble}, {"T", dbText, 255}, {"M", dbMemo}});
        writeRaw({
            "1, 12, 2.5, 'C 1s', 'memo'",                     // each as its field's type
            "2, NULL, NULL, NULL, NULL",                      // Null
            "3, 2.5, 7, 12, 3.25",                            // a real in Long, numbers in texts
            "4, 3.5, -0.0, 'Région', x'41'",                  // half to even; non-ASCII text; bytes
            "5, '12', '2.5', '', ''",                         // number texts (kept as numbers)
            "6, 'abc', 'x', ' 7 ', '&H1F'",                   // texts that are no numbers
            "7, 3000000000, 1e300, 'a''b', '('",              // out of the Long range
            "8, -2147483648, 2147483647, '2147483648', '-1'", // the Long's edges
            "9, x'00ff', 9e999, x'c3a9', -9e999",             // bytes; infinities
            "10, -2147483649, -9e999, 'ü 1s', x''",           // below the Long; no bytes
            "11, 0, 0, 'Spectre de la région', 'Région du pic C 1s'", // non-ASCII past 8 bytes
        });
    }

    void writeRaw(const std::vector<std::string>& rows) {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path("test.mdb").c_str(), &raw), SQLITE_OK);
        std::string sql = "DROP TRIGGER IF EXISTS dao_check_Cells_insert;";
        for (const auto& row : rows)
            sql += "INSERT INTO Cells (ID, L, X, T, M) VALUES (" + row + ");";
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
            << (message ? message : "");
        sqlite3_free(message);
        sqlite3_close(raw);
        db()->Close();
        db() = engine().OpenDatabase(path("test.mdb"));
    }
};

// Each way the reader reads a value, beside what a recordset's field and the run time's
// conversion of its value give.
struct Road {
    const char* name;
    std::function<std::string(const RowReader&, std::size_t)> reader;
    std::function<std::string(const com::Variant&)> recordset;
};

const std::vector<Road>& roads() {
    static const std::vector<Road> all = {
        {"toLong", [](const RowReader& r, std::size_t c) { return std::to_string(r.toLong(c)); },
         [](const com::Variant& v) { return std::to_string(vb::CLng(v)); }},
        {"toDouble",
         [](const RowReader& r, std::size_t c) { return vb::CStr(com::Variant(r.toDouble(c))); },
         [](const com::Variant& v) { return vb::CStr(com::Variant(vb::CDbl(v))); }},
        {"toText", [](const RowReader& r, std::size_t c) { return r.toText(c); },
         [](const com::Variant& v) { return vb::CStr(v); }},
        {"textView", [](const RowReader& r, std::size_t c) { return std::string(r.textView(c)); },
         [](const com::Variant& v) { return vb::CStr(v); }},
        {"isNull",
         [](const RowReader& r, std::size_t c) { return std::string(r.isNull(c) ? "1" : "0"); },
         [](const com::Variant& v) { return std::string(v.isNull() ? "1" : "0"); }},
        {"tryLong",
         [](const RowReader& r, std::size_t c) {
             int32_t out = 0;
             return r.tryLong(c, out) ? std::to_string(out) : std::string("refused");
         },
         [](const com::Variant& v) {
             try {
                 return std::to_string(vb::CLng(v));
             } catch (const vb::Error&) {
                 return std::string("refused");
             }
         }},
        {"tryDouble",
         [](const RowReader& r, std::size_t c) {
             double out = 0.0;
             return r.tryDouble(c, out) ? vb::CStr(com::Variant(out)) : std::string("refused");
         },
         [](const com::Variant& v) {
             try {
                 return vb::CStr(com::Variant(vb::CDbl(v)));
             } catch (const vb::Error&) {
                 return std::string("refused");
             }
         }},
        {"value", [](const RowReader& r, std::size_t c) { return r.value(c).toString(); },
         [](const com::Variant& v) { return v.toString(); }},
    };
    return all;
}

// Every road of the reader's current row and one column against the recordset's current row.
void expectEveryRoadAsTheRecordset(const RowReader& reader, dao::Recordset& rs, const char* column,
                                   int row) {
    const std::size_t c = reader.column(column);
    for (const Road& road : roads()) {
        const Outcome expected =
            outcomeOf([&] { return road.recordset(rs.Fields()(column)->Value()); });
        EXPECT_EQ(outcomeOf([&] { return road.reader(reader, c); }), expected)
            << "row " << row << ", " << column << ", " << road.name;
    }
}

TEST_F(RowReaderTest, EveryValueReadsAsTheRecordsetsFieldAndTheConversionGiveIt) {
    const char* columns[] = {"L", "X", "T", "M"};
    RowReader reader(*db(), "SELECT * FROM Cells ORDER BY ID");
    auto rs = db()->OpenRecordset("SELECT * FROM Cells ORDER BY ID", dbOpenSnapshot);
    int rows = 0;
    while (reader.next()) {
        ASSERT_FALSE(rs->Eof());
        ++rows;
        // Every other row in the opposite order, so that a row's first read is of the column
        // the row before was read last.
        if (rows > 1)
            std::reverse(std::begin(columns), std::end(columns));
        for (const char* column : columns)
            expectEveryRoadAsTheRecordset(reader, *rs, column, rows);
        rs->MoveNext();
    }
    EXPECT_EQ(rows, 11);
    EXPECT_TRUE(rs->Eof());
}

TEST_F(RowReaderTest, ConversionsOfTheFieldsValues) {
    struct Case {
        int row;
        const char* column;
        const char* road;
        Outcome outcome;
    };
    const Case cases[] = {
        {1, "L", "toLong", {"12"}},
        {2, "L", "toLong", {{}, vb::errInvalidUseOfNull}},
        {2, "T", "isNull", {"1"}},
        {2, "T", "toText", {{}, vb::errInvalidUseOfNull}},
        {3, "L", "toLong", {"2"}},  // a real in a Long field, half to even
        {4, "L", "toLong", {"4"}},  // 3.5
        {3, "T", "toText", {"12"}}, // a number in a Text field
        {3, "M", "toText", {"3.25"}},
        {4, "T", "toText", {"Région"}},
        {5, "L", "toLong", {"12"}},
        {6, "L", "toLong", {{}, errConversion}}, // a text in a Long field
        {6, "L", "isNull", {{}, errConversion}},
        {6, "X", "tryLong", {{}, errConversion}},
        {7, "L", "tryLong", {{}, errNumericOverflow}},
        {8, "L", "toLong", {"-2147483648"}},
        {8, "T", "tryLong", {"refused"}},
        {6, "T", "tryLong", {"7"}},  // " 7 "
        {6, "M", "tryLong", {"31"}}, // "&H1F"
        {7, "M", "tryLong", {"refused"}},
        {1, "T", "textView", {"C 1s"}},
        {2, "M", "textView", {{}, vb::errInvalidUseOfNull}},
        {3, "L", "textView", {"2"}}, // a number in a Long field
        {4, "T", "textView", {"Région"}},
        {7, "T", "textView", {"a'b"}},
        {10, "T", "textView", {"ü 1s"}},
        {11, "T", "textView", {"Spectre de la région"}},
        {11, "M", "toText", {"Région du pic C 1s"}},
        {6, "L", "textView", {{}, errConversion}},
        {3, "X", "tryDouble", {"7"}},
        {5, "X", "tryDouble", {"2.5"}},
        {6, "X", "tryDouble", {{}, errConversion}},
        {9, "X", "tryDouble", {{}, errNumericOverflow}}, // an infinity
        {2, "X", "tryDouble", {"refused"}},
        {6, "T", "tryDouble", {"7"}},
        {6, "M", "tryDouble", {"31"}},
    };
    for (const Case& c : cases) {
        RowReader reader(*db(), "SELECT * FROM Cells WHERE ID = " + std::to_string(c.row));
        ASSERT_TRUE(reader.next());
        for (const Road& road : roads()) {
            if (std::string(road.name) != c.road)
                continue;
            EXPECT_EQ(outcomeOf([&] { return road.reader(reader, reader.column(c.column)); }),
                      c.outcome)
                << "row " << c.row << ", " << c.column << ", " << c.road;
        }
        EXPECT_FALSE(reader.next());
    }
}

// The texts of a row read without copies stay as read while the reader reads the row's other
// columns, those it gives as they are stored and those it converts alike.
TEST_F(RowReaderTest, TextsReadAsViewsHoldUntilTheNextRow) {
    RowReader reader(*db(), "SELECT * FROM Cells WHERE ID = 4 OR ID = 1 ORDER BY ID");
    ASSERT_TRUE(reader.next());
    const std::string_view asStored = reader.textView(reader.column("T"));
    const std::string_view number = reader.textView(reader.column("L"));
    int32_t id = 0;
    EXPECT_TRUE(reader.tryLong(reader.column("ID"), id));
    EXPECT_EQ(reader.toText(reader.column("M")), "memo");
    EXPECT_EQ(asStored, "C 1s");
    EXPECT_EQ(number, "12");
    ASSERT_TRUE(reader.next());
    const std::string_view converted = reader.textView(reader.column("T")); // non-ASCII
    const std::string_view rounded = reader.textView(reader.column("L"));   // 3.5
    const std::string_view bytes = reader.textView(reader.column("M"));
    EXPECT_EQ(converted, "Région");
    EXPECT_EQ(rounded, "4");
    EXPECT_EQ(bytes, "A");
    EXPECT_FALSE(reader.next());
    EXPECT_EQ(daoError([&] { reader.textView(0); }), errNoCurrentRecord);
}

// A file another program wrote in UTF-16: its texts read as UTF-8, as a recordset reads them.
TEST_F(RowReaderTest, TextsOfAFileKeptInUtf16ReadAsTheRecordsetReadsThem) {
    const std::string file = path("utf16.mdb");
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(raw,
                           "PRAGMA encoding = 'UTF-16le'; PRAGMA application_id = 1145130801;"
                           "CREATE TABLE Names (ID INTEGER PRIMARY KEY, T TEXT(255), M LONGTEXT);"
                           "INSERT INTO Names VALUES (1, 'Région', 'C 1s');"
                           "INSERT INTO Names VALUES (2, '', NULL);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    const auto utf16 = engine().OpenDatabase(file);
    RowReader reader(*utf16, "SELECT T, M FROM Names ORDER BY ID");
    auto rs = utf16->OpenRecordset("SELECT T, M FROM Names ORDER BY ID", dbOpenSnapshot);
    int rows = 0;
    while (reader.next()) {
        ++rows;
        for (const char* column : {"T", "M"})
            expectEveryRoadAsTheRecordset(reader, *rs, column, rows);
        rs->MoveNext();
    }
    EXPECT_EQ(rows, 2);
    rs->MoveFirst();
    EXPECT_EQ(rs->Fields()("T")->Value().toString(), "Région");
}

TEST_F(RowReaderTest, ReadsOnlySelectsOfKnownColumns) {
    EXPECT_EQ(daoError([&] { RowReader(*db(), "DELETE FROM Cells"); }), errInvalidOperation);
    EXPECT_EQ(daoError([&] { RowReader(*db(), "SELECT * FROM Cells WHERE L = [which]"); }),
              errTooFewParameters);
    RowReader reader(*db(), "SELECT L FROM Cells WHERE ID = 0");
    EXPECT_EQ(daoError([&] { reader.column("Z"); }), errItemNotFound);
    EXPECT_FALSE(reader.next());
    EXPECT_EQ(daoError([&] { reader.value(0); }), errNoCurrentRecord);
    EXPECT_EQ(count("SELECT count(*) FROM Cells"), 11);
}

} // namespace
} // namespace dao::testing
