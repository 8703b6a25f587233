// The export command's flow without windows: the institution and model asked once and kept in
// the registry, a cancel at each step writing nothing, the save dialog and its default file name,
// the header texts taken from the source dialog, and the messages of each way out.
#include "analysis/export/ExportCommand.h"

#include "analysis/excel/ExportCode.h"
#include "analysis/export/tests/ExportFixture.h"
#include "platform/registry/TRegistry.h"

#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>
#include <sys/resource.h>

namespace {

using namespace exportcmd;
using exporttest::DatasetFields;

// The dialogs answered by the test: each records what it was shown with.
class ScriptedWindows : public ExportWindows {
public:
    // The answers to the two dialogs. An empty function means that the test does not expect the
    // dialog, and showing it is then a failure.
    std::function<void(InstrumentInfoModel&)> instrument;
    std::function<void(SourceInfoModel&)> source;
    // Copies taken before the answer runs: they hold what the command passed in, not what the
    // answer made of it.
    std::vector<InstrumentInfoModel> instrumentShown;
    std::vector<SourceInfoModel> sourceShown;
    std::vector<std::string> statuses;

    void showInstrumentInfo(InstrumentInfoModel& form) override {
        instrumentShown.push_back(form);
        if (instrument)
            instrument(form);
        else
            ADD_FAILURE() << "unexpected instrument dialog";
    }
    void showSourceInfo(SourceInfoModel& form) override {
        sourceShown.push_back(form);
        if (source)
            source(form);
        else
            ADD_FAILURE() << "unexpected source dialog";
    }
    void showStatus(const std::string& text) override { statuses.push_back(text); }
};

// Stands for typing both values and pressing Next. Next itself changes nothing in the model, so no
// call represents it.
auto next(const std::string& institution, const std::string& model) {
    return [=](InstrumentInfoModel& form) {
        form.txtInstitution_Change(institution);
        form.txtModel_Change(model);
    };
}
// Types a text before it cancels, so that a test reading the registry afterwards can tell whether
// a cancelled entry was stored.
auto cancelInstrument() {
    return [](InstrumentInfoModel& form) {
        form.txtInstitution_Change("typed");
        form.cmdCancel_Click();
    };
}

using Button = void (SourceInfoModel::*)();

// The source dialog's answer: the boxes and options as given, then the button (null: closed).
std::function<void(SourceInfoModel&)>
answer(Button button = &SourceInfoModel::cmdVamas_Click, bool allRegions = true,
       std::optional<std::string> experiment = std::nullopt,
       std::optional<std::string> description = std::nullopt) {
    return [=](SourceInfoModel& form) {
        form.allRegions = allRegions;
        // A text that is not given leaves the box as the command filled it.
        if (experiment)
            form.experiment = *experiment;
        if (description)
            form.description = *description;
        if (button)
            (form.*button)();
    };
}

// While it lives, a file of the process cannot grow beyond the limit: a write past it fails as on
// a full disk.
class FileSizeLimit {
public:
    // The signal is ignored before the limit is lowered, because the default action of SIGXFSZ
    // ends the process; with it ignored, the write fails with an error instead. Just the soft
    // limit changes: the hard limit stays, so the destructor may raise the soft one again without
    // privileges.
    explicit FileSizeLimit(rlim_t bytes) : m_handler(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Reverses the order of the constructor: the old limit returns first, so no write can meet the
    // low limit once the former signal handling is back.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_handler);
    }
    // A copy would restore the limit and the handler when it is destroyed, while the other object
    // still counts on them.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_previous{};
    void (*m_handler)(int);
};

std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path());
    // The directory iterator promises no order; sorting lets two listings of the same folder
    // compare equal.
    std::sort(files.begin(), files.end());
    return files;
}

