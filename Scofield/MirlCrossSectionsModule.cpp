#include "Scofield/MirlCrossSectionsModule.h"

#include "Scofield/LookupImpl.h"
#include "Scofield/ScofieldEntryImpl.h"
#include "Scofield/ScofieldEntryRangeImpl.h"

#include <vector>

namespace scofield {

namespace {

// The three classes in registration order, each with its registry description; all three can
// be created through COM and aggregated.
std::vector<com::ClassEntry> classTable() {
    return {
        {COCLASS_ScofieldEntry, "MirlCrossSections.ScofieldEntry",
         "Unit that describes one XPS line", &com::createAggregatable<TScofieldEntryImpl>},
        {COCLASS_Lookup, "MirlCrossSections.Lookup",
         "Object that binds to a scofield table and enables lookups by line or by table index",
         &com::createAggregatable<TLookupImpl>},
        {COCLASS_ScofieldEntryRange, "MirlCrossSections.ScofieldEntryRange",
         "A collection of scofield table entries",
         &com::createAggregatable<TScofieldEntryRangeImpl>},
    };
}

} // namespace

com::ServerModule& mirlCrossSectionsModule() {
    static com::ServerModule module(LIBINFO_MirlCrossSections, classTable(),
                                    reinterpret_cast<const void*>(&mirlCrossSectionsModule),
                                    mirlCrossSectionsLock());
    return module;
}

} // namespace scofield
