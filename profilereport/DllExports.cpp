// The four exports of libMirlProfileReport.so. Loading the library installs the Qt windows of the
// report (its options dialog and progress log) and of the Scofield table search, unless a host
// is installed already.
#include "Scofield/ScofileSearchForm.h"
#include "Scofield/SearchForm/QtScofileSearchForm.h"
#include "profilereport/MirlProfileReportModule.h"
#include "profilereport/ReportWindows.h"
#include "profilereport/forms/QtReportWindows.h"

namespace {

__attribute__((constructor)) void onLoad() {
    profilereport::mirlProfileReportModule();
    if (!profilereport::reportWindows())
        profilereport::installQtReportWindows();
    if (!scofield::scofileSearchFormHost())
        scofield::installQtScofileSearchForm();
}

} // namespace

extern "C" {

HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return profilereport::mirlProfileReportModule().getClassObject(rclsid, riid, ppv);
}

HRESULT DllCanUnloadNow() {
    return profilereport::mirlProfileReportModule().canUnloadNow();
}

HRESULT DllRegisterServer() {
    profilereport::mirlProfileReportModule().servedFrom(
        reinterpret_cast<const void*>(&DllRegisterServer));
    return profilereport::mirlProfileReportModule().registerServer();
}

HRESULT DllUnregisterServer() {
    return profilereport::mirlProfileReportModule().unregisterServer();
}
}