// Common ground of the command's tests: the configuration key exists, the dialogs are answered
// through m_windows, message boxes and file dialogs through m_boxes, and files go to a temporary
// folder. A test sets the answers, calls run and then compares the registry, the recorded dialogs
// and the folder.
class ExportCommandTest : public exporttest::ReductionServerTest {
protected:
    ExportCommandTest() {
        m_onlyScriptedBoxes = false; // each test compares every message it expects
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        // True lets OpenKey create the key; value and setInstrument pass false and rely on it
        // being there. No value is written here, so a test that needs a known instrument calls
        // setInstrument first.
        EXPECT_TRUE(registry.OpenKey(ConfigurationKey, true));
    }

    std::string value(const char* name) {
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        EXPECT_TRUE(registry.OpenKey(ConfigurationKey, false));
        return registry.ReadString(name);
    }
    void setInstrument(const std::string& institution, const std::string& model) {
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        EXPECT_TRUE(registry.OpenKey(ConfigurationKey, false));
        registry.WriteString(InstitutionValue, institution);
        registry.WriteString(ModelValue, model);
    }

    void run(IEDoc* doc, const std::string& experiment = "Oxide:run",
             const std::string& description = "annealed") {
        // A new command for every run, so nothing a second run knows of the first can come from
        // the command object.
        ExportCommand command(m_windows);
        command.Parameters(doc, "Demo", experiment, description);
    }
    com::ComPtr<IEDoc> smallDocument() {
        // The first dataset keeps the defaults of DatasetFields and is exported as "C 1s"; the
        // second is a hidden O1s. The two region options therefore give different files.
        DatasetFields hidden;
        hidden.region = "O1s";
        hidden.visible = false;
        return document({{}, hidden});
    }
    std::filesystem::path target() const { return m_files / "out.vms"; }
    // The texts of all message boxes since the test began, earlier runs included. Tests that loop
    // over cases take the count before a run and compare what was added.
    std::vector<std::string> texts() const {
        std::vector<std::string> result;
        for (const auto& q : m_boxes->questions())
            result.push_back(q.text);
        return result;
    }

    ScriptedWindows m_windows;
    testsupport::TempDir m_files;
};

// The dialog opens with NotSet in both boxes, and the answers must arrive in the registry as well
// as in the header of the file. The second run has no scripted instrument answer, so asking again
// would fail the test.
TEST_F(ExportCommandTest, FirstExportAsksForTheInstrumentOnceAndKeepsIt) {
    m_windows.instrument = next("Lab", "VEZO 1");
    m_windows.source = answer();
    m_boxes->pushFile(target().string());
    run(smallDocument().get());

    ASSERT_EQ(m_windows.instrumentShown.size(), 1u);
    EXPECT_EQ(m_windows.instrumentShown[0].institution(), NotSet);
    EXPECT_EQ(m_windows.instrumentShown[0].model(), NotSet);
    EXPECT_EQ(value(InstitutionValue), "Lab");
    EXPECT_EQ(value(ModelValue), "VEZO 1");
    EXPECT_EQ(texts(), std::vector<std::string>{SuccessMessage});
    const auto lines = exporttest::readLines(target());
    ASSERT_GT(lines.size(), 3u);
    // Index 0 is the line with the format's name; the institution and the model follow at 1 and 2.
    EXPECT_EQ(lines[1], "Lab");
    EXPECT_EQ(lines[2], "VEZO 1");

    m_windows.instrument = nullptr; // a second export does not ask
    m_boxes->pushFile(target().string());
    run(smallDocument().get());
    EXPECT_EQ(m_windows.instrumentShown.size(), 1u);
    EXPECT_EQ(m_windows.sourceShown.size(), 2u);
}

// One value left at NotSet is enough for the next run to ask again, and that dialog then opens
// with the institution already stored. Cancelling the source dialog ends both runs before a file
// name is needed.
TEST_F(ExportCommandTest, NotSetLeftInABoxIsAskedAgain) {
    m_windows.instrument = next("Lab", NotSet);
    m_windows.source = answer(&SourceInfoModel::cmdCancel_Click);
    run(smallDocument().get());
    EXPECT_EQ(value(InstitutionValue), "Lab");
    EXPECT_EQ(value(ModelValue), NotSet);

    run(smallDocument().get());
    ASSERT_EQ(m_windows.instrumentShown.size(), 2u);
    EXPECT_EQ(m_windows.instrumentShown[1].institution(), "Lab");
    EXPECT_EQ(m_windows.instrumentShown[1].model(), NotSet);
}

