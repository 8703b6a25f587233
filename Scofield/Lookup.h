// The Scofield table holder of a Lookup object (TScofLookup): the table in force, held as an
// ordered list of entries (ScEntry) and an index of those entries by line name, with the three
// lookups the automation objects answer: by position, by line name and by binding energy. The
// table is replaced by the built-in rows or by the Scofield table of a database; both end in the
// same rebuilding of the line index. Used on the thread of its Lookup object only.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace scofield {

// A value the data leaves blank: no published number is known.
inline constexpr double kBlank = std::numeric_limits<double>::quiet_NaN();
inline bool IsBlank(double value) {
    return std::isnan(value);
}

// One line of the table. Texts are UTF-8.
struct ScEntry {
    ScEntry() = default;
    ScEntry(std::string line, int32_t atomicNo, double energy, double sigma, double lbe, double ube,
            std::string symbol, std::string element, bool isPrincipal, int32_t index);

    std::string Line; // symbol, one blank, shell: "Au 4f7"; an Auger line has the shell a
    int32_t AtomicNo = 0;
    double Energy = 0.0;  // binding energy, eV
    double Sigma = 999.0; // cross-section relative to C 1s
    double Lbe = 0.0;     // binding-energy window, eV
    double Ube = 0.0;
    std::string Symbol;  // "Au"
    std::string Element; // "Gold"
    bool IsPrincipal = false;
    int32_t Index = 0; // position in the table in use, from 0
};

// Whether the entry can take part in quantification: its cross-section is known.
inline bool HasCrossSection(const ScEntry& entry) {
    return !IsBlank(entry.Sigma);
}

using TScEntries = std::vector<ScEntry>;
// Line name to the first entry of that name; keys compared byte by byte.
using TLineIndex = std::map<std::string, const ScEntry*>;

class TScofLookup {
public:
    // Room reserved before the rows of a database table are appended.
    static constexpr std::size_t DatabaseReserve = 850;

    // A holder with the built-in table.
    TScofLookup();
    virtual ~TScofLookup() = default;
    TScofLookup(const TScofLookup&) = delete; // the index points into the entries
    TScofLookup& operator=(const TScofLookup&) = delete;

    // Replaces the table by copies of the built-in rows, numbered from 0.
    void LoadBuiltInTable();
    // Replaces the table by the Scofield table of the database file (ScofieldTable.h). The old
    // table is gone whatever happens; a failure leaves the rows read before it, without index.
    void LoadFromDatabase(const std::string& path);

    // The entry at a position from 0; throws Exception naming the position and the table's size
    // for any other position.
    const ScEntry& EntryAt(int32_t position) const;
    // Looks the normalised name up. When found and found is given: stores the entry, rewrites the
    // name to its normalised form and answers true; otherwise false, the name unchanged.
    bool FindLine(std::string& name, const ScEntry** found) const;
    // The entries whose window holds the energy (both ends included), principal ones only when
    // asked, copied into result in table order.
    void SelectByBE(double energy, bool principalOnly, TScEntries& result) const;

    const TScEntries& Entries() const { return m_entries; }

private:
    void beginReplacement(std::size_t expected);
    void append(ScEntry entry);
    void rebuildLineIndex();

    TLineIndex m_lineIndex;
    TScEntries m_entries;
};

// The canonical form of a line name: "au 4F7", "Au4f7" and "au\t4f7" become "Au 4f7". Letters,
// blanks and digits are those of the classic "C" locale; a text that is not a symbol followed by
// a shell (a digit or the letter a) is returned unchanged.
std::string NormaliseLineName(std::string_view text);

} // namespace scofield
