// The driver manager (VeltroController.DriverManager): installs, deletes, starts and stops a
// kernel-driver service for the launchers. Linux has no service control manager and the
// electronics need no driver of ours, so every member fails with its text and the system's
// "not supported". The object keeps no state.
#pragma once

#include "VeltroCyUsbController/ServerObject.h"

namespace veltro {

class TDriverManagerImpl : public TServerObject<IDriverManager, COCLASS_DriverManager> {
public:
    HRESULT InstallDriver(BSTR DriverName, BSTR DisplayName, BSTR ExecutablePathName,
                          EnumStartType StartType) override;
    HRESULT DeleteDriver(BSTR DriverName) override;
    HRESULT StartDriver(BSTR DriverName) override;
    HRESULT StopDriver(BSTR DriverName) override;
};

} // namespace veltro