// An empty institution is replaced by NotSet in the registry even though the dialog is cancelled.
// The text typed before the cancel must not be stored, and the model, which was set, is shown and
// kept.
TEST_F(ExportCommandTest, EmptyRegistryValuesBecomeNotSet) {
    setInstrument("", "Model");
    m_windows.instrument = cancelInstrument();
    run(smallDocument().get());
    EXPECT_EQ(value(InstitutionValue), NotSet);
    EXPECT_EQ(value(ModelValue), "Model");
    ASSERT_EQ(m_windows.instrumentShown.size(), 1u);
    EXPECT_EQ(m_windows.instrumentShown[0].model(), "Model");
}

// The cases follow the order of the command's steps: the dialogs before the cancelled step are
// shown, the later ones are not. The messages differ by step. Leaving the instrument or source
// dialog gives CancelledMessage, cancelling the save dialog is silent, and accepting it with an
// empty name gives NoFileNameMessage.
TEST_F(ExportCommandTest, CancelAtEachStepWritesNothing) {
    struct Case {
        const char* what;
        bool knownInstrument;
        std::function<void(SourceInfoModel&)> source;
        bool saveDialogAnswered; // false: the save dialog is cancelled
        // Queued for the save dialog when saveDialogAnswered is true: nullopt is then its cancel,
        // an empty string an accepted but empty name. With saveDialogAnswered false nothing is
        // queued and the dialog must not appear.
        std::optional<std::string> savePath;
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases = {
        {"instrument dialog", false, nullptr, false, {}, {CancelledMessage}},
        {"source dialog's Cancel",
         true,
         answer(&SourceInfoModel::cmdCancel_Click),
         false,
         {},
         {CancelledMessage}},
        {"source dialog closed", true, answer(nullptr), false, {}, {CancelledMessage}},
        {"save dialog", true, answer(), true, std::nullopt, {}},
        {"empty file name", true, answer(), true, std::string(), {NoFileNameMessage}},
    };
    for (const Case& c : cases) {
        // Written again for every case, because an institution at NotSet is what brings up the
        // instrument dialog.
        setInstrument(c.knownInstrument ? "Lab" : NotSet, "VEZO 1");
        // Clears the answers and records of the previous case, so the dialog counts below start at
        // zero.
        m_windows = {};
        if (!c.knownInstrument)
            m_windows.instrument = cancelInstrument();
        m_windows.source = c.source;
        // Unlike m_windows, m_boxes keeps its records from case to case, so the counts before the
        // run are subtracted afterwards.
        const std::size_t before = m_boxes->questions().size();
        const std::size_t dialogsBefore = m_boxes->fileQuestions().size();
        if (c.saveDialogAnswered)
            m_boxes->pushFile(c.savePath);
        run(smallDocument().get());

        const auto all = texts();
        EXPECT_EQ(std::vector<std::string>(all.begin() + std::ptrdiff_t(before), all.end()),
                  c.messages)
            << c.what;
        EXPECT_EQ(m_boxes->fileQuestions().size() - dialogsBefore, c.saveDialogAnswered ? 1u : 0u)
            << c.what;
        EXPECT_EQ(m_windows.sourceShown.size(), c.knownInstrument ? 1u : 0u) << c.what;
        EXPECT_TRUE(std::filesystem::is_empty(m_files.path())) << c.what;
        EXPECT_EQ(value(InstitutionValue), c.knownInstrument ? "Lab" : NotSet) << c.what;
    }
}

// The proposed name is the experiment name without its first colon, plus ".vms": "A:B:C" gives
// "AB:C.vms", and an empty name gives just ".vms". It comes from the name passed to Parameters, so
// changing the experiment to "edited" in the source dialog has no effect on it.
TEST_F(ExportCommandTest, SaveDialogProposesTheExperimentNameHandedIn) {
    struct Case {
        const char* experiment;
        const char* fileName;
    };
    const Case cases[] = {{"A:B:C", "AB:C.vms"}, {"Oxide", "Oxide.vms"}, {"", ".vms"}};
    setInstrument("Lab", "VEZO 1");
    for (const Case& c : cases) {
        m_windows.source = answer(&SourceInfoModel::cmdVamas_Click, true, "edited");
        // Cancels the save dialog: the question it asked is all the test needs, and a cancel here
        // brings no message, as the last check confirms.
        m_boxes->pushFile(std::nullopt);
        run(smallDocument().get(), c.experiment);
        ASSERT_FALSE(m_boxes->fileQuestions().empty());
        const ui::FileQuestion q = m_boxes->fileQuestions().back();
        EXPECT_EQ(q.fileName, c.fileName) << c.experiment;
        EXPECT_EQ(q.kind, ui::FileDialogKind::Save);
        EXPECT_EQ(q.caption, FileDialogTitle);
        EXPECT_EQ(q.filter, VamasFilter);
        EXPECT_EQ(q.filterIndex, 1);
        EXPECT_TRUE(q.flags & ui::OFN_OVERWRITEPROMPT);
    }
    // m_windows is not reset in this loop, so front() is the dialog of the first case, opened with
    // the full name including its colons.
    EXPECT_EQ(m_windows.sourceShown.front().experiment, "A:B:C");
    EXPECT_TRUE(m_windows.sourceShown.front().visibleOnlyEnabled);
    EXPECT_TRUE(m_boxes->questions().empty());
}

// A description that starts with "Sample" becomes the sample identifier and leaves the comment
// line empty: "Sample:a:b" is cut after its first colon and gives "a:b", and the blank in "
// silicon wafer" is kept. Any other description goes to the comment line. The match is
// case-sensitive, so "sample: x" is a comment.
TEST_F(ExportCommandTest, HeaderTextsComeFromTheEditedSource) {
    struct Case {
        const char* description;
        const char* sample;  // block line 2
        const char* comment; // header line 8
    };
    const Case cases[] = {
        {"Sample: silicon wafer", " silicon wafer", ""},
        {"sample: x", "", "sample: x"},
        {"Sample", "Sample", ""},
        {"Sample:a:b", "a:b", ""},
        {"annealed", "", "annealed"},
    };
    setInstrument("Lab", "VEZO 1");
    for (const Case& c : cases) {
        // False exports the visible regions alone, which leaves one of the two datasets.
        m_windows.source = answer(&SourceInfoModel::cmdVamas_Click, false, "Edited", c.description);
        m_boxes->pushFile(target().string());
        run(smallDocument().get(), "Oxide", "handed in");
        const auto lines = exporttest::readLines(target());
        // The indexes count from zero. The header ends at index 21 with the number of blocks, here
        // 1; the first block begins at 22 with its identifier and has the sample at 23. The
        // assertion keeps these accesses inside the vector.
        ASSERT_GT(lines.size(), 24u) << c.description;
        EXPECT_EQ(lines[4], "Edited") << c.description;
        EXPECT_EQ(lines[7], c.comment) << c.description;
        EXPECT_EQ(lines[22], "C 1s") << c.description; // the hidden O 1s is left out
        EXPECT_EQ(lines[23], c.sample) << c.description;
        EXPECT_EQ(lines[21], "1") << c.description;
    }
    // The dialog was opened with the text passed to run; the file above carries the edited one.
    EXPECT_EQ(m_windows.sourceShown.front().description, "handed in");
}

TEST_F(ExportCommandTest, ExistingFileIsReplaced) {
    setInstrument("Lab", "VEZO 1");
    {
        // The block closes the stream, so the old content is in the file before the export starts.
        // Had the new text merely overwritten the beginning of a longer file, the remaining x
        // characters would show up in the last line checked below.
        std::ofstream old(target());
        old << std::string(100000, 'x');
    }
    m_windows.source = answer();
    m_boxes->pushFile(target().string());
    run(smallDocument().get());
    const auto lines = exporttest::readLines(target());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().substr(0, 5), "VAMAS");
    EXPECT_EQ(lines.back(), "end of experiment");
}

