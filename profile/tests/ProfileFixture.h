// What the model's tests share: a private registry with the reduction server, the serialization
// library and the viewer (whose folder holds the workgroup file) registered from the program
// folder, scripted boxes, a temporary folder, and helpers that build spectra, groups and fits.
#pragma once

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"
#include "platform/testsupport/Shipped.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"
#include "profile/DpManager.h"
#include "profile/ServerCalls.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace profiletest {

class ProfileTest : public ::testing::Test {
protected:
    ProfileTest() {
        testsupport::registerServers(
            {"libMirlReduce.so", "libMirlSerialize.so", "libMirlViewer.so"});
    }
    void TearDown() override {
        for (const auto& q : m_boxes->unscripted())
            ADD_FAILURE() << "unexpected box " << q.caption << ": " << q.text;
    }

    ui::ScriptedMessageService& boxes() { return *m_boxes; }
    std::filesystem::path temp(const std::string& name) const { return m_dir / name; }
    std::filesystem::path templateDatabase() const {
        return testsupport::binDir() / "VezoTemplate.mdb";
    }

private:
    testsupport::ScopedRegistry m_registry;
    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService m_service{m_boxes};
    testsupport::TempDir m_dir;
};

// A spectrum of npts channels of flat counts from lowBe in steps of 0.1 eV.
inline com::ComPtr<ISpectrumDataset> FlatSpectrum(const std::string& name, LONG cycle,
                                                  LONG npts = 50, double lowBe = 100.0,
                                                  LONG counts = 100) {
    const auto engine = com::createInstance<IDataReductionEngine>("MirlReduce.DataReductionEngine");
    com::SafeArray array(VT_I4, 0, static_cast<ULONG>(npts));
    for (LONG i = 0; i < npts; ++i)
        com::check(SafeArrayPutElement(array.get(), &i, &counts));
    SAFEARRAY* data = array.get();
    com::ComPtr<ISpectrumDataset> spectrum;
    com::check(engine->CreateSpectrumDataset(lowBe, 0.1, npts, 1, 100, 1, com::Bstr("Test").get(),
                                             &data, spectrum.put()));
    com::check(spectrum->put_Name(com::Bstr(name).get()));
    com::check(spectrum->put_Cycle(cycle));
    return spectrum;
}

inline com::ComPtr<IEDoc> DocumentOf(const std::vector<com::ComPtr<ISpectrumDataset>>& spectra) {
    const auto doc = com::createInstance<IEDoc>("MirlReduce.EDoc");
    com::ComPtr<IDatasetCollection> datasets;
    com::check(doc->get_Datasets(datasets.put()));
    for (const auto& s : spectra)
        com::check(datasets->Add(s.get()));
    return doc;
}

// An area group over channels high..low of the spectrum; its peak.
inline com::ComPtr<IPeak> AreaPeak(ISpectrumDataset* spectrum, LONG high, LONG low) {
    com::ComPtr<IPeak> peak;
    com::check(spectrum->AddAreaPeak(low, high, high, 0, BckLinear, VARIANT_FALSE, peak.put()));
    return peak;
}

inline LONG GroupCount(ISpectrumDataset* spectrum) {
    return profile::countOf(profile::groupsOf(spectrum).get());
}

inline com::ComPtr<ICompositionGroup> Group(ISpectrumDataset* spectrum, LONG n) {
    return profile::groupAt(profile::groupsOf(spectrum).get(), n);
}

inline com::ComPtr<IPeak> PeakOf(ICompositionGroup* group, LONG n) {
    return profile::peakAt(profile::peaksOf(group).get(), n);
}

// A peak of the given values, belonging to no group.
inline com::ComPtr<IPeak> MakePeak(double be, double height, double fwhm, double gauss = 100) {
    auto peak = com::createInstance<IPeak>(CLSID_Peak);
    com::check(peak->put_Be(be));
    com::check(peak->put_Height(height));
    com::check(peak->put_Fwhm(fwhm));
    com::check(peak->put_GaussPct(gauss));
    com::check(peak->put_AsymmPct(0));
    return peak;
}

} // namespace profiletest
