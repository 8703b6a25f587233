// The import of the DOS-era multi-region files (.MRS) into documents, as ImportSpectra runs it:
// the file's kind from its first header, the document header, and one spectrum per region with
// its acquisition values, header entries and composition table. Errors of one region go to the
// call's error list; errors of the whole file are raised as framework exceptions.
#pragma once

#include "DataRed/SpectraImport.h"
#include "DataRed/dosimport/Datafile.h"
#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Variant.h"

#include <memory>
#include <optional>
#include <string>

namespace mirl {

// The most regions a file's `regions` may announce; a count outside 0 to this is taken for a
// damaged file.
inline constexpr int32_t MaxImportRegions = DcbMaxChildren;

// The kind of the file by its first header: multi-region, depth profile or other. Throws
// Exception "ImportFile: Failure reading header" when the header cannot be read.
DosFileKind ImportFile(const std::string& path);

// Imports a multi-region file in any of its three layouts (regions nested in the first block,
// regions as further blocks after form feeds, regions in "%X.reg" files of the folder named like
// the file) into a new document placed in `document`.
void ImportMultiRegionFile(IDataReductionEngine* engine, const std::string& path,
                           com::ComPtr<IEDoc>& document, ImportErrorList& errors);

// A new, empty document for an import; throws "Ravude Import: Failure to create document object".
com::ComPtr<IEDoc> CreateImportDocument();

// DocName, DocDate, DocDescription and the document properties from a file header.
void SetDocumentHeader(const DcbHeaderList& header, const std::string& path, IEDoc* document);
// The date ("time_stamp"), description ("desc") and header properties of a document.
void SetDocumentDetails(const DcbHeaderList& header, IEDoc* document);

// "Reg" and the first `region` value of the block or its first descendants, else "Reg<index>".
std::string RegionName(const DataControlBlock& block, int index);

// Converts one region block into a spectrum and adds it to the document (when given); the
// spectrum is also returned in `spectrum` when asked for. Throws Exception when the region cannot
// be converted (E_RegionNoData when its data block gives no or too few values).
void ImportRegion(IDataReductionEngine* engine, DataControlBlock& region, const std::string& name,
                  IEDoc* document, com::ComPtr<ISpectrumDataset>* spectrum = nullptr);

// Adds name=value to a property list as a text value; a refused Add (the name is there already)
// is ignored.
void AddTextProperty(IPropertyList* properties, const std::string& name, const std::string& value);

// The document property of that name; none when the document (or the property) is missing.
std::optional<com::Variant> DocumentProperty(IEDoc* document, const char* name);

// The header lines that become properties: every name but `type`, `head_count` and `data` with a
// non-empty value (the value of the name's first line), each added with AddTextProperty.
void AddHeaderProperties(const DcbHeaderList& header, IPropertyList* properties);

// The DOS-era import that ImportSpectra runs by default.
class TRavudeImport final : public TSpectraImport {
public:
    DosFileKind ImportFile(const std::string& path) override;
    void ImportMultiRegionFile(IDataReductionEngine* engine, const std::string& path,
                               com::ComPtr<IEDoc>& document, ImportErrorList& errors) override;
    void ImportDepthProfile(IDataReductionEngine* engine, const std::string& path,
                            com::ComPtr<IEDoc>& document, ImportErrorList& errors) override;
};

std::shared_ptr<TSpectraImport> defaultSpectraImport();

} // namespace mirl
