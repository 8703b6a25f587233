#include "capture/params/clsRegnParm.h"
#include "platform/ui/ScriptedMessageService.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Every refusal is a message box; the scripted service records them.
class RegionParametersTest : public ::testing::Test {
protected:
    RegionParametersTest() : m_previous(ui::setService(m_boxes)) {}
    ~RegionParametersTest() override { ui::setService(m_previous); }

    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (const ui::Question& q : m_boxes->questions())
            texts.push_back(q.text);
        return texts;
    }

    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    std::shared_ptr<ui::MessageService> m_previous;
};

TEST_F(RegionParametersTest, ANewObjectHoldsTheDefaultsOfAnUnscannedRegion) {
    const clsRegnParm p;
    EXPECT_EQ(p.FuncType(), "UnScanned");
    EXPECT_FALSE(p.IsScanMode());
    EXPECT_EQ(p.Technique(), "XPS");
    EXPECT_EQ(p.PassEnMode(), "ResNbr");
    EXPECT_EQ(p.ScanStartLbl(), "CBE");
    EXPECT_EQ(p.DurLbl(), "Time");
    EXPECT_EQ(p.WidthLbl(), "Det Width");
    EXPECT_EQ(p.PassEnLbl(), "Res#");
    EXPECT_EQ(p.SpotLbl(), "SpotSize");
    EXPECT_EQ(p.DetWidth(), "18.5");
    EXPECT_EQ(p.WidthEv(), "20");
    EXPECT_EQ(p.EvStep(), "0.1");
    EXPECT_EQ(p.ResNbr(), "4");
    EXPECT_EQ(p.CaptTime(), "00:30");
    EXPECT_EQ(p.TmStep(), "100");
    EXPECT_EQ(p.SpotSize(), "");
    EXPECT_EQ(p.NbrScans(), "");
    EXPECT_EQ(p.LStartEv(), "");
    EXPECT_EQ(p.CStartEv(), "");
    EXPECT_TRUE(messages().empty());
}

TEST_F(RegionParametersTest, FunctionTypeAndTechniqueSetTheLabels) {
    clsRegnParm p;
    p.SetFuncType("Survey");
    EXPECT_TRUE(p.IsScanMode());
    EXPECT_EQ(p.DurLbl(), "NbrScans");
    EXPECT_EQ(p.WidthLbl(), "Wnd Width");
    p.ComputeScanStartLbl();
    EXPECT_EQ(p.ScanStartLbl(), "LBE");
    p.SetFuncType("ResHi");
    p.ComputeScanStartLbl();
    EXPECT_EQ(p.ScanStartLbl(), "CBE");

    p.SetFuncType("UnScanned");
    p.SetFuncType("survey");
    EXPECT_EQ(p.FuncType(), "UnScanned") << "case matters";
    EXPECT_TRUE(p.IsScanMode()) << "a refused type still leaves the scan mode on";
    EXPECT_EQ(messages(), (std::vector<std::string>{"No Valid Function Type found"}));

    p.SetTechnique("Auger");
    p.SetFuncType("HiSen");
    p.ComputeScanStartLbl();
    EXPECT_EQ(p.ScanEnType(), "KE");
    EXPECT_EQ(p.ScanStartLbl(), "LKE");
    EXPECT_EQ(p.PassEnMode(), "ConsRetRatio");
    EXPECT_EQ(p.PassEnLbl(), "Res#");
    p.SetPassEnMode("PassEn");
    EXPECT_EQ(p.PassEnLbl(), "PassEnergy");
}

