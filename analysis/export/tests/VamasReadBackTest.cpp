// A VAMAS file of the sample project's document read back by an independent reader, xylib's
// xyconv (Debian's libxy-bin): as many blocks as the document has datasets, and each block's
// binding energies and counts as the document holds them.
#include "analysis/export/tests/VamasReadBack.h"

#include "Viewer/tools/SampleProject.h"
#include "analysis/export/VamasMRSExporter.h"
#include "analysis/export/tests/ExportFixture.h"

#include <filesystem>

namespace {

class VamasReadBackTest : public exporttest::ReductionServerTest {};

TEST_F(VamasReadBackTest, XyconvReadsEveryBlockWithItsEnergiesAndCounts) {
    const auto xyconv = vamastest::findXyconv();
    if (xyconv.empty())
        GTEST_SKIP() << "xyconv (Debian package libxy-bin) is not installed";
    const testsupport::TempDir folder;
    const auto doc = viewer::sample::MakeDocument((folder / "sample.mdb").string());
    const auto path = folder / "sample.vms";
    {
        scripting::TextFile file(path);
        VamasMRSExporter exporter;
        exporter.Export(doc.get(), file, true);
        file.Close();
    }
    vamastest::ExpectDatasetsOf(doc.get(), vamastest::ReadVamas(xyconv, path));
}

} // namespace
