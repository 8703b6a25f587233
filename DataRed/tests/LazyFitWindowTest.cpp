// The server's fitting window is loaded when a fit first shows it: a client that creates the
// server from its file and only reduces or looks servers up maps neither the window library nor
// its toolkit, and a window library that cannot be loaded fails the fit with the loader's reason
// and leaves the spectrum as it was.
#include "DataRed/LazyFitWindowHost.h"
#include "DataRed/tests/ServerFixture.h"
#include "DataRed/tests/SpectrumTestSupport.h"
#include "common/Exception.h"
#include "platform/testsupport/Shipped.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using mirl::testing::datasetWith;

constexpr const char* MissingLibrary = "libmirlreduce_nosuch.so";
constexpr const char* WindowLibraries[] = {"libmirlreduce_fitwindow.so", "libQt6Widgets.so",
                                           "libQt6Gui.so"};

// The window libraries that the process maps now.
std::vector<std::string> mappedWindowLibraries() {
    std::ifstream maps("/proc/self/maps");
    std::vector<std::string> found;
    for (std::string line; std::getline(maps, line);) {
        for (const char* library : WindowLibraries) {
            if (line.find(library) != std::string::npos &&
                std::find(found.begin(), found.end(), library) == found.end())
                found.emplace_back(library);
        }
    }
    return found;
}

::testing::AssertionResult says(const std::string& text, const std::string& part) {
    if (text.find(part) != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << text << "\" does not say \"" << part << "\"";
}

bool reportMapped(const char* when) {
    const auto mapped = mappedWindowLibraries();
    for (const auto& library : mapped)
        std::fprintf(stderr, "%s: %s is mapped\n", when, library.c_str());
    return mapped.empty();
}

// In a process of its own, which links no toolkit: the engine created by ProgID from the
// registered libMirlReduce.so and asked for a server, as opening a project does. 0 when no window
// library was mapped then and the window library was loaded by the first fit; the reason on
// standard error otherwise.
int createEngineAndLookUpAServer() {
    testsupport::registerServers({"libMirlReduce.so"});
    auto engine = com::createInstance<IDataReductionEngine>("MirlReduce.DataReductionEngine");
    com::ComPtr<ILookupInProcServer> lookup;
    com::check(engine->QueryInterface(ILookupInProcServer::uuid, lookup.putVoid()));
    BSTR folder = nullptr;
    BSTR file = nullptr;
    if (SUCCEEDED(lookup->LookupServer(com::Bstr("VoviZadive.ViewCtl").get(), &folder, &file))) {
        com::Bstr::attach(folder);
        com::Bstr::attach(file);
    }
    com::takeErrorInfo();
    if (!reportMapped("after the look-up"))
        return 1;

    // The first fit loads the window; without the application's thread it refuses to show.
    auto counts = mirl::testing::longArray(std::vector<LONG>(11, 100));
    SAFEARRAY* psa = counts.get();
    com::ComPtr<ISpectrumDataset> spectrum;
    com::check(engine->CreateSpectrumDataset(100.0, 0.5, 11, 1, 10, 1, com::Bstr("raw").get(), &psa,
                                             spectrum.put()));
    com::ComPtr<ICompositionGroup> group;
    const HRESULT fit =
        spectrum->PerformPeakFit(8, 5, 2, 1, BckLinear, VARIANT_FALSE, 10, 0, 0, 200, group.put());
    const std::string error = com::takeErrorInfo().description;
    if (fit != DISP_E_EXCEPTION || error.find("user-interface thread") == std::string::npos) {
        std::fprintf(stderr, "the fit gave %08x \"%s\"\n", unsigned(fit), error.c_str());
        return 1;
    }
    if (mappedWindowLibraries().empty()) {
        std::fprintf(stderr, "the fit did not load the window library\n");
        return 1;
    }
    return 0;
}

class LazyFitWindowTest : public mirl::testing::ServerTest {
protected:
    ~LazyFitWindowTest() override { mirl::setFitWindowHost(m_previous); }

    std::shared_ptr<mirl::TFitWindowHost> m_previous = mirl::fitWindowHost();
};

TEST_F(LazyFitWindowTest, ServerFromItsFileMapsNoWindowUntilAFitNeedsIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const int result = createEngineAndLookUpAServer();
            std::fflush(stderr);
            std::_Exit(result);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(LazyFitWindowTest, LibraryThatCannotServeAsWindowIsReportedWithTheLoadersReason) {
    struct Case {
        const char* library;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {MissingLibrary,
         {"PerformPeakFit: the fitting window library libmirlreduce_nosuch.so cannot be loaded: ",
          "libmirlreduce_nosuch.so: cannot open shared object file"}},
        // A layer of the server beside the window library, which has no window in it.
        {"libmirlreduce_numeric.so",
         {"PerformPeakFit: the fitting window library libmirlreduce_numeric.so has no entry point "
          "MirlInstallFitWindow: ",
          "undefined symbol: MirlInstallFitWindow"}},
    };
    for (const auto& c : cases) {
        mirl::setFitWindowHost(nullptr);
        mirl::TLazyFitWindowHost host(c.library);
        // Each attempt tries again and fails alike.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                host.CheckCanShow();
                ADD_FAILURE() << c.library << " served as the window";
            } catch (const Exception& e) {
                for (const auto& text : c.said)
                    EXPECT_TRUE(says(e.what(), text)) << c.library;
            }
        }
        EXPECT_THROW(host.ShowModal({}, {}, {}), Exception) << c.library;
        EXPECT_EQ(mirl::fitWindowHost(), nullptr) << c.library;
    }
}

TEST_F(LazyFitWindowTest, FitWithoutItsWindowLibraryFailsAndLeavesTheSpectrum) {
    mirl::installLazyFitWindow(MissingLibrary);
    const std::vector<LONG> counts(11, 100);
    auto spectrum = datasetWith(counts);
    com::ComPtr<ICompositionGroup> group;
    EXPECT_EQ(
        spectrum->PerformPeakFit(8, 5, 2, 1, BckLinear, VARIANT_FALSE, 10, 0, 0, 200, group.put()),
        DISP_E_EXCEPTION);
    const std::string error = com::takeErrorInfo().description;
    EXPECT_TRUE(says(error, "PerformPeakFit: the fitting window library libmirlreduce_nosuch.so "
                            "cannot be loaded: "));
    EXPECT_TRUE(says(error, "libmirlreduce_nosuch.so: cannot open shared object file"));
    EXPECT_FALSE(group);
    com::ComPtr<ICompositionGroupCollection> groups;
    ASSERT_EQ(spectrum->get_CompositionGroups(groups.put()), S_OK);
    LONG n = -1;
    ASSERT_EQ(groups->get_Count(&n), S_OK);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(mirl::testing::countsOf(spectrum.get()), counts);
}

} // namespace
