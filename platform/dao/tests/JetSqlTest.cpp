#include "platform/dao/JetSql.h"

#include "platform/dao/detail/Sql.h"
#include "platform/dao/tests/DaoFixture.h"

#include <limits>

namespace dao::testing {
namespace {

// Translation alone, with a resolver that knows a fixed set of column names, those of every
// table.
JetTranslation translate(const std::string& jet, std::vector<std::string> columns = {}) {
    NameResolver resolver;
    resolver.unresolved = [columns](const std::string& sql) -> std::optional<std::string> {
        // Reports the first quoted name that is no column; texts in single quotes are skipped.
        for (std::size_t i = 0; i < sql.size(); ++i) {
            if (sql[i] == '\'') {
                i = sql.find('\'', i + 1);
                while (i + 1 < sql.size() && sql[i + 1] == '\'')
                    i = sql.find('\'', i + 2);
                continue;
            }
            if (sql[i] != '"')
                continue;
            const auto end = sql.find('"', i + 1);
            const std::string name = sql.substr(i + 1, end - i - 1);
            if (std::find(columns.begin(), columns.end(), name) == columns.end())
                return name;
            i = end;
        }
        return std::nullopt;
    };
    resolver.columns = [columns](const std::string&) { return std::optional(columns); };
    return translateJetSql(jet, resolver);
}

TEST(JetSqlTranslation, LexicalForms) {
    struct Case {
        const char* jet;
        const char* sqlite;
    };
    const Case cases[] = {
        {"SELECT * FROM T WHERE [Project Name] = 'x';",
         "SELECT * FROM T WHERE \"Project Name\" = 'x'"},
        {"SELECT * FROM T WHERE a = \"it\"\"s\"", "SELECT * FROM T WHERE a = 'it\"s'"},
        {"SELECT * FROM T WHERE b = 'it''s'", "SELECT * FROM T WHERE b = 'it''s'"},
        {"SELECT * FROM T WHERE ((T.obsolete)=No) AND x = True",
         "SELECT * FROM T WHERE ((T.obsolete) = 0) AND x = -1"},
        {"SELECT * FROM T WHERE a=Yes OR a=False", "SELECT * FROM T WHERE a = -1 OR a = 0"},
        {"SELECT * FROM T WHERE d > #1/2/2003#", "SELECT * FROM T WHERE d > '2003-01-02 00:00:00'"},
        {"SELECT * FROM T WHERE d = #2003-01-02 13:04:05#",
         "SELECT * FROM T WHERE d = '2003-01-02 13:04:05'"},
        {"SELECT * FROM T WHERE d = #1/2/2003 1:04 PM#",
         "SELECT * FROM T WHERE d = '2003-01-02 13:04:00'"},
        {"DELETE * FROM T", "DELETE FROM T"},
        {"DELETE T.* FROM T WHERE a = 1", "DELETE FROM T WHERE a = 1"},
        {"DELETE RawtblDoc.DocID From RawtblDoc WHERE a=1", "DELETE From RawtblDoc WHERE a = 1"},
        {"UPDATE T SET T.a = 1, T.[b c] = 2 WHERE T.a = 0",
         "UPDATE T SET a = 1, \"b c\" = 2 WHERE T.a = 0"},
        {"INSERT INTO T (T.a, b) VALUES (1, 2)", "INSERT INTO T (a, b) VALUES (1, 2)"},
        {"INSERT INTO T SELECT IIf(a, a, b) FROM T", "INSERT INTO T SELECT iif(a, a, b) FROM T"},
        {"SELECT a & b FROM T", "SELECT jet_concat(a, b) FROM T"},
        {"SELECT a & b + c & d FROM T", "SELECT jet_concat(jet_concat(a, b + c), d) FROM T"},
        {"SELECT a Mod b * 2 FROM T", "SELECT jet_mod(a, b * 2) FROM T"},
        {"SELECT a \\ b \\ 2 FROM T", "SELECT jet_intdiv(jet_intdiv(a, b), 2) FROM T"},
        {"SELECT x + a * b \\ 2 FROM T", "SELECT x + jet_intdiv(a * b, 2) FROM T"},
        {"SELECT (GroupID \\ 100) Mod 3 FROM T",
         "SELECT jet_mod((jet_intdiv(GroupID, 100)), 3) FROM T"},
        {"SELECT -a \\ -2 FROM T", "SELECT jet_intdiv(- a, - 2) FROM T"},
        {"SELECT IIf(a Is Null, 'n', a) FROM T", "SELECT iif(a Is Null, 'n', a) FROM T"},
        {"SELECT Len(Trim([a])), UCase(b), IsNull(c) FROM T",
         "SELECT length(Trim(\"a\")), upper(b), ((c) IS NULL) FROM T"},
        {"SELECT DISTINCTROW a FROM T", "SELECT DISTINCT a FROM T"},
        {"SELECT TOP 5 a FROM T ORDER BY a", "SELECT a FROM T ORDER BY a LIMIT 5"},
        {"SELECT T.* FROM T WHERE (((T.DocID)=0))", "SELECT T.* FROM T WHERE (((T.DocID) = 0))"},
        {"SELECT a FROM T WHERE a LIKE 'C*1?'", "SELECT a FROM T WHERE a LIKE 'C%1_'"},
        {"SELECT a FROM T WHERE a Like \"5%_*\"",
         "SELECT a FROM T WHERE a Like '5\\%\\_%' ESCAPE '\\'"},
        {"SELECT a FROM T WHERE a = '*'", "SELECT a FROM T WHERE a = '*'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(translate(c.jet, {"Project Name", "a", "b c"}).sql, c.sqlite) << c.jet;
}

// A conditioned UPDATE or DELETE is run with its rows chosen by a SELECT of their keys, which
// SQLite may answer from an index alone; other statements are run as translated.
TEST(JetSqlTranslation, ConditionedUpdatesAndDeletesChooseTheirRowsByKey) {
    struct Case {
        const char* jet;
        const char* run; // empty: as translated
    };
    const Case cases[] = {
        {"UPDATE T SET T.a = 1 WHERE (((T.a) Is Null));",
         "UPDATE T SET a = 1 WHERE rowid IN (SELECT rowid FROM T WHERE (((T.a) Is Null)))"},
        {"DELETE * FROM T WHERE NOT EXISTS (SELECT U.k FROM U WHERE U.k = T.k)",
         "DELETE FROM T WHERE rowid IN (SELECT rowid FROM T WHERE NOT EXISTS (SELECT U.k FROM U "
         "WHERE U.k = T.k))"},
        {"PARAMETERS p Long; UPDATE [T] AS x SET x.a = [p] WHERE x.k = 'where' AND x.a = [p]",
         "UPDATE \"T\" AS x SET a = :p1 WHERE rowid IN (SELECT rowid FROM \"T\" AS x WHERE x.k = "
         "'where' AND x.a = :p1)"},
        {"UPDATE T SET a = (SELECT k FROM U WHERE U.k = 1)", ""},
        {"DELETE * FROM T", ""},
        {"SELECT a FROM T WHERE a = 1", ""},
        {"INSERT INTO T (a) SELECT k FROM U WHERE k = 1", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detail::rowKeyForm(translate(c.jet, {"a", "k", "T"}).sql), c.run) << c.jet;
    // The question whether the statement would change a row: the same rows, nothing written.
    EXPECT_EQ(detail::rowsProbe(translate(cases[2].jet, {"a", "k", "T"}).sql),
              "SELECT EXISTS (SELECT rowid FROM \"T\" AS x WHERE x.k = 'where' AND x.a = :p1)");
    EXPECT_EQ(detail::rowsProbe(translate(cases[3].jet, {"a", "k", "T"}).sql), "");
}

TEST(JetSqlTranslation, ParametersDeclaredAndBracketed) {
    const auto t =
        translate("PARAMETERS pparm Text ( 255 ), [e parm] Long; SELECT * FROM RawtblDoc "
                  "WHERE Project = [pparm] AND Experiment = [e parm] AND x = [other];");
    ASSERT_EQ(t.parameters.size(), 3u);
    EXPECT_EQ(t.parameters[0].name, "pparm");
    EXPECT_EQ(t.parameters[0].type, dbText);
    EXPECT_EQ(t.parameters[1].name, "e parm");
    EXPECT_EQ(t.parameters[1].type, dbLong);
    EXPECT_EQ(t.parameters[2].name, "other");
    EXPECT_EQ(t.parameters[2].type, 0);
    EXPECT_EQ(t.sql,
              "SELECT * FROM RawtblDoc WHERE Project = :p1 AND Experiment = :p2 AND x = :p3");
}

// A field named twice in an INSERT's field list is refused as Jet refuses it, naming the field.
TEST(JetSqlTranslation, AFieldNamedTwiceInAnInsertIsNamedInTheMessage) {
    try {
        translate("INSERT INTO N (ID, Name, id) VALUES (5, 'x', 6)");
        ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Duplicate output destination 'id'.");
    }
}

TEST(JetSqlTranslation, RefusedStatements) {
    struct Case {
        const char* jet;
        int32_t error;
    };
    const Case cases[] = {
        {"DELETE Annotations.* FROM Annotations LEFT JOIN DataSets ON Annotations.Parent = "
         "DataSets.ID",
         errCannotDelete},
        {"DELETE T.* FROM T, U", errCannotDelete},
        {"UPDATE G LEFT JOIN P ON G.a = P.b SET P.x = G.x", errNotUpdatableQuery},
        {"SELECT * FROM T; SELECT 1", errCharactersAfterEnd},
        {"DROP TABLE T", errInvalidStatement},
        {"", errInvalidStatement},
        {"PARAMETERS p Nonsense; SELECT [p]", errParameterSyntax},
        {"PARAMETERS p Text SELECT 1", errParameterSyntax},
        {"SELECT (a FROM T", errSyntax},
        {"SELECT a) FROM T", errSyntax},
        {"SELECT 'open FROM T", errSyntax},
        {"SELECT * FROM T WHERE d = #13/45/2003#", errSyntax},
        {"SELECT ? FROM T", errSyntax},
        {"SELECT a & FROM T", errSyntax},
        {"INSERT INTO N (ID, ID) VALUES (5, 6)", errDuplicateDestination},
        {"INSERT INTO N (N.ID, [id]) VALUES (5, 6)", errDuplicateDestination},
        {"INSERT INTO N (a, b, A) SELECT x, y, z FROM T", errDuplicateDestination},
    };
    for (const auto& c : cases)
        EXPECT_EQ(daoError([&] { translate(c.jet); }), c.error) << c.jet;
}

TEST(JetSqlTranslation, DeclaredNamesAreParametersWhereverTheyStandForValues) {
    struct Case {
        const char* jet;
        const char* sqlite;
    };
    const Case cases[] = {
        {"PARAMETERS Project Text, [group] Long; UPDATE T SET Project = [Project], T.[group] = "
         "[Group] WHERE T.Project <> Project",
         "UPDATE T SET Project = :p1, \"group\" = :p2 WHERE T.Project <> :p1"},
        {"PARAMETERS a Long; INSERT INTO T (a) VALUES ([a])", "INSERT INTO T (a) VALUES (:p1)"},
        {"PARAMETERS T Long, x Long; SELECT x.a FROM T AS x INNER JOIN (U INNER JOIN V ON U.k = "
         "V.k) ON x.a = U.a WHERE a = [T]",
         "SELECT x.a FROM T AS x INNER JOIN (U INNER JOIN V ON U.k = V.k) ON x.a = U.a WHERE a = "
         ":p1"},
        {"PARAMETERS [Group] Long; SELECT a FROM T GROUP BY a HAVING a = [group]",
         "SELECT a FROM T GROUP BY a HAVING a = :p1"},
        {"PARAMETERS a Long; SELECT a AS b, Count(*) AS a FROM T",
         "SELECT :p1 AS b, Count(*) AS a FROM T"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(translate(c.jet, {"Project", "group", "a", "k"}).sql, c.sqlite) << c.jet;
}

class JetSqlTest : public DaoTest {
protected:
    JetSqlTest() {
        createTable("Sets", {autoKey("ID"),
                             {"Project Name", dbText, 255},
                             {"GroupID", dbLong},
                             {"obsolete", dbBoolean},
                             {"EndTime", dbDate},
                             {"Comment", dbText, 255}});
        addRow("Sets", {{"Project Name", com::Variant(" P ")},
                        {"GroupID", com::Variant(LONG(203))},
                        {"EndTime", com::Variant(DATE(37623.5))}});
    }

    com::Variant evaluate(const std::string& expression) {
        auto rs = db()->OpenRecordset("SELECT " + expression + " AS v FROM Sets");
        return rs->Fields()("v")->Value();
    }
};

TEST_F(JetSqlTest, ExpressionsEvaluateAsJetDoes) {
    struct Case {
        const char* expression;
        com::Variant expected;
    };
    const Case cases[] = {
        {"GroupID \\ 100", com::Variant(LONG(2))},
        {"GroupID Mod 100", com::Variant(LONG(3))},
        {"-7 \\ 2", com::Variant(LONG(-3))},
        {"-7 Mod 2", com::Variant(LONG(-1))},
        {"7.5 \\ 2", com::Variant(LONG(4))}, // operands round to even first: 8 \ 2
        {"'a' & Null", com::Variant("a")},
        {"Null & 'b'", com::Variant("b")},
        {"'n' & GroupID + 1", com::Variant("n204")},
        {"'x' & 1.5", com::Variant("x1.5")},
        {"IIf(Comment Is Null, 'none', Comment)", com::Variant("none")},
        {"IIf(obsolete = False, 'live', 'old')", com::Variant("live")},
        {"Len(Trim([Project Name]))", com::Variant(LONG(1))},
        {"True", com::Variant(LONG(-1))},
        {"IIf([Project Name] Like ' p*', 'like', 'unlike')", com::Variant("like")},
        {"IIf([Project Name] Like '?P?', 'like', 'unlike')", com::Variant("like")},
        {"IIf([Project Name] Like '%', 'like', 'unlike')", com::Variant("unlike")},
    };
    for (const auto& c : cases) {
        const com::Variant v = evaluate(c.expression);
        EXPECT_EQ(v.toString(), c.expected.toString()) << c.expression;
        EXPECT_EQ(v.vt, c.expected.vt) << c.expression;
    }
    EXPECT_TRUE(evaluate("Null & Null").isNull());
    EXPECT_EQ(daoError([&] { evaluate("GroupID \\ 0"); }), vb::errDivisionByZero);
}

// Translating a statement compiles it to find its names; the checks of its table still hold when
// it runs, and a recordset open meanwhile reads on.
TEST_F(JetSqlTest, ChecksHoldForAStatementTranslatedWhileARecordsetIsOpen) {
    auto rs = db()->OpenRecordset("SELECT ID, GroupID FROM Sets");
    EXPECT_EQ(daoError([&] {
                  db()->Execute("UPDATE Sets SET GroupID = 1e12 WHERE obsolete = No AND ID > 0");
              }),
              errNumericOverflow);
    EXPECT_EQ(daoError([&] {
                  db()->Execute(
                      "UPDATE Sets SET GroupID = 5 WHERE obsolete = No AND [Unknown] = 1");
              }),
              errTooFewParameters);
    db()->Execute("UPDATE Sets SET GroupID = GroupID + 1 WHERE obsolete = No AND ID > 0");
    EXPECT_EQ(db()->RecordsAffected(), 1);
    rs->MoveFirst(); // visited again, the row is read again
    EXPECT_EQ(rs->Fields()("GroupID")->Value().toLong(), 204);
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());
    EXPECT_EQ(count("SELECT count(*) FROM Sets WHERE GroupID = 204"), 1);
}

TEST_F(JetSqlTest, StatementsOfTheSuiteRun) {
    db()->Execute("UPDATE Sets SET Sets.[Project Name] = (Trim([Project Name])) "
                  "WHERE(Len([Project Name])<>Len(Trim([Project Name])));");
    EXPECT_EQ(db()->RecordsAffected(), 1);
    EXPECT_EQ(count("SELECT count(*) FROM Sets WHERE [Project Name] = 'P'"), 1);
    EXPECT_EQ(
        count("SELECT count(*) FROM Sets WHERE (((Sets.obsolete)=No) AND ((Sets.GroupID)=203))"),
        1);
    EXPECT_EQ(count("SELECT count(*) FROM Sets WHERE EndTime = #1/2/2003 12:00:00 PM#"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM Sets WHERE EndTime > #2003-01-02#"), 1);
    db()->Execute("UPDATE Sets SET obsolete = Yes");
    EXPECT_EQ(count("SELECT count(*) FROM Sets WHERE obsolete = True"), 1);
    db()->Execute(
        "DELETE Sets.*, Sets.[Project Name] From Sets WHERE (((Sets.[Project Name])='P'));");
    EXPECT_EQ(db()->RecordsAffected(), 1);
    db()->Execute("DELETE * FROM Sets");
    EXPECT_EQ(db()->RecordsAffected(), 0);
}

TEST_F(JetSqlTest, ParametersAreSetByNameOrPositionAndBound) {
    auto query = db()->CreateQueryDef("", "PARAMETERS prj Text ( 255 ), grp Long; SELECT Sets.ID "
                                          "From Sets WHERE (((Sets.[Project Name])=[prj]) AND "
                                          "((Sets.GroupID)=[grp]));");
    EXPECT_EQ(query->Parameters().Count(), 2);
    query->Parameters()("PRJ")->SetValue(com::Variant(" p "));
    query->Parameters()(1)->SetValue(com::Variant("203")); // converted to the declared Long
    EXPECT_EQ(query->Parameters()("grp")->Value().vt, VT_I4);
    EXPECT_FALSE(query->OpenRecordset()->Eof());
    // A value that looks like SQL is only a value.
    query->Parameters()("prj")->SetValue(com::Variant("' OR 1=1 --"));
    EXPECT_TRUE(query->OpenRecordset()->Eof());
    EXPECT_EQ(daoError([&] { query->Parameters()("grp")->SetValue(com::Variant("abc")); }),
              errConversion);
    EXPECT_EQ(daoError([&] { query->Parameters()("nosuch"); }), errItemNotFound);
}

TEST_F(JetSqlTest, UndeclaredBracketedNamesAreParameters) {
    // [ID] would name the field; [key] names none.
    auto query = db()->CreateQueryDef("", "UPDATE Sets SET Comment = [text] WHERE ID = [key]");
    ASSERT_EQ(query->Parameters().Count(), 2);
    EXPECT_EQ(query->Parameters()(0)->Name(), "text");
    EXPECT_EQ(daoMessage([&] { query->Execute(); }), "Too few parameters. Expected 2.");
    query->Parameters()("TEXT")->SetValue(com::Variant("set"));
    query->Parameters()("Key")->SetValue(com::Variant(LONG(1)));
    query->Execute();
    EXPECT_EQ(query->RecordsAffected(), 1);
    EXPECT_EQ(db()->RecordsAffected(), 1);
    // The prepared statement runs again with new values.
    query->Parameters()("text")->SetValue(com::Variant::null());
    query->Execute();
    EXPECT_EQ(count("SELECT count(*) FROM Sets WHERE Comment Is Null"), 1);
    EXPECT_EQ(query->SQL(), "UPDATE Sets SET Comment = [text] WHERE ID = [key]");
}

TEST_F(JetSqlTest, AnUnknownNameInAStatementIsAMissingParameter) {
    EXPECT_EQ(daoMessage([&] { db()->Execute("UPDATE Sets SET Comment = 'x' WHERE Nosuch = 1"); }),
              "Too few parameters. Expected 1.");
    EXPECT_EQ(daoError([&] { db()->OpenRecordset("SELECT [No such] FROM Sets"); }),
              errTooFewParameters);
    EXPECT_EQ(daoError([&] { db()->OpenRecordset("SELECT * FROM Nowhere"); }), errNoSuchTable);
    EXPECT_EQ(daoError([&] { db()->Execute("SELECT * FROM Sets"); }), errCannotExecuteSelect);
}

TEST_F(JetSqlTest, StoredQueriesAreFoundByName) {
    db()->CreateQueryDef(
        "qrySetsOfProject",
        "PARAMETERS pparm Text ( 255 ); SELECT * FROM Sets WHERE [Project Name] = [pparm];");
    EXPECT_EQ(daoError([&] { db()->CreateQueryDef("QRYSETSOFPROJECT", "SELECT 1"); }),
              errObjectExists);
    auto query = db()->QueryDefs()("qrysetsofproject");
    EXPECT_EQ(query->Name(), "qrySetsOfProject");
    query->Parameters()("pparm")->SetValue(com::Variant(" P "));
    auto rs = query->OpenRecordset(dbOpenDynaset);
    ASSERT_FALSE(rs->Eof());
    rs->Edit(); // a stored single-table query gives an updatable dynaset
    rs->Fields()("Comment")->SetValue(com::Variant("c"));
    rs->Update();
    EXPECT_EQ(count("SELECT count(*) FROM Sets WHERE Comment = 'c'"), 1);
    db()->QueryDefs().Delete("qrySetsOfProject");
    EXPECT_EQ(db()->QueryDefs().Count(), 0);
}

TEST_F(JetSqlTest, NamesOnlySqliteResolvesAreParameters) {
    createTable("Regions", {{"oid", dbLong}, {"Name", dbText, 50}});
    struct Case {
        const char* jet;
        const char* parameters; // their names, in order
    };
    const Case cases[] = {
        // The row key and output names of the same SELECT are no columns in Jet.
        {"SELECT * FROM Sets WHERE GroupID = [oid]", "oid"},
        {"DELETE FROM Sets WHERE ID = RowID", "RowID"},
        {"SELECT ID FROM Sets WHERE _rowid_ > 0 OR Sets.ID = OID", "_rowid_ OID"},
        {"SELECT GroupID AS g FROM Sets WHERE g = 203", "g"},
        {"SELECT GroupID AS g FROM Sets ORDER BY g", "g"},
        {"SELECT GroupID AS g, Count(*) AS n FROM Sets GROUP BY GroupID HAVING n > 1", "n"},
        {"SELECT GroupID AS g FROM Sets WHERE ID In (SELECT s.ID FROM Sets AS s WHERE "
         "s.GroupID = g)",
         "g"},
        {"PARAMETERS rowid Long; SELECT * FROM Sets WHERE ID = [rowid] AND oid = 1", "rowid oid"},
        // Columns of the statement's tables and the output names of a subquery in FROM are.
        {"SELECT GroupID AS ID FROM Sets WHERE ID = 1", ""},
        {"SELECT d.g FROM (SELECT GroupID AS g FROM Sets) AS d WHERE g = 203 ORDER BY g", ""},
        {"SELECT Regions.oid FROM Regions WHERE oid = 2", ""},
        {"SELECT Sets.ID FROM Sets INNER JOIN Regions ON Sets.GroupID = Regions.oid WHERE "
         "OID = 203",
         ""},
    };
    for (const auto& c : cases) {
        auto query = db()->CreateQueryDef("", c.jet);
        std::string names;
        for (int i = 0; i < query->Parameters().Count(); ++i)
            names += (i ? " " : "") + query->Parameters()(i)->Name();
        EXPECT_EQ(names, c.parameters) << c.jet;
    }
    EXPECT_EQ(daoError([&] { db()->CreateQueryDef("", "SELECT Sets.oid FROM Sets"); }),
              errTooFewParameters);
}

TEST_F(JetSqlTest, ARowKeyNameDeletesNothingUntilItIsGiven) {
    addRow("Sets", {{"GroupID", com::Variant(LONG(204))}});
    EXPECT_EQ(daoMessage([&] { db()->Execute("DELETE FROM Sets WHERE GroupID = [oid]"); }),
              "Too few parameters. Expected 1.");
    EXPECT_EQ(daoError([&] { db()->Execute("DELETE FROM Sets WHERE ID = _ROWID_"); }),
              errTooFewParameters);
    EXPECT_EQ(count("SELECT count(*) FROM Sets"), 2);
    auto query =
        db()->CreateQueryDef("", "PARAMETERS rowid Long; DELETE FROM Sets WHERE ID = [rowid]");
    query->Parameters()("rowid")->SetValue(com::Variant(LONG(2)));
    query->Execute();
    EXPECT_EQ(query->RecordsAffected(), 1);
    EXPECT_EQ(count("SELECT count(*) FROM Sets WHERE ID = 1"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM Sets"), 1);
}

// A statement whose condition selects no row is not run: it reports no rows, not the count of
// the statement before it, and changes nothing.
TEST_F(JetSqlTest, AStatementThatMeetsNoRowReportsNone) {
    addRow("Sets", {{"GroupID", com::Variant(LONG(204))}});
    db()->Execute("UPDATE Sets SET GroupID = 205 WHERE GroupID = 204");
    EXPECT_EQ(db()->RecordsAffected(), 1);
    db()->Execute("UPDATE Sets SET GroupID = 206 WHERE GroupID = 204");
    EXPECT_EQ(db()->RecordsAffected(), 0);
    auto query = db()->CreateQueryDef(
        "", "PARAMETERS g Long; DELETE * FROM Sets WHERE (((Sets.GroupID)=[g]));");
    query->Parameters()("g")->SetValue(com::Variant(LONG(205)));
    query->Execute();
    EXPECT_EQ(query->RecordsAffected(), 1);
    query->Execute();
    EXPECT_EQ(query->RecordsAffected(), 0);
    EXPECT_EQ(db()->RecordsAffected(), 0);
    EXPECT_EQ(count("SELECT count(*) FROM Sets"), 1);
}

TEST_F(JetSqlTest, ADeclaredNameIsAParameterWhereAColumnHasItToo) {
    addRow("Sets", {{"GroupID", com::Variant(LONG(204))}});
    auto query = db()->CreateQueryDef(
        "", "PARAMETERS GroupID Long; DELETE * From Sets WHERE (((Sets.GroupID)=[GroupID]));");
    query->Parameters()("GroupID")->SetValue(com::Variant(LONG(999)));
    query->Execute();
    EXPECT_EQ(query->RecordsAffected(), 0);
    query->Parameters()("GroupID")->SetValue(com::Variant(LONG(204)));
    query->Execute();
    EXPECT_EQ(query->RecordsAffected(), 1);
    EXPECT_EQ(count("SELECT count(*) FROM Sets WHERE GroupID = 203"), 1);
}

TEST_F(JetSqlTest, ParameterValuesOutOfRangeOverflow) {
    auto query = db()->CreateQueryDef("", "PARAMETERS n Long, d DateTime, s Single; SELECT * FROM "
                                          "Sets WHERE GroupID = [n] AND EndTime < [d] AND ID > [s] "
                                          "AND Comment = [free]");
    struct Case {
        const char* parameter;
        com::Variant value;
    };
    const Case cases[] = {
        {"n", com::Variant(1e20)}, {"d", com::Variant(DATE(1e300))}, {"s", com::Variant(1e300)}};
    for (const auto& c : cases)
        EXPECT_EQ(daoError([&] { query->Parameters()(c.parameter)->SetValue(c.value); }),
                  errNumericOverflow)
            << c.parameter;
    query->Parameters()("n")->SetValue(com::Variant(LONG(203)));
    query->Parameters()("d")->SetValue(com::Variant(DATE(40000.0)));
    query->Parameters()("s")->SetValue(com::Variant(0.0));
    // An undeclared parameter keeps its value's type; a NaN would be bound as Null.
    query->Parameters()("free")->SetValue(com::Variant(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(daoError([&] { query->OpenRecordset(); }), errNumericOverflow);
    query->Parameters()("free")->SetValue(com::Variant::null());
    EXPECT_TRUE(query->OpenRecordset()->Eof());
}

} // namespace
} // namespace dao::testing
