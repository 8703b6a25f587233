// MdbIndex: the scan of a project database and the tree it builds.
#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/dao/Automation.h"
#include "platform/dao/Dao.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"
#include "serialize/index/MdbDatasetUnitCollection.h"
#include "serialize/index/MdbDatesetUnit.h"
#include "serialize/index/MdbIndex.h"
#include "serialize/index/MdbRawDataUnit.h"
#include "serialize/index/MdbRawDataUnitCollection.h"
#include "serialize/index/MdbRawDataUnitGrp.h"
#include "serialize/index/MdbSpectrumCollection.h"
#include "serialize/index/MdbSpectrumDataset.h"
#include "serialize/repair/MdbIndexRepair.h"
#include "serialize/schema/DataVersion.h"
#include "serialize/schema/ProjectSchema.h"
#include "serialize/store/Ridovuva.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace serialize::index {

namespace {

// The tree reads each table once, only the columns it uses (never the packed arrays), and hands
// every raw document the rows that a query per document would select, in this order:
//   the raw documents by project, experiment and key;
//   a document's spectrum groups: the distinct GroupID Mod 100 ascending, within each the distinct
//   GroupID \ 100 ascending, each group's spectra by Cycle (Null first) and key;
//   a document's spectra, its analyses and an analysis's spectra in key order.
// A table without an index on DocID would be read once per document otherwise.
const char* const rawDocumentsSql =
    "SELECT RawtblDoc.DocID, RawtblDoc.Project, RawtblDoc.Experiment, RawtblDoc.DocDesc, "
    "RawtblDoc.DocType, RawtblDoc.DocDate FROM RawtblDoc ORDER BY RawtblDoc.Project, "
    "RawtblDoc.Experiment,RawtblDoc.DocID;";
const char* const rawSpectraSql =
    "SELECT RawDataSets.ID, RawDataSets.DocID, RawDataSets.GroupID, RawDataSets.name, "
    "RawDataSets.Region, RawDataSets.Lbe, RawDataSets.WW, RawDataSets.NumScans, "
    "RawDataSets.Npts, RawDataSets.Cycle FROM RawDataSets WHERE RawDataSets.DocID Is Not Null "
    "ORDER BY RawDataSets.ID;";
const char* const analysesSql =
    "SELECT tblDoc.DocID, tblDoc.ParentID, tblDoc.Project, tblDoc.Experiment, tblDoc.DocName "
    "FROM tblDoc WHERE tblDoc.ParentID Is Not Null ORDER BY tblDoc.DocID;";
const char* const analysisSpectraSql =
    "SELECT DataSets.ID, DataSets.DocID, DataSets.GroupID, DataSets.name, DataSets.Region, "
    "DataSets.Lbe, DataSets.WW, DataSets.NumScans, DataSets.Npts, DataSets.Cycle FROM DataSets "
    "WHERE DataSets.DocID Is Not Null ORDER BY DataSets.ID;";

const char* const regionPrefix = "Region";

// i * 100 + t in 32 bits; Overflow (6) beyond.
int32_t groupNumber(int32_t item, int32_t type) {
    const int64_t g = int64_t(item) * 100 + type;
    if (g < std::numeric_limits<int32_t>::min() || g > std::numeric_limits<int32_t>::max())
        throw vb::Error(vb::errOverflow);
    return int32_t(g);
}

// The columns of a reader by name, looked up once.
class Columns {
public:
    Columns(const dao::RowReader& rows, std::initializer_list<const char*> names) {
        for (const char* name : names)
            m_columns.push_back(rows.column(name));
    }
    std::size_t operator[](std::size_t i) const { return m_columns[i]; }

private:
    std::vector<std::size_t> m_columns;
};

// A text field as the display name reads it: whether it is Null, and its text, kept in the room
// of the tree's lifetime (the spectra show it as it is).
struct NameField {
    NameField() = default;
    NameField(const dao::RowReader& rows, std::size_t column, ScanLifetime& lifetime)
        : null(rows.isNull(column)) {
        if (!null)
            text = lifetime.keep(rows.textView(column));
    }
    bool null = true;
    std::string_view text;
};

} // namespace

// A spectrum row as read, its numbers converted as they are read. A value that its conversion
// refuses (a Null, an overflow) is kept as read and converted again where the tree uses it, so
// that the error is raised there, as it would be had the value been converted only then.
struct MdbIndex::SpectrumRow {
    // The converted columns, as `refused` holds them.
    enum Converted : uint8_t {
        idColumn,
        groupIdColumn,
        lbeColumn,
        wwColumn,
        numScansColumn,
        nptsColumn,
        cycleColumn,
        convertedCount
    };

