// VamasMRSExporter writes one document of the reduction server as one experiment of the VAMAS
// Surface Chemical Analysis Standard Data Transfer Format (ISO 14976): a header, one XPS block
// per exported dataset (a regular binding-energy scale and the counts), the terminator. The
// export command creates one for each export, sets the header texts and calls Export once.
//
// Nothing is caught: a failing call of the reduction server ends the export at that point, the
// lines written so far left in the stream.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "analysis/export/TextStream.h"

#include <string>

class VamasMRSExporter {
public:
    std::string Institution = "Unspecified";
    std::string InstrumentModel = "Unspecified";
    std::string experiment;
    std::string expdesc; // second comment line of the header
    std::string sample;  // sample identifier of every block
    std::string label;   // element label of the block being written (BlockIdentifier)
    std::string State;   // transition label of the block being written (BlockIdentifier)

    // Writes the header, the blocks of every dataset (allRegions) or of the visible ones, and
    // the terminator. Does not close the stream.
    void Export(IEDoc* doc, scripting::TextStream& stream, bool allRegions);
    // Writes the block of one dataset.
    void WriteBlock(ISpectrumDataset* dataset, scripting::TextStream& stream);
    // The block identifier of the dataset's region name ("C1s" gives "C 1s"); sets label and
    // State.
    std::string BlockIdentifier(ISpectrumDataset* dataset);

private:
    struct Counts {
        LONG regions = 0; // number of regions declared
        LONG blocks = 0;  // number of blocks
    };
    static Counts countRegions(IDatasetCollection* datasets, bool allRegions);
    void writeHeader(IEDoc* doc, IDatasetCollection* datasets, const Counts& counts,
                     scripting::TextStream& stream) const;
    void writeSource(ISpectrumDataset* dataset, scripting::TextStream& stream) const;
    static void writeOrdinates(ISpectrumDataset* dataset, scripting::TextStream& stream);
};
