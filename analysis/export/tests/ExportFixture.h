// What the export tests share: the reduction server registered in a private registry, a
// scripted message service that fails the test on any box it did not expect, datasets made by
// the server's engine from a few fields, and a text stream that keeps its lines.
#pragma once

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "DataRed/interfaces/MirlReduce.h"
#include "Viewer/tests/ViewerServerFixture.h"
#include "analysis/export/TextStream.h"
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace exporttest {

// The fields of a test dataset; counts run from channel 0 (the highest energy) down.
struct DatasetFields {
    // Goes into both the Region and the Name of the dataset, see dataset().
    std::string region = "C1s";
    // Channel 0 lies at lowBe + step * (number of counts - 1): with these defaults 280 + 0.5 * 4 =
    // 282, and each later channel is one step lower, down to 280.
    std::vector<LONG> counts = {10, 30, 20, 5, 40};
    double lowBe = 280.0;
    double step = 0.5;
    bool visible = true;
    std::string method;
    LONG cycle = 0;
    LONG dwellMs = 200;
    bool scanned = false;
    double detWidth = 0;
    LONG spotSize = 2;
    LONG resolution = 3;
    LONG nscans = 4;
    double fgev = 0;
    double sensFactorExp = 0.7;
    std::string op = "Jo";
    std::string project = "Demo";
    DATE endTime = 37000.5; // 18 April 2001 12:00:00
};

// Keeps the written lines without terminators, so that tests can compare them by index. Close sets
// a flag and nothing else: the lines stay readable, and a later WriteLine would still be kept.
class StringStream : public scripting::TextStream {
public:
    void WriteLine(const std::string& text) override { lines.push_back(text); }
    void Close() override { closed = true; }
    std::vector<std::string> lines;
    bool closed = false;
};

// Splits a file at its CR LF pairs. Binary mode hands the pairs over unchanged, and a lone LF
// stays inside its line. A file that cannot be opened gives no lines, so callers check the size
// before they index.
inline std::vector<std::string> readLines(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream all;
    all << file.rdbuf();
    std::vector<std::string> lines;
    const std::string text = all.str();
    std::size_t start = 0;
    // The loop stops at the end of the text, so a final CR LF closes the last line without adding
    // an empty one, while an empty line in the middle is kept.
    while (start < text.size()) {
        const auto end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start)); // an unterminated last line
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

class ReductionServerTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so the server registers while m_registry is in
    // force. EXPECT is used because the ASSERT macros return from the function, which a
    // constructor does not allow.
    ReductionServerTest() { EXPECT_EQ(viewertest::regsvr("libMirlReduce.so"), 0); }
    void TearDown() override {
        if (!m_onlyScriptedBoxes)
            return;
        for (const auto& q : m_boxes->unscripted())
            ADD_FAILURE() << "unexpected box " << q.caption << ": " << q.text;
    }

    // Makes a dataset through the registered server, then sets the fields that the create call
    // does not take. Each result passes com::check, so a refused value shows up here and not later
    // as a wrong line of output.
    static com::ComPtr<ISpectrumDataset> dataset(const DatasetFields& f) {
        const auto engine = com::createInstance<IDataReductionEngine>(
            std::string("MirlReduce.DataReductionEngine"));
        com::SafeArray array(VT_I4, 0, ULONG(f.counts.size()));
        {
            // The inner block ends the accessor's life before the array goes to the engine.
            com::SafeArrayData<LONG> data(array.get());
            for (std::size_t i = 0; i < f.counts.size(); ++i)
                data[i] = f.counts[i];
        }
        SAFEARRAY* psa = array.get();
        com::ComPtr<ISpectrumDataset> s;
        // The point count is taken from the same vector as the array, so the two agree.
        com::check(engine->CreateSpectrumDataset(f.lowBe, f.step, LONG(f.counts.size()), f.nscans,
                                                 f.dwellMs, f.resolution, com::Bstr("test").get(),
                                                 &psa, s.put()));
        com::check(s->put_Region(com::Bstr(f.region).get()));
        com::check(s->put_Name(com::Bstr(f.region).get()));
        // VARIANT_TRUE is -1, so a C++ bool has to be converted.
        com::check(s->put_Visible(toVariantBool(f.visible)));
        com::check(s->put_Method(com::Bstr(f.method).get()));
        com::check(s->put_Cycle(f.cycle));
        com::check(s->put_IsScanned(toVariantBool(f.scanned)));
        com::check(s->put_DetWidth(f.detWidth));
        com::check(s->put_SpotSize(f.spotSize));
        com::check(s->put_FGeV(f.fgev));
        com::check(s->put_SensFactorExp(f.sensFactorExp));
        com::check(s->put_SOperator(com::Bstr(f.op).get()));
        com::check(s->put_ProjectName(com::Bstr(f.project).get()));
        com::check(s->put_EndTime(f.endTime));
        return s;
    }

    static com::ComPtr<IEDoc> document(const std::vector<DatasetFields>& rows,
                                       const std::string& path = "/data/demo.mdb") {
        const auto doc = com::createInstance<IEDoc>(std::string("MirlReduce.EDoc"));
        com::check(doc->put_DocPath(com::Bstr(path).get()));
        com::ComPtr<IDatasetCollection> datasets;
        com::check(doc->get_Datasets(datasets.put()));
        // The pointer returned by dataset() lives until the end of the statement, so the raw
        // pointer holds during Add. The rows keep their order, which decides which dataset is the
        // first.
        for (const DatasetFields& row : rows)
            com::check(datasets->Add(dataset(row).get()));
        return doc;
    }

    static void setProperty(ISpectrumDataset* s, const char* name, const com::Variant& value) {
        com::ComPtr<IPropertyList> properties;
        com::check(s->get_Properties(properties.put()));
        com::check(properties->Add(com::Bstr(name).get(), value));
    }

    // False where a test checks every box it expects itself (OK boxes need no answer).
    bool m_onlyScriptedBoxes = true;
    // The declaration order counts: m_scope is built from m_boxes and so must follow it, and on
    // destruction the scope ends before the registry does.
    testsupport::ScopedRegistry m_registry;
    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService m_scope{m_boxes};
};

} // namespace exporttest
