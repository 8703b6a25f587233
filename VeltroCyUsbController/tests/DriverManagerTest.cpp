#include "VeltroCyUsbController/DriverManagerImpl.h"
#include "platform/com/Bstr.h"
#include "platform/registry/Registry.h"
#include "platform/testsupport/TestSupport.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace {

using veltro::TDriverManagerImpl;

struct ErrorText {
    std::string description, source;
    GUID interface {};
};

ErrorText lastError() {
    com::ComPtr<IErrorInfo> info;
    ErrorText error;
    if (GetErrorInfo(0, info.put()) != S_OK || !info)
        return error;
    BSTR text = nullptr;
    info->GetDescription(&text);
    error.description = com::toUtf8(com::Bstr::attach(text).view());
    info->GetSource(&text);
    error.source = com::toUtf8(com::Bstr::attach(text).view());
    info->GetGUID(&error.interface);
    return error;
}

TEST(DriverManagerTest, EveryMemberFailsWithItsTextAndTheSystemsNotSupported) {
    testsupport::ScopedRegistry registry;
    reg::Key key;
    key.create(HKEY_CLASSES_ROOT, "CLSID\\{55D54947-1BF7-11D4-B062-000000000000}\\ProgID");
    reg::setString(key.get(), "", "VeltroController.DriverManager");

    const auto manager = com::ComObject<TDriverManagerImpl>::create();
    const com::Bstr name("ridezo"), display("Ridezo"), path("/lib/modules/ridezo.ko");
    struct Case {
        const char* text;
        std::function<HRESULT()> call;
    };
    const Case cases[] = {
        {"InstallDriver failure: ",
         [&] {
             return manager->InstallDriver(name.get(), display.get(), path.get(), SvManualStart);
         }},
        {"InstallDriver failure: ",
         [&] {
             return manager->InstallDriver(name.get(), display.get(), path.get(),
                                           static_cast<EnumStartType>(7));
         }},
        {"DeleteDriver failure: ", [&] { return manager->DeleteDriver(name.get()); }},
        {"StartDriver failure: ", [&] { return manager->StartDriver(name.get()); }},
        {"StopDriver failure: ", [&] { return manager->StopDriver(name.get()); }},
        {"StartDriver failure: ", [&] { return manager->StartDriver(name.get()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(c.call(), DISP_E_EXCEPTION);
        // Each call leaves its own error information, whole.
        const ErrorText error = lastError();
        EXPECT_EQ(error.description, std::string(c.text) + std::strerror(ENOTSUP));
        EXPECT_EQ(error.source, "VeltroController.DriverManager");
        EXPECT_EQ(error.interface, IDriverManager::uuid);
    }
}

TEST(DriverManagerTest, TheInterfaceDescribesItsFourMembers) {
    const auto manager = com::ComObject<TDriverManagerImpl>::create();
    for (const auto& [member, dispid] :
         {std::pair("InstallDriver", 1), std::pair("DeleteDriver", 2), std::pair("StartDriver", 3),
          std::pair("StopDriver", 4)}) {
        const com::Bstr text(member);
        LPOLESTR names[] = {text.get()};
        DISPID id = 0;
        ASSERT_EQ(manager->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK) << member;
        EXPECT_EQ(id, dispid);
    }
}

} // namespace
