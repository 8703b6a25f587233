/*
 * Tests the chart settings COM server at its frame rather than its settings: error info support,
 * class factories, aggregation, connection points, registration and creation by ProgID. The first
 * tests work in process, taking factories from the module's class table and comparing its lock
 * count before and after. The registration tests first run the regsvr tool as a separate process
 * and then read the class registry back or create objects by ProgID. Reference counts and lock
 * counts are checked as exact numbers in most places, so the scope in which a smart pointer dies
 * is part of what is tested.
 */
#include "PrintHook/tests/ChartPrefsServerFixture.h"
#include "platform/com/Activation.h"
#include "platform/com/Dispatch.h"
#include "platform/com/EventSink.h"
#include "platform/testsupport/Shipped.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace chartprefstest {
namespace {

// Adds nothing to its base; it names the suite and serves as the base of the registration fixture
// further down.
class ServerFrameTest : public ChartPrefsTest {};

// Gives an empty string both for a missing key and for a key without that value, because neither
// failure is reported. Tests that a key is gone therefore use classesRootKeyExists instead. An
// empty name reads the key's default value.
std::string classesRootValue(const std::string& path, const std::string& name = "") {
    reg::Key key;
    std::string value;
    if (key.open(HKEY_CLASSES_ROOT, path) == ERROR_SUCCESS)
        reg::getString(key.get(), name, &value);
    return value;
}

bool classesRootKeyExists(const std::string& path) {
    reg::Key key;
    return key.open(HKEY_CLASSES_ROOT, path) == ERROR_SUCCESS;
}

// Returns the raw status of std::system, where 0 means the tool ran and succeeded. Any other value
// is a wait status on POSIX and not the plain exit code, so callers compare with 0 only.
int regsvr(const std::string& options) {
    const auto bin = testsupport::binDir();
    const std::string command =
        (bin / "regsvr").string() + " " + options + " " + (bin / "libMirlChartPrefs.so").string();
    return std::system(command.c_str());
}

// An object that aggregates another: every interface it does not have itself comes from the
// inner object. It lives on the test's stack with a count of its own.
class Outer final : public IUnknown {
public:
    // IUnknown is answered here so that the whole aggregate has one identity, the outer object's.
    // Anything else goes to the inner object, so inner must be filled before another interface is
    // asked for.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IUnknown::uuid) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return inner->QueryInterface(riid, ppv);
    }
    // The count only records references and never deletes, since the object lives on the stack.
    ULONG AddRef() override { return ULONG(++refs); }
    ULONG Release() override { return ULONG(--refs); }

    // Starts at 1 for the test itself, so refs - 1 is the number of references held through the
    // outer object.
    LONG refs = 1;
    // The inner object's own IUnknown. Holding it keeps the inner object alive without raising
    // refs.
    com::ComPtr<IUnknown> inner;
};

TEST_F(ServerFrameTest, EveryClassSupportsErrorInfoForItsOwnInterface) {
    struct Case {
        CLSID clsid;
        IID own;
    };
    const auto manager = newManager();
    const Case cases[] = {
        {CLSID_TeeChartSetting, ITeeChartSetting::uuid},
        {CLSID_ChartSettingManager, IChartSettingManager::uuid},
        {CLSID_ChartSettingCollection, IChartSettingCollection::uuid},
        {CLSID_UserChartSetting, IUserChartSetting::uuid},
    };
    for (const auto& c : cases) {
        // Asking for IUnknown first lets one loop serve all four classes; the other interfaces are
        // queried from it.
        const auto object = create<IUnknown>(c.clsid);
        const auto support = object.query<ISupportErrorInfo>();
        ASSERT_TRUE(support) << com::toString(c.clsid);
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(c.own), S_OK);
        // S_FALSE is expected although the object does implement IDispatch, as the next line
        // shows: only the class's own interface is reported.
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(IDispatch::uuid), S_FALSE);
        EXPECT_TRUE(object.query<IDispatch>());
    }
    // The collection a manager hands out answers the same.
    EXPECT_EQ(settingsOf(manager.get())
                  .query<ISupportErrorInfo>()
                  ->InterfaceSupportsErrorInfo(IChartSettingCollection::uuid),
              S_OK);
}

