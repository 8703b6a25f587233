// The resample defaults: loaded by its first reader with its design texts, and what its unload
// does with the viewer it is bound to.
#include "Viewer/modes/ResampleForm.h"

#include "Viewer/ViewerState.h"
#include "Viewer/modes/LibraryForm.h"
#include "Viewer/modes/tests/ZoomToolViewer.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

using viewertest::FakeDispatch;

// The form belongs to state shared by the whole process, so that state is reset both before and
// after each test to keep a loaded form or edited texts from leaking into the next one.
class ResampleFormTest : public ::testing::Test {
protected:
    ResampleFormTest() { viewer::ResetViewerState(); }
    ~ResampleFormTest() override { viewer::ResetViewerState(); }

    // Asked for again at each use, because a test may have unloaded the form in between.
    static viewer::ResampleForm& form() { return viewer::resampleForm(); }

    com::ComPtr<FakeDispatch> viewer() { return m_viewer.make(); }
    const std::vector<std::string>& clicks() const { return m_viewer.clicks; }

    viewertest::ZoomToolViewer m_viewer;
};

TEST_F(ResampleFormTest, FirstReadLoadsTheDesignTexts) {
    EXPECT_FALSE(viewer::IsFormLoaded("frmResample"));
    // This read is what loads the form, so the check that it is not loaded has to come before it.
    EXPECT_EQ(form().txtXOffset(), "1");
    // The lookup ignores case: the form asked for as frmResample is also found in capitals.
    EXPECT_TRUE(viewer::IsFormLoaded("FRMRESAMPLE"));
    EXPECT_FALSE(form().Visible()) << "loaded hidden";
    EXPECT_EQ(form().txtYOffset(), "1");
    EXPECT_EQ(form().txtYScale(), "0.1");
    EXPECT_EQ(form().txtBeShift(), "1");
    EXPECT_FALSE(form().EnteringAnotherToolMode());
}

TEST_F(ResampleFormTest, AReloadHasTheDesignTextsAgain) {
    form().setTxtYScale("0.5");
    form().setTxtXOffset("2");
    // The unload discards the edited 0.5 and 2, and the next read loads the form afresh with 0.1
    // and 1.
    viewer::UnloadForm("frmResample");
    EXPECT_FALSE(viewer::IsFormLoaded("frmResample"));
    EXPECT_EQ(form().txtYScale(), "0.1");
    EXPECT_EQ(form().txtXOffset(), "1");
}

struct UnloadCase {
    // Also becomes the test's name suffix, so it must be unique and hold only letters and digits.
    const char* name;
    bool entering; // EnteringAnotherToolMode before the unload
    bool bound;    // a viewer is bound
    std::vector<std::string> clicks;

    friend void PrintTo(const UnloadCase& c, std::ostream* out) { *out << c.name; }
};

class UnloadTest : public ResampleFormTest, public ::testing::WithParamInterface<UnloadCase> {};

TEST_P(UnloadTest, ReturnsABoundViewerToZoomUnlessAnotherModeIsEntered) {
    const UnloadCase& c = GetParam();
    // Held until the end of the test, as the form is handed only a raw pointer and the unload may
    // still call the viewer.
    const auto view = viewer();
    if (c.bound)
        form().setViewerCtl(view.get());
    form().setEnteringAnotherToolMode(c.entering);
    viewer::UnloadForm("frmResample");
    // Checked before the flag is read below, since using the form can load it again.
    EXPECT_FALSE(viewer::IsFormLoaded("frmResample")) << "the unload always goes ahead";
    EXPECT_EQ(clicks(), c.clicks);
    EXPECT_FALSE(form().EnteringAnotherToolMode()) << "the flag is cleared";
}

// A click on mnuZoom needs both a bound viewer and a flag that is off: only BackToZoom has them
// and expects one click, while each other row fails one condition and expects none.
INSTANTIATE_TEST_SUITE_P(Flags, UnloadTest,
                         ::testing::Values(UnloadCase{"EnteringAnotherMode", true, true, {}},
                                           UnloadCase{"NoViewer", false, false, {}},
                                           UnloadCase{"BackToZoom", false, true, {"mnuZoom"}}),
                         [](const ::testing::TestParamInfo<UnloadCase>& p) {
                             return std::string(p.param.name);
                         });

} // namespace
