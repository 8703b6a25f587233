#include "DataRed/AnnotationImpl.h"
#include "DataRed/MirlReduceModule.h"
#include "DataRed/ReferenceEnergy.h"
#include "DataRed/tests/ServerFixture.h"
#include "DataRed/tests/SpectrumTestSupport.h"
#include "DataRed/tests/TestOwner.h"
#include "platform/com/Activation.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/registry/Registry.h"
#include "platform/testsupport/Shipped.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>

namespace mirl::testing {
namespace {

class ServerFrameTest : public ServerTest {};

// Every key and value under a key, as "path|name=value" lines.
void dump(HKEY root, const std::string& path, std::map<std::string, std::string>& out) {
    reg::Key key;
    if (key.open(root, path) != ERROR_SUCCESS)
        return;
    std::string name;
    for (DWORD i = 0; RegEnumValue(key.get(), i, &name) == ERROR_SUCCESS; ++i) {
        std::string value;
        reg::getString(key.get(), name, &value);
        out[path + "|" + name] = value;
    }
    std::vector<std::string> children;
    for (DWORD i = 0; RegEnumKeyEx(key.get(), i, &name) == ERROR_SUCCESS; ++i)
        children.push_back(name);
    for (const auto& child : children)
        dump(root, path.empty() ? child : path + "\\" + child, out);
}

std::map<std::string, std::string> classesRoot() {
    std::map<std::string, std::string> all;
    dump(HKEY_CLASSES_ROOT, "", all);
    return all;
}

std::string classesDefault(const std::string& path) {
    reg::Key key;
    std::string value;
    if (key.open(HKEY_CLASSES_ROOT, path) == ERROR_SUCCESS)
        reg::getString(key.get(), "", &value);
    return value;
}

TEST_F(ServerFrameTest, ChildOnlyClassesHaveNoFactory) {
    com::ComPtr<IClassFactory> factory;
    EXPECT_EQ(mirlReduceModule().getClassObject(CLSID_PropertyList, IClassFactory::uuid,
                                                factory.putVoid()),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(mirlReduceModule().getClassObject(CLSID_AnnotationCollection, IClassFactory::uuid,
                                                factory.putVoid()),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(mirlReduceModule().getClassObject(CLSID_Annotation, IClassFactory::uuid, nullptr),
              E_POINTER);
}

TEST_F(ServerFrameTest, OwnedClassesRefuseAggregation) {
    com::ComPtr<IClassFactory> factory;
    ASSERT_EQ(
        mirlReduceModule().getClassObject(CLSID_Annotation, IClassFactory::uuid, factory.putVoid()),
        S_OK);
    auto outer = createAnnotation();
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory->CreateInstance(outer.get(), IUnknown::uuid, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IClassFactory::uuid, &out), E_NOINTERFACE);
    EXPECT_EQ(factory->CreateInstance(nullptr, IAnnotation::uuid, nullptr), E_POINTER);
}

TEST_F(ServerFrameTest, LockServerHoldsTheModule) {
    com::ComPtr<IClassFactory> factory;
    mirlReduceModule().getClassObject(CLSID_Annotation, IClassFactory::uuid, factory.putVoid());
    EXPECT_EQ(mirlReduceModule().canUnloadNow(), S_OK);
    factory->LockServer(1);
    EXPECT_EQ(mirlReduceModule().canUnloadNow(), S_FALSE);
    factory->LockServer(0);
    EXPECT_EQ(mirlReduceModule().canUnloadNow(), S_OK);
}

TEST_F(ServerFrameTest, RegistrationWritesTheKeysOnceAndUnregistrationRemovesThem) {
    ASSERT_EQ(mirlReduceModule().registerServer(), S_OK);
    const auto first = classesRoot();
    ASSERT_EQ(mirlReduceModule().registerServer(), S_OK);
    EXPECT_EQ(classesRoot(), first);

    const std::string clsid = "CLSID\\" + com::toString(CLSID_Annotation);
    EXPECT_EQ(classesDefault(clsid), "TAnnotationImpl");
    EXPECT_EQ(classesDefault(clsid + "\\InprocServer32"), mirlReduceModule().libraryPath());
    EXPECT_EQ(first.at(clsid + "\\InprocServer32|ThreadingModel"), "Apartment");
    EXPECT_EQ(classesDefault(clsid + "\\ProgID"), "MirlReduce.Annotation");
    EXPECT_EQ(classesDefault(clsid + "\\Version"), "1.0");
    EXPECT_EQ(classesDefault(clsid + "\\Typelib"), "{E64D77E0-176A-11D3-9BB3-000000000000}");
    EXPECT_EQ(classesDefault("MirlReduce.Annotation"), "TAnnotationImpl");
    EXPECT_EQ(classesDefault("MirlReduce.Annotation\\CLSID"), com::toString(CLSID_Annotation));
    EXPECT_EQ(classesDefault("CLSID\\" + com::toString(CLSID_PropertyList)), "");

    ASSERT_EQ(mirlReduceModule().unregisterServer(), S_OK);
    EXPECT_EQ(classesDefault(clsid), "");
    EXPECT_EQ(classesDefault("MirlReduce.Annotation\\CLSID"), "");
    EXPECT_EQ(mirlReduceModule().unregisterServer(), S_OK); // nothing left to remove
}

TEST_F(ServerFrameTest, ErrorSourceIsTheRegisteredProgId) {
    auto raise = [] {
        return com::guard(IAnnotation::uuid, CLSID_Annotation,
                          []() -> HRESULT { throw Exception("boom"); });
    };
    EXPECT_EQ(raise(), DISP_E_EXCEPTION);
    EXPECT_EQ(com::takeErrorInfo().source, ""); // not registered yet
    mirlReduceModule().registerServer();
    EXPECT_EQ(raise(), DISP_E_EXCEPTION);
    const auto info = com::takeErrorInfo();
    EXPECT_EQ(info.source, "MirlReduce.Annotation");
    EXPECT_EQ(info.description, "boom");
    EXPECT_EQ(info.iid, IAnnotation::uuid);
}

TEST_F(ServerFrameTest, ReferenceEnergyFromTheConfiguration) {
    struct Case {
        const char* text; // null: no value
        DWORD type;
        double expected;
    };
    const Case cases[] = {
        {nullptr, REG_SZ, 1486.6},
        {"1253.6", REG_SZ, 1253.6},
        {" 1253.6 ", REG_SZ, 1253.6},
        {"", REG_SZ, 1486.6},
        {"abc", REG_SZ, 1486.6},
        {"1253.6eV", REG_SZ, 1486.6},
        {"1253,6", REG_SZ, 1486.6},
        {"x", REG_DWORD, 1486.6},
        // a value that is not a finite number takes the default
        {"nan", REG_SZ, 1486.6},
        {"inf", REG_SZ, 1486.6},
        {"-inf", REG_SZ, 1486.6},
        {"1e999", REG_SZ, 1486.6},
    };
    EXPECT_DOUBLE_EQ(ReadReferenceEnergy(), 1486.6); // no configuration key at all
    for (const auto& c : cases) {
        reg::Key key;
        ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Norvane\\Veltro\\Configuration"),
                  ERROR_SUCCESS);
        RegDeleteValue(key.get(), "ReferenceEnergy");
        if (c.text && c.type == REG_SZ)
            reg::setString(key.get(), "ReferenceEnergy", c.text);
        if (c.text && c.type == REG_DWORD)
            reg::setDword(key.get(), "ReferenceEnergy", 1253);
        EXPECT_DOUBLE_EQ(ReadReferenceEnergy(), c.expected) << (c.text ? c.text : "(none)");
    }
}

// The server as a client meets it: registered by the regsvr tool into a private registry and
// created by ProgID from the shared library.
TEST_F(ServerFrameTest, RegisteredLibraryCreatesAnnotationsByProgId) {
    const auto bin = testsupport::binDir();
    const std::string command =
        (bin / "regsvr").string() + " -s " + (bin / "libMirlReduce.so").string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    const CLSID clsid = com::clsidFromProgId("MirlReduce.Annotation");
    EXPECT_EQ(clsid, CLSID_Annotation);
    EXPECT_EQ(com::inprocServerPath(clsid), (bin / "libMirlReduce.so").string());
    const LONG ownLocks = lockCount();
    {
        auto annotation = com::createInstance<IAnnotation>("MirlReduce.Annotation");
        LONG fontSize = 0;
        EXPECT_EQ(annotation->get_FontSize(&fontSize), S_OK);
        EXPECT_EQ(fontSize, 10);
        auto disp = annotation.query<IDispatch>();
        com::putProperty(disp.get(), "Name", com::Variant("O 1s"));
        EXPECT_EQ(com::getProperty(disp.get(), "Name").toString(), "O 1s");
        // One copy of the server's classes: the object is of the shared layer this test links
        // too, and raises its one lock count.
        EXPECT_TRUE(testsupport::sameClass(
            annotation.get(),
            testsupport::fromClassTable<IAnnotation>(mirlReduceModule(), CLSID_Annotation).get()));
        EXPECT_GT(lockCount(), ownLocks);
    }
    // Every registered class of the table is creatable from the library by its ProgID.
    for (const auto& entry : mirlReduceModule().classes()) {
        if (entry.progId.empty())
            continue;
        com::ComPtr<IUnknown> object;
        EXPECT_NO_THROW(object = com::createInstance<IUnknown>(entry.progId)) << entry.progId;
        EXPECT_TRUE(object) << entry.progId;
        EXPECT_TRUE(object.query<IDispatch>()) << entry.progId;
    }
    {
        // Loading the library installed the DOS-era import and the fitting window.
        auto engine = com::createInstance<IDataReductionEngine>("MirlReduce.DataReductionEngine");
        com::ComPtr<IEDoc> document;
        EXPECT_EQ(engine->ImportSpectra(com::Bstr("/nonexistent/f.mrs").get(), FileTypeRavude1,
                                        document.put()),
                  DISP_E_EXCEPTION);
        EXPECT_NE(com::takeErrorInfo().description, "");
        auto counts = longArray(std::vector<LONG>(11, 100));
        SAFEARRAY* psa = counts.get();
        com::ComPtr<ISpectrumDataset> spectrum;
        ASSERT_EQ(engine->CreateSpectrumDataset(100.0, 0.5, 11, 1, 10, 1, com::Bstr("raw").get(),
                                                &psa, spectrum.put()),
                  S_OK);
        com::ComPtr<ICompositionGroup> group;
        EXPECT_EQ(spectrum->PerformPeakFit(8, 5, 2, 1, BckLinear, VARIANT_FALSE, 10, 0, 0, 200,
                                           group.put()),
                  DISP_E_EXCEPTION);
        // The window is there; it needs the application's thread, which this test has not.
        EXPECT_EQ(com::takeErrorInfo().description,
                  "PerformPeakFit: the fitting window needs the application's user-interface "
                  "thread");
    }
    CoFreeUnusedLibraries();

    const std::string unregister =
        (bin / "regsvr").string() + " -u -s " + (bin / "libMirlReduce.so").string();
    ASSERT_EQ(std::system(unregister.c_str()), 0);
    CLSID none;
    EXPECT_EQ(CLSIDFromProgID(u"MirlReduce.Annotation", &none), CO_E_CLASSSTRING);
}

} // namespace
} // namespace mirl::testing
