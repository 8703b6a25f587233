#include "capture/globals/GlobalDeclares.h"
#include "capture/params/RegReadConf.h"
#include "capture/params/clsDetPram.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"
#include "platform/vb/Error.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using GlobalDeclares::ConfigurationKey;
using GlobalDeclares::DetectorKey;
using GlobalDeclares::SetRegSetting;

class DetectorParametersTest : public ::testing::Test {
protected:
    DetectorParametersTest() : m_previous(ui::setService(m_boxes)) {}
    ~DetectorParametersTest() override { ui::setService(m_previous); }

    testsupport::ScopedRegistry m_registry;
    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    std::shared_ptr<ui::MessageService> m_previous;
};

TEST_F(DetectorParametersTest, TheDefaultsAreWrittenBackAndGiveTheDefaultWidths) {
    const clsDetPram d;
    EXPECT_EQ(d.LChNbr(), 128);
    EXPECT_EQ(d.HChNbr(), 0);
    EXPECT_EQ(d.NbrDatPts(), 129);
    EXPECT_FLOAT_EQ(d.Evstp(1), 0.026f);
    EXPECT_FLOAT_EQ(d.DetWth(1), 0.026f * 128);
    EXPECT_EQ(GlobalDeclares::GetRegSetting(DetectorKey, "DetConstantsRes3", "?"), "0.078");
    EXPECT_EQ(GlobalDeclares::GetRegSetting(ConfigurationKey, "DetectorGateRight", "?"), "128");
    EXPECT_EQ(RegReadConf::ReadDetWidthRes(4), "20");
    EXPECT_THROW(d.DetWth(6), vb::Error);
    EXPECT_THROW(d.Evstp(0), vb::Error);
}

TEST_F(DetectorParametersTest, TheLastConstantGivesTheStepAndTheGateTheChannels) {
    SetRegSetting(ConfigurationKey, "DetectorGateRight", "100");
    SetRegSetting(ConfigurationKey, "DetectorGateLeft", "20");
    for (int n = 1; n <= 5; ++n)
        SetRegSetting(DetectorKey, "DetConstantsRes" + std::to_string(n), "1.5,0.001,0.14");
    const clsDetPram d;
    EXPECT_EQ(d.LChNbr(), 100);
    EXPECT_EQ(d.HChNbr(), 20);
    EXPECT_EQ(d.NbrDatPts(), 81);
    EXPECT_FLOAT_EQ(d.Evstp(3), 0.14f);
    EXPECT_FLOAT_EQ(d.DetWth(3), 0.14f * 80);
}

TEST_F(DetectorParametersTest, OneWidthOutOfRangeIsReportedAndTheOthersAreStillRead) {
    SetRegSetting(DetectorKey, "DetConstantsRes3", "0,0,0.3");
    SetRegSetting(DetectorKey, "DetConstantsRes4", "0,0,0.14");
    const clsDetPram d;
    EXPECT_FLOAT_EQ(d.DetWth(3), 38.4f);
    EXPECT_FLOAT_EQ(d.DetWth(4), 0.14f * 128) << "a bad resolution does not zero the next ones";
    EXPECT_FLOAT_EQ(d.DetWth(5), 0.13f * 128);
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(m_boxes->questions()[0].text,
              "The Detector Width found for Res# 3 is out of range.  Check the Configuration "
              "table values.");
}

TEST_F(DetectorParametersTest, AConstantThatIsNoNumberRaises) {
    SetRegSetting(DetectorKey, "DetConstantsRes2", "1,2,abc");
    EXPECT_THROW(clsDetPram(), vb::Error);
}

} // namespace