// Nothing to export is told before the save dialog, and no file is made.
TEST_F(ExportCommandTest, WithoutSpectraNothingIsWrittenAndNoSuccessIsSaid) {
    setInstrument("Lab", "VEZO 1");
    struct Case {
        const char* what;
        Button button;
        bool document; // false: the viewer holds none
    };
    const Case cases[] = {{"VAMAS without document", &SourceInfoModel::cmdVamas_Click, false},
                          {"VAMAS of an empty document", &SourceInfoModel::cmdVamas_Click, true},
                          {"Excel without document", &SourceInfoModel::cmdExcel_Click, false}};
    for (const Case& c : cases) {
        m_windows = {};
        m_windows.source = answer(c.button);
        const std::size_t before = m_boxes->questions().size();
        // An empty pointer stands for a viewer without document, document({}) for one without
        // datasets; both must end in the same message. The local variable keeps the document alive
        // during the run.
        const auto doc = c.document ? document({}) : com::ComPtr<IEDoc>();
        run(doc.get());
        const auto all = texts();
        EXPECT_EQ(std::vector<std::string>(all.begin() + std::ptrdiff_t(before), all.end()),
                  std::vector<std::string>{NoSpectrumMessage})
            << c.what;
        // Needs no count from before the run: no case may open the save dialog, so the list stays
        // empty throughout the loop.
        EXPECT_TRUE(m_boxes->fileQuestions().empty()) << c.what;
        EXPECT_TRUE(m_windows.statuses.empty()) << c.what;
        EXPECT_TRUE(std::filesystem::is_empty(m_files.path())) << c.what;
    }
}