    int32_t owner = 0; // DocID
    int32_t ID = 0;
    int32_t GroupID = 0;
    int32_t NumScans = 0;
    int32_t Npts = 0;
    int32_t Cycle = 0;
    double Lbe = 0.0;
    double WW = 0.0;
    NameField name;
    NameField Region;
    bool cycleNull = false;
    uint8_t refusedColumns = 0; // a bit per Converted
    std::unique_ptr<std::array<com::Variant, convertedCount>> refused = nullptr;

    int32_t id() const { return longOf(idColumn, ID); }
    int32_t groupID() const { return longOf(groupIdColumn, GroupID); }
    int32_t cycleValue() const { return longOf(cycleColumn, Cycle); }

    // Reads the value of column as the converted column `which`.
    void readLong(const dao::RowReader& rows, std::size_t column, Converted which, int32_t& to) {
        to = 0;
        if (!rows.tryLong(column, to))
            refuse(rows, column, which);
    }
    void readDouble(const dao::RowReader& rows, std::size_t column, Converted which, double& to) {
        to = 0.0;
        if (!rows.tryDouble(column, to))
            refuse(rows, column, which);
    }

    // Whether the display name is made of the row's position (no name, no region).
    bool namedByPosition() const { return name.null && Region.null; }

    // The values of the n-th spectrum row, kept in the room of lifetime, in the order the index
    // reads them: name and region first. The display name is the row's name, else its region,
    // else "Region" and n; a name that reads as a number gets the prefix "Region".
    const KeptSpectrumValues& keep(ScanLifetime& lifetime, int32_t n, int32_t docId) const {
        KeptSpectrumValues v;
        const NameField* given = !name.null ? &name : !Region.null ? &Region : nullptr;
        if (!given)
            v.SpectrumName = lifetime.keep(regionPrefix + std::to_string(n));
        else if (com::readsAsNumber(given->text))
            v.SpectrumName = lifetime.keep(regionPrefix + std::string(given->text));
        else
            v.SpectrumName = given->text;
        v.Region = Region.text;
        v.ID = id();
        v.docId = docId;
        v.Lbe = doubleOf(lbeColumn, Lbe);
        v.WW = doubleOf(wwColumn, WW);
        v.Nscans = longOf(numScansColumn, NumScans);
        v.Npts = longOf(nptsColumn, Npts);
        return lifetime.make<KeptSpectrumValues>(v);
    }

private:
    const com::Variant* refusedValue(Converted which) const {
        return refusedColumns & (1u << which) ? &(*refused)[which] : nullptr;
    }
    int32_t longOf(Converted which, int32_t value) const {
        const com::Variant* asRead = refusedValue(which);
        return asRead ? vb::CLng(*asRead) : value;
    }
    double doubleOf(Converted which, double value) const {
        const com::Variant* asRead = refusedValue(which);
        return asRead ? vb::CDbl(*asRead) : value;
    }
    void refuse(const dao::RowReader& rows, std::size_t column, Converted which) {
        if (!refused)
            refused = std::make_unique<std::array<com::Variant, convertedCount>>();
        (*refused)[which] = rows.value(column);
        refusedColumns = uint8_t(refusedColumns | (1u << which));
    }
};

// A raw spectrum row as the n-th of its raw unit, with the values and key of its spectrum there,
// made at first use (by its group's spectrum when it has one) and shared by both of the row's
// spectra unless the name is made of the position.
struct MdbIndex::SpectrumEntry {
    SpectrumEntry(const SpectrumRow& r, int32_t position) : row(&r), n(position) {}

    void make(ScanLifetime& lifetime, int32_t docId) {
        if (values)
            return;
        values = &row->keep(lifetime, n, docId);
        key = FoldedKey(lifetime, values->SpectrumName);
    }

    const SpectrumRow* row;
    int32_t n;
    const KeptSpectrumValues* values = nullptr;
    FoldedKey key;
};

struct MdbIndex::AnalysisRow {
    int32_t owner; // ParentID
    com::Variant DocID, Project, Experiment, DocName;
};

