// The profile named on the command line, as one table of cases, and the automation error text.
#include "profile/Cmdlineproc.h"
#include "profile/Oleerrorinfo.h"
#include "profile/tests/ProfileFixture.h"

namespace profiletest {
namespace {

using CommandLineTest = ProfileTest;

TEST_F(CommandLineTest, ProfileArguments) {
    const struct {
        std::vector<std::string> args; // after the program's name
        bool parsed;
        std::string file;
        bool isRaw;
        int32_t id;
        std::string error; // the error box's text; empty when none
    } cases[] = {
        {{}, false, "", false, 0, ""},
        {{"-f=/data/p.mdb", "-r=1", "-n=12"}, true, "/data/p.mdb", true, 12, ""},
        {{"--file=/data/p q.mdb", "--isRaw=0", "--IdNumber=7"},
         true,
         "/data/p q.mdb",
         false,
         7,
         ""},
        {{"-n=3", "--file=a.mdb", "-r=0"}, true, "a.mdb", false, 3, ""},
        {{"-f", "/data/p.mdb", "-r=1", "-n=12"},
         false,
         "",
         false,
         0,
         "-f (--file) -- Couldn't find delimiter for this argument!"},
        {{"-f=/data/p.mdb", "-n=12"},
         false,
         "",
         false,
         0,
         "undefined -- One or more required arguments missing!"},
        {{"-f=a", "-r=2", "-n=1"}, false, "", false, 0, ""},
        {{"-f=a", "-r=yes", "-n=1"}, false, "", false, 0, ""},
        {{"-f=a", "-r=1", "-n=x"}, false, "", false, 0, ""},
        {{"-f=a", "-f=b", "-r=1", "-n=1"}, false, "", false, 0, ""},
        {{"/AUTOMATION"}, false, "", false, 0, "/AUTOMATION -- Couldn't find match for argument"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{"MirlProfile"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const std::size_t before = boxes().questions().size();
        if (!c.parsed && !c.args.empty())
            boxes().push(ui::Answer::Ok);
        profile::TOpenSpec spec;
        EXPECT_EQ(spec.Parse(argv), c.parsed) << testing::PrintToString(c.args);
        const auto questions = boxes().questions();
        if (c.parsed || c.args.empty()) {
            EXPECT_EQ(questions.size(), before);
            EXPECT_EQ(spec.file, c.file);
            EXPECT_EQ(spec.isRaw, c.isRaw);
            EXPECT_EQ(spec.IdNumber, c.id);
            continue;
        }
        ASSERT_EQ(questions.size(), before + 1) << testing::PrintToString(c.args);
        EXPECT_EQ(questions.back().icon, ui::Icon::Error);
        EXPECT_EQ(questions.back().buttons, ui::Buttons::Ok);
        if (!c.error.empty()) {
            EXPECT_EQ(questions.back().text, c.error);
        }
        EXPECT_EQ(spec.file, ""); // filled only by a successful parse
    }
}

TEST_F(CommandLineTest, OleCheckErrorInfoTakesTheServersDescriptionWhenItIsThisFailures) {
    profile::OleCheckErrorInfo(S_OK, nullptr, GUID_NULL);
    profile::OleCheckErrorInfo(S_FALSE, nullptr, GUID_NULL);
    com::setErrorInfo(GUID_NULL, "MirlReduce", "Spectrum has no data");
    try {
        profile::OleCheckErrorInfo(E_FAIL, nullptr, GUID_NULL);
        ADD_FAILURE();
    } catch (const profile::EOleException& e) {
        EXPECT_STREQ(e.what(), "Spectrum has no data");
        EXPECT_EQ(e.ErrorCode(), E_FAIL);
        EXPECT_EQ(e.Source(), "MirlReduce");
    }
    try {
        profile::OleCheckErrorInfo(E_FAIL, nullptr, GUID_NULL);
        ADD_FAILURE();
    } catch (const profile::EOleException& e) {
        EXPECT_STREQ(e.what(), "OleAutomation error CLSID {00000000-0000-0000-0000-000000000000}, "
                               "no description available");
    }
    // An object without ISupportErrorInfo: never the thread's error object.
    com::setErrorInfo(GUID_NULL, "", "not this one");
    struct NoSupport : IUnknown {
        HRESULT QueryInterface(REFIID, void** ppv) override {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        ULONG AddRef() override { return 1; }
        ULONG Release() override { return 1; }
    } object;
    try {
        profile::OleCheckErrorInfo(E_FAIL, &object, CLSID_Peak);
        ADD_FAILURE();
    } catch (const profile::EOleException& e) {
        EXPECT_EQ(std::string(e.what()), "OleAutomation error CLSID " + com::toString(CLSID_Peak) +
                                             ", no description available");
    }
}

} // namespace
} // namespace profiletest
