// The file of a registered in-process server, as the reduction server finds it: a
// DataReductionEngine created by its ProgID ("MirlReduce.DataReductionEngine") is asked through
// ILookupInProcServer.LookupServer and released at once.
#pragma once

#include <optional>
#include <string>

// The full path of the server's file; none when the lookup fails (the server is not registered).
// Throws com::Error when the reduction server cannot be created.
std::optional<std::string> lookupInProcServer(const std::string& server);
