#include "analysis/demo/DemoDatabase.h"

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "Scofield/Lookup.h"
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"
#include "platform/dao/Automation.h"
#include "platform/dao/Dao.h"
#include "serialize/interfaces/VDataSer.h"

#include <cmath>
#include <optional>
#include <stdexcept>

namespace analysis::demo {

namespace {

using viewer::sample::Acquisition;
using viewer::sample::Region;

using viewer::sample::Line;

// The window of a region: channels of 0.1 eV from its lowest energy, and its colour.
struct Window {
    const char* name;
    LONG color; // 0x00bbggrr
    double lowBe;
    LONG points;
};

constexpr Window Windows[] = {{"C 1s", 0x00A00000, 280.0, 161},
                              {"N 1s", 0x00A000A0, 394.0, 121},
                              {"O 1s", 0x00006000, 526.0, 121},
                              {"Si 2p", 0x000080C0, 96.0, 111}};

// The lines in the window of that name on a flat baseline; the first region of an experiment
// is the one shown.
Region region(const std::string& name, double baseline, std::vector<Line> lines,
              bool visible = false) {
    for (const Window& w : Windows)
        if (name == w.name)
            return {name, w.color, visible, w.lowBe, 0.1, w.points, baseline, std::move(lines)};
    throw std::logic_error("no window for " + name);
}

// The regions of a silicon wafer under its native oxide, with the given carbon lines.
std::vector<Region> oxidisedSilicon(double cc, double co) {
    return {region("Si 2p", 300, {{"Si", 99.4, 3200, 1.0}, {"SiO2", 103.3, 1100, 1.6}}, true),
            region("O 1s", 800, {{"SiO2", 532.9, 2800, 1.6}}),
            region("C 1s", 350, {{"C-C", 284.8, cc, 1.2}, {"C-O", 286.4, co, 1.4}})};
}

// The substrate's line grows to this many times its surface height; the others fade away.
constexpr const char* SubstrateLine = "Si";
constexpr double SubstrateBulkFactor = 1.6;
constexpr double FadeCycles = 1.5; // cycles over which a surface line falls to 1/e

// The acquisition values every demonstration spectrum shares.
constexpr LONG Scans = 10;
constexpr LONG DwellMs = 100;
constexpr double DetectorWidth = 2.0;          // eV
constexpr DATE FirstExperimentDate = 45363.40; // 12 March 2024, 09:36
constexpr double EtchSecondsPerCycle = 30;
constexpr double SecondsPerDay = 86400;
// Spectra draw their noise from seeds this far apart.
constexpr uint32_t SeedStride = 7919;

// A region measured in one experiment: what its raw and its analysed spectrum are made from.
struct Measurement {
    Region region;
    Acquisition acquisition;
    DATE endTime;
};

std::vector<Measurement> measurements(const DemoExperiment& e, DATE date, uint32_t& seed) {
    std::vector<Measurement> out;
    for (LONG cycle = 1; cycle <= e.cycles; ++cycle)
        for (const Region& surface : e.regions) {
            Acquisition a;
            a.project = e.project;
            a.experiment = e.experiment;
            a.seed = seed;
            a.nScans = Scans;
            a.dwellMs = DwellMs;
            a.detWidth = DetectorWidth;
            a.groupId = e.groupId;
            if (e.groupId == DepthProfileSet) {
                a.cycle = cycle;
                a.method = "Depth Profile";
            }
            seed += SeedStride;
            const DATE end = date + 0.01 * static_cast<double>(out.size() + 1);
            out.push_back({RegionAtCycle(surface, cycle), std::move(a), end});
        }
    return out;
}

com::ComPtr<ISpectrumDataset> spectrumOf(IDataReductionEngine& engine, const Measurement& m) {
    auto spectrum = viewer::sample::RegionSpectrum(engine, m.region, m.acquisition);
    com::check(spectrum->put_StartTime(m.endTime - 0.005));
    com::check(spectrum->put_EndTime(m.endTime));
    // The recipe it was measured by: the name the scan list gives a depth profile's group.
    com::check(spectrum->put_Template(com::Bstr(m.acquisition.experiment).get()));
    if (m.acquisition.cycle != 0) {
        com::ComPtr<IPropertyList> properties;
        com::check(spectrum->get_Properties(properties.put()));
        // The etch time so far, as a time of days.
        const DATE etch(EtchSecondsPerCycle * (m.acquisition.cycle - 1) / SecondsPerDay);
        com::check(properties->Add(com::Bstr("EtchTime").get(), com::Variant(etch)));
    }
    return spectrum;
}

com::ComPtr<IEDoc> newDocument(const DemoExperiment& e, DATE date) {
    auto doc = com::createInstance<IEDoc>("MirlReduce.EDoc");
    com::check(doc->put_DocDate(date));
    com::check(doc->put_DocDescription(com::Bstr(e.description).get()));
    return doc;
}

void add(IEDoc& doc, ISpectrumDataset* spectrum) {
    com::ComPtr<IDatasetCollection> datasets;
    com::check(doc.get_Datasets(datasets.put()));
    com::check(datasets->Add(spectrum));
}

// The relative cross-section of the region's line in the built-in Scofield table.
double crossSectionOf(const scofield::TScofLookup& table, const std::string& line) {
    std::string name = line;
    const scofield::ScEntry* entry = nullptr;
    if (!table.FindLine(name, &entry) || !scofield::HasCrossSection(*entry))
        throw std::runtime_error("no cross-section for " + line);
    return entry->Sigma;
}

// Writes the experiment's raw spectra as one raw set; the raw document's identifier.
LONG saveRaw(_EDocSerializer2& serializer, IDaoDatabase* db, const DemoExperiment& e, DATE date,
             IDataReductionEngine& engine, const std::vector<Measurement>& all) {
    const auto doc = newDocument(e, date);
    for (const Measurement& m : all)
        add(*doc, spectrumOf(engine, m).get());
    com::Bstr project(e.project);
    com::Bstr experiment(e.experiment);
    com::Bstr description(e.description);
    BSTR p = project.get();
    BSTR x = experiment.get();
    BSTR d = description.get();
    LONG group = e.groupId;
    LONG key = 0;
    com::check(serializer.SaveRawDataUnit(db, doc.get(), &p, &x, &d, VARIANT_FALSE, nullptr, &group,
                                          &key));
    return key;
}

// The raw document as the project index finds it: the raw parent of an analysis.
com::ComPtr<IDispatch> rawUnit(const std::string& database, LONG rawId) {
    const auto index = com::createInstance<_MdbIndex>("VDataSer.MdbIndex");
    com::check(index->ScanFile(com::Bstr(database).get()));
    com::ComPtr<_MdbRawDataUnit> unit;
    com::check(index->LookupRawDatasetUnitById(rawId, unit.put()));
    com::ComPtr<IDispatch> dispatch;
    com::check(unit->QueryInterface(IDispatch::uuid, dispatch.putVoid()));
    return dispatch;
}

// Fits the same measurements, every peak with its line's cross-section, and saves them as the
// experiment's analysis.
void saveAnalysis(_EDocSerializer2& serializer, IDaoDatabase* db, const std::string& database,
                  const DemoExperiment& e, DATE date, IDataReductionEngine& engine,
                  const std::vector<Measurement>& all, LONG rawId) {
    const scofield::TScofLookup table;
    const auto doc = newDocument(e, date);
    com::check(doc->put_DocName(com::Bstr(e.analysis).get()));
    com::ComPtr<IPropertyList> properties;
    com::check(doc->get_Properties(properties.put()));
    com::check(properties->Add(com::Bstr("RawDataUnit").get(),
                               com::Variant(rawUnit(database, rawId).get())));
    for (const Measurement& m : all) {
        const auto spectrum = spectrumOf(engine, m);
        viewer::sample::Fit(*spectrum, m.region, crossSectionOf(table, m.region.name));
        add(*doc, spectrum.get());
    }
    LONG key = 0;
    com::check(serializer.SaveEdoc(db, doc.get(), &key));
}

void writeAll(const std::filesystem::path& database, uint32_t seed) {
    const auto db = dao::DBEngine::instance().OpenDatabase(database.string());
    const auto dbItf = dao::toAutomation(db);
    const auto serializer = com::createInstance<_EDocSerializer2>("VDataSer.EDocSerializer2");
    const auto engine = com::createInstance<IDataReductionEngine>("MirlReduce.DataReductionEngine");
    double date = FirstExperimentDate;
    for (const DemoExperiment& e : Experiments()) {
        const auto all = measurements(e, date, seed);
        const LONG rawId = saveRaw(*serializer, dbItf.get(), e, date, *engine, all);
        if (!e.analysis.empty())
            saveAnalysis(*serializer, dbItf.get(), db->Name(), e, date + 0.2, *engine, all, rawId);
        date += 1;
    }
    db->Close();
}

} // namespace

const std::vector<DemoExperiment>& Experiments() {
    static const std::vector<DemoExperiment> all{
        {"Polymer film",
         "Polyimide surface",
         "Carbon, nitrogen and oxygen of a polyimide film",
         MultiRegionSet,
         1,
         "Polyimide fit",
         {region("C 1s", 350,
                 {{"C-C", 284.8, 2600, 1.2}, {"C-N", 285.8, 1300, 1.3}, {"O=C-N", 288.6, 900, 1.4}},
                 true),
          region("N 1s", 500, {{"N-C=O", 400.6, 800, 1.3}}),
          region("O 1s", 900, {{"O=C", 532.0, 2400, 1.4}, {"O-C", 533.3, 700, 1.5}})}},
        {"Silicon wafer", "Native oxide",
         "Silicon, its native oxide and the carbon on a cleaned wafer", MultiRegionSet, 1,
         "Native oxide fit", oxidisedSilicon(900, 250)},
        {"Oxide depth profile", "Argon sputter series",
         "Etch cycles through the oxide of a silicon wafer", DepthProfileSet, 5, "",
         oxidisedSilicon(1200, 300)},
    };
    return all;
}

Region RegionAtCycle(const Region& region, LONG cycle) {
    Region out = region;
    const double fade = std::exp(-(cycle - 1) / FadeCycles);
    for (auto& line : out.lines) {
        const double bulk = line.name == SubstrateLine ? SubstrateBulkFactor * line.height : 0;
        line.height = bulk + (line.height - bulk) * fade;
    }
    return out;
}

void WriteDemoDatabase(const std::filesystem::path& database,
                       const std::filesystem::path& templateFile, uint32_t seed) {
    std::filesystem::remove(database);
    std::filesystem::copy_file(templateFile, database);
    try {
        // The template of a read-only installation is read-only; its copy is the user's own.
        std::filesystem::permissions(
            database, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
            std::filesystem::perm_options::add);
        writeAll(database, seed);
    } catch (...) {
        std::error_code ignored; // the first error is the one to report
        std::filesystem::remove(database, ignored);
        throw;
    }
}

} // namespace analysis::demo
