// The configuration block has one writer in the set-up form, its configurator: "Update registry"
// of the V1 curves, the DAC calibration and a Commit of the Configuration tab, one after another
// on the simulated instrument, each keep what the others wrote, and the spectrometer uses each
// change at once.
#include "VtSetup/calibration/DacTab.h"
#include "VtSetup/calibration/V1CurveManager.h"
#include "VtSetup/calibration/tests/simulator/CalibrationFixture.h"
#include "VtSetup/calibration/tests/simulator/TrueInstruments.h"

#include <map>

namespace {

using namespace calibtest;
using vtsetup::V1CurveManager;

// Every entry of the configuration block as the registry holds it now, as text.
std::map<std::string, std::string> storedBlock() {
    const auto reader =
        com::createInstance<ISpectrometerConfigurator>("VeltroController.SpectrometerConfigurator");
    com::ComPtr<ICollection> names, values;
    EXPECT_EQ(reader->get_ValueNames(names.put()), S_OK);
    EXPECT_EQ(reader->get_Values(values.put()), S_OK);
    LONG n = 0;
    EXPECT_EQ(names->get_Count(&n), S_OK);
    std::map<std::string, std::string> block;
    for (LONG i = 1; i <= n; ++i) {
        com::Variant name, value;
        EXPECT_EQ(names->get_Item(i, name.out()), S_OK);
        EXPECT_EQ(values->get_Item(i, value.out()), S_OK);
        block[name.toString()] = value.toString();
    }
    return block;
}

class ConfigurationWriterTest : public CalibrationFixture {
protected:
    ConfigurationWriterTest() : CalibrationFixture({{"Cal_V0_8701", std::to_string(TrueDac)}}) {}

    V1CurveManager& v1() {
        return *static_cast<V1CurveManager*>(m_form->Tab(vtsetup::SetupPage::V1Curves));
    }
    vtsetup::TDacTab& dac() {
        return *static_cast<vtsetup::TDacTab*>(m_form->Tab(vtsetup::SetupPage::Dac));
    }
    // New slope and intercept of resolution index r typed into the V1 table, then "Update
    // registry".
    void updateV1(int r, double slope, double offset) {
        sheet::F1Book& book = v1().SheetV1Params;
        book.SetNumberRC(19 + r, 7, slope);
        book.SetNumberRC(19 + r, 8, offset);
        book.ClickObject(V1CurveManager::BT_Update);
    }
    // The row of an entry in the Configuration tab's table, 0 when it is not there.
    int configRow(const std::string& name) const {
        for (int r = 1; r <= m_form->SheetCfg.LastRow(); ++r)
            if (m_form->SheetCfg.TextRC(r, 1) == name)
                return r;
        return 0;
    }
    // An entry typed into the Configuration tab and committed.
    void commit(const std::string& name, const std::string& value) {
        const int row = configRow(name);
        ASSERT_GT(row, 0) << name;
        ASSERT_TRUE(m_form->SheetCfg.UserEntry(row, 2, value));
        m_boxes->push(ui::Answer::Ok);
        m_form->BtnCfgCommit.click();
        EXPECT_FALSE(m_form->BtnCfgCommit.enabled()) << "committed and shown again";
    }
    // V1 of a binding energy at resolution index r as the spectrometer now focuses it.
    double focusOf(double be, int r) {
        double v0 = 0, v1 = 0;
        EXPECT_EQ(m_controller->CalculateV0V1ByRes(be, r, &v0, &v1), S_OK);
        return v1;
    }
    double v0Of(double be, int r) {
        double v0 = 0, v1 = 0;
        EXPECT_EQ(m_controller->CalculateV0V1ByRes(be, r, &v0, &v1), S_OK);
        return v0;
    }
};

TEST_F(ConfigurationWriterTest, V1ThenDacThenCommitKeepEveryEntry) {
    openForm(200); // reads of 200 ms: the weak Cu 3s line stands clear of its noise
    std::map<std::string, std::string> expected = storedBlock();

    updateV1(0, 0.546, 120.5); // resolution 1: the DAC calibration measures at resolution 3
    expected["V1SlopeRes1"] = "0.546000";
    expected["V1OffsetRes1"] = "120.500000";
    EXPECT_EQ(storedBlock(), expected);
    // The spectrometer focuses by the new line without being told again.
    EXPECT_NEAR(focusOf(84, 0), 0.546 * v0Of(84, 0) + 120.5, 1e-6);
    const int v1Row = configRow("V1SlopeRes1");
    ASSERT_GT(v1Row, 0);
    EXPECT_EQ(m_form->SheetCfg.TextRC(v1Row, 2), "0.546000") << "the table shows it";

    dac().BtnDACStart.click();
    ASSERT_TRUE(dac().MemoDAC.contains("DAC calibration completed"))
        << ::testing::PrintToString(dac().MemoDAC.lines());
    const double calibrated = storedNumber("Cal_V0_8701");
    EXPECT_NEAR(calibrated / TrueDac, 1.0, 1.5e-4);
    expected["Cal_V0_8701"] = storedEntry("Cal_V0_8701").toString();
    EXPECT_EQ(storedBlock(), expected) << "the DAC's write kept the V1 line";

    commit("PassEvRes4", "163.5");
    expected["PassEvRes4"] = "163.5";
    EXPECT_EQ(storedBlock(), expected) << "the Commit kept the V1 line and the DAC constant";
    EXPECT_NEAR(focusOf(84, 0), 0.546 * v0Of(84, 0) + 120.5, 1e-6);
    expectNoUnscriptedBoxes();
}

TEST_F(ConfigurationWriterTest, UpdateRegistryKeepsAnEntryCommittedSinceTheFormOpened) {
    openForm();
    commit("V1SlopeRes3", "0.6");
    commit("V1OffsetRes4", "200.25");
    std::map<std::string, std::string> expected = storedBlock();
    ASSERT_EQ(expected["V1SlopeRes3"], "0.6");

    updateV1(0, 0.43, 61.0); // resolution 1 only
    expected["V1SlopeRes1"] = "0.430000";
    expected["V1OffsetRes1"] = "61.000000";
    expected["V1SlopeRes3"] = "0.600000";
    expected["V1OffsetRes4"] = "200.250000";
    EXPECT_EQ(storedBlock(), expected);
    EXPECT_EQ(v1().SheetV1Params.NumberRC(21, 9), 0.6) << "the registry columns shown";
    EXPECT_NEAR(focusOf(84, 0), 0.43 * v0Of(84, 0) + 61.0, 1e-6);
    expectNoUnscriptedBoxes();
}

} // namespace
