/*
 * Turns multi-region files into a document of spectra. ImportFile reads just the header to
 * classify a path. ImportMultiRegionFile reads the first block and picks one of three layouts:
 * regions nested in that block, regions as further blocks of the same stream, or one .reg file per
 * region in a folder. Each layout ends in ImportRegion, which builds a spectrum from a region
 * block and adds it to the document. The document's header must be set before its regions, because
 * they take timestamps, operator, project name and comment from it. A region that fails becomes an
 * entry in the error list, while the others go on.
 */
#include "DataRed/dosimport/RavudeImport.h"

#include "DataRed/EDocImpl.h"
#include "DataRed/dosimport/CompositionTable.h"
#include "DataRed/dosimport/DepthProfileImport.h"
#include "DataRed/dosimport/RegionNoData.h"
#include "DataRed/numeric/BuiltinSatellites.h"
#include "DataRed/numeric/functions.h"
#include "common/CaseInsensitivePath.h"
#include "common/Exception.h"
#include "common/HrCheck.h"
#include "common/Rounding.h"
#include "common/TextConversions.h"
#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

namespace mirl {

namespace fs = std::filesystem;

namespace {

// ---- Files

// The file to open for a path: the path itself, else the one whose name differs only in case.
std::string openablePath(const std::string& path) {
    if (const auto found = common::FindFileNoCase(path))
        return found->string();
    // With no match the path goes back unchanged, and the caller's own attempt to read it reports
    // the failure.
    return path;
}

// The text after the path's last separator.
std::string lastComponent(const std::string& path) {
    const auto last = path.find_last_of(fs::path::preferred_separator);
    return last == std::string::npos ? path : path.substr(last + 1);
}

// The path without the extension of its last component.
std::string pathWithoutExtension(const std::string& path) {
    const fs::path p(path);
    return p.has_extension() ? (p.parent_path() / p.stem()).string() : path;
}

std::string upperHex(int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
    return text;
}

// ---- The file header

void checkMultiRegionHeader(const DcbHeaderList& header, const std::string& path) {
    // A missing type passes, and of a present one just the first character counts: "0" is
    // accepted, "1" is refused. The data text must match exactly, including case.
    const std::string type = DcbHeaderValue(header, "type");
    if (!type.empty() && common::StrToInt(type.substr(0, 1)) != 0)
        throw Exception("Ravude Import: Unrecognized file format in " + path + ".");
    if (DcbHeaderValue(header, "data") != "Multiple RegionS")
        throw Exception("Ravude Import: Unable to process non-mrs file type.");
}

// A header without a count gives 0, which passes checkRegionCount and leads to a document without
// spectra in the two layouts that use it.
int32_t regionCount(const DcbHeaderList& header) {
    const std::string regions = DcbHeaderValue(header, "regions");
    return regions.empty() ? 0 : common::StrToInt(regions);
}

// An announced number of regions that the reader refuses, as it refuses an absurd count.
void checkRegionCount(int32_t regions, const std::string& path) {
    if (regions >= 0 && regions <= MaxImportRegions)
        return;
    DataControlBlock::ShowReadAbort();
    throw Exception("Ravude Import: Failure reading file " + path);
}

// The number of nested regions: the count of the first block's first child when both are nodes.
int32_t nestedRegionCount(const DataControlBlock& first) {
    const DataControlBlock* child = first.FirstChild();
    if (first.Type() != DcbNode || first.Count() < 1 || !child || child->Type() != DcbNode)
        return 0;
    return child->Count();
}

// ---- Values of the document

com::ComPtr<IPropertyList> propertiesOf(IEDoc* document) {
    // A null document gives a null list, which DocumentProperty treats like a missing property;
    // regions can thus be imported without a document.
    com::ComPtr<IPropertyList> properties;
    if (document)
        com::check(document->get_Properties(properties.put()));
    return properties;
}

com::ComPtr<IPropertyList> propertiesOf(ISpectrumDataset* spectrum) {
    com::ComPtr<IPropertyList> properties;
    com::check(spectrum->get_Properties(properties.put()));
    return properties;
}

// The getter is passed as a member pointer, so that the document's name and description share one
// error check and one BSTR owner.
std::string documentText(IEDoc* document, HRESULT (IEDoc::*get)(BSTR*)) {
    com::Bstr text;
    com::check((document->*get)(&text));
    return text.str();
}

// The timestamp of a region key, or of the document property of that name when the region has
// none; none when neither gives a text that ParseTimestamp accepts.
std::optional<DATE> regionTimestamp(const DataControlBlock& region, IEDoc* document,
                                    const char* key) {
    // The region's own text wins even if it cannot be parsed: the document is asked only when the
    // region has no text at all, so a malformed "start" gives no start time instead of the
    // document's.
    std::string text = region.Value(key);
    if (text.empty())
        if (const auto property = DocumentProperty(document, key))
            text = property->toString();
    DATE date;
    if (text.empty() || !numeric::ParseTimestamp(text.c_str(), &date))
        return std::nullopt;
    return date;
}

// ---- One region

LONG scanCount(const DataControlBlock& region) {
    // The total takes precedence over the limit; with neither, the spectrum is created with 0
    // scans.
    std::string scans = region.Value("scan_total");
    if (scans.empty())
        scans = region.Value("scan_limit");
    return scans.empty() ? 0 : common::StrToInt(scans);
}

// The block that holds the region's counts: the last sibling of the "data=Data Array" block,
// stepping back over text blocks.
DataControlBlock& dataBlock(DataControlBlock& region) {
    DataControlBlock* first = region.FirstChild();
    DataControlBlock* block = first ? first->FindBlock("data=Data Array") : nullptr;
    if (!block)
        throw Exception("Ravude Import: Unable to find data tag");
    // With the siblings "Data Array" block, counts and text, the first loop ends on the text and
    // the second steps back to the counts. If nothing follows the "Data Array" block, that block
    // itself is returned.
    while (block->Next())
        block = block->Next();
    while (block->Type() == DcbText && block->Previous())
        block = block->Previous();
    return *block;
}

// The satellite row of the built-in table that an `xrays` code names.
int satelliteRowOfXrays(int32_t code) {
    switch (code) {
    case 1:
    case 2:
        return 0; // aluminium
    case 3:
        return 1; // magnesium
    case 4:
        return 6; // zirconium
    case 5:
        return 2; // silver
    default:
        return 9; // the monochromated source
    }
}

// Runs one group of optional steps: the first step that fails ends the group, silently.
template <typename Steps> void optionalGroup(Steps&& steps) {
    try {
        // Holds back exceptions derived from std::exception; anything else still reaches the
        // caller. The COM error information is taken and dropped, so that it does not linger for a
        // later failure.
        steps();
    } catch (const std::exception&) {
        static_cast<void>(com::takeErrorInfo());
    }
}

// Carries what createRegionSpectrum read on to setOptionalValues, so the two must run in that
// order on the same object. The dwell time is in milliseconds.
struct RegionValues {
    LONG dwellMs = 0;
};

// Fills in values that a spectrum can do without. A failure costs the rest of its own group but
// not the groups after it, so the order of steps inside a group matters: if setting the end time
// fails, the cycle, start time and spot size are skipped too, yet the scan mode is still set.
void setOptionalValues(const DataControlBlock& region, const std::string& name, IEDoc* document,
                       ISpectrumDataset* spectrum, const RegionValues& values) {
    optionalGroup([&] {
        if (const auto end = regionTimestamp(region, document, "finis"))
            com::check(spectrum->put_EndTime(*end));
        const auto cycle = DocumentProperty(document, "etch_cycle");
        // Without a document, or without the property "etch_cycle", the region counts as cycle 1.
        com::check(spectrum->put_Cycle(cycle ? cycle->toLong() : 1));
        if (const auto start = regionTimestamp(region, document, "start"))
            com::check(spectrum->put_StartTime(*start));
        if (const std::string spot = region.Value("spot"); !spot.empty())
            com::check(spectrum->put_SpotSize(common::StrToInt(spot)));
    });
    optionalGroup([&] {
        // Anything but the exact text "scanned", a missing key included, makes the region
        // unscanned.
        com::check(spectrum->put_IsScanned(toVariantBool(region.Value("tech") == "scanned")));
        VARIANT_BOOL scanned = VARIANT_FALSE;
        // The flag is read back, so the branch below follows what the spectrum holds, not what was
        // asked for.
        com::check(spectrum->get_IsScanned(&scanned));
        if (!scanned) {
            const std::string total = region.Value("time_total");
            // An unscanned region has its scan count derived from the total time in seconds,
            // replacing the count given at creation: 60 s at a dwell of 100 ms is 60 * 1000 / 100
            // = 600. The fraction is cut off. Without a total, or with a dwell below 1 ms, which
            // also rules out a division by zero, the count is 1.
            LONG scans = 1;
            if (!total.empty() && values.dwellMs >= 1)
                scans = common::truncToInt32(common::StrToFloat(total) * 1000 / values.dwellMs);
            com::check(spectrum->put_NScans(scans));
            com::check(spectrum->put_Method(com::Bstr("Unscanned").get()));
        }
        if (const std::string fg = region.Value("fgeV"); !fg.empty())
            com::check(spectrum->put_FGeV(common::StrToFloat(fg)));
    });
    optionalGroup([&] {
        if (const std::string width = region.Value("detw_ev"); !width.empty())
            com::check(spectrum->put_DetWidth(common::StrToFloat(width)));
    });
    optionalGroup([&] {
        if (const std::string exponent = region.Value("sensitivity_exponent"); !exponent.empty())
            com::check(spectrum->put_SensFactorExp(common::StrToFloat(exponent)));
    });
    optionalGroup([&] {
        const std::string xrays = region.Value("xrays");
        // Without a code the source is set to 0 and no satellite group is stored; a code of 0 in
        // the file, by contrast, gets the default row.
        if (xrays.empty()) {
            com::check(spectrum->put_Xray(0));
            return;
        }
        const int32_t code = common::StrToInt(xrays);
        com::check(spectrum->put_Xray(code));
        const auto group = BuiltinSatelliteGroup(satelliteRowOfXrays(code));
        com::check(spectrum->put_XRayType(com::Bstr(group->SerializeGroup()).get()));
    });
    optionalGroup([&] {
        // Without a document the project name and the comment are left alone, while the other
        // texts are still set.
        if (document) {
            com::check(spectrum->put_ProjectName(
                com::Bstr(documentText(document, &IEDoc::get_DocName)).get()));
        }
        com::check(spectrum->put_ExperimentName(com::Bstr("An experiment").get()));
        if (document) {
            com::check(spectrum->put_Comment(
                com::Bstr(documentText(document, &IEDoc::get_DocDescription)).get()));
        }
        com::check(spectrum->put_History(com::Bstr("Imported data").get()));
        const auto oper = DocumentProperty(document, "oper");
        com::check(spectrum->put_SOperator(com::Bstr(oper ? oper->toString() : "Unknown").get()));
        com::check(spectrum->put_BEShift(0));
        com::check(spectrum->put_Name(com::Bstr(name).get()));
        if (const std::string spotType = region.Value("spot_type"); !spotType.empty()) {
            // The newer interface is asked for only when the region has a spot type. As this is
            // the last step of its group, a spectrum without that interface loses nothing but the
            // spot type.
            const auto spectrum2 =
                com::ComPtr<ISpectrumDataset>(spectrum).query<ISpectrumDataset2>();
            if (!spectrum2)
                throw Exception("ISpectrumDataset2 not supported");
            com::check(spectrum2->put_SpotType(common::StrToInt(spotType)));
        }
    });
}

// A new spectrum from the region's data block.
com::ComPtr<ISpectrumDataset> createRegionSpectrum(IDataReductionEngine* engine,
                                                   DataControlBlock& region,
                                                   const std::string& name, RegionValues& values) {
    // The scan count, dwell time and resolution come from the region block itself, while the
    // energy limits, size and counts come from the data block below it.
    const LONG scans = scanCount(region);
    values.dwellMs = common::StrToInt(region.Value("det_ms"));
    const LONG resolution = common::StrToInt(region.Value("res"));
    DataControlBlock& data = dataBlock(region);
    const double lowBe = common::StrToFloat(data.Value("lo_be"));
    const double upBe = common::StrToFloat(data.Value("up_be"));
    const std::string size = data.Value("array_size");
    if (size.empty())
        throw E_RegionNoData(name);
    const int32_t npts = common::StrToInt(size);
    // For 280 to 300 with 200 points the step is 20 / 200 = 0.1, so the last point lies at 299.9
    // and upBe is one step past it. The test for npts only keeps the division valid; a count below
    // 2 is refused on the next line.
    const double dbe = npts > 0 ? (upBe - lowBe) / npts : 0.0; // divided by Npts, not Npts - 1
    // Written as a negation so that a NaN limit fails as well; isfinite catches infinite limits
    // and a difference that overflows.
    if (!(upBe > lowBe) || npts < 2 || !std::isfinite(dbe))
        throw Exception("Ravude Import: Inconsistent spectrum parameters");
    // Must come before Array<int32_t>, which reads the values in the converted type.
    if (!data.ConvertToLong())
        throw Exception("Ravude Import: Invalid data type");
    const std::vector<int32_t>* counts = data.Array<int32_t>();
    // Guards the copy below, which reads npts values whatever the block holds. Surplus values are
    // ignored.
    if (!counts || counts->size() < std::size_t(npts))
        throw E_RegionNoData(name); // the block holds fewer values than the region's Npts
    com::SafeArray array(VT_I4, 0, ULONG(npts));
    {
        // The accessor lives in its own scope, so it is gone before the array is handed to the
        // engine.
        com::SafeArrayData<LONG> elements(array.get());
        com::check(elements.result());
        std::copy_n(counts->begin(), npts, elements.data());
    }
    // The engine takes the address of a SAFEARRAY pointer, hence the local copy.
    SAFEARRAY* psa = array.get();
    com::ComPtr<ISpectrumDataset> spectrum;
    com::check(engine->CreateSpectrumDataset(lowBe, dbe, npts, scans, values.dwellMs, resolution,
                                             com::Bstr("Ravude Import").get(), &psa,
                                             spectrum.put()));
    // The middle of the range: 200 * 0.1 * 0.5 + 280 = 290. Unlike the optional values, a failure
    // here fails the region.
    com::check(spectrum->put_CenterBE(npts * dbe * 0.5 + lowBe));
    return spectrum;
}

// ---- The three layouts

void importNestedRegions(IDataReductionEngine* engine, DataControlBlock& first, IEDoc* document,
                         ImportErrorList& errors) {
    // The caller must have checked that both child levels exist. The index counts positions, so a
    // region that fails still uses up its number and the default names after it do not shift.
    int index = 1;
    for (DataControlBlock* region = first.FirstChild()->FirstChild(); region;
         region = region->Next(), ++index) {
        const std::string name = RegionName(*region, index);
        try {
            ImportRegion(engine, *region, name, document);
        } catch (const std::exception& e) {
            errors.push_back("Failed to import region " + name + ": " + e.what());
        }
    }
}

void importSeparatedRegions(IDataReductionEngine* engine, std::istream& file, int separator,
                            int32_t regions, IEDoc* document, ImportErrorList& errors) {
    // Stops at the announced count or at the first block that no further one follows, whichever
    // comes first. The initial separator is the one that ended the file's first block.
    for (int32_t j = 1; j <= regions && separator == DcbNextBlock; ++j) {
        // A provisional name, so that the handler can name the region even if reading its block
        // throws.
        std::string name = "Reg" + std::to_string(j);
        try {
            DataControlBlock block;
            // The separator is updated before the region is imported, so a region that fails
            // afterwards does not keep the loop from reading the next block.
            separator = block.ReadBlockFromFile(file);
            if (block.Status() != DcbReadComplete) {
                errors.push_back("Failed to import region " + std::to_string(j));
                continue;
            }
            name = RegionName(block, j);
            ImportRegion(engine, block, name, document);
        } catch (const std::exception& e) {
            errors.push_back("Failed to import region " + name + ": " + e.what());
        }
    }
}

void importRegionFiles(IDataReductionEngine* engine, const fs::path& folder, int32_t regions,
                       IEDoc* document, ImportErrorList& errors) {
    for (int32_t k = 1; k <= regions; ++k) {
        // The files are numbered in hexadecimal: region 10 is "A.reg" and region 26 is "1A.reg",
        // in upper or lower case.
        const fs::path wanted = folder / (upperHex(k) + ".reg");
        const auto file = common::FindFileNoCase(wanted);
        if (!file) {
            errors.push_back("Missing region file " + wanted.string() + " was skipped");
            continue;
        }
        try {
            DataControlBlock block;
            if (!block.LoadBlockFile(file->string())) {
                // Not passed over in silence: the region would be missing from a document
                // reported as complete.
                errors.push_back("Error reading " + file->string() +
                                 ": the file holds no readable data block");
                continue;
            }
            // The block is read from a file of its own, so a bad region has no effect on the
            // position of the ones after it.
            ImportRegion(engine, block, RegionName(block, k), document);
        } catch (const std::exception& e) {
            errors.push_back("Error reading " + file->string() + ": " + e.what());
        }
    }
}

} // namespace

// ---- Public steps

DosFileKind ImportFile(const std::string& path) {
    DcbHeaderList header;
    if (!DataControlBlock::ReadImportHeader(openablePath(path).c_str(), &header))
        throw Exception("ImportFile: Failure reading header");
    // The data text decides the kind, and file_type can only veto it: "Depth Profile" with no
    // file_type is a depth profile, but with file_type "MRS" it is Other. An unreadable header
    // throws, so Other means a header that was read and not recognized.
    const std::string data = DcbHeaderValue(header, "data");
    const std::string fileType = DcbHeaderValue(header, "file_type");
    if (data == "Depth Profile" && (fileType.empty() || fileType == "DPR"))
        return DosFileKind::DepthProfile;
    if (data == "Multiple RegionS" && (fileType.empty() || fileType == "MRS"))
        return DosFileKind::MultiRegion;
    return DosFileKind::Other;
}

com::ComPtr<IEDoc> CreateImportDocument() {
    com::ComPtr<IEDoc> document;
    if (FAILED(createOwned<TEDocImpl>(nullptr, IEDoc::uuid, document.putVoid())) || !document)
        throw Exception("Ravude Import: Failure to create document object");
    return document;
}

// The document is assigned only after the checks of the chosen layout have passed. From then on
// region errors are collected, so the caller can receive a document that holds some of the
// regions, or none, together with the reasons.
void ImportMultiRegionFile(IDataReductionEngine* engine, const std::string& path,
                           com::ComPtr<IEDoc>& document, ImportErrorList& errors) {
    const std::string file = openablePath(path);
    DcbHeaderList header;
    if (!DataControlBlock::ReadImportHeader(file.c_str(), &header))
        throw Exception("Ravude Import: Unrecognized file format in " + path + ".");
    checkMultiRegionHeader(header, path);
    const int32_t regions = regionCount(header);
    // The header was read by a separate call; this stream begins at the start of the file again
    // and is kept open, because the separated layout goes on reading behind the first block.
    std::ifstream in(file, std::ios::in | std::ios::binary);
    if (!in)
        throw Exception("Ravude Import: Error opening file " + path);
    DataControlBlock first;
    const int separator = first.ReadBlockFromFile(in);
    if (first.Status() != DcbReadComplete)
        throw Exception("Ravude Import: Failure reading file " + path);

    // Nesting is tested first and wins even if another block follows. The announced count is not
    // used here, since the child blocks themselves tell how many regions there are.
    if (nestedRegionCount(first) >= 1) {
        if (!first.FirstChild()->FirstChild())
            throw Exception("Ravude Import: Unexpected end of file in " + path);
        document = CreateImportDocument();
        SetDocumentHeader(first.Header(), path, document.get());
        importNestedRegions(engine, first, document.get(), errors);
    } else if (separator == DcbNextBlock) {
        checkRegionCount(regions, path);
        document = CreateImportDocument();
        SetDocumentHeader(first.Header(), path, document.get());
        importSeparatedRegions(engine, in, separator, regions, document.get(), errors);
    } else {
        // Neither nested nor followed by another block: the regions lie in a folder named like the
        // file without its extension, "RUN1" for "RUN1.MRS".
        checkRegionCount(regions, path);
        const std::string folderPath = pathWithoutExtension(path);
        const auto folder = common::FindFolderNoCase(folderPath);
        if (!folder)
            throw Exception("Ravude Import: Directory " + path + " does not exist.");
        document = CreateImportDocument();
        // Given the folder's path, so a header without a file_name names the document "RUN1"; the
        // other two layouts would give "RUN1.MRS".
        SetDocumentHeader(first.Header(), folderPath, document.get());
        importRegionFiles(engine, *folder, regions, document.get(), errors);
    }
}

std::optional<com::Variant> DocumentProperty(IEDoc* document, const char* name) {
    const auto properties = propertiesOf(document);
    if (!properties)
        return std::nullopt;
    com::Variant value;
    const HRESULT hr = properties->get_Item(com::Variant(name), value.out());
    // A failed lookup is an ordinary answer here: callers test the optional and use their own
    // default.
    if (FAILED(hr)) {
        common::ignoreFailure(hr);
        return std::nullopt;
    }
    return value;
}

// Needs a document that is not null. The name falls back on the last component of path, so the
// caller decides by its choice of path what an unnamed document is called.
void SetDocumentHeader(const DcbHeaderList& header, const std::string& path, IEDoc* document) {
    std::string name = DcbHeaderValue(header, "file_name");
    if (name.empty())
        name = lastComponent(path);
    com::check(document->put_DocName(com::Bstr(name).get()));
    SetDocumentDetails(header, document);
}

void SetDocumentDetails(const DcbHeaderList& header, IEDoc* document) {
    DATE date;
    // date has a value only if ParseTimestamp succeeds, so a missing or malformed stamp leaves the
    // document's date untouched.
    if (const std::string stamp = DcbHeaderValue(header, "time_stamp");
        !stamp.empty() && numeric::ParseTimestamp(stamp.c_str(), &date))
        com::check(document->put_DocDate(date));
    if (const std::string description = DcbHeaderValue(header, "desc"); !description.empty())
        com::check(document->put_DocDescription(com::Bstr(description).get()));
    // The lines used above are added here as well, so the time stamp and description also exist as
    // text properties.
    AddHeaderProperties(header, propertiesOf(document).get());
}

void AddTextProperty(IPropertyList* properties, const std::string& name, const std::string& value) {
    // A property that the list refuses is passed over, and the rest of the header is still added.
    common::ignoreFailure(properties->Add(com::Bstr(name).get(), com::Variant(value)));
}

void AddHeaderProperties(const DcbHeaderList& header, IPropertyList* properties) {
    // The value of each name's first line, names compared without regard to case.
    std::map<std::string, std::string> firstValues;
    // A first pass is needed because repeated names take the value of their first line: after
    // "Oper=A" and "oper=B", both spellings are added with the value A. emplace leaves an existing
    // entry as it is.
    for (const std::string& line : header) {
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string key = line.substr(0, equals);
        for (char& c : key)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        firstValues.emplace(std::move(key), line.substr(equals + 1));
    }
    for (const std::string& line : header) {
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string name = line.substr(0, equals);
        if (name == "type" || name == "head_count" || name == "data")
            continue;
        std::string key = name;
        for (char& c : key)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        // The key is found in each case, as the first pass stored one for every line with an
        // equals sign. An empty first value suppresses its repeats too: "oper=" followed by
        // "oper=B" adds nothing.
        if (const std::string& value = firstValues[key]; !value.empty())
            AddTextProperty(properties, name, value);
    }
}

std::string RegionName(const DataControlBlock& block, int index) {
    // Goes down the first children only, not their siblings, and the outermost value wins.
    // "region=3" gives "Reg3"; without any, the caller's index is used.
    for (const DataControlBlock* b = &block; b; b = b->FirstChild())
        if (const std::string region = b->Value("region"); !region.empty())
            return "Reg" + region;
    return "Reg" + std::to_string(index);
}

// Both document and result may be null: a caller without a document gets the spectrum through
// result alone.
void ImportRegion(IDataReductionEngine* engine, DataControlBlock& region, const std::string& name,
                  IEDoc* document, com::ComPtr<ISpectrumDataset>* result) {
    if (region.Value("data").empty())
        throw Exception("Import Ravude: Unexpected tree structure in " + name + ".");
    RegionValues values;
    const auto spectrum = createRegionSpectrum(engine, region, name, values);
    setOptionalValues(region, name, document, spectrum.get(), values);
    AddHeaderProperties(region.Header(), propertiesOf(spectrum.get()).get());
    ImportCompositionTable(region, spectrum.get());
    // Added last, after the steps that can throw, so a region that fails on the way leaves no
    // half-filled spectrum in the document.
    if (document) {
        com::ComPtr<IDatasetCollection> datasets;
        com::check(document->get_Datasets(datasets.put()));
        com::check(datasets->Add(spectrum.get()));
    }
    if (result)
        *result = spectrum;
}

// ---- TRavudeImport

DosFileKind TRavudeImport::ImportFile(const std::string& path) {
    // The namespace must be spelled out here and in the two methods below; the bare name would
    // find the member itself and recurse without end.
    return mirl::ImportFile(path);
}

void TRavudeImport::ImportMultiRegionFile(IDataReductionEngine* engine, const std::string& path,
                                          com::ComPtr<IEDoc>& document, ImportErrorList& errors) {
    mirl::ImportMultiRegionFile(engine, path, document, errors);
}

void TRavudeImport::ImportDepthProfile(IDataReductionEngine* engine, const std::string& path,
                                       com::ComPtr<IEDoc>& document, ImportErrorList& errors) {
    mirl::ImportDepthProfile(engine, path, document, errors);
}

std::shared_ptr<TSpectraImport> defaultSpectraImport() {
    return std::make_shared<TRavudeImport>();
}

} // namespace mirl
