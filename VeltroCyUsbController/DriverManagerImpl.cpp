#include "VeltroCyUsbController/DriverManagerImpl.h"

#include "common/Exception.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace veltro {

namespace {

// There is no service control manager to connect to: what a service is asked fails as the
// system fails an operation it does not offer.
[[noreturn]] void notSupported(const char* failure) {
    throw Exception(std::string(failure) + std::strerror(ENOTSUP));
}

} // namespace

HRESULT TDriverManagerImpl::InstallDriver(BSTR, BSTR, BSTR, EnumStartType) {
    return guarded([&]() -> HRESULT { notSupported("InstallDriver failure: "); });
}

HRESULT TDriverManagerImpl::DeleteDriver(BSTR) {
    return guarded([&]() -> HRESULT { notSupported("DeleteDriver failure: "); });
}

HRESULT TDriverManagerImpl::StartDriver(BSTR) {
    return guarded([&]() -> HRESULT { notSupported("StartDriver failure: "); });
}

HRESULT TDriverManagerImpl::StopDriver(BSTR) {
    return guarded([&]() -> HRESULT { notSupported("StopDriver failure: "); });
}

} // namespace veltro
