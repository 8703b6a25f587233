#include "DataRed/PkListClone/ParamTypes.h"

#include <gtest/gtest.h>
#include <string>

namespace PKFIT::testing {
namespace {

TEST(PkfitParamTypesTest, DisplayTablesNameEveryCode) {
    struct Case {
        int code;
        const char* name;
        const char* shortName;
        const char* label;
    };
    const Case cases[] = {
        {ptInvalid, "Invalid", "Invalid", ""},
        {ptMean, "Mean", "Mean", "--Mean"},
        {ptHeight, "Height", "Height", "--Height"},
        {ptWidth, "Width", "Width", "--Width"},
        {ptGauss, "GaussPercent", "G/L", "--G/L ratio"},
        {ptAsymm, "AsymmetryPercent", "Asymmetry", "--Asymmetry"},
        {6, "Invalid", "Invalid", ""},
        {7, "Invalid", "Invalid", ""},
        {-1, "Invalid", "Invalid", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::string(ParamTypeName(c.code)), c.name) << c.code;
        EXPECT_EQ(std::string(ParamTypeShortName(c.code)), c.shortName) << c.code;
        EXPECT_EQ(std::string(ParamTypeSlaveLabel(c.code)), c.label) << c.code;
    }
}

TEST(PkfitParamTypesTest, AutomationParameterTypesMapBothWays) {
    struct Case {
        int32_t automation;
        TPkParamType engine;
    };
    const Case cases[] = {{0, ptHeight}, {1, ptMean}, {2, ptWidth}, {3, ptGauss}, {4, ptAsymm}};
    for (const Case& c : cases) {
        EXPECT_EQ(ParamTypeFromPkParamType(c.automation), c.engine);
        EXPECT_EQ(PkParamTypeFromParamType(c.engine), c.automation);
    }
    EXPECT_EQ(ParamTypeFromPkParamType(5), ptInvalid) << "PkArea";
    EXPECT_EQ(ParamTypeFromPkParamType(-1), ptInvalid);
    EXPECT_EQ(PkParamTypeFromParamType(ptInvalid), -1);
    EXPECT_EQ(PkParamTypeFromParamType(9), -1);
}

TEST(PkfitParamTypesTest, ConstraintTypesMapToRelations) {
    EXPECT_EQ(RelationFromConstraintType(0), RelationDifference);
    EXPECT_EQ(RelationFromConstraintType(1), RelationFraction);
    EXPECT_EQ(RelationFromConstraintType(2), RelationNone);
    EXPECT_EQ(RelationFromConstraintType(-1), RelationNone);
}

} // namespace
} // namespace PKFIT::testing
