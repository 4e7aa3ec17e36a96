// The matrix operations the rigid bodies rely on: inverse, division,
// re-orthonormalisation and the rotation about an axis.
#include "core/math/MathTypes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace Matrix3fOperationsTestLocal {

using namespace Ro3;

TEST(Matrix3fOperations, InverseIsTheAdjugateOverTheDeterminant)
{
    // The determinant expands along the first row to 2·(3·4 − 0·1) + 1·(1·1 − 3·0) = 24 + 1 = 25.
    const Matrix3f m(2, 0, 1, 1, 3, 0, 0, 1, 4);
    const Matrix3f inverse = m.Inverse();
    const Matrix3f product = m * inverse;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(product(r, c), r == c ? 1.0f : 0.0f, 1e-6f) << r << c;
    // det = 25: the (0, 0) cofactor 12 over it.
    EXPECT_FLOAT_EQ(inverse(0, 0), 12.0f / 25.0f);
    const Matrix3f diagonal(80, 0, 0, 0, 40, 0, 0, 0, 20);
    // An exact comparison, so the expected value repeats the order of the float operations: the
    // cofactor times the reciprocal of the determinant, not a direct division, which may round
    // differently.
    EXPECT_EQ(diagonal.Inverse()(0, 0), (40.0f * 20.0f) * (1.0f / (80.0f * (40.0f * 20.0f))));
}

TEST(Matrix3fOperations, NearSingularMatricesInvertToZero)
{
    // The limit lies near a determinant of 1e-6: 0.01 cubed still counts as singular, while 0.011
    // cubed, about 1.33e-6, is inverted.
    struct Case {
        float scale;
        bool zero;
    };
    // det = scale^3 for a scaled identity.
    const Case cases[] = {{0.0f, true}, {0.01f, true}, {0.0099f, true}, {0.011f, false}, {1.0f, false}};
    for (const Case& c : cases) {
        const Matrix3f m(c.scale, 0, 0, 0, c.scale, 0, 0, 0, c.scale);
        EXPECT_EQ(m.Inverse() == Matrix3f(), c.zero) << c.scale;
    }
    // The second row is twice the first, so the determinant is 0 although no element is tiny.
    EXPECT_EQ(Matrix3f(1, 2, 3, 2, 4, 6, 0, 0, 1).Inverse(), Matrix3f());
}

TEST(Matrix3fOperations, DivideMultipliesByTheReciprocalAndZeroGivesTheLargestFloat)
{
    const Matrix3f m(1, 2, 3, 4, 5, 6, 7, 8, 9);
    const Matrix3f half = m.Divide(2.0f);
    EXPECT_EQ(half(2, 2), 4.5f);
    EXPECT_EQ(m.Divide(3.0f)(0, 0), 1.0f * (1.0f / 3.0f));
    const Matrix3f overZero = m.Divide(0.0f);
    // No infinity comes out of a division by zero: the elements 1 to 9 all become the same
    // FLT_MAX.
    for (float value : overZero.m)
        EXPECT_EQ(value, FLT_MAX);
}

TEST(Matrix3fOperations, OrthonormalizeKeepsTheFirstColumnDirection)
{
    // Taking away the parts along the earlier columns leaves (2, 0, 0), (0, 3, 0) and (0, 0, 0.5),
    // which normalise to the three axes.
    Matrix3f m = Matrix3f::FromColumns(Vector3f(2, 0, 0), Vector3f(1, 3, 0), Vector3f(1, 1, 0.5f));
    m.Orthonormalize();
    EXPECT_EQ(m.GetColumn(0), Vector3f(1, 0, 0));
    EXPECT_EQ(m.GetColumn(1), Vector3f(0, 1, 0));
    EXPECT_EQ(m.GetColumn(2), Vector3f(0, 0, 1));

    Matrix3f skewed = Matrix3f::FromAxisAngle(Vector3f(0.6f, 0.8f, 0.0f), 0.7f);
    // Neither change touches column 0, so it is still the unit column of the rotation when it is
    // saved below.
    skewed(0, 1) += 0.05f;
    skewed(2, 2) *= 1.1f;
    const Vector3f firstBefore = skewed.GetColumn(0);
    skewed.Orthonormalize();
    // The elements of this product are the dot products of the columns, so it is the identity just
    // when they are orthonormal.
    const Matrix3f gram = skewed.Transpose() * skewed;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(gram(r, c), r == c ? 1.0f : 0.0f, 1e-6f);
    // The new column has unit length, so dividing by the old length gives the cosine between the
    // two; 1 means the same direction.
    EXPECT_NEAR(skewed.GetColumn(0).Dot(firstBefore) / firstBefore.Length(), 1.0f, 1e-6f);
}

TEST(Matrix3fOperations, FromAxisAngleRotatesCounterClockwise)
{
    struct Case {
        Vector3f axis;
        float angle;
        Vector3f input;
        Vector3f output;
    };
    const float pi = Mathf::PI;
    // The quarter turns take x to y, y to z and z to x; a matrix with the opposite sense would
    // flip these signs.
    const Case cases[] = {{Vector3f(0, 0, 1), pi / 2, Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
                          {Vector3f(1, 0, 0), pi / 2, Vector3f(0, 1, 0), Vector3f(0, 0, 1)},
                          {Vector3f(0, 1, 0), pi / 2, Vector3f(0, 0, 1), Vector3f(1, 0, 0)},
                          {Vector3f(0, 1, 0), pi, Vector3f(1, 0, 0), Vector3f(-1, 0, 0)},
                          {Vector3f(0, 0, 1), 0.0f, Vector3f(1, 2, 3), Vector3f(1, 2, 3)}};
    for (const Case& c : cases) {
        const Vector3f out = Matrix3f::FromAxisAngle(c.axis, c.angle) * c.input;
        EXPECT_NEAR(out.x, c.output.x, 1e-6f);
        EXPECT_NEAR(out.y, c.output.y, 1e-6f);
        EXPECT_NEAR(out.z, c.output.z, 1e-6f);
    }
    // The axis is of unit length: 0.2304 + 0.36 + 0.4096 = 1.
    const Matrix3f r = Matrix3f::FromAxisAngle(Vector3f(0.48f, 0.6f, 0.64f), 1.3f);
    EXPECT_NEAR(r.Determinant(), 1.0f, 1e-6f);
    // The axis stays where it is.
    const Vector3f axis = r * Vector3f(0.48f, 0.6f, 0.64f);
    EXPECT_NEAR(axis.x, 0.48f, 1e-6f);
    EXPECT_NEAR(axis.z, 0.64f, 1e-6f);
}

} // namespace Matrix3fOperationsTestLocal
