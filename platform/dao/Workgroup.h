// Workgroup information files (".mdw"): the accounts that workspaces log on with. A workgroup
// file is a database file holding each account's name with a salted, stretched hash of its
// password. Create is the workgroup administrator's tool; LogOn is what CreateWorkspace does.
#pragma once

#include <string>

namespace dao {

class Workgroup {
public:
    // Creates the file with one account; refused ("Database already exists.") when it exists.
    static void Create(const std::string& path, const std::string& account,
                       const std::string& password);
    // Adds an account or gives an existing one a new password.
    static void SetAccount(const std::string& path, const std::string& account,
                           const std::string& password);
    // Raises "Cannot start your application. The workgroup information file is missing ..."
    // (3028) when the file is missing or no workgroup file, "Not a valid account name or
    // password." (3029) when it refuses the account. Account names ignore letter case,
    // passwords do not.
    static void LogOn(const std::string& path, const std::string& account,
                      const std::string& password, int busyTimeoutMs);
};

} // namespace dao
