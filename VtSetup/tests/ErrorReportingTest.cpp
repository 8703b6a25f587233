// The set-up module's reports: the result check's two formats and its answers, the assertion
// report, the hardware check with and without the failed object's description, and the log.
#include "VtSetup/ErrorReporting.h"

#include "platform/com/Error.h"
#include "platform/com/Object.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"

#include <fstream>
#include <gtest/gtest.h>
#include <regex>

namespace {

using vtsetup::ExceptionHw;

// Replaces the message boxes with a scripted service: answers are pushed before the call that
// asks, and the questions are kept for checking. m_scope is built from m_boxes and must stay
// declared after it.
class ErrorReportingTest : public ::testing::Test {
protected:
    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService m_scope{m_boxes};
};

// Answering No lets the caller go on, and the check hands back the code it was given. A code with
// a system text is reported by that text, another by its number in hexadecimal and signed decimal:
// 0x80041234 is 2147750452 unsigned, and less 4294967296 that is -2147216844.
TEST_F(ErrorReportingTest, TheResultCheckShowsTheSystemTextOrTheCode) {
    m_boxes->push(ui::Answer::No);
    m_boxes->push(ui::Answer::No);
    EXPECT_EQ(SETUP_HRCHECK_TEXT(E_INVALIDARG, "obj->Call()"), E_INVALIDARG);
    EXPECT_EQ(SETUP_HRCHECK_TEXT(HRESULT(0x80041234u), "obj->Other()"), HRESULT(0x80041234u));
    EXPECT_EQ(SETUP_HRCHECK(S_OK), S_OK);
    const auto questions = m_boxes->questions();
    // Three checks but two questions: S_OK passes without a box.
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].caption, "HRCHECK: ");
    EXPECT_EQ(questions[0].buttons, ui::Buttons::YesNoCancel);
    // The pattern must match the whole text. A dot does not match a line break, so the source
    // position ends the first line and exactly one more line follows.
    EXPECT_TRUE(std::regex_match(questions[0].text,
                                 std::regex("'obj->Call\\(\\)': The parameter is incorrect\\. @ "
                                            "VtSetup/tests/ErrorReportingTest/[0-9]+\\n.*")))
        << questions[0].text;
    EXPECT_TRUE(
        std::regex_search(questions[1].text, std::regex("^\\(obj->Other\\(\\)\\) Error: 80041234 "
                                                        "\\(-2147216844\\) @ VtSetup/tests/")))
        << questions[1].text;
}

// Yes turns the report into a com::Error that carries the original code, so the caller's remaining
// steps are skipped.
TEST_F(ErrorReportingTest, YesEndsTheOperationWithTheReport) {
    m_boxes->push(ui::Answer::Yes);
    try {
        SETUP_HRCHECK_TEXT(E_FAIL, "x->Y()");
        // Reached only when nothing was thrown; it fails the test and returns.
        FAIL() << "Yes did not raise";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.hr(), E_FAIL);
        // rfind from position 0 that yields 0 is a test for a prefix; the source position after it
        // is left open.
        EXPECT_EQ(std::string(e.what()).rfind("'x->Y()': Unspecified error @ ", 0), 0u);
    }
}

// No makes the failed assertion return false, Yes raises it. An assertion has no result code of
// its own, so the error carries E_FAIL.
TEST_F(ErrorReportingTest, TheAssertionReportRaisesOnYesAndGoesOnOnNo) {
    m_boxes->push(ui::Answer::No);
    EXPECT_FALSE(SETUP_ASSERTE_TEXT(false, "3==nfields"));
    // A condition that holds asks nothing and uses up no answer, so the Yes pushed next is left
    // for the second failure.
    EXPECT_TRUE(SETUP_ASSERTE(1 + 1 == 2));
    m_boxes->push(ui::Answer::Yes);
    try {
        SETUP_ASSERTE_TEXT(false, "row==1 || row==2");
        FAIL() << "Yes did not raise";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.hr(), E_FAIL);
        EXPECT_TRUE(
            std::regex_match(e.what(), std::regex("row==1 \\|\\| row==2 failed - "
                                                  "VtSetup/tests/ErrorReportingTest/[0-9]+")))
            << e.what();
    }
    EXPECT_EQ(m_boxes->questions().front().caption, "_ASSERTE: ");
}

