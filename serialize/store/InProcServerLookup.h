// The file of a registered in-process server, found as the reduction server's LookupServer finds
// it: under the classes root, the default value of "<Server>\Clsid" names the class, and the
// default value of "CLSID\<class>\InprocServer32" is the full path of the server's file.
#pragma once

#include <optional>
#include <string>

std::optional<std::string> lookupInProcServer(const std::string& server);
