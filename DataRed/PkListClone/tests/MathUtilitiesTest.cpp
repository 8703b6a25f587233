#include "DataRed/PkListClone/MathUtilities.h"

#include "common/Exception.h"

#include <gtest/gtest.h>

namespace PKFIT::testing {
namespace {

TEST(PkfitMathUtilitiesTest, VectorIsUsableWithItsIndexRangeAndZeroed) {
    Vector v = AllocVector(1, 5);
    EXPECT_EQ(v.Low(), 1);
    EXPECT_EQ(v.High(), 5);
    for (int32_t i = 1; i <= 5; ++i) {
        EXPECT_EQ(v[i], 0.0);
        v[i] = i * 10.0;
    }
    ASSERT_EQ(v.Span().size(), 5u);
    EXPECT_EQ(v.Span()[0], 10.0);
    EXPECT_EQ(v.Span()[4], 50.0);

    Vector z = AllocVector(0, 2);
    z[0] = 1;
    z[2] = 3;
    EXPECT_EQ(z.Span()[0], 1.0);
    EXPECT_EQ(z.Span()[2], 3.0);
}

TEST(PkfitMathUtilitiesTest, MatrixRowsAreUsableWithTheirColumnRange) {
    Matrix m = AllocMatrix(1, 3, 1, 2);
    for (int32_t i = 1; i <= 3; ++i) {
        for (int32_t j = 1; j <= 2; ++j) {
            EXPECT_EQ(m[i][j], 0.0);
            m[i][j] = i * 10 + j;
        }
    }
    EXPECT_EQ(m[2][1], 21.0);
    EXPECT_EQ(m[3][2], 32.0);
    ASSERT_EQ(m[2].Span().size(), 2u);
    EXPECT_EQ(m[2].Span()[1], 22.0);
    // Rows lie in one block, one after the other.
    EXPECT_EQ(&m[2][1], &m[1][2] + 1);
}

TEST(PkfitMathUtilitiesTest, FreeReleasesAtOnce) {
    Vector v = AllocVector(1, 3);
    FreeVector(v, 1, 3);
    EXPECT_TRUE(v.Empty());
    Matrix m = AllocMatrix(1, 2, 1, 2);
    FreeMatrix(m, 1, 2, 1, 2);
    EXPECT_TRUE(m.Empty());
}

TEST(PkfitMathUtilitiesTest, AllocationFailuresRaiseTheirTextsAndTheProcessCarriesOn) {
    struct Case {
        const char* what;
        void (*alloc)();
        const char* text;
    };
    const Case cases[] = {
        {"vector with a negative size", [] { AllocVector(5, 1); },
         "allocation failure in vector()"},
        {"matrix with a negative row count", [] { AllocMatrix(3, 0, 1, 2); },
         "allocation failure 1 in matrix()"},
        {"matrix with a negative column count", [] { AllocMatrix(1, 2, 4, 1); },
         "allocation failure 2 in matrix()"},
        {"vector beyond the size limit", [] { AllocVector(1, 2147483647); },
         "allocation failure in vector()"},
        {"matrix block beyond the size limit", [] { AllocMatrix(1, 2, 1, 2000000000); },
         "allocation failure 2 in matrix()"},
    };
    for (const Case& c : cases) {
        try {
            c.alloc();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.text) << c.what;
        }
    }
}

} // namespace
} // namespace PKFIT::testing
