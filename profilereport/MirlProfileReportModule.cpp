#include "profilereport/MirlProfileReportModule.h"

#include "profilereport/GeneratorObj.h"

#include <vector>

namespace profilereport {

namespace {

std::vector<com::ClassEntry> classTable() {
    return {
        {COCLASS_Generator, "MirlProfileReport.Generator", "Depth profile report generator",
         &com::createAggregatable<TGeneratorImpl>},
        {COCLASS_ColHeaderTags, "MirlProfileReport.ColHeaderTags",
         "The columns of a composition table", &com::createAggregatable<TColHeaderTagsImpl>},
    };
}

} // namespace

com::ServerModule& mirlProfileReportModule() {
    static com::ServerModule module(LIBINFO_MirlProfileReport, classTable(),
                                    reinterpret_cast<const void*>(&mirlProfileReportModule),
                                    mirlProfileReportLock());
    return module;
}

} // namespace profilereport