// A VAMAS export that fails says so and leaves the folder as it was: no partial file, an earlier
// file of that name unchanged, no temporary left.
TEST_F(ExportCommandTest, AFailedVamasExportIsToldAndLeavesNoPartialFile) {
    setInstrument("Lab", "VEZO 1");
    const std::string earlier = "earlier export\r\n";
    {
        // Binary mode keeps the line end exactly as written in the string; readLines later returns
        // the line without it.
        std::ofstream old(target(), std::ios::binary);
        old << earlier;
    }
    // A folder that already has the name of a target, so that the last case cannot put a file in
    // its place.
    std::filesystem::create_directory(m_files / "folder.vms");
    struct Case {
        const char* what;
        std::filesystem::path file;
        std::optional<rlim_t> fileSizeLimit; // bytes a file may grow to
    };
    // The first case starts the file and runs into the limit of 600 bytes on the way; the other
    // two fail because of the path itself.
    const Case cases[] = {
        {"the disk fills up within the blocks", target(), 600},
        {"a folder that does not exist", m_files / "missing" / "out.vms", std::nullopt},
        {"a folder of the name", m_files / "folder.vms", std::nullopt},
    };
    for (const Case& c : cases) {
        // Whole listings are compared, so a leftover temporary file is noticed whatever its name.
        // This one is taken after the earlier file and the folder were made.
        const auto before = filesIn(m_files.path());
        m_windows = {};
        m_windows.source = answer();
        m_boxes->pushFile(c.file.string());
        const std::size_t boxesBefore = m_boxes->questions().size();
        {
            // Lives in a block of its own, so the limit is lifted as soon as the command returns
            // and before anything else is written. It is built in place because FileSizeLimit
            // cannot be copied.
            std::optional<FileSizeLimit> limit;
            if (c.fileSizeLimit)
                limit.emplace(*c.fileSizeLimit);
            run(smallDocument().get());
        }
        const auto all = texts();
        // Exactly one box per failure. The assertion also makes sure that back() below is the
        // message of this run.
        ASSERT_EQ(all.size(), boxesBefore + 1) << c.what;
        EXPECT_TRUE(all.back().starts_with(VamasFailedMessage)) << c.what << ": " << all.back();
        // Longer than the fixed text: the message has to add something about the failure.
        EXPECT_GT(all.back().size(), std::string(VamasFailedMessage).size()) << c.what;
        // Read in every case, also where the export aimed at another path: the earlier file must
        // survive all of them.
        EXPECT_EQ(exporttest::readLines(target()), std::vector<std::string>{"earlier export"})
            << c.what;
        EXPECT_EQ(filesIn(m_files.path()), before) << c.what;
    }
}

