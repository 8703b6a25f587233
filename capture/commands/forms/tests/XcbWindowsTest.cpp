// The display's windows on a real X server of the test's own (Xvfb): the windows are listed with
// the process each names in _NET_WM_PID and its title, the hand-over picks the analysis
// program's own window among windows of the same title (the processes are real children, one of
// the program file, one of another), and brings it forward.
#include "capture/commands/forms/XcbWindows.h"

#include "capture/commands/AnalysisHandOver.h"
#include "platform/testsupport/PrivateDisplay.h"
#include "platform/testsupport/TestSupport.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

namespace fs = std::filesystem;
using namespace capture::commands;

using testsupport::PrivateDisplay;
using Process = testsupport::SpawnedProcess;

// A top-level window of the test's own connection, claiming to be a process's, with a title.
xcb_window_t makeWindow(xcb_connection_t* c, pid_t pid, const std::string& title) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t id = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, id, screen->root, 0, 0, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply->atom;
        std::free(reply);
        return a;
    };
    const auto value = uint32_t(pid);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                        &value);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                        uint32_t(title.size()), title.data());
    xcb_map_window(c, id);
    xcb_flush(c);
    return id;
}

TEST(XcbWindowsTest, TheAnalysisProgramsOwnWindowIsFoundAmongThoseOfItsTitleAndComesForward) {
    const PrivateDisplay display;
    if (display.name().empty())
        GTEST_SKIP() << "no Xvfb to start";
    testsupport::TempDir dir;
    fs::create_directories(dir / "program");
    fs::create_directories(dir / "other");
    fs::copy_file("/bin/sleep", dir / "program" / AnalysisProgramName);
    fs::copy_file("/bin/sleep", dir / "other" / AnalysisProgramName);
    const Process analysis({(dir / "program" / AnalysisProgramName).string(), "600"}, nullptr);
    const Process decoy({(dir / "other" / AnalysisProgramName).string(), "600"}, nullptr);
    ASSERT_GT(analysis.pid(), 0);
    ASSERT_GT(decoy.pid(), 0);

    xcb_connection_t* c = xcb_connect(display.name().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const xcb_window_t decoyWindow = makeWindow(c, decoy.pid(), AnalysisWindowTitle);
    const xcb_window_t ownWindow = makeWindow(c, analysis.pid(), "Data Analysis - Lab.mdb");

    auto windows = std::make_shared<XcbWindows>(display.name());
    const std::vector<TopWindow> listed = windows->TopLevelWindows();
    const auto find = [&](xcb_window_t id) -> const TopWindow* {
        for (const TopWindow& w : listed)
            if (w.id == id)
                return &w;
        return nullptr;
    };
    ASSERT_NE(find(decoyWindow), nullptr);
    ASSERT_NE(find(ownWindow), nullptr);
    EXPECT_EQ(find(decoyWindow)->pid, decoy.pid());
    EXPECT_EQ(find(ownWindow)->title, "Data Analysis - Lab.mdb");

    AnalysisHandOver handOver(dir / "program", windows);
    EXPECT_TRUE(handOver.Run("/data/Lab.mdb"));
    EXPECT_EQ(handOver.started(), 0) << "the running program was brought forward";
    // The focus went to the program's own window.
    xcb_get_input_focus_reply_t* focus =
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->focus, ownWindow);
    std::free(focus);
    EXPECT_FALSE(windows->Activate(0x7fffffff)) << "a window that is not there";
    xcb_disconnect(c);
}

TEST(XcbWindowsTest, WithoutADisplayThereAreNoWindows) {
    EXPECT_THROW(XcbWindows(":1023"), std::runtime_error);
}

} // namespace