namespace {

// Rows of one list in one vector, grouped by their owner (a row's `owner`) and in the order read
// within each owner, with the rows of each owner found by its key.
template <typename Row> class RowsByOwner {
public:
    // Takes the rows as read; then groups them.
    explicit RowsByOwner(std::vector<Row>&& rows) : m_rows(std::move(rows)) {
        const auto byOwner = [](const Row& a, const Row& b) { return a.owner < b.owner; };
        if (!std::is_sorted(m_rows.begin(), m_rows.end(), byOwner))
            std::stable_sort(m_rows.begin(), m_rows.end(), byOwner);
        for (std::size_t begin = 0; begin < m_rows.size();) {
            std::size_t end = begin + 1;
            while (end < m_rows.size() && m_rows[end].owner == m_rows[begin].owner)
                ++end;
            m_byOwner.emplace(m_rows[begin].owner,
                              std::span<const Row>(m_rows.data() + begin, end - begin));
            begin = end;
        }
    }
    RowsByOwner(const RowsByOwner&) = delete;
    RowsByOwner& operator=(const RowsByOwner&) = delete;

    // The rows of all owners: as many as the index's maps can take from them at most.
    std::size_t count() const { return m_rows.size(); }
    std::span<const Row> of(int32_t owner) const {
        const auto found = m_byOwner.find(owner);
        return found == m_byOwner.end() ? std::span<const Row>() : found->second;
    }

private:
    std::vector<Row> m_rows;
    std::unordered_map<int32_t, std::span<const Row>> m_byOwner;
};

} // namespace

// The rows below the raw documents, by the key of their owner; their texts kept in the room of the
// tree's lifetime.
struct MdbIndex::TreeRows {
    TreeRows(dao::Database& db, ScanLifetime& lifetime)
        : rawSpectra(spectraOf(db, rawSpectraSql, lifetime)), analyses(analysesOf(db)),
          analysisSpectra(spectraOf(db, analysisSpectraSql, lifetime)) {}

    static std::vector<SpectrumRow> spectraOf(dao::Database& db, const char* sql,
                                              ScanLifetime& lifetime) {
        std::vector<SpectrumRow> spectra;
        dao::RowReader rows(db, sql);
        const Columns c(rows, {"ID", "DocID", "GroupID", "name", "Region", "Lbe", "WW", "NumScans",
                               "Npts", "Cycle"});
        while (rows.next()) {
            // Read in place: a row that fails to read fails the list.
            SpectrumRow& row = spectra.emplace_back();
            row.owner = rows.toLong(c[1]);
            row.readLong(rows, c[0], SpectrumRow::idColumn, row.ID);
            row.readLong(rows, c[2], SpectrumRow::groupIdColumn, row.GroupID);
            row.name = NameField(rows, c[3], lifetime);
            row.Region = NameField(rows, c[4], lifetime);
            row.readDouble(rows, c[5], SpectrumRow::lbeColumn, row.Lbe);
            row.readDouble(rows, c[6], SpectrumRow::wwColumn, row.WW);
            row.readLong(rows, c[7], SpectrumRow::numScansColumn, row.NumScans);
            row.readLong(rows, c[8], SpectrumRow::nptsColumn, row.Npts);
            row.cycleNull = rows.isNull(c[9]);
            row.readLong(rows, c[9], SpectrumRow::cycleColumn, row.Cycle);
        }
        return spectra;
    }
    static std::vector<AnalysisRow> analysesOf(dao::Database& db) {
        std::vector<AnalysisRow> analyses;
        dao::RowReader rows(db, analysesSql);
        const Columns c(rows, {"DocID", "ParentID", "Project", "Experiment", "DocName"});
        while (rows.next()) {
            const int32_t parent = rows.toLong(c[1]);
            analyses.push_back(AnalysisRow{parent, rows.value(c[0]), rows.value(c[2]),
                                           rows.value(c[3]), rows.value(c[4])});
        }
        return analyses;
    }

    const RowsByOwner<SpectrumRow> rawSpectra;
    const RowsByOwner<AnalysisRow> analyses;
    const RowsByOwner<SpectrumRow> analysisSpectra;
};

void MdbIndex::ScanFile(const std::string& fileName) {
    const std::shared_ptr<dao::Workspace> workspace =
        com::ComObject<Ridovuva>::create()->GetVozoruraWorkspace();
    if (!workspace)
        throw vb::Error(vb::errObjectNotSet);
    const std::shared_ptr<dao::Database> db = workspace->OpenDatabase(fileName);
    serialize::schema::RequireProjectTables(*db);
    if (!ConfirmUpdate(db))
        return;
    UpgradeAndBuild(*db);
    m_fileName = fileName;
}

