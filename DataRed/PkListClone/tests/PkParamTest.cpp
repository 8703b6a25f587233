#include "DataRed/PkListClone/PkParam.h"

#include "DataRed/PkListClone/EConstraintError.h"
#include "DataRed/PkListClone/Peak.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace PKFIT::testing {
namespace {

using Positive = PkMinParam<0>;
using Fraction = PkMinMaxParam<0, 1>;
using Signed = PkMinMaxParam<-1, 1>;

std::string constraintErrorOf(void (*write)(PkParam&), PkParam& p) {
    try {
        write(p);
    } catch (const EConstraintError& e) {
        return e.Message();
    }
    return "no error";
}

TEST(PkfitPkParamTest, RangeSubclassesClampWrittenAndReadValues) {
    struct Case {
        const char* what;
        double written;
        double expected;
        PkParam* param;
    };
    Positive positive(nullptr, ptWidth);
    Fraction fraction(nullptr, ptGauss);
    Signed sign(nullptr, ptAsymm);
    const Case cases[] = {
        {"positive keeps a positive value", 2.5, 2.5, &positive},
        {"positive floors 0", 0.0, 1.1920929e-7, &positive},
        {"positive floors a negative value", -5.0, 1.1920929e-7, &positive},
        {"fraction caps above 1", 1.5, 1.0, &fraction},
        {"fraction floors below 0", -0.2, 0.0, &fraction},
        {"fraction keeps 0.3", 0.3, 0.3, &fraction},
        {"signed caps above 1", 3.0, 1.0, &sign},
        {"signed floors below -1", -3.0, -1.0, &sign},
        {"signed keeps -0.5", -0.5, -0.5, &sign},
    };
    for (const Case& c : cases) {
        c.param->SetValue(c.written);
        EXPECT_FLOAT_EQ(c.param->GetValue(), c.expected) << c.what;
        EXPECT_FLOAT_EQ(c.param->StoredValue(), c.expected) << c.what;
    }
    EXPECT_EQ(PkMinParamFloor, 1.0 / 8388608.0);
}

TEST(PkfitPkParamTest, WriteThroughReferenceIsClampedOnReadAndAtTheNextFetch) {
    Positive width(nullptr, ptWidth, 1.0);
    width.ValueRef() = -5.0;
    EXPECT_EQ(width.StoredValue(), -5.0) << "the store keeps the raw value until the next fetch";
    EXPECT_EQ(width.GetValue(), PkMinParamFloor);
    EXPECT_FLOAT_EQ(width.GetValue(), 1.1920929e-7f);
    EXPECT_EQ(width.ValueRef(), PkMinParamFloor);
    EXPECT_EQ(width.StoredValue(), PkMinParamFloor);
}

TEST(PkfitPkParamTest, FixedParameterIsReadOnlyOnlyWhileConstraintsAreActive) {
    PkParam p(nullptr, ptHeight, 4.0);
    ASSERT_TRUE(p.SetFixed(true));
    p.SetValue(5.0);
    p.ValueRef() = 6.0;
    EXPECT_EQ(p.GetValue(), 6.0) << "constraints off: a fixed value can be edited";
    p.SetConstraintsActive(true);
    EXPECT_EQ(constraintErrorOf([](PkParam& q) { q.SetValue(1.0); }, p),
              "Attempt to write to Slave or Fixed peak parameter");
    EXPECT_EQ(constraintErrorOf([](PkParam& q) { q.ValueRef() = 1.0; }, p),
              "Subscript operator used on read only PkParam");
    EXPECT_EQ(p.GetValue(), 6.0);
    EXPECT_EQ(p.ConstraintState(), 1);
    EXPECT_FALSE(p.IsFree());
    EXPECT_EQ(p.Describe(), "Fixed");
}

TEST(PkfitPkParamTest, SlaveFollowsItsMasterByDifferenceOrFraction) {
    struct Case {
        TPkRelation relation;
        double constant;
        double expected;
    };
    const Case cases[] = {
        {RelationDifference, 1.5, 11.5},
        {RelationFraction, 0.5, 5.0},
        {RelationNone, 7.0, 3.0}, // reads its own stored value
    };
    for (const Case& c : cases) {
        PkParam master(nullptr, ptMean, 10.0);
        PkParam slave(nullptr, ptMean, 3.0);
        slave.SetMaster(&master, c.relation, c.constant);
        EXPECT_EQ(slave.GetValue(), 3.0) << "constraints off: the stored value";
        master.SetConstraintsActive(true);
        slave.SetConstraintsActive(true);
        EXPECT_EQ(slave.GetValue(), c.expected) << int(c.relation);
        EXPECT_FALSE(slave.IsFree()) << "a slave is no fit variable, whatever its relation";
        EXPECT_EQ(slave.ConstraintState(), 2);
        EXPECT_EQ(constraintErrorOf([](PkParam& q) { q.SetValue(1.0); }, slave),
                  "Attempt to write to Slave or Fixed peak parameter");
        slave.SetConstraintsActive(false);
        EXPECT_EQ(slave.StoredValue(), c.expected) << "switching off keeps the effective value";
        EXPECT_EQ(slave.GetValue(), c.expected);
    }
}

TEST(PkfitPkParamTest, MakingASlaveClearsFixedAndListsItOnce) {
    PkParam master(nullptr, ptWidth, 2.0);
    PkParam slave(nullptr, ptWidth, 1.0);
    ASSERT_TRUE(slave.SetFixed(true));
    slave.SetMaster(&master, RelationFraction, 1.0);
    slave.SetMaster(&master, RelationFraction, 2.0);
    EXPECT_FALSE(slave.Fixed());
    EXPECT_EQ(slave.Master(), &master);
    EXPECT_EQ(slave.Constant(), 2.0);
    ASSERT_EQ(master.SlaveList().size(), 1u);
    EXPECT_EQ(master.SlaveList()[0], &slave);
    EXPECT_TRUE(master.HasSlaves());
    EXPECT_FALSE(slave.SetFixed(true)) << "a slave is never fixed";
}

TEST(PkfitPkParamTest, ReleaseMasterKeepsTheEffectiveValue) {
    PkParam master(nullptr, ptHeight, 100.0);
    PkParam slave(nullptr, ptHeight, 1.0);
    slave.SetMaster(&master, RelationFraction, 0.25);
    master.SetConstraintsActive(true);
    slave.SetConstraintsActive(true);
    EXPECT_TRUE(slave.ReleaseMaster());
    EXPECT_EQ(slave.StoredValue(), 25.0);
    EXPECT_EQ(slave.Master(), nullptr);
    EXPECT_FALSE(master.HasSlaves());
    EXPECT_FALSE(slave.ReleaseMaster()) << "no master any more";
    EXPECT_TRUE(slave.IsFree());
}

TEST(PkfitPkParamTest, DestroyingAMasterReleasesItsSlavesWithTheirValues) {
    PkParam a(nullptr, ptMean, 1.0);
    PkParam b(nullptr, ptMean, 1.0);
    {
        Positive master(nullptr, ptMean, 284.0);
        a.SetMaster(&master, RelationDifference, 1.5);
        b.SetMaster(&master, RelationDifference, -2.0);
        for (PkParam* p : {static_cast<PkParam*>(&master), &a, &b})
            p->SetConstraintsActive(true);
    }
    EXPECT_EQ(a.Master(), nullptr);
    EXPECT_EQ(b.Master(), nullptr);
    EXPECT_EQ(a.GetValue(), 285.5);
    EXPECT_EQ(b.GetValue(), 282.0);
}

TEST(PkfitPkParamTest, DestroyingASlaveLeavesItsMastersList) {
    PkParam master(nullptr, ptMean, 1.0);
    {
        PkParam slave(nullptr, ptMean);
        slave.SetMaster(&master, RelationDifference, 0.0);
        EXPECT_TRUE(master.HasSlaves());
    }
    EXPECT_FALSE(master.HasSlaves());
}

TEST(PkfitPkParamTest, ReleaseSlavesEmptiesTheList) {
    PkParam master(nullptr, ptWidth, 2.0);
    PkParam s1(nullptr, ptWidth), s2(nullptr, ptWidth), s3(nullptr, ptWidth);
    for (PkParam* s : {&s1, &s2, &s3})
        s->SetMaster(&master, RelationFraction, 1.0);
    master.ReleaseSlaves();
    EXPECT_FALSE(master.HasSlaves());
    for (PkParam* s : {&s1, &s2, &s3})
        EXPECT_EQ(s->Master(), nullptr);
}

TEST(PkfitPkParamTest, MaterialiseStoresTheEffectiveValue) {
    PkParam master(nullptr, ptMean, 10.0);
    PkParam slave(nullptr, ptMean, 0.0);
    slave.SetMaster(&master, RelationDifference, 2.0);
    master.SetConstraintsActive(true);
    slave.SetConstraintsActive(true);
    slave.Materialise();
    EXPECT_EQ(slave.StoredValue(), 12.0);
}

TEST(PkfitPkParamTest, DescribeNamesTheMasterAndRelation) {
    struct Case {
        TPkRelation relation;
        double constant;
        const char* text;
    };
    const Case cases[] = {
        {RelationDifference, 1.5, "=C 1s!Mean+1.5"},
        {RelationFraction, 0.5, "=C 1s!Mean*0.5"},
        {RelationNone, 2.0, "=C 1s!Mean*2"},
        {RelationDifference, -0.1, "=C 1s!Mean+-0.1"},
        {RelationFraction, 1e20, "=C 1s!Mean*1E20"},
        {RelationFraction, 1.5e-7, "=C 1s!Mean*1.5E-7"},
        {RelationFraction, 0.00001, "=C 1s!Mean*0.00001"},
        {RelationDifference, 123456.25, "=C 1s!Mean+123456.25"},
        {RelationFraction, 1.0 / 3.0, "=C 1s!Mean*0.333333333333333"},
    };
    Peak master(285.0, 1.2, 100.0, 80.0, 0.0, 280.0, 0.1, 101, "C 1s");
    for (const Case& c : cases) {
        PkParam slave(nullptr, ptMean);
        slave.SetMaster(master.Param(ptMean), c.relation, c.constant);
        EXPECT_EQ(slave.Describe(), c.text);
    }
    PkParam free(nullptr, ptMean);
    EXPECT_EQ(free.Describe(), "Free");
    PkParam orphanMaster(nullptr, ptMean);
    PkParam slave(nullptr, ptMean);
    slave.SetMaster(&orphanMaster, RelationFraction, 1.0);
    EXPECT_EQ(slave.Describe(), "") << "a master without a peak gives no text";
}

} // namespace
} // namespace PKFIT::testing
