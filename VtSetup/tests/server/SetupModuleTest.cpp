// SetupModule as the capture program meets it: registered from libVeltroSetup.so, created by
// ProgID, Execute on the spectrometer server's controller.
#include "VtSetup/interfaces/VeltroSetup.h"
#include "VtSetup/tests/server/SetupFixture.h"

#include <dlfcn.h>

namespace setuptest {
namespace {

class SetupModuleTest : public SetupFixture {
protected:
    SetupModuleTest() {
        m_previousShower = setSetupFormShower([this](TSpControllerForm& form) {
            ++m_shown;
            m_maskShown = form.SheetControlPanel.TextRC(28, 2);
            m_heldController = form.Spectrometer.get() != nullptr;
        });
    }
    ~SetupModuleTest() override { setSetupFormShower(m_previousShower); }

    static void* moduleSymbol(const char* name) {
        void* module =
            dlopen((testsupport::binDir() / SetupModuleName).c_str(), RTLD_NOW | RTLD_NOLOAD);
        return module ? dlsym(module, name) : nullptr;
    }

    static std::string classesRootText(const std::string& path, const std::string& value = "") {
        reg::Key key;
        std::string text;
        if (key.open(HKEY_CLASSES_ROOT, path) != ERROR_SUCCESS)
            return "(missing)";
        reg::getString(key.get(), value, &text);
        return text;
    }

    SetupFormShower m_previousShower;
    int m_shown = 0;
    std::string m_maskShown;
    bool m_heldController = false;
};

TEST_F(SetupModuleTest, ExecuteShowsTheFilledFormAndKeepsNothingAfterwards) {
    const auto c = controller();
    setDwell(c.get(), 5);
    {
        const auto setup = com::createInstance<ISetupModule>("VeltroSetup.SetupModule");
        ASSERT_EQ(setup->Execute(c.get()), S_OK) << lastError();
        EXPECT_EQ(m_shown, 1);
        EXPECT_TRUE(m_heldController);
        EXPECT_EQ(m_maskShown.rfind("0x", 0), 0u) << "the panel was filled from the spectrometer";
        const auto canUnload = reinterpret_cast<HRESULT (*)()>(moduleSymbol("DllCanUnloadNow"));
        ASSERT_NE(canUnload, nullptr);
        EXPECT_EQ(canUnload(), S_FALSE) << "the SetupModule object is alive";
    }
    const auto canUnload = reinterpret_cast<HRESULT (*)()>(moduleSymbol("DllCanUnloadNow"));
    EXPECT_EQ(canUnload(), S_OK) << "no object and no reference remain in the module";
}

TEST_F(SetupModuleTest, ExecuteRefusesWhileTheSpectrometerAcquires) {
    const auto c = controller();
    setDwell(c.get(), 20);
    ASSERT_EQ(c->BeginScannedAccumulation(0, 50, 120, 80, 12, 1), S_OK) << lastError();
    const auto setup = com::createInstance<ISetupModule>("VeltroSetup.SetupModule");
    EXPECT_EQ(setup->Execute(c.get()), DISP_E_EXCEPTION);
    const com::ErrorDetails error = com::takeErrorInfo();
    EXPECT_EQ(error.description, "Setup cannot be used while spectrometer is acquiring data");
    EXPECT_EQ(error.source, "VeltroSetup.SetupModule");
    EXPECT_EQ(error.iid, ISetupModule::uuid);
    EXPECT_EQ(m_shown, 0);
    EnumAcquisitionMode mode = AcqModeNone;
    c->get_AcquisitionMode(&mode);
    EXPECT_EQ(mode, AcqModeScanned) << "the run is left as it was";
    c->AbortAccumulation();
}

TEST_F(SetupModuleTest, ExecuteWithoutAControllerFailsWhileAnotherProcessHoldsOne) {
    testsupport::ChildProcess capture(SPECTROMETER_CLIENT);
    ASSERT_EQ(capture.call("create"), "created 0x00000000");
    m_boxes->push(ui::Answer::No); // the result check's report of the refused creation
    const auto setup = com::createInstance<ISetupModule>("VeltroSetup.SetupModule");
    EXPECT_EQ(setup->Execute(nullptr), DISP_E_EXCEPTION);
    EXPECT_FALSE(com::takeErrorInfo().description.empty());
    ASSERT_FALSE(m_boxes->questions().empty());
    EXPECT_EQ(m_boxes->questions().front().caption, "HRCHECK: ");
    EXPECT_EQ(m_shown, 0);
    EXPECT_EQ(capture.call("release"), "released");
}

TEST_F(SetupModuleTest, UnregisteringAndRegisteringAgainRestoresBothClasses) {
    const auto unregister = reinterpret_cast<HRESULT (*)()>(moduleSymbol("DllUnregisterServer"));
    const auto registerAgain = reinterpret_cast<HRESULT (*)()>(moduleSymbol("DllRegisterServer"));
    ASSERT_NE(unregister, nullptr);
    ASSERT_EQ(unregister(), S_OK);
    EXPECT_EQ(classesRootText("VeltroSetup.SetupModule"), "(missing)");
    ASSERT_EQ(registerAgain(), S_OK);
    struct ClassCase {
        const char* clsid;
        const char* progId;
        const char* description;
    };
    for (const ClassCase& c :
         {ClassCase{"{9B7D94B4-B62D-11D3-B66C-E709B69F7C52}", "VeltroSetup.SetupModule",
                    "Form/Controller to tune up Veltro installation"}}) {
        const std::string base = std::string("CLSID\\") + c.clsid;
        EXPECT_EQ(classesRootText(base), c.description);
        EXPECT_EQ(classesRootText(base + "\\InprocServer32", "ThreadingModel"), "Apartment");
        EXPECT_NE(classesRootText(base + "\\InprocServer32").find(SetupModuleName),
                  std::string::npos);
        EXPECT_EQ(classesRootText(base + "\\ProgID"), c.progId);
        EXPECT_EQ(classesRootText(base + "\\Version"), "1.0");
        EXPECT_EQ(classesRootText(base + "\\Typelib"), "{9B7D94B1-B62D-11D3-B66C-E709B69F7C52}");
        EXPECT_EQ(classesRootText(std::string(c.progId) + "\\CLSID"), c.clsid);
    }
}

} // namespace
} // namespace setuptest
