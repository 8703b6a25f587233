#include "joystick/VelModeMapper.h"

#include "../../MotorControlIP/tests/StageFixture.h"
#include "MotorControlIP/CompumotorRegistry.h"

#include <clocale>

namespace {

using namespace joystick;
using Data = TVelModeMapperBase::VelocityMapperData;

class VelModeMapperTest : public ::testing::Test {
protected:
    testsupport::ScopedRegistry m_registry;
    stagetest::RuntimeFolder m_runtime;
};

TEST_F(VelModeMapperTest, RecordsFromOtherWritersAreAdoptedOnlyWhenSound) {
    TVelModeMapper mapper(0);
    int changes = 0;
    mapper.OnChange = [&](TVelModeMapper&) { ++changes; };
    mapper.SetMapMode(1); // broadcast: read back and ignored
    EXPECT_EQ(mapper.MapVelocity(65536, false), 5.5);
    EXPECT_EQ(changes, 1);
    TMailslotBroadcaster<Data> other("Norvane\\JyVelMapper0");
    Data record = mapper.Data();
    record.VMaxFast = 3;
    record.TimeStamp = 1;
    other.Send(record);
    EXPECT_EQ(mapper.MapVelocity(65536, true), -3);
    EXPECT_EQ(changes, 2);
    record.VMaxFast = 50; // above the configured maximum of 10 rev/s
    record.TimeStamp = 2;
    other.Send(record);
    record.VMaxFast = 4;
    record.MapMode = 7;
    other.Send(record);
    EXPECT_EQ(mapper.MapVelocity(65536, false), 3) << "refused records change nothing";
    EXPECT_EQ(changes, 2);
    EXPECT_THROW(TVelModeMapper(0), Exception) << "one reader per mailslot";
    mapper.SaveOnDestroy = false;
}

TEST_F(VelModeMapperTest, SettingsLiveInTheRegistryWithAPointWhateverTheLocale) {
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no de_DE.UTF-8 locale";
    {
        TVelModeMapper mapper(3);
        mapper.LoadFromRegistry(); // the missing values are written with their defaults
        std::string text;
        vmc::ReadRegistryString("Lamda3", text, HKEY_LOCAL_MACHINE, JoystickKey);
        EXPECT_EQ(text, "0.0003");
        mapper.SetVMaxSlow(1.25);
        mapper.SetMapMode(2);
    }
    std::string slow;
    vmc::ReadRegistryString("MaxMotorVelSlowMode3", slow, HKEY_LOCAL_MACHINE, JoystickKey);
    EXPECT_EQ(slow, "1.25");
    TVelModeMapper again(3);
    again.LoadFromRegistry();
    EXPECT_EQ(again.Data().VMaxSlow, 1.25);
    EXPECT_EQ(again.MapMode(), 2);
    vmc::WriteRegistryString("DirectionMap", "x1 y0", HKEY_LOCAL_MACHINE, JoystickKey);
    DirectionMap() = {0, 1, 1, 1};
    LoadDirectionMap();
    EXPECT_EQ(DirectionMap(), (std::array<int, 4>{1, 0, 1, 1}));
    again.SaveOnDestroy = false;
    std::setlocale(LC_ALL, "C");
}

} // namespace
