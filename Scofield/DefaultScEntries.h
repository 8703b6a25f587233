// The built-in Scofield table (DefaultScEntries): 832 entries over 91 elements, built once while
// the server loads, before any of its objects exists, and read-only afterwards. Every new table
// holder starts with a copy of it. The rows are constants that the build writes from
// Scofield/data/builtin.csv; a value the data leaves blank is kBlank.
#pragma once

#include "Scofield/Lookup.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace scofield {

inline constexpr std::size_t BuiltinRowCount = 832;

// One row as the build writes it: the values of ScEntry's constructor but the Index.
struct BuiltinRow {
    const char* line;
    int32_t atomicNo;
    double energy;
    double sigma;
    double lbe;
    double ube;
    const char* symbol;
    const char* element;
    bool isPrincipal;
};

// The generated rows, in table order.
std::span<const BuiltinRow, BuiltinRowCount> BuiltinRows();

// The table, every entry with Index 0 as built (a holder numbers its copies).
const TScEntries& DefaultScEntries();

} // namespace scofield
