#include "VtSetup/SetupModuleImpl.h"

#include "VeltroCyUsbController/interfaces/VeltroController.h"
#include "VtSetup/CalibrationPlugin.h"
#include "VtSetup/ControlForm.h"
#include "VtSetup/ErrorReporting.h"
#include "platform/com/Activation.h"
#include "platform/com/Error.h"

#include <memory>

namespace vtsetup {

namespace {

constexpr const char* SetupProgId = "VeltroSetup.SetupModule";

// COM is initialised on the calling thread once for the life of the module, before it first
// creates an object of another server.
void initialiseComOnce() {
    static const bool initialised = [] {
        static_cast<void>(CoInitialize(nullptr));
        return true;
    }();
    static_cast<void>(initialised);
}

HRESULT refuse(const std::string& description) {
    com::setErrorInfo(ISetupModule::uuid, SetupProgId, description);
    return DISP_E_EXCEPTION;
}

// The controller to work on: the caller's, or a new one. A failure is reported by the result
// check and returned.
// The server's own error text, when it gave one, is kept in details before the report.
HRESULT obtainController(IUnknown* given, com::ComPtr<ISpectrometerController>& controller,
                         com::ErrorDetails& details) {
    if (given) {
        const HRESULT hr =
            given->QueryInterface(ISpectrometerController::uuid, controller.putVoid());
        if (FAILED(hr))
            details = com::takeErrorInfo();
        return SETUP_HRCHECK_TEXT(
            hr, "Controller->QueryInterface(IID_ISpectrometerController, (void**)&spec)");
    }
    initialiseComOnce();
    HRESULT hr = CoCreateInstance(CLSID_SpectrometerController, nullptr, CLSCTX_ALL,
                                  ISpectrometerController::uuid, controller.putVoid());
    if (hr == E_INVALIDARG)
        hr = CoCreateInstance(CLSID_SpectrometerController, nullptr,
                              CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                              ISpectrometerController::uuid, controller.putVoid());
    if (FAILED(hr))
        details = com::takeErrorInfo();
    return SETUP_HRCHECK_TEXT(hr, "CoCreateInstance(CLSID_SpectrometerController, ...)");
}

} // namespace

HRESULT TSetupModuleImpl::Execute(IUnknown* Controller) {
    com::ComPtr<ISpectrometerController> controller;
    try {
        com::ErrorDetails details;
        const HRESULT obtained = obtainController(Controller, controller, details);
        if (FAILED(obtained) || !controller) {
            const std::string text =
                details.present ? details.description : com::systemMessage(obtained);
            return refuse(text.empty() ? "Unable to obtain the spectrometer controller" : text);
        }

        // A mode that cannot be read counts as not idle.
        EnumAcquisitionMode mode = AcqModeScanned;
        if (FAILED(SETUP_HRCHECK(controller->get_AcquisitionMode(&mode))))
            mode = AcqModeScanned;
        if (mode != AcqModeNone) {
            controller.reset();
            return refuse("Setup cannot be used while spectrometer is acquiring data");
        }

        auto form = std::make_unique<TSpControllerForm>(calibrationTabs());
        form->SetController(controller);
        showSetupForm(*form);
        form.reset();
        controller.reset();
        return S_OK;
    } catch (const std::exception& error) {
        controller.reset();
        return refuse(error.what());
    }
}

} // namespace vtsetup
