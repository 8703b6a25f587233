#include "DataRed/DataReductionEngineImpl.h"
#include "DataRed/tests/ServerFixture.h"
#include "DataRed/tests/SpectrumTestSupport.h"
#include "common/Exception.h"
#include "platform/com/Dispatch.h"
#include "platform/registry/Registry.h"

#include <gtest/gtest.h>

namespace mirl::testing {
namespace {

// The tests install imports of their own; the process's import comes back after each.
class DataReductionEngineTest : public ServerTest {
protected:
    void TearDown() override {
        setSpectraImport(m_installed);
        ServerTest::TearDown();
    }

private:
    std::shared_ptr<TSpectraImport> m_installed = spectraImport();
};

// An import that answers as it is told, recording what it was asked.
class ScriptedImport final : public TSpectraImport {
public:
    DosFileKind kind = DosFileKind::MultiRegion;
    ImportErrorList errorsToReport;
    const char* fatal = nullptr;
    std::vector<std::string> calls;

    DosFileKind ImportFile(const std::string& path) override {
        calls.push_back("kind " + path);
        return kind;
    }
    void ImportMultiRegionFile(IDataReductionEngine* engine, const std::string& path,
                               com::ComPtr<IEDoc>& document, ImportErrorList& errors) override {
        run("multi-region " + path, engine, document, errors);
    }
    void ImportDepthProfile(IDataReductionEngine* engine, const std::string& path,
                            com::ComPtr<IEDoc>& document, ImportErrorList& errors) override {
        run("depth profile " + path, engine, document, errors);
    }

private:
    void run(const std::string& call, IDataReductionEngine* engine, com::ComPtr<IEDoc>& document,
             ImportErrorList& errors) {
        calls.push_back(call);
        EXPECT_TRUE(engine);
        if (fatal)
            throw Exception(fatal);
        document = createDocument();
        errors.insert(errors.end(), errorsToReport.begin(), errorsToReport.end());
    }
};

TEST_F(DataReductionEngineTest, CreateSpectrumDatasetBindsTheGivenValues) {
    auto engine = createEngine();
    auto counts = longArray({5, 6, 7});
    SAFEARRAY* psa = counts.get();
    com::ComPtr<ISpectrumDataset> dataset;
    ASSERT_EQ(engine->CreateSpectrumDataset(280.0, 0.1, 3, 2, 100, 4, com::Bstr("acquired").get(),
                                            &psa, dataset.put()),
              S_OK);
    EXPECT_EQ(countsOf(dataset.get()), (std::vector<LONG>{5, 6, 7}));
    auto disp = dataset.query<IDispatch>();
    EXPECT_EQ(com::getProperty(disp.get(), "History").toString(), "acquired");
    EXPECT_EQ(com::getProperty(disp.get(), "Npts").lVal, 3);
    EXPECT_EQ(com::getProperty(disp.get(), "LowBe").dblVal, 280.0);
    EXPECT_EQ(com::getProperty(disp.get(), "DBe").dblVal, 0.1);
    EXPECT_EQ(com::getProperty(disp.get(), "NScans").lVal, 2);
    EXPECT_EQ(com::getProperty(disp.get(), "DwellMs").lVal, 100);
    EXPECT_EQ(com::getProperty(disp.get(), "Resolution").lVal, 4);
    // The caller keeps its array.
    EXPECT_EQ(elementsOf<LONG>(counts.get()), (std::vector<LONG>{5, 6, 7}));
}

TEST_F(DataReductionEngineTest, CreateSpectrumDatasetFailuresLeaveNoDataset) {
    auto engine = createEngine();
    auto counts = longArray({5, 6});
    SAFEARRAY* psa = counts.get();
    const LONG before = lockCount();
    com::ComPtr<ISpectrumDataset> dataset;
    EXPECT_EQ(engine->CreateSpectrumDataset(0, 0.1, 3, 1, 1, 1, nullptr, &psa, dataset.put()),
              DISP_E_EXCEPTION);
    const auto info = com::takeErrorInfo();
    EXPECT_EQ(info.description, "BindToData: buffer size doesn't match Npts argument");
    EXPECT_EQ(info.iid, ISpectrumDataset::uuid);
    EXPECT_FALSE(dataset);
    EXPECT_EQ(lockCount(), before);

    EXPECT_EQ(engine->CreateSpectrumDataset(0, 0.1, 2, 1, 1, 1, nullptr, nullptr, dataset.put()),
              DISP_E_EXCEPTION);
    EXPECT_EQ(com::takeErrorInfo().description, "BindToData: Invalid arguments");

    auto held = datasetWith({1, 2});
    ISpectrumDataset* slot = held.get();
    EXPECT_EQ(engine->CreateSpectrumDataset(0, 0.1, 2, 1, 1, 1, nullptr, &psa, &slot),
              E_INVALIDARG);
    EXPECT_EQ(slot, held.get());
    EXPECT_EQ(engine->CreateSpectrumDataset(0, 0.1, 2, 1, 1, 1, nullptr, &psa, nullptr),
              E_INVALIDARG);
}

TEST_F(DataReductionEngineTest, MembersNotProvidedSetNoErrorInformation) {
    auto engine = createEngine();
    SAFEARRAY* none = nullptr;
    com::ComPtr<IXRaySatelliteGroup> group;
    EXPECT_EQ(engine->LoadFromTables(), E_NOTIMPL);
    EXPECT_EQ(engine->SaveToTables(), E_NOTIMPL);
    EXPECT_EQ(engine->LoadFromRavudeFile(com::Bstr("x.mrs").get(), &none), E_NOTIMPL);
    EXPECT_FALSE(com::takeErrorInfo().present);
    EXPECT_EQ(none, nullptr);
}

TEST_F(DataReductionEngineTest, SatelliteGroupCreators) {
    auto engine = createEngine();
    com::ComPtr<IXRaySatelliteGroup> builtin;
    ASSERT_EQ(engine->CreateBuiltinSatelliteGroup(SrcAl, builtin.put()), S_OK);
    com::Bstr text;
    ASSERT_EQ(builtin->Serialize(&text), S_OK);

    com::ComPtr<IXRaySatelliteGroup> parsed;
    ASSERT_EQ(engine->CreateSatelliteGroupFromString(text.get(), parsed.put()), S_OK);
    com::Bstr again;
    parsed->Serialize(&again);
    EXPECT_EQ(again.str(), text.str());

    com::ComPtr<IXRaySatelliteGroup> empty;
    ASSERT_EQ(engine->CreateSatelliteGroup(com::Bstr("Al").get(), 1486.6, FilterModeNone, 0, 1,
                                           empty.put()),
              S_OK);
    com::ComPtr<IXRaySatelliteGroup> bad;
    EXPECT_EQ(engine->CreateSatelliteGroupFromString(com::Bstr("nonsense").get(), bad.put()),
              DISP_E_EXCEPTION);
    EXPECT_EQ(com::takeErrorInfo().iid, IDataReductionEngine::uuid);
    EXPECT_FALSE(bad);
    EXPECT_EQ(engine->CreateBuiltinSatelliteGroup(EnumXraySources(99), bad.put()), E_INVALIDARG);
    EXPECT_EQ(engine->CreateBuiltinSatelliteGroup(SrcAl, nullptr), E_POINTER);
}

TEST_F(DataReductionEngineTest, PackingMembersAndTheirErrors) {
    auto engine = createEngine();
    auto disp = engine.query<IDispatch>();
    const auto packed = com::callMethod(
        disp.get(), "ArrayToDAO",
        std::vector<com::Variant>{com::Variant::fromArray(longArray({1, 2, 3}, 1).detach())});
    ASSERT_EQ(packed.vt, VT_BSTR);
    EXPECT_EQ(SysStringByteLen(packed.bstrVal), 12u);

    SAFEARRAY* out = nullptr;
    ASSERT_EQ(engine->DAOToArray(packed.bstrVal, VT_I4, &out), S_OK);
    EXPECT_EQ(elementsOf<LONG>(out), (std::vector<LONG>{1, 2, 3}));
    SafeArrayDestroy(out);

    for (const LONG vtType : {LONG(8), LONG(17)}) {
        EXPECT_EQ(engine->DAOToArray(packed.bstrVal, vtType, &out), DISP_E_EXCEPTION);
        const auto info = com::takeErrorInfo();
        EXPECT_EQ(info.description, "DAOToArray: element type not supported");
        EXPECT_EQ(info.iid, IDataReductionEngine::uuid);
    }
    com::Variant single(LONG(4));
    BSTR text = nullptr;
    EXPECT_EQ(engine->ArrayToDAO(&single, &text), E_INVALIDARG);
    EXPECT_FALSE(com::takeErrorInfo().present);
}

TEST_F(DataReductionEngineTest, ImportSpectraReadsOnlyTheDosKinds) {
    auto engine = createEngine();
    auto import = std::make_shared<ScriptedImport>();
    setSpectraImport(import);
    for (const auto type : {FileTypeRavude2, FileTypeHP, EnumImportFileTypes(7)}) {
        com::ComPtr<IEDoc> document;
        EXPECT_EQ(engine->ImportSpectra(com::Bstr("/no/such.mrs").get(), type, document.put()),
                  DISP_E_EXCEPTION);
        const auto info = com::takeErrorInfo();
        EXPECT_EQ(info.description, "ImportSpectra: Only able to read type Ravude1 at present");
        EXPECT_EQ(info.iid, IDataReductionEngine::uuid);
        EXPECT_FALSE(document);
    }
    EXPECT_TRUE(import->calls.empty()); // nothing was read
    EXPECT_EQ(engine->ImportSpectra(com::Bstr("a").get(), FileTypeRavude1, nullptr), E_POINTER);
}

TEST_F(DataReductionEngineTest, ImportSpectraRunsTheImportByKind) {
    struct Case {
        EnumImportFileTypes type;
        DosFileKind kind;
        std::vector<std::string> calls;
        HRESULT expected;
    };
    const Case cases[] = {
        {FileTypeRavude1, DosFileKind::DepthProfile, {"multi-region f.mrs"}, S_OK},
        {FileTypeUnspecified, DosFileKind::MultiRegion, {"kind f.mrs", "multi-region f.mrs"}, S_OK},
        {FileTypeUnspecified,
         DosFileKind::DepthProfile,
         {"kind f.mrs", "depth profile f.mrs"},
         S_OK},
        {FileTypeUnspecified, DosFileKind::Other, {"kind f.mrs"}, DISP_E_EXCEPTION},
    };
    auto engine = createEngine();
    for (const auto& c : cases) {
        auto import = std::make_shared<ScriptedImport>();
        import->kind = c.kind;
        setSpectraImport(import);
        com::ComPtr<IEDoc> document;
        EXPECT_EQ(engine->ImportSpectra(com::Bstr("f.mrs").get(), c.type, document.put()),
                  c.expected);
        EXPECT_EQ(import->calls, c.calls);
        EXPECT_EQ(bool(document), SUCCEEDED(c.expected));
        if (FAILED(c.expected)) {
            EXPECT_EQ(com::takeErrorInfo().description,
                      "ImportSpectra: Only able to read type Ravude1 at present");
        }
    }
}

TEST_F(DataReductionEngineTest, ImportSpectraReportsCollectedAndFatalErrors) {
    auto engine = createEngine();
    auto import = std::make_shared<ScriptedImport>();
    import->errorsToReport = {"Region C1s has no data", "Region O1s has no data"};
    setSpectraImport(import);
    com::ComPtr<IEDoc> document;
    EXPECT_EQ(engine->ImportSpectra(com::Bstr("f.mrs").get(), FileTypeRavude1, document.put()),
              ImportErrorsResult);
    EXPECT_EQ(ImportErrorsResult, HRESULT(0x80040001u));
    auto info = com::takeErrorInfo();
    EXPECT_EQ(info.description, "Errors encountered importing file:\n"
                                "Region C1s has no data\r\nRegion O1s has no data\r\n");
    EXPECT_EQ(info.iid, IDataReductionEngine::uuid);
    EXPECT_FALSE(document);

    import->errorsToReport.clear();
    import->fatal = "Ravude Import: Error opening file f.mrs";
    EXPECT_EQ(engine->ImportSpectra(com::Bstr("f.mrs").get(), FileTypeRavude1, document.put()),
              DISP_E_EXCEPTION);
    EXPECT_EQ(com::takeErrorInfo().description, "Ravude Import: Error opening file f.mrs");
}

TEST_F(DataReductionEngineTest, ImportSpectraWithoutTheImportIsNotServed) {
    setSpectraImport(nullptr); // only the server library installs the DOS-era import
    auto engine = createEngine();
    com::ComPtr<IEDoc> document;
    EXPECT_EQ(engine->ImportSpectra(com::Bstr("f.mrs").get(), FileTypeUnspecified, document.put()),
              E_NOTIMPL);
}

void registerServer(const std::string& progId, const std::string& clsid, const std::string& path) {
    reg::Key key;
    ASSERT_EQ(key.create(HKEY_CLASSES_ROOT, progId + "\\Clsid"), ERROR_SUCCESS);
    reg::setString(key.get(), "", clsid);
    reg::Key inproc;
    ASSERT_EQ(inproc.create(HKEY_CLASSES_ROOT, "CLSID\\" + clsid + "\\InprocServer32"),
              ERROR_SUCCESS);
    reg::setString(inproc.get(), "", path);
}

TEST_F(DataReductionEngineTest, LookupServerSplitsTheRegisteredPath) {
    const std::string clsid = "{0A1B2C3D-0000-4000-8000-00000000000A}";
    struct Case {
        const char* path;
        const char* folder;
    };
    const Case cases[] = {
        {"/opt/veltro/bin/libViewer.so", "/opt/veltro/bin/"},
        {"libViewer.so", ""},
        {"/libViewer.so", "/"},
    };
    auto engine = createEngine();
    com::ComPtr<ILookupInProcServer> lookup;
    ASSERT_EQ(engine->QueryInterface(ILookupInProcServer::uuid, lookup.putVoid()), S_OK);
    for (const auto& c : cases) {
        registerServer("VoviZadive.ViewCtl", clsid, c.path);
        BSTR folder = nullptr;
        BSTR file = nullptr;
        ASSERT_EQ(lookup->LookupServer(com::Bstr("VoviZadive.ViewCtl").get(), &folder, &file),
                  S_OK);
        EXPECT_EQ(com::Bstr::attach(folder).str(), c.folder) << c.path;
        EXPECT_EQ(com::Bstr::attach(file).str(), c.path);
    }
}

TEST_F(DataReductionEngineTest, LookupServerFailuresLeaveTheOutputs) {
    auto engine = createEngine();
    com::ComPtr<ILookupInProcServer> lookup;
    ASSERT_EQ(engine->QueryInterface(ILookupInProcServer::uuid, lookup.putVoid()), S_OK);
    // A ProgID whose class has no InprocServer32 key.
    reg::Key key;
    ASSERT_EQ(key.create(HKEY_CLASSES_ROOT, "Half.Registered\\Clsid"), ERROR_SUCCESS);
    reg::setString(key.get(), "", "{0A1B2C3D-0000-4000-8000-00000000000B}");
    com::Bstr held("held");
    for (const char* progId : {"No.Such.Server", "Half.Registered", ""}) {
        BSTR folder = held.get();
        BSTR file = held.get();
        EXPECT_EQ(lookup->LookupServer(com::Bstr(progId).get(), &folder, &file), E_FAIL) << progId;
        EXPECT_EQ(folder, held.get());
        EXPECT_EQ(file, held.get());
        EXPECT_FALSE(com::takeErrorInfo().present);
    }
    BSTR out = nullptr;
    EXPECT_EQ(lookup->LookupServer(com::Bstr("x").get(), nullptr, &out), E_POINTER);
    EXPECT_EQ(lookup->LookupServer(com::Bstr("x").get(), &out, nullptr), E_POINTER);

    // A value that is not text is an error of the engine.
    reg::Key typed;
    ASSERT_EQ(typed.create(HKEY_CLASSES_ROOT, "Typed.Server\\Clsid"), ERROR_SUCCESS);
    reg::setDword(typed.get(), "", 7);
    BSTR folder = nullptr;
    EXPECT_EQ(lookup->LookupServer(com::Bstr("Typed.Server").get(), &folder, &out),
              DISP_E_EXCEPTION);
    EXPECT_EQ(com::takeErrorInfo().iid, IDataReductionEngine::uuid);
}

TEST_F(DataReductionEngineTest, EngineServesBothInterfacesAndAggregates) {
    auto engine = createEngine();
    com::ComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(engine->QueryInterface(ISupportErrorInfo::uuid, support.putVoid()), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IDataReductionEngine::uuid), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(ILookupInProcServer::uuid), S_FALSE);
    auto disp = engine.query<IDispatch>();
    EXPECT_EQ(com::dispIdOf(disp.get(), "ImportSpectra"), 7);

    // Aggregated inside an outer object, the engine forwards its references to it.
    auto outer = createDocument();
    com::ComPtr<IUnknown> inner;
    ASSERT_EQ(com::createAggregatable<TDataReductionEngineImpl>(outer.get(), IUnknown::uuid,
                                                                inner.putVoid()),
              S_OK);
    com::ComPtr<IDataReductionEngine> aggregated;
    ASSERT_EQ(inner->QueryInterface(IDataReductionEngine::uuid, aggregated.putVoid()), S_OK);
    EXPECT_EQ(aggregated->LoadFromTables(), E_NOTIMPL);
    EXPECT_EQ(com::createAggregatable<TDataReductionEngineImpl>(
                  outer.get(), IDataReductionEngine::uuid, aggregated.putVoid()),
              CLASS_E_NOAGGREGATION);
}

} // namespace
} // namespace mirl::testing
