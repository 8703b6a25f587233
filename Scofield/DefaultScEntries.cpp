/*
 * Converts the generated rows into one shared vector on the first call; later calls return that
 * same vector, and concurrent first callers wait for it.
 */
#include "Scofield/DefaultScEntries.h"

namespace scofield {

const TScEntries& DefaultScEntries() {
    static const TScEntries entries = [] {
        TScEntries built;
        built.reserve(BuiltinRowCount);
        for (const BuiltinRow& row : BuiltinRows())
            built.emplace_back(row.line, row.atomicNo, row.energy, row.sigma, row.lbe, row.ube,
                               row.symbol, row.element, row.isPrincipal, 0);
        return built;
    }();
    return entries;
}

} // namespace scofield
