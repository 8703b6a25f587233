#include "serialize/store/PosTableInfo.h"

#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/dao/Automation.h"
#include "platform/dao/Dao.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/vb/Error.h"
#include "serialize/schema/TemplateDatabase.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Record = com::ComObject<PosTableInfo>;
using Row = std::vector<std::pair<std::string, com::Variant>>;

int32_t errorNumber(const std::function<void()>& f) {
    try {
        f();
    } catch (const com::Error& e) {
        return e.number();
    }
    return 0;
}

// A project database copied from the generated template, with a position table of the capture
// program beside tblSavedPositions.
class PosTableInfoTest : public ::testing::Test {
protected:
    PosTableInfoTest() {
        fs::copy_file(testsupport::binDir() / serialize::schema::TemplateDatabase::fileName,
                      m_dir / "Project.mdb");
        m_db = dao::DBEngine::instance().OpenDatabase((m_dir / "Project.mdb").string());
        createPositionTable();
    }

    void createPositionTable() {
        auto table = m_db->CreateTableDef("tblPositions");
        const std::pair<const char*, int16_t> fields[] = {
            {"ID", dao::dbLong},     {"Position", dao::dbText}, {"TableName", dao::dbText},
            {"Recipe", dao::dbText}, {"X", dao::dbDouble},      {"Y", dao::dbDouble},
            {"Z", dao::dbDouble},    {"R", dao::dbDouble},      {"Sort", dao::dbLong}};
        for (const auto& [name, type] : fields)
            table->Fields().Append(table->CreateField(name, type, type == dao::dbText ? 128 : 0));
        m_db->TableDefs().Append(table);
    }

    // The row as the position table of the capture program holds it, the given fields replaced.
    std::shared_ptr<dao::Recordset> positionRow(const Row& changes = {}) {
        Row row = {{"ID", com::Variant(LONG(40000))},
                   {"Position", com::Variant("Well 7")},
                   {"TableName", com::Variant("Holder A")},
                   {"Recipe", com::Variant("Survey")},
                   {"X", com::Variant(12.5)},
                   {"Y", com::Variant(-3.25)},
                   {"Z", com::Variant(0.75)},
                   {"R", com::Variant(90.0)},
                   {"Sort", com::Variant(LONG(70000))}};
        for (const auto& [field, value] : changes)
            for (auto& entry : row)
                if (entry.first == field)
                    entry.second = value;
        auto add = m_db->OpenRecordset("tblPositions", dao::dbOpenTable, dao::dbAppendOnly);
        add->AddNew();
        for (const auto& [field, value] : row)
            add->Fields()(field)->SetValue(value);
        add->Update();
        auto rs = m_db->OpenRecordset("SELECT * FROM tblPositions", dao::dbOpenDynaset);
        rs->MoveLast();
        return rs;
    }

    testsupport::TempDir m_dir;
    std::shared_ptr<dao::Database> m_db;
};

TEST_F(PosTableInfoTest, ANewRecordHoldsZerosAndEmptyTexts) {
    const auto record = Record::create();
    const auto disp = com::ComPtr<_PosTableInfo>(record.get()).query<IDispatch>();
    for (const char* name : {"ID", "Sort"})
        EXPECT_EQ(com::getProperty(disp.get(), name).vt, VT_I4) << name;
    for (const char* name : {"ID", "X", "Y", "Z", "R", "Sort"})
        EXPECT_EQ(com::getProperty(disp.get(), name).toDouble(), 0.0) << name;
    for (const char* name : {"PositionName", "TableName", "Recipe"})
        EXPECT_EQ(com::getProperty(disp.get(), name).toString(), "") << name;
}

