// SetupModule (VeltroSetup.SetupModule): Execute opens the modal set-up form on a spectrometer
// controller, the caller's or one it creates, and returns when the operator closed it. No state
// between calls.
#pragma once

#include "VtSetup/SetupServerObject.h"

namespace vtsetup {

class TSetupModuleImpl : public TSetupServerObject<ISetupModule, COCLASS_SetupModule> {
public:
    HRESULT Execute(IUnknown* Controller) override;
};

} // namespace vtsetup
