// What the report's tests share: a private registry with the reduction server, the serializer
// and the viewer registered from the program folder, scripted boxes and save dialogs, scripted
// report windows (the options as a test sets them; the log's text kept), the generator's folder
// and the opener of finished workbooks replaced, and the workbook as an independent reader
// (openpyxl, read_report.py beside this file) finds it, its formulas computed by that reader.
#pragma once

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "DataRed/interfaces/MirlReduce.h"
#include "platform/testsupport/ReaderLines.h"
#include "platform/testsupport/Shipped.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"
#include "profile/MirlProfileObj.h"
#include "profilereport/FormatCode.h"
#include "profilereport/Generator.h"
#include "profilereport/ReportWindows.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace reporttest {

namespace fs = std::filesystem;

// Options as the test sets them; the log's text as it was shown.
class ScriptedWindows final : public profilereport::ReportWindows {
public:
    std::function<void(profilereport::ChartOptionsForm&)> setOptions;
    std::vector<std::string> shownLogs;
    int optionsShown = 0;

    void ShowOptions(profilereport::ChartOptionsForm& options) override {
        ++optionsShown;
        if (setOptions)
            setOptions(options);
        ASSERT_TRUE(options.QueryClose());
    }
    void ShowLog(const profilereport::ReportLog& log) override { shownLogs.push_back(log.Text()); }
};

inline std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The reader's facts: "value Summary!E3" -> "12.5", "chart Area.series1" -> "...".
using Facts = std::map<std::string, std::string>;

inline std::optional<Facts> ReadWorkbook(const fs::path& file) {
    const auto lines = testsupport::ReaderLines(
        testsupport::ReaderScript("profilereport/tests/read_report.py"), file);
    if (!lines)
        return std::nullopt;
    Facts facts;
    for (const std::string& line : *lines) {
        const auto equals = line.find(" = ");
        if (equals == std::string::npos)
            facts[line] = "";
        else
            facts[line.substr(0, equals)] = line.substr(equals + 3);
    }
    return facts;
}

class ReportTest : public ::testing::Test {
protected:
    ReportTest() {
        testsupport::registerServers(
            {"libMirlReduce.so", "libMirlSerialize.so", "libMirlViewer.so"});
        profilereport::ResetShared();
        profilereport::SetReportFolder(m_dir.path());
        profilereport::setReportWindows(m_windows);
        profilereport::setFileOpener([this](const fs::path& file) {
            opened.push_back(file);
            return std::string();
        });
    }
    ~ReportTest() override {
        profilereport::setReportWindows(nullptr);
        profilereport::setFileOpener({});
        profilereport::ResetShared();
        profilereport::SetReportFolder({});
    }
    void TearDown() override {
        for (const auto& q : m_boxes->unscripted())
            ADD_FAILURE() << "unexpected box " << q.caption << ": " << q.text;
    }

    ui::ScriptedMessageService& boxes() { return *m_boxes; }
    ScriptedWindows& windows() { return *m_windows; }
    fs::path temp(const std::string& name) const { return m_dir / name; }
    const fs::path& folder() const { return m_dir.path(); }

    // Runs a report of the document's profile (none: an empty profile object is not made) and
    // saves the workbook as the file; the generator afterwards.
    std::unique_ptr<profilereport::Generator> report(IEDoc* doc, const fs::path& file) {
        com::ComPtr<profile::MirlProfileObj> profile;
        if (doc) {
            profile = profile::MirlProfileObj::create();
            profile->Matrix().Bind(doc);
        }
        boxes().pushFile(file.string());
        auto generator = std::make_unique<profilereport::Generator>();
        generator->Execute(profile.get());
        return generator;
    }

    std::vector<fs::path> opened;

private:
    testsupport::ScopedRegistry m_registry;
    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService m_service{m_boxes};
    testsupport::TempDir m_dir;
    std::shared_ptr<ScriptedWindows> m_windows = std::make_shared<ScriptedWindows>();
};

} // namespace reporttest
