#include "capture/globals/GGlobals.h"

#include "capture/testsupport/FakeVelocityController.h"
#include "platform/com/Activation.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/com/Object.h"
#include "platform/testsupport/TestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

com::ModuleLock fakeLock;

using FakeVelocity = capturetest::FakeVelocityController<fakeLock>;

com::ComPtr<IUnknown> fakeVelocity() {
    return com::identity(com::ComObject<FakeVelocity>::create().get());
}

// The motor server registered from the program folder in a private registry; the controllers
// dropped before and after each case, and the creator put back.
class ControllersTest : public ::testing::Test {
protected:
    ControllersTest() {
        const std::string module = (testsupport::binDir() / "libVeltroMotorControlLib.so").string();
        EXPECT_EQ(
            std::system(((testsupport::binDir() / "regsvr").string() + " -s " + module).c_str()),
            0);
        capture::ReleaseControllers();
        m_previous = capture::SetControllerCreator([this](const std::string& progId) {
            m_created.push_back(progId);
            if (m_failures > 0) {
                --m_failures;
                com::check(REGDB_E_CLASSNOTREG);
            }
            if (progId == capture::VelocityControllerProgId)
                return fakeVelocity();
            // The spectrometer's place is taken by the motor server's class, which answers
            // IDispatch as well.
            return capture::CreateByProgId(capture::MotorControllerProgId);
        });
    }
    ~ControllersTest() override {
        capture::ReleaseControllers();
        capture::SetControllerCreator(std::move(m_previous));
    }

    testsupport::ScopedRegistry m_registry;
    capture::ControllerCreator m_previous;
    std::vector<std::string> m_created;
    int m_failures = 0;
};

TEST_F(ControllersTest, EachControllerIsCreatedOnceByItsProgIdAndShared) {
    const auto motors = GGlobals::GetMotors();
    ASSERT_TRUE(motors);
    EXPECT_EQ(GGlobals::GetMotors().get(), motors.get());
    const auto velocity = GGlobals::GetVelocityController();
    ASSERT_TRUE(velocity);
    EXPECT_EQ(GGlobals::GetVelocityController().get(), velocity.get());
    const auto spectrometer = VezoPanel::GetSpectrometer();
    ASSERT_TRUE(spectrometer);
    EXPECT_EQ(VezoPanel::GetSpectrometer().get(), spectrometer.get());
    EXPECT_EQ(m_created, (std::vector<std::string>{capture::MotorControllerProgId,
                                                   capture::VelocityControllerProgId,
                                                   capture::SpectrometerProgId}));
}

TEST_F(ControllersTest, AFailedCreationRaisesAndTheNextRequestTriesAgain) {
    m_failures = 1;
    EXPECT_THROW(GGlobals::GetMotors(), com::Error);
    const auto motors = GGlobals::GetMotors();
    EXPECT_TRUE(motors);
    EXPECT_EQ(m_created.size(), 2u);
}

TEST_F(ControllersTest, AnObjectWithoutTheInterfaceIsRefused) {
    capture::SetControllerCreator([](const std::string&) { return fakeVelocity(); });
    try {
        GGlobals::GetMotors();
        FAIL() << "the velocity controller is no motor controller";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.hr(), E_NOINTERFACE);
    }
}

TEST_F(ControllersTest, TheRegistryCreatorMakesTheShippedServersClass) {
    capture::SetControllerCreator({});
    const auto motors = GGlobals::GetMotors();
    ASSERT_TRUE(motors);
    com::ComPtr<IIPMotorController2> newer;
    EXPECT_EQ(motors.query(newer), S_OK);
}

} // namespace
