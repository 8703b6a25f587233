/*
 * Fills a copied project database through DAO, one recordset per row. Each document row is
 * inserted first, and the key it yields goes into its spectrum rows and, for a raw document, into
 * the analyses made from it. The writer remembers the project and experiment of the latest raw
 * document, so an analysis has to be written before the next raw document starts.
 */
#include "serialize/browse/SampleDatabase.h"

#include "platform/com/Variant.h"
#include "platform/dao/Dao.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

namespace browse {

namespace {

using Values = std::vector<std::pair<const char*, com::Variant>>;

// Lbe is the lower end of the energy range and WW its width: 280 and 15 show as 280-295 eV. Npts
// counts both ends, so 301 points over 15 eV are 0.05 eV apart.
struct Spectrum {
    const char* name;
    const char* region;
    double Lbe;
    double WW;
    int32_t Npts;
    int32_t groupId;
    int32_t cycle;
};

class SampleWriter {
public:
    explicit SampleWriter(const std::string& path)
        : m_db(dao::DBEngine::instance().OpenDatabase(path)) {}

    int32_t raw(const char* project, const char* experiment, const std::vector<Spectrum>& spectra) {
        m_project = project;
        m_experiment = experiment;
        const int32_t docId = insert("RawtblDoc", "DocID",
                                     {{"Project", com::Variant(project)},
                                      {"Experiment", com::Variant(experiment)},
                                      {"DocDate", com::Variant(DATE(45000.25))}});
        for (const auto& s : spectra)
            spectrum("RawDataSets", docId, s);
        return docId;
    }
    // Project and experiment come from the last raw() call, not from rawDocId, so the two must
    // belong together.
    void analysis(int32_t rawDocId, const char* name, const std::vector<Spectrum>& spectra) {
        const int32_t docId = insert("tblDoc", "DocID",
                                     {{"ParentID", com::Variant(LONG(rawDocId))},
                                      {"Project", com::Variant(m_project)},
                                      {"Experiment", com::Variant(m_experiment)},
                                      {"DocName", com::Variant(name)}});
        for (const auto& s : spectra)
            spectrum("DataSets", docId, s);
    }

private:
    int32_t insert(const char* table, const char* keyField, const Values& values) {
        const auto rs = m_db->OpenRecordset(table, dao::dbOpenTable);
        rs->AddNew();
        // The engine assigns the counter at AddNew, so the key is read while the new row is still
        // the edit buffer; after Update the recordset no longer stands on that row.
        const int32_t key = rs->Fields()(keyField)->Value().toLong();
        for (const auto& [name, value] : values)
            rs->Fields()(name)->SetValue(value);
        rs->Update();
        return key;
    }
    void spectrum(const char* table, int32_t docId, const Spectrum& s) {
        insert(table, "ID",
               {{"DocID", com::Variant(LONG(docId))},
                {"Project Name", com::Variant(m_project)},
                {"Experiment Name", com::Variant(m_experiment)},
                {"name", com::Variant(s.name)},
                {"Region", com::Variant(s.region)},
                {"Lbe", com::Variant(s.Lbe)},
                {"WW", com::Variant(s.WW)},
                {"NumScans", com::Variant(LONG(4))},
                {"Npts", com::Variant(LONG(s.Npts))},
                {"Cycle", com::Variant(LONG(s.cycle))},
                {"GroupID", com::Variant(LONG(s.groupId))}});
    }

    std::shared_ptr<dao::Database> m_db;
    std::string m_project;
    std::string m_experiment;
};

constexpr int32_t multiRegion = 0;
constexpr int32_t depthProfile = 1;
constexpr int32_t lineProfile = 2;

} // namespace

void writeSampleDatabase(const std::string& templatePath, const std::string& path) {
    // Throws when the target exists, before any row is written.
    std::filesystem::copy_file(templatePath, path);
    SampleWriter w(path);

    const Spectrum survey{"Survey", "Survey", 0, 1100, 1101, multiRegion, 0};
    const Spectrum c1s{"C 1s", "C 1s", 280, 15, 301, multiRegion, 0};
    const Spectrum o1s{"O 1s", "O 1s", 525, 12.5, 251, multiRegion, 0};
    const Spectrum fe2p{"Fe 2p", "Fe 2p", 700, 35, 351, multiRegion, 0};

    const int32_t polymer = w.raw("Polymer", "Survey", {survey, c1s});
    w.analysis(polymer, "Peak fit", {c1s});

    const int32_t run1 = w.raw("Steel", "Run 1",
                               {c1s,
                                o1s,
                                fe2p,
                                {"C 1s", "C 1s", 280, 15, 301, depthProfile, 1},
                                {"C 1s", "C 1s", 280, 15, 301, depthProfile, 2},
                                {"C 1s", "C 1s", 280, 15, 301, depthProfile, 3}});
    w.analysis(run1, "Fit A", {c1s, o1s});
    // No spectra: only the document row is written, giving an analysis node without children.
    w.analysis(run1, "Depth", {});

    // The lower-case project joins Run 2 to the Steel node in the expected tree. The nameless
    // spectrum, second in its set, appears there as Region2.
    w.raw("steel", "Run 2", {o1s, {"", "", 96.5, 10, 101, multiRegion, 0}});

    // The group numbers 2 and 102 keep the two otherwise equal spectra in separate line-profile
    // sets, hence two Raw LP nodes.
    w.raw("Wafer", "Line scan",
          {{"Si 2p", "Si 2p", 95, 10, 201, lineProfile, 0},
           {"Si 2p", "Si 2p", 95, 10, 201, lineProfile + 100, 0}});
}

} // namespace browse
