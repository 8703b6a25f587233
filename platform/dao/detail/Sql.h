// Jet statements against one connection: translation with SQLite resolving the names, and the
// binding of parameter values.
#pragma once

#include "platform/com/Variant.h"
#include "platform/dao/JetSql.h"

#include <string_view>
#include <vector>

namespace dao::detail {

class Connection;
class Statement;

JetTranslation translate(Connection& connection, std::string_view jet);

// Binds the values of the translation's parameters (in the order of its list) where the
// statement uses them.
void bindParameters(Statement& statement, const JetTranslation& translation,
                    const std::vector<com::Variant>& values);

} // namespace dao::detail
