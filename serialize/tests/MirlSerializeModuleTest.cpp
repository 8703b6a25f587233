#include "serialize/MirlSerializeModule.h"

#include "platform/com/Activation.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/registry/Registry.h"
#include "platform/testsupport/Shipped.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"
#include "platform/vb/Error.h"
#include "serialize/interfaces/VDataSer.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

std::string defaultValue(const std::string& path) {
    reg::Key key;
    std::string value;
    if (key.open(HKEY_CLASSES_ROOT, path) == ERROR_SUCCESS)
        reg::getString(key.get(), "", &value);
    return value;
}

int regsvr(const std::string& options) {
    const auto bin = testsupport::binDir();
    const std::string command =
        (bin / "regsvr").string() + " " + options + " " + (bin / "libMirlSerialize.so").string();
    return std::system(command.c_str());
}

// A private registry with the library registered by the regsvr tool, and a scripted message
// service that fails the test on any box or dialog it did not expect.
class MirlSerializeModuleTest : public ::testing::Test {
protected:
    MirlSerializeModuleTest() { EXPECT_EQ(regsvr("-s"), 0); }
    void TearDown() override {
        for (const auto& q : m_boxes->unscripted())
            ADD_FAILURE() << "unexpected box " << q.caption << ": " << q.text;
        for (const auto& q : m_boxes->unscriptedFiles())
            ADD_FAILURE() << "unexpected open-file dialog for " << q.fileName;
    }

    testsupport::ScopedRegistry m_registry;
    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService m_scope{m_boxes};
};

TEST_F(MirlSerializeModuleTest, EveryClassIsRegisteredUnderItsProgId) {
    struct Case {
        const char* progId;
        CLSID clsid;
        IID defaultInterface;
    };
    const Case cases[] = {
        {"VDataSer.EDocSerializer2", CLSID_EDocSerializer2, _EDocSerializer2::uuid},
        {"VDataSer.Ridovuva", CLSID_Ridovuva, _Vozorura::uuid},
        {"VDataSer.PosTableInfo", CLSID_PosTableInfo, _PosTableInfo::uuid},
        {"VDataSer.MdbIndex", CLSID_MdbIndex, _MdbIndex::uuid},
        {"VDataSer.MdbEdit", CLSID_MdbEdit, _MdbEdit::uuid},
        {"VDataSer.MRSInfo", CLSID_MRSInfo, _MRSInfo::uuid},
        {"VDataSer.TNodeMapperKey", CLSID_TNodeMapperKey, _TNodeMapperKey::uuid},
        {"VDataSer.TPrjBrowseChangeNotification", CLSID_TPrjBrowseChangeNotification,
         _TPrjBrowseChangeNotification::uuid},
        {"VDataSer.PrjBrowse2", CLSID_PrjBrowse2, _PrjBrowse2::uuid},
        {"VDataSer.Gproject2", CLSID_Gproject2, _Gproject2::uuid},
        {"VDataSer.PrjBrowse", CLSID_PrjBrowse, _PrjBrowse::uuid},
        {"VDataSer.Gproject", CLSID_Gproject, _Gproject::uuid},
    };
    const std::string library = (testsupport::binDir() / "libMirlSerialize.so").string();
    ASSERT_EQ(serialize::mirlSerializeModule().classes().size(), std::size(cases));
    for (const auto& c : cases) {
        EXPECT_EQ(com::clsidFromProgId(c.progId), c.clsid) << c.progId;
        const std::string key = "CLSID\\" + com::toString(c.clsid);
        EXPECT_EQ(defaultValue(key + "\\InprocServer32"), library) << c.progId;
        EXPECT_EQ(defaultValue(key + "\\Typelib"), com::toString(LIBID_VDataSer)) << c.progId;
        EXPECT_EQ(defaultValue(key + "\\ProgID"), c.progId);
    }
    EXPECT_EQ(com::toString(CLSID_Ridovuva), "{46FADC98-5BF9-4076-B016-0F5673696118}");
    EXPECT_EQ(com::toString(_Vozorura::uuid), "{8134D506-5E38-4FED-8E64-D8DE95D39C90}");
    EXPECT_EQ(com::toString(CLSID_PosTableInfo), "{DBB304F6-1930-4E12-B111-AF6C6000FAE6}");
    EXPECT_EQ(com::toString(_PosTableInfo::uuid), "{5FB40878-E8EF-4A17-B4D8-EB985868EB62}");

    ASSERT_EQ(regsvr("-u -s"), 0);
    CLSID none;
    EXPECT_EQ(CLSIDFromProgID(u"VDataSer.EDocSerializer2", &none), CO_E_CLASSSTRING);
}

// The classes as clients meet them: created by ProgID from the shared library, late-bound.
TEST_F(MirlSerializeModuleTest, ClassesAreCreatedByProgIdFromTheLibrary) {
    const LONG ownLocks = serialize::mirlSerializeModule().lock().count();
    {
        const auto serializer = com::createInstance<_EDocSerializer2>("VDataSer.EDocSerializer2");
        EXPECT_TRUE(serializer.query<IConnectionPointContainer>());
        EXPECT_TRUE(serializer.query<ISupportErrorInfo>());
        const auto disp = serializer.query<IDispatch>();
        EXPECT_FALSE(com::getProperty(disp.get(), "UseFilter").toBool());
        com::putProperty(disp.get(), "FilterGroupID", com::Variant(LONG(203)));
        EXPECT_EQ(com::getProperty(disp.get(), "FilterGroupID").toLong(), 203);

        const auto record = com::createInstance<_PosTableInfo>("VDataSer.PosTableInfo");
        EXPECT_EQ(com::getProperty(record.query<IDispatch>().get(), "Sort").toLong(), 0);

        // Without a reduction server nor a viewer the user is asked; a cancel gives none.
        m_boxes->pushFile(std::nullopt);
        const auto ridovuva = com::createInstance<_Vozorura>("VDataSer.Ridovuva");
        const auto workspace =
            com::callMethod(ridovuva.query<IDispatch>().get(), "GetVozoruraWorkspace");
        EXPECT_EQ(workspace.vt, VT_DISPATCH);
        EXPECT_EQ(workspace.pdispVal, nullptr);
        EXPECT_EQ(m_boxes->fileQuestions().size(), 1u);
        // One copy of the library's classes in the process: its objects are of the shared layer
        // this test links too, and raise its one lock count.
        EXPECT_TRUE(testsupport::sameClass(
            serializer.get(), testsupport::fromClassTable<_EDocSerializer2>(
                                  serialize::mirlSerializeModule(), CLSID_EDocSerializer2)
                                  .get()));
        EXPECT_GT(serialize::mirlSerializeModule().lock().count(), ownLocks);
    }
    CoFreeUnusedLibraries();
}

TEST_F(MirlSerializeModuleTest, ErrorsReachTheClientWithTheirNumberAndTheClassAsSource) {
    const auto record = com::createInstance<_PosTableInfo>("VDataSer.PosTableInfo");
    VARIANT nothing{};
    IDispatch* none = nullptr;
    nothing.vt = VT_BYREF | VT_DISPATCH;
    nothing.ppdispVal = &none;
    try {
        com::callMethod(record.query<IDispatch>().get(), "Initialize",
                        std::vector<com::Variant>{com::Variant(nothing)});
        FAIL() << "a missing recordset went unnoticed";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.number(), vb::errObjectNotSet);
        EXPECT_EQ(e.source(), "VDataSer.PosTableInfo");
    }
}

} // namespace
