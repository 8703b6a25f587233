// The classes of spectra, documents and the engine in the server's class table: registration,
// creation through the factories and, from the registered library, by ProgID.
#include "DataRed/MirlReduceModule.h"
#include "DataRed/tests/ServerFixture.h"
#include "DataRed/tests/SpectrumTestSupport.h"
#include "platform/com/Activation.h"
#include "platform/com/Dispatch.h"
#include "platform/registry/Registry.h"
#include "platform/testsupport/Shipped.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace mirl::testing {
namespace {

class ClassTableTest : public ServerTest {};

std::string defaultValue(const std::string& path) {
    reg::Key key;
    std::string value;
    if (key.open(HKEY_CLASSES_ROOT, path) == ERROR_SUCCESS)
        reg::getString(key.get(), "", &value);
    return value;
}

bool keyExists(const std::string& path) {
    reg::Key key;
    return key.open(HKEY_CLASSES_ROOT, path) == ERROR_SUCCESS;
}

TEST_F(ClassTableTest, RowsComeInTheOrderOfTheTable) {
    std::vector<std::string> names;
    for (const auto& entry : mirlReduceModule().classes())
        names.emplace_back(entry.coclass.name);
    auto position = [&](const std::string& name) {
        return std::find(names.begin(), names.end(), name) - names.begin();
    };
    EXPECT_EQ(position("DataReductionEngine"), 0);
    EXPECT_LT(position("DataReductionEngine"), position("SpectrumDataset"));
    EXPECT_EQ(position("SpectrumDataset") + 1, position("SpectrumDataset2"));
    EXPECT_LT(position("SpectrumDataset2"), position("EDoc"));
    EXPECT_LT(position("EDoc"), position("Annotation"));
}

TEST_F(ClassTableTest, RegistrationWritesTheDatasetEngineAndDocumentKeys) {
    ASSERT_EQ(mirlReduceModule().registerServer(), S_OK);
    struct Case {
        const CLSID& clsid;
        const char* progId;
        const char* description;
    };
    const Case cases[] = {
        {CLSID_DataReductionEngine, "MirlReduce.DataReductionEngine",
         "Top level object of data reduction object hierarchy"},
        {CLSID_SpectrumDataset, "MirlReduce.SpectrumDataset", "TSpectrumDatasetImpl"},
        {CLSID_EDoc, "MirlReduce.EDoc", "TEDocImpl"},
    };
    for (const auto& c : cases) {
        const std::string key = "CLSID\\" + com::toString(c.clsid);
        EXPECT_EQ(defaultValue(key), c.description) << c.progId;
        EXPECT_EQ(defaultValue(key + "\\InprocServer32"), mirlReduceModule().libraryPath());
        EXPECT_EQ(defaultValue(key + "\\ProgID"), c.progId);
        EXPECT_EQ(defaultValue(std::string(c.progId) + "\\CLSID"), com::toString(c.clsid));
        EXPECT_EQ(defaultValue(c.progId), c.description);
    }
    EXPECT_FALSE(keyExists("CLSID\\" + com::toString(CLSID_SpectrumDataset2)));
    EXPECT_FALSE(keyExists("CLSID\\" + com::toString(CLSID_DatasetCollection)));

    ASSERT_EQ(mirlReduceModule().unregisterServer(), S_OK);
    for (const auto& c : cases) {
        EXPECT_FALSE(keyExists("CLSID\\" + com::toString(c.clsid))) << c.progId;
        EXPECT_FALSE(keyExists(c.progId));
    }
}

TEST_F(ClassTableTest, FactoriesCreateTheirClassesAndRefuseChildren) {
    struct Case {
        const CLSID& clsid;
        const IID& iid;
    };
    const Case cases[] = {
        {CLSID_DataReductionEngine, IDataReductionEngine::uuid},
        {CLSID_DataReductionEngine, ILookupInProcServer::uuid},
        {CLSID_SpectrumDataset, ISpectrumDataset::uuid},
        {CLSID_SpectrumDataset, ISpectrumDataset2::uuid},
        {CLSID_SpectrumDataset2, ISpectrumDataset2::uuid},
        {CLSID_EDoc, IEDoc::uuid},
    };
    const LONG before = lockCount();
    for (const auto& c : cases) {
        com::ComPtr<IClassFactory> factory;
        ASSERT_EQ(
            mirlReduceModule().getClassObject(c.clsid, IClassFactory::uuid, factory.putVoid()),
            S_OK);
        com::ComPtr<IUnknown> object;
        ASSERT_EQ(factory->CreateInstance(nullptr, c.iid, object.putVoid()), S_OK);
        EXPECT_TRUE(object);
        EXPECT_EQ(mirlReduceModule().canUnloadNow(), S_FALSE);
    }
    EXPECT_EQ(lockCount(), before);

    com::ComPtr<IClassFactory> factory;
    EXPECT_EQ(mirlReduceModule().getClassObject(CLSID_DatasetCollection, IClassFactory::uuid,
                                                factory.putVoid()),
              CLASS_E_CLASSNOTAVAILABLE);
    ASSERT_EQ(mirlReduceModule().getClassObject(CLSID_SpectrumDataset, IClassFactory::uuid,
                                                factory.putVoid()),
              S_OK);
    auto outer = createDocument();
    com::ComPtr<IUnknown> object;
    EXPECT_EQ(factory->CreateInstance(outer.get(), IUnknown::uuid, object.putVoid()),
              CLASS_E_NOAGGREGATION);
}

// The server as its clients meet it: registered by the regsvr tool and created by ProgID from
// the shared library; a clone made there finds the library's own engine.
TEST_F(ClassTableTest, RegisteredLibraryCreatesSpectraEnginesAndDocumentsByProgId) {
    const auto bin = testsupport::binDir();
    const std::string command =
        (bin / "regsvr").string() + " -s " + (bin / "libMirlReduce.so").string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const LONG ownLocks = lockCount();
    {
        auto engine = com::createInstance<IDataReductionEngine>("MirlReduce.DataReductionEngine");
        auto counts = longArray({1, 2, 3});
        SAFEARRAY* psa = counts.get();
        com::ComPtr<ISpectrumDataset> dataset;
        ASSERT_EQ(engine->CreateSpectrumDataset(280, 0.1, 3, 1, 1, 1, com::Bstr("h").get(), &psa,
                                                dataset.put()),
                  S_OK);
        com::ComPtr<ISpectrumDataset> copy;
        ASSERT_EQ(dataset->Clone(copy.put()), S_OK);
        EXPECT_EQ(countsOf(copy.get()), (std::vector<LONG>{1, 2, 3}));

        auto document = com::createInstance<IEDoc>("MirlReduce.EDoc");
        com::ComPtr<IDatasetCollection> datasets;
        ASSERT_EQ(document->get_Datasets(datasets.put()), S_OK);
        ASSERT_EQ(datasets->Add(copy.get()), S_OK);
        auto spectrum = com::createInstance<ISpectrumDataset2>("MirlReduce.SpectrumDataset");
        auto disp = spectrum.query<IDispatch>();
        com::putProperty(disp.get(), "SpotType", com::Variant(LONG(2)));
        EXPECT_EQ(com::getProperty(disp.get(), "SpotType").lVal, 2);
        // One copy of the server's classes: they are of the shared layer this test links too,
        // and raise its one lock count.
        EXPECT_TRUE(
            testsupport::sameClass(engine.get(), testsupport::fromClassTable<IDataReductionEngine>(
                                                     mirlReduceModule(), CLSID_DataReductionEngine)
                                                     .get()));
        EXPECT_GT(lockCount(), ownLocks);
    }
    CoFreeUnusedLibraries();
    const std::string unregister =
        (bin / "regsvr").string() + " -u -s " + (bin / "libMirlReduce.so").string();
    ASSERT_EQ(std::system(unregister.c_str()), 0);
    CLSID none;
    EXPECT_EQ(CLSIDFromProgID(u"MirlReduce.SpectrumDataset", &none), CO_E_CLASSSTRING);
}

} // namespace
} // namespace mirl::testing
