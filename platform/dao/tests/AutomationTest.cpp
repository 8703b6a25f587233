#include "platform/dao/Automation.h"

#include "platform/com/Object.h"
#include "platform/dao/tests/DaoFixture.h"
#include "platform/vb/Error.h"

#include <string>

namespace dao::testing {
namespace {

// A member that takes a database and recordsets as a serializer's members do: the database
// and one recordset by value, another recordset by reference.
struct IDatabaseUser : IDispatch {
    static constexpr IID uuid = com::guid("C7998B5D-438B-4C1F-8E6D-5D8C5D0F75A1");
    static constexpr const char* name = "IDatabaseUser";
    static constexpr const char* help = "";
    static const com::InterfaceInfo& info();

    virtual HRESULT Use(IDaoDatabase* db, IUnknown* rs, IDaoRecordset** rsByRef, LONG* pVal) = 0;

    template <typename Self> static bool queryFrom(Self* self, REFIID riid, void** ppv) {
        if (riid != uuid)
            return false;
        *ppv = static_cast<IDatabaseUser*>(self);
        return true;
    }
};

const com::InterfaceInfo& IDatabaseUser::info() {
    static const com::DispMember members[] = {
        {"Use", 1, DISPATCH_METHOD, &com::disp::invokeMember<&IDatabaseUser::Use, true>, ""}};
    static const com::InterfaceInfo table{name, uuid, nullptr, nullptr, members, help};
    return table;
}

com::ModuleLock userLock;

// Keeps what arrived; answers the row count of the by-reference recordset.
class DatabaseUser : public com::ObjectRoot, public com::DispatchImpl<IDatabaseUser> {
public:
    using Interfaces = com::InterfaceList<IDatabaseUser>;
    static com::ModuleLock& moduleLock() { return userLock; }

    HRESULT Use(IDaoDatabase* db, IUnknown* rs, IDaoRecordset** rsByRef, LONG* pVal) override {
        return com::guard(IDatabaseUser::uuid, GUID_NULL, [&] {
            database = fromAutomation<Database>(db);
            recordset = fromAutomation<Recordset>(rs);
            *pVal = fromAutomation<Recordset>(*rsByRef)->RecordCount();
            return S_OK;
        });
    }

    std::shared_ptr<Database> database;
    std::shared_ptr<Recordset> recordset;
};

class AutomationTest : public DaoTest {
protected:
    AutomationTest() {
        createTable("Rows", {autoKey("ID"), {"n", dbLong}});
        addRow("Rows", {{"n", com::Variant(LONG(1))}});
        addRow("Rows", {{"n", com::Variant(LONG(2))}});
    }

    com::ComPtr<com::ComObject<DatabaseUser>> user = com::ComObject<DatabaseUser>::create();
};

TEST_F(AutomationTest, ADatabaseArrivesAsTheSameDatabase) {
    const auto rs = db()->OpenRecordset("Rows");
    const auto other = db()->OpenRecordset("SELECT * FROM Rows WHERE n = 2");
    other->MoveLast();
    const auto dbItf = toAutomation(db());
    const auto otherItf = toAutomation(other);
    IDispatch* otherDisp = otherItf.get();
    VARIANT byRef{};
    byRef.vt = VT_BYREF | VT_DISPATCH;
    byRef.ppdispVal = &otherDisp;

    // Late-bound, the database as IDispatch and a recordset as IUnknown.
    const com::Variant args[] = {com::Variant(static_cast<IDispatch*>(dbItf.get())),
                                 com::Variant(static_cast<IUnknown*>(toAutomation(rs).get())),
                                 com::Variant(byRef)};
    const auto disp = com::ComPtr<IDatabaseUser>(user.get()).query<IDispatch>();
    EXPECT_EQ(com::callMethod(disp.get(), "Use", args).toLong(), 1);
    EXPECT_EQ(user->database, db());
    EXPECT_EQ(user->recordset, rs);

    com::Bstr name;
    ASSERT_EQ(dbItf->get_Name(&name), S_OK);
    EXPECT_EQ(name.str(), db()->Name());
}

TEST_F(AutomationTest, OtherObjectsAreRefusedWithTheRunTimesErrors) {
    struct Case {
        IUnknown* object;
        int32_t number;
    };
    const auto db2 = toAutomation(db());
    const auto rsItf = toAutomation(db()->OpenRecordset("Rows"));
    const Case cases[] = {{nullptr, vb::errObjectNotSet},
                          {static_cast<IDispatch*>(db2.get()), vb::errTypeMismatch},
                          {static_cast<IDispatch*>(user.get()), vb::errTypeMismatch}};
    for (const auto& c : cases) {
        try {
            fromAutomation<Recordset>(c.object);
            FAIL() << c.number;
        } catch (const vb::Error& e) {
            EXPECT_EQ(e.number(), c.number);
        }
    }
    EXPECT_EQ(fromAutomation<Database>(static_cast<IDispatch*>(db2.get())), db());
    EXPECT_THROW(fromAutomation<Database>(static_cast<IDispatch*>(rsItf.get())), vb::Error);
    EXPECT_FALSE(toAutomation(std::shared_ptr<Database>()));
}

TEST_F(AutomationTest, AWorkspaceIsGivenAsItselfAndNamesItsSession) {
    const auto workspace = DBEngine::instance().CreateWorkspace("Priv", "admin", "");
    const auto wsItf = toAutomation(workspace);
    ASSERT_TRUE(wsItf);
    EXPECT_EQ(fromAutomation<Workspace>(wsItf.get()), workspace);
    const auto disp = wsItf.query<IDispatch>();
    EXPECT_EQ(com::getProperty(disp.get(), "Name").toString(), "Priv");
    EXPECT_EQ(com::getProperty(disp.get(), "UserName").toString(), "admin");
    // A workspace is no database, and a database no workspace.
    EXPECT_THROW(fromAutomation<Database>(wsItf.get()), vb::Error);
    EXPECT_THROW(fromAutomation<Workspace>(toAutomation(db()).get()), vb::Error);
    EXPECT_FALSE(toAutomation(std::shared_ptr<Workspace>()));
}

TEST_F(AutomationTest, EngineErrorsCrossTheMemberWithTheirNumbers) {
    const auto rs = db()->OpenRecordset("Rows");
    const auto rsItf = toAutomation(rs);
    rs->Close();
    const auto disp = rsItf.query<IDispatch>();
    try {
        com::getProperty(disp.get(), "RecordCount");
        FAIL() << "a closed recordset answered";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.number(), errObjectInvalid);
        EXPECT_STREQ(e.what(), "Object invalid or no longer set.");
        EXPECT_EQ(e.source(), "DAO");
    }
}

} // namespace
} // namespace dao::testing
