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
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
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

// A value converted as it is read. A value that its conversion refuses (a Null, an overflow) is
// kept as read and converted again when it is used, so that the error is raised there, as it
// would be had the value been converted only then.
template <typename T, bool (dao::RowReader::*TryConvert)(std::size_t, T&) const,
          T (*Convert)(const VARIANT&)>
class Converted {
public:
    Converted(const dao::RowReader& rows, std::size_t column) {
        if (!(rows.*TryConvert)(column, m_value))
            m_refused = std::make_unique<com::Variant>(rows.value(column));
    }
    T get() const { return m_refused ? Convert(*m_refused) : m_value; }

private:
    T m_value{};
    std::unique_ptr<com::Variant> m_refused;
};

using ConvertedLong = Converted<int32_t, &dao::RowReader::tryLong, vb::CLng>;
using ConvertedDouble = Converted<double, &dao::RowReader::tryDouble, vb::CDbl>;

// A text field as the display name reads it: whether it is Null, its text, and whether that
// text reads as a number.
struct NameField {
    NameField(const dao::RowReader& rows, std::size_t column) : null(rows.isNull(column)) {
        if (null)
            return;
        text = rows.toText(column);
        number = com::readsAsNumber(text);
    }
    bool null;
    bool number = false;
    std::string text;
};

} // namespace

// A spectrum row as read, converted as it is read; a value that cannot be converted fails where
// the tree uses it (Converted).
struct MdbIndex::SpectrumRow {
    ConvertedLong ID;
    ConvertedLong GroupID;
    NameField name;
    NameField Region;
    ConvertedDouble Lbe;
    ConvertedDouble WW;
    ConvertedLong NumScans;
    ConvertedLong Npts;
    bool cycleNull;
    ConvertedLong Cycle;

    // Whether the display name is made of the row's position (no name, no region).
    bool namedByPosition() const { return name.null && Region.null; }

    // The display name of the n-th spectrum row: its name, else its region, else "Region" and
    // n; a name that reads as a number gets the prefix "Region".
    std::string spectrumName(int32_t n) const {
        const NameField* given = !name.null ? &name : !Region.null ? &Region : nullptr;
        if (!given)
            return regionPrefix + std::to_string(n);
        return given->number ? regionPrefix + given->text : given->text;
    }

    // Values in the order the index reads them: name and region first.
    SpectrumValues values(int32_t n, int32_t docId) const {
        SpectrumValues v;
        v.SpectrumName = spectrumName(n);
        v.Region = Region.null ? std::string() : Region.text;
        v.ID = ID.get();
        v.docId = docId;
        v.Lbe = Lbe.get();
        v.WW = WW.get();
        v.Nscans = NumScans.get();
        v.Npts = Npts.get();
        return v;
    }
};

// A raw spectrum row as the n-th of its raw unit, with the values and key of its spectrum there,
// made at first use (by its group's spectrum when it has one), once for both of the row's
// spectra unless the name is made of the position.
struct MdbIndex::SpectrumEntry {
    SpectrumEntry(const SpectrumRow& r, int32_t position) : row(&r), n(position) {}

    void make(int32_t docId) {
        if (values)
            return;
        values = row->values(n, docId);
        key = FoldedKey(values->SpectrumName);
    }

    const SpectrumRow* row;
    int32_t n;
    std::optional<SpectrumValues> values;
    FoldedKey key;
};

struct MdbIndex::AnalysisRow {
    com::Variant DocID, Project, Experiment, DocName;
};

// The rows below the raw documents, by the key of their owner.
struct MdbIndex::TreeRows {
    explicit TreeRows(dao::Database& db)
        : rawSpectra(spectraByOwner(db, rawSpectraSql)), analyses(analysesByParent(db)),
          analysisSpectra(spectraByOwner(db, analysisSpectraSql)) {}

    static std::unordered_map<int32_t, std::vector<SpectrumRow>> spectraByOwner(dao::Database& db,
                                                                                const char* sql) {
        std::unordered_map<int32_t, std::vector<SpectrumRow>> byOwner;
        dao::RowReader rows(db, sql);
        const Columns c(rows, {"ID", "DocID", "GroupID", "name", "Region", "Lbe", "WW", "NumScans",
                               "Npts", "Cycle"});
        std::vector<SpectrumRow>* owner = nullptr;
        int32_t ownerId = 0;
        while (rows.next()) {
            const int32_t docId = rows.toLong(c[1]);
            if (!owner || docId != ownerId) {
                owner = &byOwner[docId];
                ownerId = docId;
            }
            owner->push_back(SpectrumRow{ConvertedLong(rows, c[0]), ConvertedLong(rows, c[2]),
                                         NameField(rows, c[3]), NameField(rows, c[4]),
                                         ConvertedDouble(rows, c[5]), ConvertedDouble(rows, c[6]),
                                         ConvertedLong(rows, c[7]), ConvertedLong(rows, c[8]),
                                         rows.isNull(c[9]), ConvertedLong(rows, c[9])});
        }
        return byOwner;
    }
    static std::unordered_map<int32_t, std::vector<AnalysisRow>>
    analysesByParent(dao::Database& db) {
        std::unordered_map<int32_t, std::vector<AnalysisRow>> byParent;
        dao::RowReader rows(db, analysesSql);
        const Columns c(rows, {"DocID", "ParentID", "Project", "Experiment", "DocName"});
        while (rows.next()) {
            std::vector<AnalysisRow>& analyses = byParent[rows.toLong(c[1])];
            analyses.push_back(AnalysisRow{rows.value(c[0]), rows.value(c[2]), rows.value(c[3]),
                                           rows.value(c[4])});
        }
        return byParent;
    }
    // The rows of all owners: as many as the index's maps can take from them at most.
    template <typename Row>
    static std::size_t count(const std::unordered_map<int32_t, std::vector<Row>>& rows) {
        std::size_t n = 0;
        for (const auto& [owner, ofOwner] : rows)
            n += ofOwner.size();
        return n;
    }
    template <typename Row>
    static const std::vector<Row>& of(const std::unordered_map<int32_t, std::vector<Row>>& rows,
                                      int32_t owner) {
        static const std::vector<Row> none;
        const auto found = rows.find(owner);
        return found == rows.end() ? none : found->second;
    }

