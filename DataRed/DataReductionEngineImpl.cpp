#include "DataRed/DataReductionEngineImpl.h"

#include "DataRed/DaoArrays.h"
#include "DataRed/SpectrumDatasetImpl.h"
#include "DataRed/XRaySatelliteGroupImpl.h"
#include "common/Exception.h"
#include "platform/com/Bstr.h"
#include "platform/registry/TRegistry.h"

#include <filesystem>
#include <mutex>

namespace mirl {

namespace {

constexpr const char* OnlyRavude1Message =
    "ImportSpectra: Only able to read type Ravude1 at present";

std::mutex s_importMutex;
std::shared_ptr<TSpectraImport> s_import; // installed by the server library when it loads

} // namespace

std::shared_ptr<TSpectraImport> spectraImport() {
    std::lock_guard guard(s_importMutex);
    return s_import;
}

void setSpectraImport(std::shared_ptr<TSpectraImport> import) {
    std::lock_guard guard(s_importMutex);
    s_import = std::move(import);
}

std::string importErrorsMessage(const ImportErrorList& errors) {
    std::string list;
    for (const auto& line : errors)
        list += line + "\r\n";
    return "Errors encountered importing file:\n" + list;
}

std::string folderOf(const std::string& path) {
    const auto last = path.find_last_of(std::filesystem::path::preferred_separator);
    return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

// ---- IDataReductionEngine ----------------------------------------------------------------------

HRESULT TDataReductionEngineImpl::LoadFromTables() {
    return E_NOTIMPL;
}

HRESULT TDataReductionEngineImpl::SaveToTables() {
    return E_NOTIMPL;
}

HRESULT TDataReductionEngineImpl::LoadFromRavudeFile(BSTR, SAFEARRAY**) {
    return E_NOTIMPL;
}

HRESULT TDataReductionEngineImpl::CreateSpectrumDataset(double LowBe, double DBe, LONG Npts,
                                                        LONG NScans, LONG DwellMs, LONG Resolution,
                                                        BSTR History, SAFEARRAY** Data,
                                                        ISpectrumDataset** Value) {
    return guarded([&]() -> HRESULT {
        if (!Value || *Value)
            return E_INVALIDARG;
        CComOwnedObject<TSpectrumDatasetImpl>* dataset = nullptr;
        if (const HRESULT hr = CComOwnedObject<TSpectrumDatasetImpl>::CreateInstance(&dataset);
            FAILED(hr))
            return hr;
        com::ComPtr<ISpectrumDataset> result;
        if (const HRESULT hr = com::queryNew(dataset, ISpectrumDataset::uuid, result.putVoid());
            FAILED(hr))
            return hr;
        if (const HRESULT hr = dataset->BindToData(LowBe, DBe, Npts, NScans, DwellMs, Resolution,
                                                   Data ? *Data : nullptr, History);
            FAILED(hr))
            return hr; // the dataset's error information stands
        *Value = result.detach();
        return S_OK;
    });
}

HRESULT TDataReductionEngineImpl::ArrayToDAO(VARIANT* Valarray, BSTR* Packed) {
    return guarded([&] { return mirl::ArrayToDAO(Valarray, Packed); });
}

HRESULT TDataReductionEngineImpl::DAOToArray(BSTR Packed, LONG VT_type, SAFEARRAY** Value) {
    return guarded([&] { return mirl::DAOToArray(Packed, VT_type, Value); });
}

HRESULT TDataReductionEngineImpl::ImportSpectra(BSTR Filename, EnumImportFileTypes FileType,
                                                IEDoc** Value) {
    return guarded([&]() -> HRESULT {
        if (!Value)
            return E_POINTER;
        if (FileType != FileTypeRavude1 && FileType != FileTypeUnspecified)
            return error(OnlyRavude1Message);
        const auto import = spectraImport();
        if (!import)
            return E_NOTIMPL; // the DOS-era import reads the file into a new document
        ImportErrorList errors;
        com::ComPtr<IEDoc> document;
        importByKind(*import, com::toUtf8(Filename), FileType, document, errors);
        if (!errors.empty()) {
            // The error information carries the list; the result is the import's own code.
            static_cast<void>(error(importErrorsMessage(errors)));
            return ImportErrorsResult;
        }
        if (!document)
            return E_FAIL;
        *Value = document.detach();
        return S_OK;
    });
}

void TDataReductionEngineImpl::importByKind(TSpectraImport& import, const std::string& path,
                                            EnumImportFileTypes type, com::ComPtr<IEDoc>& document,
                                            ImportErrorList& errors) {
    const DosFileKind kind =
        type == FileTypeRavude1 ? DosFileKind::MultiRegion : import.ImportFile(path);
    switch (kind) {
    case DosFileKind::MultiRegion:
        import.ImportMultiRegionFile(this, path, document, errors);
        return;
    case DosFileKind::DepthProfile:
        import.ImportDepthProfile(this, path, document, errors);
        return;
    default:
        throw Exception(OnlyRavude1Message);
    }
}

HRESULT TDataReductionEngineImpl::CreateBuiltinSatelliteGroup(EnumXraySources Source,
                                                              IXRaySatelliteGroup** Value) {
    if (!Value)
        return E_POINTER;
    *Value = nullptr;
    return guarded([&]() -> HRESULT {
        auto group = createBuiltinSatelliteGroup(Source);
        if (!group)
            return E_INVALIDARG; // not a source of the built-in table
        *Value = group.detach();
        return S_OK;
    });
}

HRESULT TDataReductionEngineImpl::CreateSatelliteGroup(BSTR Source, double SourceEnergy,
                                                       EnumSatelliteFilterMode FilterMode,
                                                       double Coef_m, double Coef_b,
                                                       IXRaySatelliteGroup** Value) {
    if (!Value)
        return E_POINTER;
    *Value = nullptr;
    return guarded([&] {
        *Value = createSatelliteGroup(com::toUtf8(Source), SourceEnergy, FilterMode, Coef_m, Coef_b)
                     .detach();
        return S_OK;
    });
}

HRESULT TDataReductionEngineImpl::CreateSatelliteGroupFromString(BSTR Text,
                                                                 IXRaySatelliteGroup** Value) {
    if (!Value)
        return E_POINTER;
    *Value = nullptr;
    return guarded([&] {
        *Value = createSatelliteGroupFromString(com::toUtf8(Text)).detach();
        return S_OK;
    });
}

// ---- ILookupInProcServer -----------------------------------------------------------------------

HRESULT TDataReductionEngineImpl::LookupServer(BSTR Server, BSTR* ExecDirectory, BSTR* Executable) {
    if (!ExecDirectory || !Executable)
        return E_POINTER;
    return guarded([&]() -> HRESULT {
        const std::string progId = com::toUtf8(Server);
        if (progId.empty())
            return E_FAIL;
        TRegistry registry;
        registry.SetRootKey(HKEY_CLASSES_ROOT);
        if (!registry.OpenKeyReadOnly(progId + "\\Clsid"))
            return E_FAIL;
        const std::string clsid = registry.ReadString("");
        if (!registry.OpenKeyReadOnly("\\CLSID\\" + clsid + "\\InprocServer32"))
            return E_FAIL;
        const std::string path = registry.ReadString("");
        com::Bstr folder(folderOf(path));
        com::Bstr file(path);
        *ExecDirectory = folder.detach();
        *Executable = file.detach();
        return S_OK;
    });
}

} // namespace mirl
