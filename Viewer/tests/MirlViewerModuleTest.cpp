#include "Viewer/MirlViewerModule.h"

#include "Viewer/interfaces/MirlViewer.h"
#include "Viewer/prefs/DynamicPref.h"
#include "Viewer/tests/ViewerServerFixture.h"
#include "platform/com/Activation.h"
#include "platform/com/Dispatch.h"
#include "platform/registry/Registry.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using viewertest::ViewerServerTest;

std::string defaultValue(const std::string& path) {
    reg::Key key;
    std::string value;
    if (key.open(HKEY_CLASSES_ROOT, path) == ERROR_SUCCESS)
        reg::getString(key.get(), "", &value);
    return value;
}

TEST_F(ViewerServerTest, EveryClassIsRegisteredUnderItsProgId) {
    struct Case {
        const char* progId;
        CLSID clsid;
    };
    const Case cases[] = {
        {"VoviZadive.ChartPrefRoleMgr", CLSID_ChartPrefRoleMgr},
        {"VoviZadive.DynamicPref", CLSID_DynamicPref},
        {"VoviZadive.ViewCtl", CLSID_ViewCtl},
        {"VoviZadive.DocCtl", CLSID_DocCtl},
        {"VoviZadive.Comptbl", CLSID_Comptbl},
    };
    const std::string library = (testsupport::binDir() / "libMirlViewer.so").string();
    std::size_t registered = 0;
    for (const auto& entry : viewer::mirlViewerModule().classes())
        registered += entry.progId.empty() ? 0 : 1;
    ASSERT_EQ(registered, std::size(cases));
    // CScanHelper is in the class table but has no registration: other programs cannot create it.
    EXPECT_EQ(defaultValue("CLSID\\" + com::toString(CLSID_CScanHelper) + "\\InprocServer32"), "");
    for (const auto& c : cases) {
        EXPECT_EQ(com::clsidFromProgId(c.progId), c.clsid) << c.progId;
        const std::string key = "CLSID\\" + com::toString(c.clsid);
        EXPECT_EQ(defaultValue(key + "\\InprocServer32"), library) << c.progId;
        EXPECT_EQ(defaultValue(key + "\\Typelib"), com::toString(LIBID_VoviZadive)) << c.progId;
        EXPECT_EQ(defaultValue(key + "\\ProgID"), c.progId);
    }
}

// A client of the library creates DynamicPref by its ProgID and drives it late-bound, passing
// its arguments by value where the members take them by reference.
TEST_F(ViewerServerTest, DynamicPrefByProgIdServesItsMembersLateBound) {
    const auto pref = com::createInstance<_DynamicPref>(std::string("VoviZadive.DynamicPref"));
    IDispatch* disp = pref.get();
    EXPECT_EQ(com::getProperty(disp, "Title").toString(), "Title") << "a first start";
    EXPECT_TRUE(com::getProperty(disp, "HoldT").toBool());

    com::putProperty(disp, "YMode", com::Variant(SHORT(AUTO_FINE)));
    const com::Variant range[] = {com::Variant(0.0), com::Variant(3456.0)};
    com::callMethod(disp, "UpdateYMinMax", range);
    EXPECT_EQ(com::callMethod(disp, "ComputeLeftInc").toDouble(), 500);
    EXPECT_EQ(com::getProperty(disp, "YInc").toDouble(), 500);
    EXPECT_EQ(com::getProperty(disp, "XMIN").toDouble(), 0) << "names match without case";

    const com::Variant titles[] = {com::Variant("C 1s"), com::Variant("run 3"), com::Variant(false),
                                   com::Variant(true)};
    com::callMethod(disp, "UpdateTitles", titles);
    com::putProperty(disp, "Color", com::Variant("red"));
    EXPECT_EQ(com::getProperty(disp, "Color").toString(), "red");
    com::callMethod(disp, "UpdateRegistry");

    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Norvane\\DynamicPref", false));
    EXPECT_EQ(reg.ReadString("Title"), "C 1s");
    EXPECT_EQ(reg.ReadString("Footer"), "run 3");
    EXPECT_EQ(reg.ReadString("YInc"), "500");
    EXPECT_EQ(reg.ReadInteger("HoldT"), 0);
}

} // namespace