TEST_F(ServerFrameTest, OwnedClassesAreMadeWithoutOwnerAndRefuseAggregation) {
    for (const CLSID& clsid : {CLSID_ChartSettingCollection, CLSID_UserChartSetting}) {
        com::ComPtr<IClassFactory> factory;
        ASSERT_EQ(PH_PropSettings::mirlChartPrefsModule().getClassObject(clsid, IClassFactory::uuid,
                                                                         factory.putVoid()),
                  S_OK);
        Outer outer;
        // A non-null start value, so that the null found after the refusal must have been written
        // by CreateInstance.
        void* out = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(factory->CreateInstance(&outer, IUnknown::uuid, &out), CLASS_E_NOAGGREGATION);
        EXPECT_EQ(out, nullptr);
    }
    const LONG before = lockCount();
    const auto setting = create<IUserChartSetting>(CLSID_UserChartSetting);
    // One living object accounts for exactly one lock on the module.
    EXPECT_EQ(lockCount(), before + 1);
    // The smart pointer holds the first reference, so AddRef gives 2 and Release goes back to 1.
    EXPECT_EQ(setting->AddRef(), 2u); // its own count: no owner
    EXPECT_EQ(setting->Release(), 1u);

    com::ComPtr<IClassFactory> factory;
    EXPECT_EQ(PH_PropSettings::mirlChartPrefsModule().getClassObject(
                  com::guid("00000000-0000-0000-0000-0000000000AA"), IClassFactory::uuid,
                  factory.putVoid()),
              CLASS_E_CLASSNOTAVAILABLE);
}

// The aggregated manager: its inner IUnknown is its own, every other interface counts on the
// outer object, the collection's references included.
TEST_F(ServerFrameTest, AggregatedManagerCountsOnItsOuterObject) {
    com::ComPtr<IClassFactory> factory;
    ASSERT_EQ(PH_PropSettings::mirlChartPrefsModule().getClassObject(
                  CLSID_ChartSettingManager, IClassFactory::uuid, factory.putVoid()),
              S_OK);
    // Declared after the factory and before the count is taken, so the factory is alive at both
    // lock count readings and cancels out.
    Outer outer;
    void* refused = nullptr;
    // An aggregated object may only be created through IUnknown, because that is the one pointer
    // whose count stays with the inner object. Asking for the manager interface is refused even
    // though the class can be aggregated.
    EXPECT_EQ(factory->CreateInstance(&outer, IChartSettingManager::uuid, &refused),
              CLASS_E_NOAGGREGATION);
    const LONG before = lockCount();
    ASSERT_EQ(factory->CreateInstance(&outer, IUnknown::uuid, outer.inner.putVoid()), S_OK);
    // Still 1: the pointer just received counts on the inner object, not on the outer one.
    EXPECT_EQ(outer.refs, 1);

    com::ComPtr<IUnknown> innerAgain;
    ASSERT_EQ(outer.inner->QueryInterface(IUnknown::uuid, innerAgain.putVoid()), S_OK);
    EXPECT_EQ(innerAgain, outer.inner);
    // Must be released here; a second reference to the inner object would keep it alive past the
    // final reset, and the lock count would not return.
    innerAgain.reset();
    {
        com::ComPtr<IChartSettingManager> manager;
        // Traces the outer count: 1 at the start, 2 with the manager pointer, 3 with the
        // collection. Creating a setting leaves it at 3, and the end of the block brings it back
        // to 1.
        ASSERT_EQ(outer.QueryInterface(IChartSettingManager::uuid, manager.putVoid()), S_OK);
        EXPECT_EQ(outer.refs, 2);
        com::check(manager->put_IniFileFolder(com::Bstr(folder()).get()));
        const auto settings = settingsOf(manager.get());
        EXPECT_EQ(outer.refs, 3);
        createSetting(manager.get(), "Wk");
        EXPECT_EQ(outer.refs, 3);
    }
    EXPECT_EQ(outer.refs, 1);
    // Drops the last reference to the inner object, which ends it and gives back its module lock.
    outer.inner.reset();
    EXPECT_EQ(lockCount(), before);
}

