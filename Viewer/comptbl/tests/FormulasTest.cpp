// The formula builders' texts, directly and through the table's automation members.
#include "Viewer/ViewerState.h"
#include "Viewer/comptbl/Comptbl.h"
#include "platform/com/Dispatch.h"
#include "platform/forms/tests/TestApplication.h"

#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct BuilderCase {
    const char* member;
    std::vector<com::Variant> arguments;
    std::function<std::string()> direct;
    const char* text;
};

std::vector<BuilderCase> builderCases() {
    using T = Comptbl;
    return {
        {"CellAddr", {5, 8}, [] { return T::cellAddr(5, 8); }, "H5"},
        {"CellAddr", {12, 26}, [] { return T::cellAddr(12, 26); }, "Z12"},
        {"celladdrAbs", {2, 8}, [] { return T::cellAddrAbs(2, 8); }, "$H$2"},
        {"GenerateNormAreaFormula",
         {5, 8, 17, 22, 19, 20, 13},
         [] { return T::generateNormAreaFormula(5, 8, 17, 22, 19, 20, 13); },
         "H5/M5/V5"},
        {"GenerateSenFormula",
         {5, 26, 16, 7, 21},
         [] { return T::generateSenFormula(5, 26, 16, 7, 21); },
         "Z5*((P5-G5)/(P5- 284.6))^U5"},
        {"generateAtomPctFormula",
         {5, 9, com::Variant("$I$2:$I$4")},
         [] { return T::generateAtomPctFormula(5, 9, "$I$2:$I$4"); },
         "100*I5/SUM($I$2:$I$4)"},
        {"generateGrpPctFormula",
         {5, 8, com::Variant("$H$5:$H$7")},
         [] { return T::generateGrpPctFormula(5, 8, "$H$5:$H$7"); },
         "100*H5/SUM($H$5:$H$7)"},
        {"GenerateScannedNormAreaFormula",
         {5, 8, 13, 17, 18, 19, 20, 7, 5, 21},
         [] { return T::generateScannedNormAreaFormula(5, 8, 13, 17, 18, 19, 20, 7, 5, 21); },
         "H5*Q5/R5/S5/T5/(M5*((1486.6-(G5+E5))/(1486.6-285))^U5 ) "},
        {"GenerateUnscannedNormAreaFormula",
         {5, 8, 13, 22, 7, 5, 21},
         [] { return T::generateUnscannedNormAreaFormula(5, 8, 13, 22, 7, 5, 21); },
         "H5/V5/(M5*((1486.6-(G5+E5))/(1486.6-285))^U5 ) "},
    };
}

class FormulasTest : public formstest::WithApplication, public ::testing::Test {
protected:
    FormulasTest() { viewer::ResetViewerState(); }
    ~FormulasTest() override {
        viewer::ResetViewerState();
        formstest::deleteDeferred();
    }
};

TEST_F(FormulasTest, BuildersWriteTheirTexts) {
    for (const BuilderCase& c : builderCases())
        EXPECT_EQ(c.direct(), c.text) << c.member;
}

TEST_F(FormulasTest, AutomationMembersAnswerTheSameTexts) {
    const auto table = Comptbl::create();
    for (const BuilderCase& c : builderCases())
        EXPECT_EQ(com::callMethod(table->self(), c.member, c.arguments).toString(), c.text)
            << c.member;
}

} // namespace
