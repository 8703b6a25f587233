// What the depth profile tests share: the reduction server registered in a private registry,
// spectra made by its engine from synthetic counts (a peak on a flat background), and a depth
// profile of one element line and group over five cycles whose peak falls from cycle to cycle.
#pragma once

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "DataRed/interfaces/MirlReduce.h"
#include "Viewer/tests/FakeDispatch.h"
#include "Viewer/tests/ViewerServerFixture.h"
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/SafeArray.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace depthtest {

inline constexpr double LowBe = 280.0; // eV, the lowest channel's energy
inline constexpr double StepBe = 0.1;  // eV a channel
inline constexpr LONG Channels = 101;  // 280 to 290 eV
inline constexpr LONG Background = 100;
inline constexpr LONG ProfileGroup = 4;
// The peak's top (background included) in cycles 1 to 5.
inline const std::vector<LONG> PeakHeights = {20000, 16000, 12000, 8000, 4000};

// A peak at 285 eV on the background, its top at the height; channel 0 is the highest energy.
inline std::vector<LONG> peakCounts(LONG height) {
    std::vector<LONG> counts;
    for (LONG channel = 0; channel < Channels; ++channel) {
        const double be = LowBe + double(Channels - 1 - channel) * StepBe;
        const double shape = std::exp(-std::pow((be - 285.0) / 0.8, 2));
        counts.push_back(Background + LONG(std::lround((height - Background) * shape)));
    }
    return counts;
}

struct SpectrumRow {
    const char* name;
    LONG group;
    LONG cycle;
    LONG height;
    bool fitted = true; // holds a composition group
};

class DepthProfileServerTest : public ::testing::Test {
protected:
    DepthProfileServerTest() { EXPECT_EQ(viewertest::regsvr("libMirlReduce.so"), 0); }
    void TearDown() override {
        for (const auto& q : m_boxes->unscripted())
            ADD_FAILURE() << "unexpected box " << q.caption << ": " << q.text;
    }

    static com::ComPtr<ISpectrumDataset> spectrum(const SpectrumRow& row) {
        const auto engine = com::createInstance<IDataReductionEngine>(
            std::string("MirlReduce.DataReductionEngine"));
        const std::vector<LONG> counts = peakCounts(row.height);
        com::SafeArray array(VT_I4, 0, ULONG(counts.size()));
        {
            com::SafeArrayData<LONG> data(array.get());
            for (std::size_t i = 0; i < counts.size(); ++i)
                data[i] = counts[i];
        }
        SAFEARRAY* psa = array.get();
        com::ComPtr<ISpectrumDataset> result;
        com::check(engine->CreateSpectrumDataset(LowBe, StepBe, Channels, 1, 10, 1,
                                                 com::Bstr("synthetic").get(), &psa, result.put()));
        com::check(result->put_Name(com::Bstr(row.name).get()));
        com::check(result->put_GroupID(row.group));
        com::check(result->put_Cycle(row.cycle));
        if (row.fitted) {
            com::ComPtr<ICompositionGroupCollection> groups;
            com::check(result->get_CompositionGroups(groups.put()));
            const auto group =
                com::createInstance<ICompositionGroup>(std::string("MirlReduce.CompositionGroup"));
            com::check(groups->Add(group.get()));
        }
        return result;
    }

    static com::ComPtr<IEDoc> document(const std::vector<SpectrumRow>& rows) {
        const auto doc = com::createInstance<IEDoc>(std::string("MirlReduce.EDoc"));
        com::ComPtr<IDatasetCollection> datasets;
        com::check(doc->get_Datasets(datasets.put()));
        for (const SpectrumRow& row : rows)
            com::check(datasets->Add(spectrum(row).get()));
        return doc;
    }

    // Cycles 1 to 5 of "C 1s" in group 4.
    static std::vector<SpectrumRow> profileRows() {
        std::vector<SpectrumRow> rows;
        for (LONG cycle = 1; cycle <= LONG(PeakHeights.size()); ++cycle)
            rows.push_back({"C 1s", ProfileGroup, cycle, PeakHeights[std::size_t(cycle - 1)]});
        return rows;
    }

    // The view control as the window reaches it: its document and current spectrum.
    static com::ComPtr<viewertest::FakeDispatch> viewControl(const com::ComPtr<IEDoc>& doc) {
        auto view = viewertest::FakeDispatch::create({"cdoc", "CSpectrum"});
        view->addProperty("cdoc", com::Variant(static_cast<IDispatch*>(doc.get())));
        return view;
    }

    // A Scofield table of rows (line name, 3 unused fields, lower and upper bound) as an array
    // of fields by rows.
    struct ScofieldRow {
        const char* line;
        double lower;
        double upper;
    };
    static com::Variant scofield(const std::vector<ScofieldRow>& rows) {
        SAFEARRAYBOUND bounds[2] = {{6, 0}, {ULONG(rows.size()), 0}};
        SAFEARRAY* psa = SafeArrayCreate(VT_VARIANT, 2, bounds);
        for (LONG r = 0; r < LONG(rows.size()); ++r) {
            const ScofieldRow& row = rows[std::size_t(r)];
            const com::Variant fields[6] = {com::Variant(row.line),  com::Variant("x"),
                                            com::Variant(1.0),       com::Variant(2.0),
                                            com::Variant(row.lower), com::Variant(row.upper)};
            for (LONG f = 0; f < 6; ++f) {
                const LONG indices[2] = {f, r};
                com::check(
                    SafeArrayPutElement(psa, indices, const_cast<com::Variant*>(&fields[f])));
            }
        }
        return com::Variant::fromArray(psa);
    }

    testsupport::ScopedRegistry m_registry;
    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService m_scope{m_boxes};
};

} // namespace depthtest