    std::unordered_map<int32_t, std::vector<SpectrumRow>> rawSpectra;
    std::unordered_map<int32_t, std::vector<AnalysisRow>> analyses;
    std::unordered_map<int32_t, std::vector<SpectrumRow>> analysisSpectra;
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
    const TreeRows rows(db);
    m_rawSpectraById.reserve(m_rawSpectraById.size() + TreeRows::count(rows.rawSpectra));
    m_analysesById.reserve(m_analysesById.size() + TreeRows::count(rows.analyses));
    m_analysisSpectraById.reserve(m_analysisSpectraById.size() +
                                  TreeRows::count(rows.analysisSpectra));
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

    const auto& spectra = TreeRows::of(rows.rawSpectra, values.ID);
    std::vector<SpectrumEntry> entries;
    entries.reserve(spectra.size());
    for (const auto& row : spectra)
        entries.emplace_back(row, int32_t(entries.size() + 1));
    AddGroups(entries, values, *group);
    std::vector<SpectrumEntry*> all;
    all.reserve(entries.size());
    for (auto& entry : entries)
        all.push_back(&entry);
    AddRawSpectra(unit, all, true);
    AddAnalyses(rows, unit);
}

// One sub-unit per distinct GroupID, by type (GroupID Mod 100) and then item (GroupID \ 100),
// each with its spectra by Cycle.
void MdbIndex::AddGroups(std::vector<SpectrumEntry>& spectra, const RawUnitValues& values,
                         MdbRawDataUnitGrp& group) {
    std::vector<std::pair<int32_t, SpectrumEntry*>> byGroup;
    byGroup.reserve(spectra.size());
    for (auto& entry : spectra)
        byGroup.emplace_back(entry.row->GroupID.get(), &entry);
    std::map<int32_t, std::set<int32_t>> itemsByType;
    for (const auto& [g, entry] : byGroup)
        itemsByType[g % 100].insert(g / 100);
    const auto cycleOrder = [](const SpectrumEntry* a, const SpectrumEntry* b) {
        if (a->row->cycleNull || b->row->cycleNull)
            return a->row->cycleNull && !b->row->cycleNull;
        return a->row->Cycle.get() < b->row->Cycle.get();
    };
    for (const auto& [type, items] : itemsByType) {
        for (const int32_t item : items) {
            const int32_t g = groupNumber(item, type);
            RawUnitValues subValues = values;
            subValues.GroupID = g;
            auto sub = ScanObject<MdbRawDataUnit>::create(lifetime());
            sub->setValues(subValues);
            sub->SetParentIndex(this);
            std::vector<SpectrumEntry*> members;
            for (const auto& [rowGroup, entry] : byGroup)
                if (rowGroup == g)
                    members.push_back(entry);
            // Rows of one cycle keep their order: they lie in the rows' vector in that order.
            std::sort(members.begin(), members.end(),
                      [&](const SpectrumEntry* a, const SpectrumEntry* b) {
                          return cycleOrder(a, b) || (!cycleOrder(b, a) && a < b);
                      });
            AddRawSpectra(*sub, members, false);
            group.groups().AddExisting(sub.get());
        }
    }
}

// The spectra of a raw unit or group in this order; the last use of the entries takes their values.
void MdbIndex::AddRawSpectra(MdbRawDataUnit& unit, const std::vector<SpectrumEntry*>& spectra,
                             bool lastUse) {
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
            SpectrumValues values = row.values(n, docId);
            const FoldedKey key(values.SpectrumName);
            spectrum = &collection.Add(std::move(values), &unit, noAnalysis, key);
        } else {
            entry->make(docId);
            SpectrumValues values = lastUse ? std::move(*entry->values) : *entry->values;
            spectrum = &collection.Add(std::move(values), &unit, noAnalysis, entry->key);
        }
        spectrum->SetCycle(row.Cycle.get());
        m_rawSpectraById.addIfAbsent(*this, spectrum, spectrum->values().ID);
    }
}

void MdbIndex::AddAnalyses(const TreeRows& rows, MdbRawDataUnit& unit) {
    for (const AnalysisRow& row : TreeRows::of(rows.analyses, unit.values().ID)) {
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
    const auto& spectra = TreeRows::of(rows.analysisSpectra, analysis.ID());
    if (spectra.empty())
        return;
    MdbSpectrumCollection& collection = analysis.spectra();
    collection.reserveMore(spectra.size());
    int32_t n = 0;
    for (const SpectrumRow& row : spectra) {
        MdbSpectrumDataset& spectrum =
            collection.Add(row.values(++n, analysis.ID()), &unit, &analysis, FoldedKey());
        spectrum.SetCycle(row.Cycle.get());
        m_analysisSpectraById.addIfAbsent(*this, &spectrum, spectrum.values().ID);
    }
}

} // namespace serialize::index
