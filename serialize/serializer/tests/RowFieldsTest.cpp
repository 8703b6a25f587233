// The row reader of the loads: names found once for every recordset of one statement.
#include "serialize/serializer/RowFields.h"

#include "platform/dao/Dao.h"
#include "platform/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <string>

namespace {

int32_t errorOf(serialize::RowFields& row, const char* name) {
    try {
        row.value(name);
    } catch (const dao::Error& e) {
        return e.number();
    }
    return 0;
}

TEST(RowFieldsTest, KeptNamesServeEveryRecordsetOfTheSameColumns) {
    const testsupport::TempDir dir;
    const auto db = dao::DBEngine::instance().CreateDatabase((dir / "Rows.mdb").string());
    const auto table = db->CreateTableDef("Peaks");
    table->Fields().Append(table->CreateField("ID", dao::dbLong));
    table->Fields().Append(table->CreateField("Name", dao::dbText, 20));
    table->Fields().Append(table->CreateField("Height", dao::dbDouble));
    db->TableDefs().Append(table);
    db->Execute("INSERT INTO Peaks (ID, Name, Height) VALUES (1, 'C 1s', 2.5)");
    db->Execute("INSERT INTO Peaks (ID, Name, Height) VALUES (2, 'O 1s', 4)");

    serialize::RowFields::Names names;
    struct Case {
        const char* sql;
        const char* name; // of the first row
    };
    // The same statement twice, then other columns in other places, then the first again.
    const Case cases[] = {{"SELECT * FROM Peaks ORDER BY ID", "C 1s"},
                          {"SELECT * FROM Peaks ORDER BY ID", "C 1s"},
                          {"SELECT Height, Name FROM Peaks ORDER BY ID DESC", "O 1s"},
                          {"SELECT * FROM Peaks ORDER BY ID", "C 1s"}};
    for (const auto& c : cases) {
        const auto rs = db->OpenRecordset(c.sql, dao::dbOpenSnapshot);
        serialize::RowFields row(*rs, names);
        EXPECT_EQ(row.value("Name").toString(), c.name) << c.sql;
        EXPECT_EQ(row.value("height").vt, VT_R8) << c.sql;
        // A name the recordset has not fails at every read.
        EXPECT_EQ(errorOf(row, "Missing"), dao::errItemNotFound) << c.sql;
        EXPECT_EQ(errorOf(row, "Missing"), dao::errItemNotFound) << c.sql;
        rs->MoveNext();
        EXPECT_NE(row.value("Name").toString(), c.name) << c.sql;
        rs->MoveNext();
        EXPECT_EQ(errorOf(row, "Name"), dao::errNoCurrentRecord) << c.sql;
    }
}

} // namespace
