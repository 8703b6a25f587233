// The reduction engine: the top object of the reduction server and the first one clients create
// (MirlReduce.DataReductionEngine). It builds spectrum datasets from raw values, packs arrays
// for database fields and back, converts DOS-era data files into documents, builds X-ray
// satellite groups and finds the file of a registered in-process server. It keeps no state.
#pragma once

#include "DataRed/ServerObject.h"
#include "DataRed/SpectraImport.h"
#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/ComPtr.h"

#include <string>
#include <vector>

namespace mirl {

// The result of ImportSpectra when the import collected errors.
inline constexpr HRESULT ImportErrorsResult = HRESULT(0x80040001u);

// The error text of an import that collected errors: every line followed by CR LF.
std::string importErrorsMessage(const ImportErrorList& errors);

// The folder part of a server's file path: up to and including its last path separator, empty
// when it has none.
std::string folderOf(const std::string& path);

class TDataReductionEngineImpl
    : public TServerObject<IDataReductionEngine, COCLASS_DataReductionEngine>,
      public com::DispatchImpl<IDataReductionEngine>,
      public com::DispatchImpl<ILookupInProcServer>,
      public com::SupportErrorInfoImpl<IDataReductionEngine> {
public:
    using Interfaces =
        com::InterfaceList<IDataReductionEngine, ILookupInProcServer, ISupportErrorInfo>;

    // IDataReductionEngine
    HRESULT LoadFromTables() override;
    HRESULT SaveToTables() override;
    HRESULT LoadFromRavudeFile(BSTR FileSpec, SAFEARRAY** Value) override;
    HRESULT CreateSpectrumDataset(double LowBe, double DBe, LONG Npts, LONG NScans, LONG DwellMs,
                                  LONG Resolution, BSTR History, SAFEARRAY** Data,
                                  ISpectrumDataset** Value) override;
    HRESULT ArrayToDAO(VARIANT* Valarray, BSTR* Packed) override;
    HRESULT DAOToArray(BSTR Packed, LONG VT_type, SAFEARRAY** Value) override;
    HRESULT ImportSpectra(BSTR Filename, EnumImportFileTypes FileType, IEDoc** Value) override;
    HRESULT CreateBuiltinSatelliteGroup(EnumXraySources Source,
                                        IXRaySatelliteGroup** Value) override;
    HRESULT CreateSatelliteGroup(BSTR Source, double energy, EnumSatelliteFilterMode filterMode,
                                 double coefM, double coefB, IXRaySatelliteGroup** Value) override;
    HRESULT CreateSatelliteGroupFromString(BSTR str, IXRaySatelliteGroup** Value) override;

    // ILookupInProcServer
    HRESULT LookupServer(BSTR Server, BSTR* ExecDirectory, BSTR* Executable) override;

private:
    // The import of one file by its kind; the document is placed in `document`.
    void importByKind(TSpectraImport& import, const std::string& path, EnumImportFileTypes type,
                      com::ComPtr<IEDoc>& document, ImportErrorList& errors);
};

} // namespace mirl
