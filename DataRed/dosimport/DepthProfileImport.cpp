/*
 * Builds one document out of a depth profile: a header file, the cycle files it refers to and,
 * when present, one further cycle held in the header itself. Each cycle file is first imported
 * into a document of its own, and its spectra are then marked with cycle, etch time, colour and
 * group and moved across. A CycleState passes through all these steps, so a cycle whose number
 * cannot be read continues from the one before. The header's own regions must therefore come after
 * the cycle files. Most failures throw and end the import, while a rejected document name is only
 * added to the error list.
 */
#include "DataRed/dosimport/DepthProfileImport.h"

#include "DataRed/dosimport/Datafile.h"
#include "DataRed/dosimport/DprSubfiles.h"
#include "DataRed/dosimport/RavudeImport.h"
#include "DataRed/numeric/functions.h"
#include "common/CaseInsensitivePath.h"
#include "common/Exception.h"
#include "common/HrCheck.h"
#include "common/TextConversions.h"
#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"

namespace mirl {

namespace {

// The marks of one spectrum of the depth profile.
struct CycleMarks {
    LONG cycle = 0;
    double etchDays = 0;
    LONG color = 0;
    // The same for every spectrum of one import, whichever cycle it comes from.
    LONG groupId = 0;
};

void addIgnoringFailure(IPropertyList* properties, const char* name, const com::Variant& value) {
    // A property of that name from the region's header stays.
    common::ignoreFailure(properties->Add(com::Bstr(name).get(), value));
}

// A failure to set the cycle, method or group throws; only the two added properties may fail
// unnoticed.
void markSpectrum(ISpectrumDataset* spectrum, const CycleMarks& marks) {
    com::check(spectrum->put_Cycle(marks.cycle));
    com::check(spectrum->put_Method(com::Bstr("Depth Profile").get()));
    com::ComPtr<IPropertyList> properties;
    com::check(spectrum->get_Properties(properties.put()));
    addIgnoringFailure(properties.get(), "EtchTime", com::Variant(marks.etchDays));
    addIgnoringFailure(properties.get(), "Color", com::Variant(marks.color));
    com::check(spectrum->put_GroupID(marks.groupId));
}

// Colours repeat once the table is used up. Callers count from 1, so entry 0 is first used when
// index equals the table size.
LONG colorAt(int64_t index) {
    return DepthProfileColors[std::size_t(index % int64_t(DepthProfileColors.size()))];
}

void setDocumentHeader(const DcbHeaderList& header, IEDoc* document, ImportErrorList& errors) {
    if (const std::string name = DcbHeaderValue(header, "file_name"); !name.empty()) {
        if (FAILED(document->put_DocName(com::Bstr(name).get()))) {
            static_cast<void>(com::takeErrorInfo());
            errors.push_back("Error setting DocName");
        }
    }
    SetDocumentDetails(header, document);
}

// The cycle number after c (a wrap past the largest number is no overflow).
LONG nextCycle(LONG c) {
    // The sum is formed in 64 bits because adding 1 to 2147483647 as a LONG would be undefined.
    return LONG(int64_t(c) + 1);
}

// The state carried from one cycle to the next.
struct CycleState {
    // Starts at 0, so a first cycle file without a usable number becomes cycle 1.
    LONG cycle = 0;
    double etchDays = 0; // the last etch time that converted; 0 before any
};

// Moves the spectra of one cycle file's document into the depth profile's, last first.
void moveCycleSpectra(IEDoc* cycleDocument, IEDoc* document, const CycleState& state,
                      LONG groupId) {
    com::ComPtr<IDatasetCollection> from;
    com::check(cycleDocument->get_Datasets(from.put()));
    com::ComPtr<IDatasetCollection> to;
    com::check(document->get_Datasets(to.put()));
    LONG count = 0;
    com::check(from->get_Count(&count));
    // Counting down keeps the remaining positions valid while spectra are removed. With three
    // spectra, position 3 gets colour index 1 and position 1 gets colour index 3.
    for (LONG position = count; position >= 1; --position) {
        com::ComPtr<ISpectrumDataset> spectrum;
        com::check(from->get_Item(com::Variant(position), spectrum.put()));
        markSpectrum(spectrum.get(), {state.cycle, state.etchDays,
                                      colorAt(int64_t(count) - position + 1), groupId});
        // The local pointer keeps the spectrum alive between leaving one collection and joining
        // the other.
        com::check(from->Remove(spectrum.get()));
        com::check(to->Add(spectrum.get()));
    }
}

void importCycleFile(IDataReductionEngine* engine, const std::string& file, IEDoc* document,
                     LONG groupId, CycleState& state, ImportErrorList& errors) {
    com::ComPtr<IEDoc> cycleDocument;
    ImportMultiRegionFile(engine, file, cycleDocument, errors);
    if (!cycleDocument)
        throw Exception("Ravude Import: Failure to create document object");
    const auto cycle = DocumentProperty(cycleDocument.get(), "etch_cycle");
    try {
        state.cycle = cycle ? cycle->toLong() : nextCycle(state.cycle);
    } catch (const std::exception&) {
        static_cast<void>(com::takeErrorInfo());
        state.cycle = nextCycle(state.cycle); // a cycle number that does not convert counts on
    }
    if (const auto timer = DocumentProperty(cycleDocument.get(), "etch_timer")) {
        try {
            state.etchDays = EtchSecondsToDays(timer->toDouble());
        } catch (const std::exception&) {
            static_cast<void>(com::takeErrorInfo()); // the last etch time that converted stays
        }
    } else {
        // A file with no etch_timer at all goes back to 0, unlike one whose value does not
        // convert.
        state.etchDays = 0;
    }
    moveCycleSpectra(cycleDocument.get(), document, state, groupId);
}

// The regions of one further cycle in a node of the depth profile's header.
void importHeaderRegions(IDataReductionEngine* engine, DataControlBlock& node,
                         const std::string& path, IEDoc* document, LONG groupId,
                         CycleState& state) {
    // The node must have exactly one child, whose own children are the regions.
    if (node.Count() != 1)
        throw Exception("Ravude Import: Found extra mrs nodes in depth profile header!");
    try {
        state.cycle = common::StrToInt(node.Value("etch_cycle"));
    } catch (const Exception&) {
        state.cycle = nextCycle(state.cycle);
    }
    try {
        state.etchDays = EtchSecondsToDays(common::StrToFloat(node.Value("etch_timer")));
    } catch (const Exception&) {
        // the last etch time that converted stays, in days
    }
    DataControlBlock* regions = node.FirstChild();
    DataControlBlock* region = regions ? regions->FirstChild() : nullptr;
    // Only the first region is checked for its kind; the later ones are imported as they come.
    if (!region || region->Value("data") != "Spectrum")
        throw Exception("Ravude Import: Unexpected tree structure in file " + path + "!");
    // Numbers both the region names and the colours, here in file order rather than last first.
    int index = 1;
    for (; region; region = region->Next(), ++index) {
        com::ComPtr<ISpectrumDataset> spectrum;
        ImportRegion(engine, *region, RegionName(*region, index), document, &spectrum);
        markSpectrum(spectrum.get(), {state.cycle, state.etchDays, colorAt(index), groupId});
    }
}

} // namespace

double EtchSecondsToDays(double seconds) {
    // For example, 43200 seconds give 0.5 days.
    return seconds * (1.0 / 60) * (1.0 / 60) * (1.0 / 24);
}

void ImportDepthProfile(IDataReductionEngine* engine, const std::string& path,
                        com::ComPtr<IEDoc>& document, ImportErrorList& errors) {
    DataControlBlock header;
    const auto file = common::FindFileNoCase(path);
    if (!header.LoadBlockFile(file ? file->string() : path))
        throw Exception("Import Depth Profile: Error parsing file " + path + ".");
    // The caller's pointer is set before any cycle is read, so a later exception leaves it holding
    // a partly filled document.
    document = CreateImportDocument();
    LONG docId = 0;
    com::check(document->get_DocID(&docId));
    // Document 7 gives group 7001. The product is formed in 64 bits, so a large document ID wraps
    // in the conversion instead of overflowing.
    const LONG groupId = LONG(int64_t(docId) * 1000 + 1);
    setDocumentHeader(header.Header(), document.get(), errors);

    TDprSubfiles subfiles(header, errors);
    CycleState state;
    for (bool more = subfiles.FirstSubfile(); more; more = subfiles.NextSubfile())
        importCycleFile(engine, subfiles.SubfilePath(), document.get(), groupId, state, errors);
    // The match ignores case but needs the whole header line, and only the first such node is
    // imported.
    if (DataControlBlock* node = header.FindBlock("data=Multiple RegionS"))
        importHeaderRegions(engine, *node, path, document.get(), groupId, state);
}

} // namespace mirl