bool MdbIndex::ConfirmUpdate(const std::shared_ptr<dao::Database>& db) {
    if (MdbUtils::IsCurrentDataVersion(*db))
        return true;
    const std::string msg = "The database '" + db->Name() + "' is about to be updated." +
                            "Some fields will be added to the tables, and spectra " +
                            "marked obsolete will be removed.";
    // The handlers may replace what the arguments refer to; the scan keeps its own database.
    const auto dbArgument = com::ComPtr<IDaoDatabase>::attach(dao::toAutomation(db).detach());
    IDaoDatabase* dbAnswer = dbArgument.copy();
    BSTR msgAnswer = com::Bstr(msg).detach();
    VARIANT_BOOL abort = VARIANT_FALSE;
    const HRESULT hr = raise<__MdbIndex>().OnUpdateDb(&dbAnswer, &msgAnswer, &abort);
    com::ComPtr<IDaoDatabase>::attach(dbAnswer).reset();
    SysFreeString(msgAnswer);
    com::check(hr, clsid());
    return abort == VARIANT_FALSE;
}

void MdbIndex::UpgradeAndBuild(dao::Database& db) {
    dao::inTransaction(db, [&] {
        MdbIndexRepair::UpdateDb(db);
        std::string version;
        if (!MdbUtils::ReadDataVersionText(db, version) ||
            MdbUtils::CompareVersionText(version, "2.0.3") < 0)
            MdbIndexRepair::MergeDuplicateRawDocs(db);
        BuildTree(db);
        MdbUtils::EnsureCurrentDataVersion(db);
    });
}

void MdbIndex::BuildTree(dao::Database& db) {
    dao::RowReader documents(db, rawDocumentsSql);
    if (!documents.next())
        return;
    const TreeRows rows(db, lifetime());
    m_rawSpectraById.reserve(m_rawSpectraById.size() + rows.rawSpectra.count());
    m_analysesById.reserve(m_analysesById.size() + rows.analyses.count());
    m_analysisSpectraById.reserve(m_analysisSpectraById.size() + rows.analysisSpectra.count());
    // Each raw spectrum stands in its unit and its group.
    lifetime().reserve(2 * rows.rawSpectra.count() + rows.analyses.count() +
                       rows.analysisSpectra.count());
    const Columns c(documents, {"DocID", "Project", "Experiment", "DocDesc", "DocType", "DocDate"});
    do {
        RawUnitValues values;
        values.Project = documents.toText(c[1]);
        values.Experiment = documents.toText(c[2]);
        values.comment = documents.isNull(c[3]) ? std::string() : documents.toText(c[3]);
        values.GroupID = documents.toLong(c[4]);
        values.expDate = vb::CDate(documents.value(c[5]));
        values.ID = documents.toLong(c[0]);
        AddRawDocument(rows, values);
    } while (documents.next());
}

void MdbIndex::AddRawDocument(const TreeRows& rows, const RawUnitValues& values) {
    auto group = ScanObject<MdbRawDataUnitGrp>::create(lifetime());
    MdbRawDataUnit& unit = group->inner();
    unit.setValues(values);
    unit.SetParentIndex(this);
    RawDocuments().AddExisting(group.get());
    m_rawUnitsById.add(*this, &unit, values.ID);

    const std::span<const SpectrumRow> spectra = rows.rawSpectra.of(values.ID);
    std::vector<SpectrumEntry> entries;
    entries.reserve(spectra.size());
    for (const auto& row : spectra)
        entries.emplace_back(row, int32_t(entries.size() + 1));
    AddGroups(entries, values, *group);
    std::vector<SpectrumEntry*> all;
    all.reserve(entries.size());
    for (auto& entry : entries)
        all.push_back(&entry);
    AddRawSpectra(unit, all);
    AddAnalyses(rows, unit);
}

