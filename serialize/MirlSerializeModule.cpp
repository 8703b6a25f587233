/*
 * Builds the library's single COM server module and the table of classes it can create. The
 * exported entry points and the load hook reach the same module through mirlSerializeModule, so
 * registration, class lookup and the unload answer work from one table and one lock count.
 */
#include "serialize/MirlSerializeModule.h"

#include "serialize/browse/Gproject.h"
#include "serialize/browse/Gproject2.h"
#include "serialize/browse/NodeMapperKey.h"
#include "serialize/browse/PrjBrowse.h"
#include "serialize/browse/PrjBrowse2.h"
#include "serialize/browse/PrjBrowseChangeNotification.h"
#include "serialize/edit/MdbEdit.h"
#include "serialize/edit/SummaryInfo.h"
#include "serialize/index/MdbIndex.h"
#include "serialize/interfaces/VDataSer.h"
#include "serialize/serializer/EDocSerializer2.h"
#include "serialize/store/PosTableInfo.h"
#include "serialize/store/Ridovuva.h"

#include <vector>

namespace serialize {

namespace {

// The creatable classes in registration order; each registers its coclass's documentation
// string. None of them can be aggregated.
std::vector<com::ClassEntry> classTable() {
    // A row pairs a coclass with its ProgID and the function that makes an instance. MdbIndex,
    // both browsers and both panes bring their own creation functions; the other rows use
    // createPlain. TNodeMapper has no row, because the browser makes it directly.
    return {
        {COCLASS_EDocSerializer2, "VDataSer.EDocSerializer2", "",
         &com::createPlain<EDocSerializer2>},
        {COCLASS_Ridovuva, "VDataSer.Ridovuva", "", &com::createPlain<Ridovuva>},
        {COCLASS_PosTableInfo, "VDataSer.PosTableInfo", "", &com::createPlain<PosTableInfo>},
        {COCLASS_MdbIndex, "VDataSer.MdbIndex", "", &index::MdbIndex::create},
        {COCLASS_MdbEdit, "VDataSer.MdbEdit", "", &com::createPlain<MdbEdit>},
        {COCLASS_MRSInfo, "VDataSer.MRSInfo", "", &com::createPlain<MRSInfo>},
        {COCLASS_TNodeMapperKey, "VDataSer.TNodeMapperKey", "", &com::createPlain<TNodeMapperKey>},
        {COCLASS_TPrjBrowseChangeNotification, "VDataSer.TPrjBrowseChangeNotification", "",
         &com::createPlain<TPrjBrowseChangeNotification>},
        {COCLASS_PrjBrowse2, "VDataSer.PrjBrowse2", "", &PrjBrowse2::createInstance},
        {COCLASS_Gproject2, "VDataSer.Gproject2", "", &Gproject2::createInstance},
        {COCLASS_PrjBrowse, "VDataSer.PrjBrowse", "", &PrjBrowse::createInstance},
        {COCLASS_Gproject, "VDataSer.Gproject", "", &Gproject::createInstance},
    };
}

} // namespace

com::ServerModule& mirlSerializeModule() {
    // Built once, on the first call, which the library's load hook makes. The function's own
    // address gives the module a location inside this library, and the lock is the one the classes
    // return from moduleLock.
    static com::ServerModule module(LIBINFO_VDataSer, classTable(),
                                    reinterpret_cast<const void*>(&mirlSerializeModule),
                                    mirlSerializeLock());
    return module;
}

} // namespace serialize
