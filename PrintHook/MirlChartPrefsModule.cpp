#include "PrintHook/MirlChartPrefsModule.h"

#include "PrintHook/PropSettingTest/ChartSettingCollectionImpl.h"
#include "PrintHook/PropSettingTest/ChartSettingManagerImpl.h"
#include "PrintHook/PropSettingTest/TeeChartSettingImpl.h"
#include "PrintHook/PropSettingTest/UserChartSettingImpl.h"
#include "PrintHook/interfaces/MirlChartPrefs.h"

#include <vector>

namespace PH_PropSettings {

namespace {

// The classes in registration order with the descriptions they register (empty: the coclass's
// documentation string). The owned classes have a class object too but refuse aggregation.
std::vector<com::ClassEntry> classTable() {
    return {
        {COCLASS_TeeChartSetting, "MirlChartPrefs.TeeChartSetting",
         "Utility object for saving and restoring TChart settings",
         &com::createAggregatable<TTeeChartSettingImpl>},
        {COCLASS_ChartSettingManager, "MirlChartPrefs.ChartSettingManager", "",
         &com::createAggregatable<TChartSettingManagerImpl>},
        {COCLASS_ChartSettingCollection, "MirlChartPrefs.ChartSettingCollection",
         "Holds a collection of chart configurations",
         &common::createOwned<TChartSettingCollectionImpl>},
        {COCLASS_UserChartSetting, "MirlChartPrefs.UserChartSetting",
         "Named chart setting whose name is stored in registry and ini file in specified "
         "directory.",
         &common::createOwned<TUserChartSettingImpl>},
    };
}

} // namespace

com::ServerModule& mirlChartPrefsModule() {
    static com::ServerModule module(LIBINFO_MirlChartPrefs, classTable(),
                                    reinterpret_cast<const void*>(&mirlChartPrefsModule),
                                    mirlChartPrefsLock());
    return module;
}

} // namespace PH_PropSettings
