// A depth profile whose truth is known, for the tests: an oxide layer on silicon thinning over the
// etch cycles. Each cycle has a "Si 2p" spectrum holding the metal line (99.4 eV) and the oxide
// line (103.3 eV), and an "O 1s" spectrum holding the oxide's oxygen line (532.9 eV); the lines are
// Gaussians on a flat baseline with a little noise from a fixed sequence, so that each line's area
// in a region (the sum of the line over the region's channels, as the fit measures it) is known
// exactly. The spectra can be written as a raw depth profile into a project database.
#pragma once

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"
#include "platform/dao/Automation.h"
#include "platform/dao/DBEngine.h"
#include "profile/CompGroupCloning.h"
#include "profile/ServerCalls.h"
#include "profile/SpectrumUtilities.h"
#include "serialize/interfaces/VDataSer.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace profiletest {

struct TruthLine {
    const char* name;
    double be;
    double fwhm;
};

struct TruthRegion {
    const char* name;
    double lowBe;
    LONG points;
    double baseline;
    std::vector<TruthLine> lines;
};

inline constexpr double Step = 0.1;
inline constexpr LONG Scans = 8;
inline constexpr LONG Cycles = 5;

inline const std::vector<TruthRegion>& TruthRegions() {
    static const std::vector<TruthRegion> regions{
        {"Si 2p", 94.0, 141, 150, {{"Si", 99.4, 1.1}, {"SiO2", 103.3, 1.6}}},
        {"O 1s", 527.0, 121, 400, {{"O", 532.9, 1.6}}},
    };
    return regions;
}

// The height of a line in a cycle (from 1): the oxide thins away, the metal grows to its bulk.
inline double LineHeight(const std::string& line, LONG cycle) {
    const double oxide = std::exp(-(cycle - 1) / 1.4);
    if (line == "Si")
        return 600 + 2600 * (1 - oxide);
    if (line == "SiO2")
        return 2400 * oxide + 60;
    return 3600 * oxide + 90; // the oxide's oxygen
}

// Channel 0 is the highest binding energy.
inline double ChannelBe(const TruthRegion& region, LONG channel) {
    return region.lowBe + (region.points - 1 - channel) * Step;
}

inline double Gaussian(double height, double centre, double fwhm, double be) {
    const double x = (be - centre) / (fwhm / 2);
    return height * std::exp(-std::log(2.0) * x * x);
}

// The area of a line in channels high to low (high <= low), as a fit of the line measures it.
inline double TruthArea(const TruthRegion& region, const TruthLine& line, LONG cycle, LONG high,
                        LONG low) {
    double area = 0;
    for (LONG i = high; i <= low; ++i)
        area += Gaussian(LineHeight(line.name, cycle), line.be, line.fwhm, ChannelBe(region, i));
    return area;
}

inline std::vector<LONG> TruthCounts(const TruthRegion& region, LONG cycle) {
    std::vector<LONG> counts(static_cast<std::size_t>(region.points));
    uint32_t noise = 977u * static_cast<uint32_t>(cycle) + static_cast<uint32_t>(region.points);
    for (LONG i = 0; i < region.points; ++i) {
        double value = region.baseline;
        for (const TruthLine& line : region.lines)
            value +=
                Gaussian(LineHeight(line.name, cycle), line.be, line.fwhm, ChannelBe(region, i));
        noise = noise * 1103515245u + 12345u;
        const double jitter = (static_cast<double>((noise >> 16) % 1000) / 1000.0 - 0.5) * 0.4;
        counts[static_cast<std::size_t>(i)] =
            static_cast<LONG>(std::lround(value + jitter * std::sqrt(value)));
    }
    return counts;
}

inline com::ComPtr<ISpectrumDataset> TruthSpectrum(const TruthRegion& region, LONG cycle) {
    const auto engine = com::createInstance<IDataReductionEngine>("MirlReduce.DataReductionEngine");
    const std::vector<LONG> counts = TruthCounts(region, cycle);
    com::SafeArray array(VT_I4, 0, static_cast<ULONG>(counts.size()));
    for (LONG i = 0; i < static_cast<LONG>(counts.size()); ++i)
        com::check(SafeArrayPutElement(array.get(), &i, &counts[static_cast<std::size_t>(i)]));
    SAFEARRAY* data = array.get();
    com::ComPtr<ISpectrumDataset> spectrum;
    com::check(engine->CreateSpectrumDataset(region.lowBe, Step, region.points, Scans, 100, 1,
                                             com::Bstr("Synthetic").get(), &data, spectrum.put()));
    com::check(spectrum->put_Name(com::Bstr(region.name).get()));
    com::check(spectrum->put_Region(com::Bstr(region.name).get()));
    com::check(spectrum->put_Cycle(cycle));
    com::check(spectrum->put_GroupID(101));
    com::check(spectrum->put_Method(com::Bstr("Depth Profile").get()));
    com::check(spectrum->put_ProjectName(com::Bstr("Truth").get()));
    com::check(spectrum->put_ExperimentName(com::Bstr("Thinning oxide").get()));
    return spectrum;
}

