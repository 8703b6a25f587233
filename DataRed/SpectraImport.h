// The seam between the reduction engine and the import of DOS-era files: the engine's
// ImportSpectra runs whatever import is installed here, and the importers implement it without
// knowing the engine's class.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/ComPtr.h"

#include <memory>
#include <string>
#include <vector>

namespace mirl {

// The lines of non-fatal errors that one ImportSpectra call collects.
using ImportErrorList = std::vector<std::string>;

// Kinds of a DOS-era file as its first header tells them.
enum class DosFileKind { MultiRegion = 0, DepthProfile = 2, Other = 3 };

// The import of DOS-era files that ImportSpectra runs. Fatal errors are raised as framework
// exceptions; errors of single regions are added to the list.
class TSpectraImport {
public:
    virtual ~TSpectraImport() = default;
    virtual DosFileKind ImportFile(const std::string& path) = 0;
    virtual void ImportMultiRegionFile(IDataReductionEngine* engine, const std::string& path,
                                       com::ComPtr<IEDoc>& document, ImportErrorList& errors) = 0;
    virtual void ImportDepthProfile(IDataReductionEngine* engine, const std::string& path,
                                    com::ComPtr<IEDoc>& document, ImportErrorList& errors) = 0;
};

// Installs the import that ImportSpectra uses (none: ImportSpectra of files is not available).
// The server's module installs the DOS-era import (dosimport/RavudeImport.h) when it loads;
// programs and tests that do not load it install it themselves.
void setSpectraImport(std::shared_ptr<TSpectraImport> import);
// The import installed, null when none is.
std::shared_ptr<TSpectraImport> spectraImport();

} // namespace mirl