TEST_F(ExportCommandTest, AFailingRegistryEndsTheCommandWithoutMessage) {
    // Without the configuration key the registry component fails at once.
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    // Takes away the key that the fixture's constructor opened for creation. No dialog is
    // scripted, so the command has to end before it shows either of them.
    EXPECT_TRUE(registry.DeleteKey(ConfigurationKey));
    run(smallDocument().get());
    EXPECT_TRUE(m_windows.sourceShown.empty());
    EXPECT_TRUE(texts().empty());
}

TEST_F(ExportCommandTest, FakedataOfADocumentWithoutDatasetsShowsOnlyItsMessage) {
    setInstrument("Lab", "VEZO 1");
    m_windows.source = answer(&SourceInfoModel::cmdFakedata_Click);
    run(document({}).get());
    ASSERT_EQ(texts().size(), 1u);
    // Leaves the wording open and rules out just the success message; the empty status list shows
    // that no progress text was set either.
    EXPECT_NE(texts()[0], SuccessMessage);
    EXPECT_TRUE(m_windows.statuses.empty());
}

TEST_F(ExportCommandTest, ExcelShowsItsStatusWhileItRuns) {
    setInstrument("Lab", "VEZO 1");
    m_windows.source = answer(&SourceInfoModel::cmdExcel_Click);
    m_boxes->pushFile((m_files / "out.xlsx").string());
    run(smallDocument().get());
    // Two entries in this order: the status text while the export runs, then an empty text that
    // clears the label.
    EXPECT_EQ(m_windows.statuses, (std::vector<std::string>{ExcelStatus, ""}));
    EXPECT_EQ(texts(), std::vector<std::string>{SuccessMessage});
    EXPECT_TRUE(std::filesystem::exists(m_files / "out.xlsx"));
}

// Without a running Excel the workbook exists only once saved: a cancelled save dialog says so
// instead of reporting success.
TEST_F(ExportCommandTest, ACancelledExcelSaveSaysNothingWasSaved) {
    setInstrument("Lab", "VEZO 1");
    m_windows.source = answer(&SourceInfoModel::cmdExcel_Click);
    // The queued nullopt is the user's cancel. The dialog still counts as shown once, and
    // NotSavedMessage must be the sole message, with no success after it.
    m_boxes->pushFile(std::nullopt);
    run(smallDocument().get());
    EXPECT_EQ(m_boxes->fileQuestions().size(), 1u);
    EXPECT_EQ(texts(), std::vector<std::string>{ExportCode::NotSavedMessage});
    EXPECT_TRUE(std::filesystem::is_empty(m_files.path()));
}

// Calls SplitDescription directly, with no server, registry or windows. The word must stand at the
// very start, so " Sample: x" with its leading blank stays a comment. Without a colon the whole
// text is the sample, as "Samples" shows, and "Sample:" has nothing after its colon and leaves
// both texts empty.
TEST(ExportDescriptionTest, SampleDescriptionsSplitAtTheirFirstColon) {
    struct Case {
        const char* description;
        const char* sample;
        const char* expdesc;
    };
    const Case cases[] = {{"Sample: silicon wafer", " silicon wafer", ""},
                          {"Sample:", "", ""},
                          {"Samples", "Samples", ""},
                          {"sample: x", "", "sample: x"},
                          {" Sample: x", "", " Sample: x"},
                          {"", "", ""}};
    for (const Case& c : cases) {
        const HeaderTexts texts = SplitDescription(c.description);
        EXPECT_EQ(texts.sample, c.sample) << c.description;
        EXPECT_EQ(texts.expdesc, c.expdesc) << c.description;
    }
}

} // namespace
