// The administrative account of the suite's workgroup file: its name and password, settings of
// the installation in the registry (HKEY_LOCAL_MACHINE\SOFTWARE\Norvane\Veltro\Workgroup,
// values "AccountName" and "Password"), with the suite's defaults where a value is missing. The
// same account opens every administrative workspace; the build writes it into the workgroup
// files it generates. The password is never written to a log or shown.
#pragma once

#include <string>

class WorkgroupSettings {
public:
    static constexpr const char* registryKey = "SOFTWARE\\Norvane\\Veltro\\Workgroup";
    static constexpr const char* accountNameValue = "AccountName";
    static constexpr const char* passwordValue = "Password";

    // The settings of the installation.
    static WorkgroupSettings read();
    // The suite's defaults, which the build gives the workgroup files.
    static WorkgroupSettings defaults();

    const std::string& accountName() const { return m_accountName; }
    const std::string& password() const { return m_password; }

private:
    WorkgroupSettings(std::string accountName, std::string password);

    std::string m_accountName;
    std::string m_password;
};
