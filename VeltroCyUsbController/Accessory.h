// The accessory objects of the controller: the analyser, X-ray source, aperture, flood gun, ion
// gun, interlock, detector and detector coefficients as interfaces of their own. Each lives inside
// the controller object, is destroyed with it, and counts the references clients hold on it (the
// controller's getters hand an accessory out only while nobody holds it) besides passing every
// reference on to the controller, so that a client holding only an accessory keeps the server
// loaded. The members forward to the controller's implementation.
#pragma once

#include "VeltroCyUsbController/interfaces/VeltroController.h"
#include "platform/com/Dispatch.h"

#include <atomic>
#include <cstdint>

namespace veltro {

class TSpectrometerControllerImpl;

template <typename I> class TxAccessory : public com::DispatchImpl<I>, public ISupportErrorInfo {
public:
    explicit TxAccessory(TSpectrometerControllerImpl& controller) : m_controller(controller) {}
    TxAccessory(const TxAccessory&) = delete;
    TxAccessory& operator=(const TxAccessory&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == IUnknown::uuid || riid == I::uuid || riid == IDispatch::uuid)
            *ppv = static_cast<I*>(this);
        else if (riid == ISupportErrorInfo::uuid)
            *ppv = static_cast<ISupportErrorInfo*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override {
        m_own.fetch_add(1);
        m_controllerCount = controllerUnknown()->AddRef();
        return m_controllerCount;
    }
    ULONG Release() override {
        m_own.fetch_sub(1);
        m_controllerCount = controllerUnknown()->Release();
        return m_controllerCount; // an accessory never deletes itself
    }
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
        return riid == I::uuid ? S_OK : S_FALSE;
    }

    // The references clients hold on this accessory.
    int32_t OwnCount() const { return m_own.load(); }
    // The controller that contains it.
    virtual TSpectrometerControllerImpl& Controller() { return m_controller; }

private:
    IUnknown* controllerUnknown();

    TSpectrometerControllerImpl& m_controller;
    std::atomic<int32_t> m_own{0};
    ULONG m_controllerCount = 0;
};

} // namespace veltro
