// The view control's colour table ColorTable: 129 entries, 0 to 128, of which 1 to 127 take the
// 25 colours ("C0" to "C24") of the first row of the program database's query qrytblcolor in
// turn (entry 1 and entry 26 field C0, entry 127 field C1); a Null colour gives 0.
#pragma once

#include <array>
#include <cstdint>

namespace dao {
class Database;
}

namespace viewctl {

using ColorTableEntries = std::array<int32_t, 129>;

// Fills the table from the query; a query without rows leaves it as it was.
void LoadColorTable(dao::Database& db, ColorTableEntries& table);

} // namespace viewctl