// Five sinks at the most: cookies name the slots, a freed slot is taken again.
TEST_F(ServerFrameTest, EventSourceHoldsFiveSinks) {
    const auto setting = create<IConnectionPointContainer>(CLSID_TeeChartSetting);
    com::ComPtr<IConnectionPoint> point;
    ASSERT_EQ(setting->FindConnectionPoint(ITeeChartSettingEvents::uuid, point.put()), S_OK);
    com::ComPtr<IConnectionPoint> none;
    // The object's own interface is not an event interface, so it has no connection point.
    EXPECT_EQ(setting->FindConnectionPoint(ITeeChartSetting::uuid, none.put()),
              CONNECT_E_NOCONNECTION);
    IID events{};
    ASSERT_EQ(point->GetConnectionInterface(&events), S_OK);
    EXPECT_EQ(events, ITeeChartSettingEvents::uuid);

    std::vector<com::ComPtr<com::EventSink>> sinks;
    std::set<DWORD> cookies;
    // One sink more than there are slots; the sixth is used for the refusal and later for the
    // freed slot.
    for (int i = 0; i < 6; ++i)
        sinks.push_back(com::EventSink::create(ITeeChartSettingEvents::info()));
    for (int i = 0; i < 5; ++i) {
        DWORD cookie = 0;
        ASSERT_EQ(point->Advise(sinks[i].get(), &cookie), S_OK);
        cookies.insert(cookie);
    }
    EXPECT_EQ(cookies, (std::set<DWORD>{1, 2, 3, 4, 5}));

    // Set to 99 so that the 0 expected after the refused Advise is seen to be written.
    DWORD cookie = 99;
    // AddRef returns the count after raising it, so subtracting 1 gives the count before; the
    // Release that follows undoes the probe.
    const ULONG sixthRefs = sinks[5]->AddRef() - 1;
    sinks[5]->Release();
    EXPECT_EQ(point->Advise(sinks[5].get(), &cookie), CONNECT_E_ADVISELIMIT);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(sinks[5]->AddRef() - 1, sixthRefs); // the refused sink was let go
    sinks[5]->Release();

    EXPECT_EQ(point->Unadvise(3), S_OK);
    // Cookies 1 to 5 are valid whether or not their slot is filled; 6 and 0 lie outside the range
    // and are errors.
    EXPECT_EQ(point->Unadvise(3), S_OK); // an empty slot
    EXPECT_EQ(point->Unadvise(6), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->Unadvise(0), CONNECT_E_NOCONNECTION);
    // Slot 3 is the only free one, so the sink refused before now gets cookie 3.
    ASSERT_EQ(point->Advise(sinks[5].get(), &cookie), S_OK);
    EXPECT_EQ(cookie, 3u);

    com::ComPtr<IEnumConnections> connections;
    ASSERT_EQ(point->EnumConnections(connections.put()), S_OK);
    CONNECTDATA data[6];
    ULONG fetched = 0;
    // Six are asked for and five exist, hence S_FALSE with five entries fetched. Each entry
    // carries a reference the caller has to release.
    EXPECT_EQ(connections->Next(6, data, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 5u);
    for (ULONG i = 0; i < fetched; ++i)
        data[i].pUnk->Release();

    // An object that does not implement the events cannot connect.
    const auto manager = newManager();
    // Frees a slot first, so that the refusal below comes from the missing interface and not from
    // the limit of five.
    EXPECT_EQ(point->Unadvise(1), S_OK);
    EXPECT_EQ(point->Advise(manager.get(), &cookie), CONNECT_E_CANNOTCONNECT);
}

// What the registry holds after self-registration through the regsvr tool.
class RegisteredServerTest : public ServerFrameTest {
protected:
    // Registers anew for each test, as every test gets its own fixture object; one test may thus
    // unregister without disturbing the next. A constructor cannot use ASSERT macros, so a failure
    // here is recorded and the test body still runs.
    RegisteredServerTest() { EXPECT_EQ(regsvr("-s"), 0); }
};

TEST_F(RegisteredServerTest, RegistrationWritesEveryClassUnderItsProgId) {
    struct Case {
        const char* progId;
        CLSID clsid;
        const char* description;
    };
    const Case cases[] = {
        {"MirlChartPrefs.TeeChartSetting", CLSID_TeeChartSetting,
         "Utility object for saving and restoring TChart settings"},
        {"MirlChartPrefs.ChartSettingManager", CLSID_ChartSettingManager,
         "ChartSettingManager Object maintains a collection of UserChartSettings"},
        {"MirlChartPrefs.ChartSettingCollection", CLSID_ChartSettingCollection,
         "Holds a collection of chart configurations"},
        {"MirlChartPrefs.UserChartSetting", CLSID_UserChartSetting,
         "Named chart setting whose name is stored in registry and ini file in specified "
         "directory."},
    };
    const std::string library = (testsupport::binDir() / "libMirlChartPrefs.so").string();
    // Stops the test on a size mismatch, because the loop indexes the class table by the position
    // in cases. The table must also keep the same order.
    ASSERT_EQ(PH_PropSettings::mirlChartPrefsModule().classes().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(PH_PropSettings::mirlChartPrefsModule().classes()[i].coclass.clsid, c.clsid);
        const std::string key = "CLSID\\" + com::toString(c.clsid);
        EXPECT_EQ(classesRootValue(std::string(c.progId) + "\\CLSID"), com::toString(c.clsid));
        EXPECT_EQ(classesRootValue(c.progId), c.description);
        EXPECT_EQ(classesRootValue(key), c.description);
        EXPECT_EQ(classesRootValue(key + "\\InprocServer32"), library);
        EXPECT_EQ(classesRootValue(key + "\\InprocServer32", "ThreadingModel"), "Apartment");
        EXPECT_EQ(classesRootValue(key + "\\ProgID"), c.progId);
        EXPECT_EQ(classesRootValue(key + "\\Version"), "1.0");
        EXPECT_EQ(classesRootValue(key + "\\Typelib"), "{78CFC746-E62D-4CFA-B2A6-1AAAC29F727F}");
        EXPECT_FALSE(classesRootKeyExists(key + "\\VersionIndependentProgID"));
    }
    EXPECT_EQ(com::toString(CLSID_ChartSettingManager), "{622535E4-C317-4F8A-85F2-E231DF8EBCBC}");

    EXPECT_EQ(regsvr("-u -s"), 0);
    // Unregistering again with nothing left to remove must still succeed.
    EXPECT_EQ(regsvr("-u -s"), 0);
    EXPECT_FALSE(classesRootKeyExists("MirlChartPrefs.ChartSettingManager"));
    EXPECT_FALSE(classesRootKeyExists("CLSID\\" + com::toString(CLSID_UserChartSetting)));
}

// The server as the viewer meets it: created by ProgID from the shared library, late-bound, its
// errors carrying the class's ProgID as source.
TEST_F(RegisteredServerTest, ClassesAreCreatedByProgIdAndReportWithTheirProgId) {
    const LONG ownLocks = lockCount();
    {
        const auto manager =
            com::createInstance<IChartSettingManager>("MirlChartPrefs.ChartSettingManager");
        const auto disp = manager.query<IDispatch>();
        com::putProperty(disp.get(), "IniFileFolder", com::Variant(folder()));
        const std::vector<com::Variant> args{com::Variant("Wk"), com::Variant(false)};
        const com::Variant setting = com::callMethod(disp.get(), "Create", args);
        // Ends the test unless the result is an object, since the next line reads pdispVal from
        // the variant's union.
        ASSERT_EQ(setting.vt, VT_DISPATCH);
        EXPECT_EQ(com::getProperty(setting.pdispVal, "Name").toString(), "Wk");
        // The first setting named Wk is stored as Wk1.ini in the manager's folder.
        EXPECT_EQ(registeredFile("Wk"), fileIn("Wk1.ini"));
        // One copy of the server's classes: the objects are of the shared layer this test links
        // too, and raise its one lock count.
        EXPECT_TRUE(testsupport::sameClass(
            manager.get(), testsupport::fromClassTable<IChartSettingManager>(
                               PH_PropSettings::mirlChartPrefsModule(), CLSID_ChartSettingManager)
                               .get()));
        EXPECT_GT(lockCount(), ownLocks);

        // Made without a manager, so it has nothing to save. The late-bound call turns the failed
        // result into a com::Error carrying the server's source and description.
        const auto orphan =
            com::createInstance<IUserChartSetting>("MirlChartPrefs.UserChartSetting");
        try {
            com::callMethod(orphan.query<IDispatch>().get(), "Save");
            FAIL() << "an uninitialized setting was saved";
        } catch (const com::Error& e) {
            EXPECT_EQ(e.source(), "MirlChartPrefs.UserChartSetting");
            EXPECT_EQ(std::string(e.what()),
                      "Attempt to write uninitialized chart settings to file");
        }
    }
    // Runs after the block has released its objects, as only a library without living objects can
    // be unloaded.
    CoFreeUnusedLibraries();
}

} // namespace
} // namespace chartprefstest