// Read from the capture program's table, written into tblSavedPositions through the automation
// members (as the serializer and the capture program pass recordsets, by reference), read back.
TEST_F(PosTableInfoTest, RoundTripThroughASavedPositionRowKeepsEveryValue) {
    const auto source = positionRow();
    const auto read = Record::create();
    auto sourceItf = dao::toAutomation(source);
    IDaoRecordset* sourceRef = sourceItf.get();
    ASSERT_EQ(read->Initialize(&sourceRef), S_OK);
    EXPECT_EQ(read->id(), 40000) << "position ids outgrow 16 bits";
    EXPECT_EQ(read->sort(), 70000);

    auto saved =
        m_db->OpenRecordset("SELECT * FROM tblSavedPositions WHERE DocId = 12", dao::dbOpenDynaset);
    saved->AddNew();
    const auto savedItf = dao::toAutomation(saved);
    const auto disp = com::ComPtr<_PosTableInfo>(read.get()).query<IDispatch>();
    VARIANT byRef{};
    byRef.vt = VT_BYREF | VT_DISPATCH;
    IDispatch* savedDisp = savedItf.get();
    byRef.ppdispVal = &savedDisp;
    com::callMethod(disp.get(), "SaveToRS", std::vector<com::Variant>{com::Variant(byRef)});
    EXPECT_EQ(saved->EditMode(), dao::dbEditAdd) << "SaveToRS neither begins nor stores the row";
    saved->Fields()("DocId")->SetValue(com::Variant(LONG(12)));
    saved->Update();

    auto stored = m_db->OpenRecordset("SELECT * FROM tblSavedPositions WHERE DocId = 12");
    ASSERT_FALSE(stored->Eof());
    const auto back = Record::create();
    back->Initialize(*stored);
    const auto backDisp = com::ComPtr<_PosTableInfo>(back.get()).query<IDispatch>();
    for (const char* name :
         {"ID", "PositionName", "TableName", "Recipe", "X", "Y", "Z", "R", "Sort"}) {
        const auto expected = com::getProperty(disp.get(), name);
        const auto actual = com::getProperty(backDisp.get(), name);
        EXPECT_EQ(actual.vt, expected.vt) << name;
        EXPECT_EQ(actual.toString(), expected.toString()) << name;
    }
    EXPECT_EQ(com::getProperty(backDisp.get(), "PositionName").toString(), "Well 7");
    EXPECT_DOUBLE_EQ(com::getProperty(backDisp.get(), "Y").toDouble(), -3.25);
}

// A failing field ends Initialize there: the fields before it keep their new values, the others
// their old ones.
TEST_F(PosTableInfoTest, ANullFieldFailsInitializeAfterTheFieldsBeforeIt) {
    struct Case {
        const char* nullField;
        int32_t idAfter;
        std::string tableNameAfter;
    };
    const Case cases[] = {
        {"ID", 0, ""},
        {"Recipe", 40000, "Holder A"},
        {"X", 40000, "Holder A"},
        {"Sort", 40000, "Holder A"},
    };
    for (const auto& c : cases) {
        const auto rs = positionRow({{c.nullField, com::Variant::null()}});
        const auto record = Record::create();
        EXPECT_EQ(errorNumber([&] { record->Initialize(*rs); }), vb::errInvalidUseOfNull)
            << c.nullField;
        EXPECT_EQ(record->id(), c.idAfter) << c.nullField;
        EXPECT_EQ(record->tableName(), c.tableNameAfter) << c.nullField;
        EXPECT_EQ(record->sort(), 0) << c.nullField;
    }
    const auto rs = positionRow({{"Recipe", com::Variant::null()}});
    const auto record = Record::create();
    EXPECT_EQ(record->positionName(), "");
    EXPECT_THROW(record->Initialize(*rs), vb::Error);
    EXPECT_EQ(record->positionName(), "Well 7");
    EXPECT_EQ(record->recipe(), "");
    EXPECT_EQ(record->x(), 0.0);
}

TEST_F(PosTableInfoTest, ErrorsCrossTheMemberWithTheirNumbers) {
    const auto record = Record::create();
    const auto rsItf = dao::toAutomation(positionRow({{"Recipe", com::Variant::null()}}));
    IDaoRecordset* rsRef = rsItf.get();
    EXPECT_EQ(record->Initialize(&rsRef), com::hresultFromNumber(vb::errInvalidUseOfNull));
    com::takeErrorInfo();

    IDaoRecordset* none = nullptr;
    EXPECT_EQ(record->SaveToRS(&none), com::hresultFromNumber(vb::errObjectNotSet));
    com::takeErrorInfo();

    // A recordset without the fields: the engine's error for a missing item.
    const auto other = m_db->OpenRecordset("SELECT DocID FROM RawtblDoc", dao::dbOpenDynaset);
    other->AddNew();
    EXPECT_NE(errorNumber([&] { record->SaveToRS(*other); }), 0);
}

} // namespace