// One sub-unit per distinct GroupID, by type (GroupID Mod 100) and then item (GroupID \ 100),
// each with its spectra by Cycle.
void MdbIndex::AddGroups(std::vector<SpectrumEntry>& spectra, const RawUnitValues& values,
                         MdbRawDataUnitGrp& group) {
    struct Member {
        int32_t type;
        int32_t item;
        SpectrumEntry* entry;
    };
    // By type, item and then the rows' order: each group's rows lie together.
    std::vector<Member> byGroup;
    byGroup.reserve(spectra.size());
    for (auto& entry : spectra) {
        const int32_t g = entry.row->groupID();
        byGroup.push_back(Member{g % 100, g / 100, &entry});
    }
    std::sort(byGroup.begin(), byGroup.end(), [](const Member& a, const Member& b) {
        return std::tie(a.type, a.item, a.entry) < std::tie(b.type, b.item, b.entry);
    });
    const auto cycleOrder = [](const SpectrumEntry* a, const SpectrumEntry* b) {
        if (a->row->cycleNull || b->row->cycleNull)
            return a->row->cycleNull && !b->row->cycleNull;
        return a->row->cycleValue() < b->row->cycleValue();
    };
    std::vector<SpectrumEntry*> members;
    members.reserve(byGroup.size());
    for (auto first = byGroup.begin(); first != byGroup.end();) {
        const auto last = std::find_if(first, byGroup.end(), [&](const Member& m) {
            return m.type != first->type || m.item != first->item;
        });
        const int32_t g = groupNumber(first->item, first->type);
        RawUnitValues subValues = values;
        subValues.GroupID = g;
        auto sub = ScanObject<MdbRawDataUnit>::create(lifetime());
        sub->setValues(subValues);
        sub->SetParentIndex(this);
        members.clear();
        for (auto m = first; m != last; ++m)
            members.push_back(m->entry);
        // Rows of one cycle keep their order: they lie in the rows' vector in that order.
        std::sort(members.begin(), members.end(),
                  [&](const SpectrumEntry* a, const SpectrumEntry* b) {
                      return cycleOrder(a, b) || (!cycleOrder(b, a) && a < b);
                  });
        AddRawSpectra(*sub, members);
        group.groups().AddExisting(sub.get());
        first = last;
    }
}

// The spectra of a raw unit or group in this order.
void MdbIndex::AddRawSpectra(MdbRawDataUnit& unit, const std::vector<SpectrumEntry*>& spectra) {
    if (spectra.empty())
        return;
    MdbSpectrumCollection& collection = unit.spectra();
    collection.reserveMore(spectra.size());
    MdbDatesetUnit* const noAnalysis = nullptr;
    const int32_t docId = unit.values().ID;
    int32_t n = 0;
    for (SpectrumEntry* entry : spectra) {
        const SpectrumRow& row = *entry->row;
        MdbSpectrumDataset* spectrum = nullptr;
        if (++n != entry->n && row.namedByPosition()) {
            const KeptSpectrumValues& values = row.keep(lifetime(), n, docId);
            spectrum = &collection.Add(values, &unit, noAnalysis,
                                       FoldedKey(lifetime(), values.SpectrumName));
        } else {
            entry->make(lifetime(), docId);
            spectrum = &collection.Add(*entry->values, &unit, noAnalysis, entry->key);
        }
        spectrum->SetCycle(row.cycleValue());
        m_rawSpectraById.addIfAbsent(*this, spectrum, spectrum->values().ID);
    }
}

void MdbIndex::AddAnalyses(const TreeRows& rows, MdbRawDataUnit& unit) {
    for (const AnalysisRow& row : rows.analyses.of(unit.values().ID)) {
        const std::string name = vb::CStr(row.DocName);
        MdbDatesetUnit& analysis =
            unit.children().Add(vb::CStr(row.Project), vb::CStr(row.Experiment), name, &unit, name);
        analysis.SetID(vb::CLng(row.DocID));
        m_analysesById.add(*this, &analysis, analysis.ID());
        AddAnalysisSpectra(rows, unit, analysis);
    }
}

void MdbIndex::AddAnalysisSpectra(const TreeRows& rows, MdbRawDataUnit& unit,
                                  MdbDatesetUnit& analysis) {
    const std::span<const SpectrumRow> spectra = rows.analysisSpectra.of(analysis.ID());
    if (spectra.empty())
        return;
    MdbSpectrumCollection& collection = analysis.spectra();
    collection.reserveMore(spectra.size());
    int32_t n = 0;
    for (const SpectrumRow& row : spectra) {
        MdbSpectrumDataset& spectrum =
            collection.Add(row.keep(lifetime(), ++n, analysis.ID()), &unit, &analysis, FoldedKey());
        spectrum.SetCycle(row.cycleValue());
        m_analysisSpectraById.addIfAbsent(*this, &spectrum, spectrum.values().ID);
    }
}

} // namespace serialize::index
