// The key of a row of a composition table, made unique among the keys of the table's earlier
// rows: the depth profile report names its rows so, and the profile preview charts each row
// under the same key, so that two peaks of one label are two rows (and two series) in every
// cycle, lined up from cycle to cycle by their order.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace profile {

// "C 1s" -> "C 1s2", "C 1s2" -> "C 1s3", "Pk01" -> "Pk2", "12" -> "13", "5" -> "52", "" -> "2",
// repeated while `taken` holds the key.
std::string UniqueKey(std::string key, const std::function<bool(std::string_view)>& taken);

} // namespace profile
