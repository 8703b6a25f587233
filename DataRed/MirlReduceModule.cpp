#include "DataRed/MirlReduceModule.h"

#include "DataRed/AnnotationImpl.h"
#include "DataRed/CompositionGroupImpl.h"
#include "DataRed/DataReductionEngineImpl.h"
#include "DataRed/EDocImpl.h"
#include "DataRed/OwnedObject.h"
#include "DataRed/PeakDescriptorCollectionImpl.h"
#include "DataRed/PeakDescriptorImpl.h"
#include "DataRed/PeakFitConstraintImpl.h"
#include "DataRed/PeakImpl.h"
#include "DataRed/PeakListImpl.h"
#include "DataRed/PeakSearchParamsImpl.h"
#include "DataRed/SSRangeImpl.h"
#include "DataRed/SpectrumDatasetImpl.h"
#include "DataRed/XRaySatelliteGroupImpl.h"
#include "DataRed/XRaySatelliteImpl.h"
#include "DataRed/interfaces/MirlReduce.h"

#include <vector>

namespace mirl {

namespace {

// The class table in registration order; each row names the description it registers (empty:
// the coclass's documentation string).
std::vector<com::ClassEntry> classTable() {
    return {
        {COCLASS_DataReductionEngine, "MirlReduce.DataReductionEngine",
         "Top level object of data reduction object hierarchy",
         &com::createAggregatable<TDataReductionEngineImpl>},
        {COCLASS_PeakList, "MirlReduce.PeakList", "TPeakListImpl", &createOwned<TPeakListImpl>},
        {COCLASS_SpectrumDataset, "MirlReduce.SpectrumDataset", "TSpectrumDatasetImpl",
         &createOwned<TSpectrumDatasetImpl>},
        // No registration of its own: the factory answers for this CLSID as for a dataset.
        {COCLASS_SpectrumDataset2, "", "", &createOwned<TSpectrumDatasetImpl>},
        {COCLASS_PeakFitConstraint, "MirlReduce.PeakFitConstraint", "TPeakFitConstraintImpl",
         &createOwned<TPeakFitConstraintImpl>},
        {COCLASS_CompositionGroup, "MirlReduce.CompositionGroup", "TCompositionGroupImpl",
         &createOwned<TCompositionGroupImpl>},
        {COCLASS_Peak, "MirlReduce.Peak", "TPeakImpl", &createOwned<TPeakImpl>},
        {COCLASS_EDoc, "MirlReduce.EDoc", "TEDocImpl", &createOwned<TEDocImpl>},
        {COCLASS_Annotation, "MirlReduce.Annotation", "TAnnotationImpl",
         &createOwned<TAnnotationImpl>},
        {COCLASS_SSRange, "MirlReduce.SSRange", "Bookkeeper for a block of spreadsheet cells",
         &com::createAggregatable<TSSRangeImpl>},
        {COCLASS_PeakDescriptor, "MirlReduce.PeakDescriptor",
         "Describes a single peak discovered in a peak search",
         &com::createAggregatable<TPeakDescriptorImpl>},
        {COCLASS_PeakDescriptorCollection, "MirlReduce.PeakDescriptorCollection", "",
         &com::createAggregatable<TPeakDescriptorCollectionImpl>},
        {COCLASS_PeakSearchParams, "MirlReduce.PeakSearchParams", "",
         &com::createAggregatable<TPeakSearchParamsImpl>},
        {COCLASS_XRaySatellite, "MirlReduce.XRaySatellite",
         "Describes one satellite of an xray non monochromatic source",
         &com::createAggregatable<TXRaySatelliteImpl>},
        {COCLASS_XRaySatelliteGroup, "MirlReduce.XRaySatelliteGroup", "",
         &com::createAggregatable<TXRaySatelliteGroupImpl>},
    };
}

} // namespace

com::ServerModule& mirlReduceModule() {
    static com::ServerModule module(LIBINFO_MirlReduce, classTable(),
                                    reinterpret_cast<const void*>(&mirlReduceModule),
                                    mirlReduceLock());
    return module;
}

} // namespace mirl