TEST_F(RegionParametersTest, CheckedSettersStoreTheConvertedNumberOrRefuse) {
    struct Case {
        void (clsRegnParm::*set)(const std::string&);
        const std::string& (clsRegnParm::*get)() const;
        const char* text;
        const char* stored;  // the value afterwards
        const char* message; // empty: none
    };
    const Case cases[] = {
        {&clsRegnParm::SetResNbr, &clsRegnParm::ResNbr, "4.5", "4", ""},
        {&clsRegnParm::SetResNbr, &clsRegnParm::ResNbr, "5.5", "6", ""},
        {&clsRegnParm::SetResNbr, &clsRegnParm::ResNbr, "Res2", "3", ""},
        {&clsRegnParm::SetResNbr, &clsRegnParm::ResNbr, "R2", "4", "Res# not reconized"},
        {&clsRegnParm::SetResNbr, &clsRegnParm::ResNbr, "70000", "4", "ResNbr is not an interger"},
        {&clsRegnParm::SetResNbr, &clsRegnParm::ResNbr, "7", "7", ""},
        {&clsRegnParm::SetTmStep, &clsRegnParm::TmStep, "-5", "-5", ""},
        {&clsRegnParm::SetTmStep, &clsRegnParm::TmStep, "x", "100", "Time Step is not an interger"},
        {&clsRegnParm::SetSpotSize, &clsRegnParm::SpotSize, "250", "250", ""},
        {&clsRegnParm::SetSpotSize, &clsRegnParm::SpotSize, "260", "Spot Off", ""},
        {&clsRegnParm::SetSpotSize, &clsRegnParm::SpotSize, "abc", "Spot Off", ""},
        {&clsRegnParm::SetSpotPower, &clsRegnParm::SpotPower, "60", "Spot Off", ""},
        {&clsRegnParm::SetSpotPower, &clsRegnParm::SpotPower, "75", "75", ""},
        {&clsRegnParm::SetCaptTime, &clsRegnParm::CaptTime, "1:30:00", "1:30:00", ""},
        {&clsRegnParm::SetCaptTime, &clsRegnParm::CaptTime, "90", "90", ""},
        {&clsRegnParm::SetCaptTime, &clsRegnParm::CaptTime, "soon", "00:30",
         "The Capt time properity could not be interpreted."},
        {&clsRegnParm::SetNbrScans, &clsRegnParm::NbrScans, "2.5", "2", ""},
        {&clsRegnParm::SetNbrScans, &clsRegnParm::NbrScans, "1e10", "",
         "Number of scans is not an Long Integer"},
        {&clsRegnParm::SetEvStep, &clsRegnParm::EvStep, "0.02", "0.02", ""},
        {&clsRegnParm::SetEvStep, &clsRegnParm::EvStep, "1e39", "0.1", "Ev Step is not an decimal"},
        {&clsRegnParm::SetWidthEv, &clsRegnParm::WidthEv, " 40 ", "40", ""},
    };
    for (const Case& c : cases) {
        clsRegnParm p;
        m_boxes = std::make_shared<ui::ScriptedMessageService>();
        ui::setService(m_boxes);
        (p.*c.set)(c.text);
        EXPECT_EQ((p.*c.get)(), c.stored) << c.text;
        if (*c.message)
            EXPECT_EQ(messages(), (std::vector<std::string>{c.message})) << c.text;
        else
            EXPECT_TRUE(messages().empty()) << c.text;
    }
}

TEST_F(RegionParametersTest, StartEnergiesAreComputedFromTheTextsInDouble) {
    clsRegnParm p;
    p.InputStartEv("284.6", "CBE", "20");
    EXPECT_EQ(p.LStartEv(), "274.6");
    EXPECT_EQ(p.CStartEv(), "284.6");
    p.InputStartEv("285", "LBE", "40");
    EXPECT_EQ(p.LStartEv(), "285");
    EXPECT_EQ(p.CStartEv(), "305");
    p.InputStartEv("100", "cbe", "40");
    p.InputStartEv("x", "CBE", "40");
    p.InputStartEv("100", "CBE", "wide");
    EXPECT_EQ(p.LStartEv(), "285") << "refusals change nothing";
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "The Start Energy Label was not usable.",
                              "Input start energy is not numberic.  Please fix and try again.",
                              "Input window width is not numeric. Please fix and try again."}));
}

} // namespace