// The document of every cycle's spectra, element by element within each cycle.
inline com::ComPtr<IEDoc> TruthDocument() {
    const auto doc = com::createInstance<IEDoc>("MirlReduce.EDoc");
    com::ComPtr<IDatasetCollection> datasets;
    com::check(doc->get_Datasets(datasets.put()));
    for (LONG cycle = 1; cycle <= Cycles; ++cycle)
        for (const TruthRegion& region : TruthRegions())
            com::check(datasets->Add(TruthSpectrum(region, cycle).get()));
    return doc;
}

// Writes a document as the raw depth profile "Truth" / "Thinning oxide" into a new project
// database made from the template; the raw document's number.
inline LONG WriteRawDatabase(const std::filesystem::path& database,
                             const std::filesystem::path& templateFile, IEDoc* doc) {
    std::filesystem::remove(database);
    std::filesystem::copy_file(templateFile, database);
    const auto db = dao::DBEngine::instance().OpenDatabase(database.string());
    const auto serializer = com::createInstance<_EDocSerializer2>("VDataSer.EDocSerializer2");
    com::Bstr project("Truth");
    com::Bstr experiment("Thinning oxide");
    com::Bstr description("An oxide thinning over five cycles");
    BSTR p = project.get();
    BSTR x = experiment.get();
    BSTR d = description.get();
    LONG group = 101;
    LONG key = 0;
    com::check(serializer->SaveRawDataUnit(dao::toAutomation(db).get(), doc, &p, &x, &d,
                                           VARIANT_FALSE, nullptr, &group, &key));
    db->Close();
    return key;
}

// The profile of known truth written so.
inline LONG WriteTruthDatabase(const std::filesystem::path& database,
                               const std::filesystem::path& templateFile) {
    return WriteRawDatabase(database, templateFile, TruthDocument().get());
}

inline constexpr LONG TemplateCycle = 3;

// The region of a fit: channels high (high energy) to low.
struct FitRegion {
    LONG high;
    LONG low;
};

inline LONG channelOf(const TruthRegion& region, double be) {
    return region.points - 1 - static_cast<LONG>(std::lround((be - region.lowBe) / Step));
}

inline FitRegion regionOf(const TruthRegion& region) {
    const double first = region.lines.front().be - 3.4;
    const double last = region.lines.back().be + 3.4;
    return {channelOf(region, last), channelOf(region, first)};
}

inline const TruthRegion& TruthRegionNamed(const std::string& name) {
    for (const TruthRegion& region : TruthRegions())
        if (name == region.name)
            return region;
    throw std::logic_error("no region " + name);
}

// The analyst's fit of a cycle: starting values near the lines, shapes held Gaussian, a linear
// background, each peak named and given its line and cross-section. The fitted group.
inline com::ComPtr<ICompositionGroup> HandFit(ISpectrumDataset* spectrum,
                                              const TruthRegion& region) {
    const FitRegion r = regionOf(region);
    auto group = com::createInstance<ICompositionGroup>(CLSID_CompositionGroup);
    com::ComPtr<IPeakList> peaks;
    com::check(group->get_Peaks(peaks.put()));
    for (const TruthLine& line : region.lines) {
        auto peak = com::createInstance<IPeak>(CLSID_Peak);
        com::check(peak->put_Be(line.be + 0.15));
        com::check(peak->put_Height(0.8 * LineHeight(line.name, TemplateCycle)));
        com::check(peak->put_Fwhm(line.fwhm * 1.15));
        com::check(peak->put_GaussPct(100));
        com::check(peak->put_AsymmPct(0));
        com::check(peaks->Add(peak.get()));
        profile::FixPeakParam(peak.get(), PkGaussPct);
        profile::FixPeakParam(peak.get(), PkAsymmPct);
    }
    com::ComPtr<ISpectrumDataset2> fitter;
    com::check(spectrum->QueryInterface(ISpectrumDataset2::uuid, fitter.putVoid()));
    ICompositionGroup* value = group.detach();
    const HRESULT hr =
        fitter->PeakFitNonInteractive(r.low, r.high, r.high, 2, BckLinear, VARIANT_FALSE, &value);
    auto fitted = com::ComPtr<ICompositionGroup>::attach(value);
    com::check(hr);
    if (!fitted)
        throw std::runtime_error("the hand fit made no group");
    const scofield::TScofLookup& lookup = profile::GetSharedLookup();
    for (LONG i = 1; i <= static_cast<LONG>(region.lines.size()); ++i) {
        const auto peak = profile::peakAt(profile::peaksOf(fitted.get()).get(), i);
        com::check(peak->put_DisplayName(com::Bstr(region.lines[std::size_t(i - 1)].name).get()));
        com::check(peak->put_SrcEnergy(1486.6));
        com::check(peak->put_SensFactorExp(0.6));
        if (!profile::AssignLine(peak.get(), region.name, lookup))
            throw std::runtime_error(std::string("no line ") + region.name);
    }
    return fitted;
}

} // namespace profiletest