// An accessory that answers ISupportErrorInfo for its interface, or not.
struct FakeAccessory : com::ObjectRoot, IDispatch, ISupportErrorInfo {
    using Interfaces = com::InterfaceList<IDispatch, ISupportErrorInfo>;
    static com::ModuleLock& moduleLock() {
        static com::ModuleLock lock;
        return lock;
    }
    // The one interface this object claims error information for; GUID_NULL until a test sets it.
    IID described = GUID_NULL;
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
        // S_FALSE is a success code too, so a caller has to compare with S_OK and not just test
        // for success.
        return riid == described ? S_OK : S_FALSE;
    }
    // The IDispatch half only provides a pointer to pass as the failed object; its methods all
    // answer E_NOTIMPL.
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
};

TEST_F(ErrorReportingTest, TheHardwareCheckAddsTheServersDescriptionWhenItHasOne) {
    constexpr IID Spot = com::guid("E59D2832-5743-11D2-9B88-00009410E74A");
    auto accessory = com::ComObject<FakeAccessory>::create();
    accessory->described = Spot;
    const HRESULT refused = HRESULT(0x80040201u);
    struct HardwareCase {
        bool errorObject;
        IID asked;
        std::string expected;
    };
    // The description is added only when an error object is set and the accessory supports the
    // interface asked about. The second case lacks the error object; the third asks about
    // GUID_NULL while the accessory describes Spot, so its "Invalid mode" is left out.
    for (const HardwareCase& c :
         {HardwareCase{true, Spot, "Failure in setting xray spot size: Invalid mode"},
          HardwareCase{false, Spot, "Failure in setting xray spot size"},
          HardwareCase{true, GUID_NULL, "Failure in setting xray spot size"}}) {
        if (c.errorObject)
            com::setErrorInfo(Spot, "VeltroController.SpectrometerController", "Invalid mode");
        try {
            vtsetup::CheckHardwareResult(refused, static_cast<IDispatch*>(accessory.get()), c.asked,
                                         "Failure in setting xray spot size");
            FAIL() << "no exception";
        } catch (const ExceptionHw& e) {
            EXPECT_EQ(std::string(e.what()), c.expected);
            EXPECT_EQ(e.ErrorCode(), refused);
        }
        // Takes whatever error object is still set, so that one case cannot lend its description
        // to the next.
        static_cast<void>(com::takeErrorInfo());
    }
    // A success code returns without an exception, even with no object at all.
    EXPECT_NO_THROW(vtsetup::CheckHardwareResult(S_OK, nullptr, Spot, "never"));
}

TEST_F(ErrorReportingTest, LogEntriesAreLinesOfDateTimeAndMessageOldestFirst) {
    testsupport::TempDir dir;
    // The log path is shared by the whole process, so it is put back before the checks.
    const auto previous = vtsetup::SetupErrorLogPath();
    vtsetup::SetSetupErrorLogPath(dir / "SetupErr.log");
    vtsetup::LogSetupError("Problem reading Xray spot. Not yet set?");
    vtsetup::LogSetupError("Found invalid key X when writing configuration sheet to registry");
    vtsetup::SetSetupErrorLogPath(previous);
    std::ifstream in(dir / "SetupErr.log");
    std::string first, second, none;
    std::getline(in, first);
    std::getline(in, second);
    // Two entries were written, so a third read must fail. This also shows that both had reached
    // the file when their calls returned.
    EXPECT_FALSE(std::getline(in, none));
    // Only the separator and the message are fixed; the form of the date and time is left open.
    EXPECT_TRUE(
        std::regex_match(first, std::regex(".+: Problem reading Xray spot\\. Not yet set\\?")))
        << first;
    EXPECT_TRUE(std::regex_match(second, std::regex(".+: Found invalid key X when writing.*")));
}

TEST_F(ErrorReportingTest, WithoutAWindowTheHardwareFormIsOneBox) {
    // An empty shower makes ShowHwErrorForm fall back to a message box. The previous one is
    // restored at once for later tests.
    const auto previous = vtsetup::setHwErrorFormShower({});
    vtsetup::ShowHwErrorForm();
    vtsetup::setHwErrorFormShower(previous);
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(m_boxes->questions()[0].caption, "XPS Hardware Error Warning Form");
    EXPECT_NE(m_boxes->questions()[0].text.find("  4.Unplug the USB cable and count to 15"),
              std::string::npos);
}

} // namespace
