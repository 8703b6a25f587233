// The form in which the registry compares key and value names: letters folded to lower case.
// Part of the store's format (the store keeps each name's folded form beside its spelling).
#pragma once

#include <string>
#include <string_view>

namespace reg {

// Folds ASCII, Latin-1, Latin Extended-A, basic Greek and basic Cyrillic capitals to their small
// letters; every other character, and any byte that is not valid UTF-8, is kept as it stands.
std::string foldName(std::string_view name);

} // namespace reg
