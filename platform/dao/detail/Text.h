// Small text helpers of the engine: case-insensitive comparison of names, quoting of SQLite
// identifiers and literals, and lists kept as ";"-separated text in the catalog.
#pragma once

#include "platform/com/CaseInsensitive.h"

#include <string>
#include <string_view>
#include <vector>

namespace dao::detail {

// Names compare as SQLite compares identifiers: ASCII letters without regard to case.
using com::equalsNoCase;
std::string toLower(std::string_view text);
// "name" with embedded quotes doubled: always a valid SQLite identifier.
std::string quoteIdentifier(std::string_view name);
// 'text' with embedded quotes doubled.
std::string quoteLiteral(std::string_view text);
std::string joinList(const std::vector<std::string>& items);
std::vector<std::string> splitList(std::string_view text);

} // namespace dao::detail
