/*
 * Pins down the math types: memory layout, start values, constants, arithmetic, and the answers
 * for awkward input such as zero divisors and tiny vectors. Several checks run on both the float
 * and the double variants, and quaternions and matrices are tested together by converting back and
 * forth. Many comparisons are exact, so a change in rounding or in the order of operations can
 * fail a test. The random number tests share one state behind free functions, so they seed it
 * before drawing.
 */
#include "core/math/MathHelpers.h"
#include "core/math/MathTypes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace MathTypesTestLocal {

using namespace Ro3;

TEST(MathTypes, RecordsKeepTheirStoredFieldOrder)
{
    // Quaternions store w first and Vector4f stores it last, so the two layouts are not
    // interchangeable. With 4-byte floats z sits at 3 × 4 = 12, with 8-byte doubles at 24.
    EXPECT_EQ(offsetof(Quaternionf, w), 0u);
    EXPECT_EQ(offsetof(Quaternionf, x), 4u);
    EXPECT_EQ(offsetof(Quaternionf, z), 12u);
    EXPECT_EQ(offsetof(Quaterniond, w), 0u);
    EXPECT_EQ(offsetof(Quaterniond, z), 24u);
    EXPECT_EQ(offsetof(Plane3f, constant), 12u);
    EXPECT_EQ(offsetof(Plane3d, constant), 24u);
    EXPECT_EQ(offsetof(ColorRGBA, a), 12u);
    EXPECT_EQ(offsetof(Vector4f, w), 12u);

    // Row after row: element (r, c) at index 3r + c.
    Matrix3f matrix;
    matrix(1, 2) = 5.0f;
    EXPECT_EQ(matrix.m[5], 5.0f);
    Matrix3f fromColumns = Matrix3f::FromColumns(Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9));
    // The first row takes the first component of each column passed in: 1, 4, 7. Comparing raw
    // memory checks the storage itself, not just the accessors.
    const float expected[9] = {1, 4, 7, 2, 5, 8, 3, 6, 9};
    EXPECT_EQ(std::memcmp(fromColumns.m, expected, sizeof expected), 0);
}

TEST(MathTypes, ColoursAndMatricesStartAsZero)
{
    EXPECT_EQ(ColorRGB(), ColorRGB(0, 0, 0));
    EXPECT_EQ(ColorRGBA(), ColorRGBA(0, 0, 0, 0));
    const Matrix2d m2;
    const Matrix3f m3;
    const Matrix4f m4;
    for (double v : m2.m)
        EXPECT_EQ(v, 0.0);
    for (float v : m3.m)
        EXPECT_EQ(v, 0.0f);
    for (float v : m4.m)
        EXPECT_EQ(v, 0.0f);
    ColorRGBA colour(1, 2, 3, 4);
    // Alpha is cleared as well, so the result is the default colour and not an opaque black.
    colour.SetZero();
    EXPECT_EQ(colour, ColorRGBA());
}

TEST(MathTypes, ScalarConstantsTwinsAgree)
{
    // atan(1) is a quarter of pi. The comparison is exact, so a constant that differs from the
    // expression in its last bit fails.
    EXPECT_EQ(Mathf::PI, 4.0f * std::atan(1.0f));
    EXPECT_EQ(Mathd::PI, 4.0 * std::atan(1.0));
    EXPECT_EQ(Mathf::TWO_PI, Mathf::PI + Mathf::PI);
    EXPECT_EQ(Mathd::TWO_PI, Mathd::PI + Mathd::PI);
    EXPECT_EQ(Mathf::HALF_PI, Mathf::PI * 0.5f);
    EXPECT_EQ(Mathf::DEG_TO_RAD, Mathf::PI / 180.0f);
    EXPECT_EQ(Mathf::RAD_TO_DEG, 180.0f / Mathf::PI);
    EXPECT_EQ(Mathf::MAX_REAL, 3.4028235e38f);
    EXPECT_EQ(Mathd::MAX_REAL, 1.7976931348623157e308);
    EXPECT_FLOAT_EQ(static_cast<float>(Mathd::PI), Mathf::PI);

    EXPECT_EQ(Vector3f::ZERO, Vector3f(0, 0, 0));
    EXPECT_EQ(Vector3f::UNIT_X, Vector3f(1, 0, 0));
    EXPECT_EQ(Vector3f::UNIT_Y, Vector3f(0, 1, 0));
    EXPECT_EQ(Vector3f::UNIT_Z, Vector3f(0, 0, 1));
    EXPECT_EQ(Vector3d::ZERO, Vector3d(0, 0, 0));
    EXPECT_EQ(Vector4f::UNIT_W, Vector4f(0, 0, 0, 1));
    EXPECT_EQ(Vector4d::UNIT_X, Vector4d(1, 0, 0, 0));
    EXPECT_EQ(Vector4f::ZERO, Vector4f(0, 0, 0, 0));
}

TEST(ColorRGBA, ArithmeticAndExactComparison)
{
    const ColorRGBA a(0.5f, 0.25f, 1.0f, 0.0f);
    const ColorRGBA b(0.25f, 0.25f, 0.5f, 1.0f);
    // These inputs add and scale without rounding. Nothing is clamped: 0.5 + 1.0 stays 1.5 and 0 -
    // 1 stays -1.
    EXPECT_EQ(a + b, ColorRGBA(0.75f, 0.5f, 1.5f, 1.0f));
    EXPECT_EQ(a - b, ColorRGBA(0.25f, 0.0f, 0.5f, -1.0f));
    EXPECT_EQ(a * 2.0f, ColorRGBA(1.0f, 0.5f, 2.0f, 0.0f));
    EXPECT_EQ(ColorRGBA::ScalarTimesColor(2.0f, a), a * 2.0f);

    // IEEE equality: negative zero equals zero, the last bit counts.
    EXPECT_TRUE(ColorRGBA(0, 0, 0, 0) == ColorRGBA(-0.0f, 0, 0, 0));
    EXPECT_FALSE(ColorRGBA(0, 0, 0, 0) != ColorRGBA(-0.0f, 0, 0, 0));
    // One representable step above 0.5, which a comparison with any tolerance would miss.
    const ColorRGBA next(std::nextafter(0.5f, 1.0f), 0.25f, 1.0f, 0.0f);
    EXPECT_TRUE(a != next);
    EXPECT_FALSE(a == next);
    // NaN differs from itself, so a colour holding one always counts as changed.
    const ColorRGBA withNan(NAN, 0, 0, 0);
    EXPECT_TRUE(withNan != withNan);
}

TEST(ColorRGBA, ClampEachComponentIntoUnitRange)
{
    struct Case {
        ColorRGBA input;
        ColorRGBA expected;
    };
    // Alpha is limited like the other components, -3 becoming 0, and the bounds 0 and 1 themselves
    // stay as they are.
    const Case cases[] = {
        {ColorRGBA(1.5f, -0.25f, 0.5f, 1.0f), ColorRGBA(1.0f, 0.0f, 0.5f, 1.0f)},
        {ColorRGBA(0.0f, 1.0f, 2.0f, -3.0f), ColorRGBA(0.0f, 1.0f, 1.0f, 0.0f)},
        {ColorRGBA(0.25f, 0.75f, 0.5f, 0.125f), ColorRGBA(0.25f, 0.75f, 0.5f, 0.125f)},
    };
    for (const Case& c : cases) {
        ColorRGBA colour = c.input;
        colour.Clamp();
        EXPECT_EQ(colour, c.expected);
    }
}

TEST(Vector3f, DivisionByZeroGivesLargestFloat)
{
    Vector3f v(1.0f, -2.0f, 0.0f);
    // Sign and size of a component do not matter: 1, -2 and 0 all become plus the largest float,
    // where plain IEEE division would give infinity, minus infinity and NaN.
    v /= 0.0f;
    EXPECT_EQ(v, Vector3f(FLT_MAX, FLT_MAX, FLT_MAX));
    Vector3f w(2.0f, 4.0f, 6.0f);
    w /= 2.0f;
    EXPECT_EQ(w, Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(Vector3d(1, 1, 1) / 0.0, Vector3d(DBL_MAX, DBL_MAX, DBL_MAX));
}

TEST(Vector3f, NormalizeReturnsFormerLengthAndZeroesTinyVectors)
{
    Vector3f v(3.0f, 0.0f, 4.0f);
    // Returns sqrt(9 + 16) = 5 and scales the vector in place.
    EXPECT_EQ(v.Normalize(), 5.0f);
    EXPECT_EQ(v, Vector3f(0.6f, 0.0f, 0.8f));

    Vector3f tiny(0.0000005f, 0.0f, 0.0f);
    // A length of 0.0000005 counts as zero. The return value is then 0 and not the tiny length, so
    // a caller can tell from it that no direction is left.
    EXPECT_EQ(tiny.Normalize(), 0.0f);
    EXPECT_EQ(tiny, Vector3f::ZERO);

    Vector3d twin(3.0, 0.0, 4.0);
    EXPECT_EQ(twin.Normalize(), 5.0);
    EXPECT_DOUBLE_EQ(twin.z, 0.8);
}

TEST(Vector3f, DotCrossAndLength)
{
    const Vector3f a(1, 2, 3), b(4, 5, 6);
    EXPECT_EQ(a.Dot(b), 32.0f);
    // 2×6 - 3×5 = -3, 3×4 - 1×6 = 6 and 1×5 - 2×4 = -3; swapped operands would flip the signs.
    EXPECT_EQ(a.Cross(b), Vector3f(-3, 6, -3));
    EXPECT_EQ(Vector3f::UNIT_X.Cross(Vector3f::UNIT_Y), Vector3f::UNIT_Z);
    EXPECT_EQ(Vector3f(2, 3, 6).Length(), 7.0f);
}

TEST(Vector3f, OrthonormalBasisIsRightHandedAndUnit)
{
    const Vector3f directions[] = {Vector3f(0, 0, 1), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 2, 3),
                                   Vector3f(-5, 0.1f, 0.2f), Vector3f(0.1f, -7, 2)};
    for (const Vector3f& direction : directions) {
        Vector3f u, v, w = direction;
        // With false the call also normalizes w: (1, 2, 3) goes in with length 3.74 and must come
        // out with length 1. u and v need no value beforehand.
        Vector3f::OrthonormalBasis(u, v, w, false);
        EXPECT_NEAR(w.Length(), 1.0f, 1e-6f);
        EXPECT_NEAR(u.Length(), 1.0f, 1e-6f);
        EXPECT_NEAR(v.Length(), 1.0f, 1e-6f);
        EXPECT_NEAR(u.Dot(v), 0.0f, 1e-6f);
        EXPECT_NEAR(u.Dot(w), 0.0f, 1e-6f);
        EXPECT_NEAR(v.Dot(w), 0.0f, 1e-6f);
        // u × v = w
        const Vector3f cross = u.Cross(v);
        // The order fixes the handedness: a left-handed basis would give -w here and miss by a
        // length of 2.
        EXPECT_NEAR((cross - w).Length(), 0.0f, 1e-6f);
    }
}

template <class Real> void CheckQuaternionRoundTrips()
{
    // Rotations about tilted axes that exercise every branch of the conversion
    // (positive trace, and each diagonal element largest).
    const Real angles[] = {Real(0.3), Real(2.9), Real(3.1)};
    // The trace is 1 + 2 cos(angle), about 2.91 at 0.3 but about -0.94 at 2.9, where the largest
    // diagonal element takes over. That element belongs to the largest axis component, so the x, y
    // and z axes reach one case each.
    const Vector3<Real> axes[] = {Vector3<Real>(1, 0, 0), Vector3<Real>(0, 1, 0), Vector3<Real>(0, 0, 1),
                                  Vector3<Real>(1, 2, 3)};
    for (Real angle : angles) {
        for (Vector3<Real> axis : axes) {
            axis.Normalize();
            const Real s = std::sin(angle / 2);
            // The half angle stays below pi / 2, so q.w is positive, though only about 0.02 at
            // angle 3.1.
            const Quaternion<Real> q(std::cos(angle / 2), axis.x * s, axis.y * s, axis.z * s);
            Matrix3<Real> rotation;
            q.ToRotationMatrix(rotation);
            // A mirrored matrix would give -1.
            EXPECT_NEAR(rotation.Determinant(), Real(1), Real(1e-5));
            Quaternion<Real> back;
            back.FromRotationMatrix(rotation);
            // q and −q are the same rotation.
            const Real sign = back.Dot(q) < 0 ? Real(-1) : Real(1);
            EXPECT_NEAR(back.w * sign, q.w, Real(1e-5));
            EXPECT_NEAR(back.x * sign, q.x, Real(1e-5));
            EXPECT_NEAR(back.y * sign, q.y, Real(1e-5));
            EXPECT_NEAR(back.z * sign, q.z, Real(1e-5));
        }
    }
}

TEST(Quaternion, RotationMatrixRoundTripInBothTwins)
{
    CheckQuaternionRoundTrips<float>();
    CheckQuaternionRoundTrips<double>();
}

TEST(Quaternion, QuarterTurnAboutZ)
{
    const float h = std::sqrt(0.5f);
    // cos 45° and sin 45° are both h, so the full turn is 90° and x must land on +y. The
    // transposed matrix would send it to -y.
    const Quaternionf q(h, 0, 0, h);
    Matrix3f rotation;
    q.ToRotationMatrix(rotation);
    const Vector3f turned = rotation.TimesVector(Vector3f::UNIT_X);
    EXPECT_NEAR(turned.x, 0.0f, 1e-6f);
    EXPECT_NEAR(turned.y, 1.0f, 1e-6f);
    EXPECT_NEAR(turned.z, 0.0f, 1e-6f);
}

TEST(Matrix3f, MultiplyIsThisTimesArgument)
{
    const Matrix3f a(1, 2, 3, 4, 5, 6, 7, 8, 9);
    const Matrix3f b(0, 1, 0, 0, 0, 1, 1, 0, 0); // cyclic permutation
    const Matrix3f product = a.Multiply(b);
    // The row (1, 2, 3) times b gives (3, 1, 2), so the columns of a move round. The reverse
    // product would move the rows instead and start with 4, 5, 6.
    EXPECT_EQ(product, Matrix3f(3, 1, 2, 6, 4, 5, 9, 7, 8));
    EXPECT_EQ(a.Transpose(), Matrix3f(1, 4, 7, 2, 5, 8, 3, 6, 9));
    EXPECT_EQ(a.TimesVector(Vector3f(1, 0, -1)), Vector3f(-2, -2, -2));
}

// Replays compare simulated states bit for bit, so every element of a float
// product must be its row's three products summed left to right, whatever
// lanes the product is worked out in. The cases are chosen so that any other
// order of the sums rounds differently, and they hold signed zeros, values
// below the normal range and in-place products.
TEST(Matrix3f, ProductElementsAreTheScalarSumsBitForBit)
{
    // An eighth of the smallest normal float is subnormal, yet still exact as a power of two.
    const float tiny = FLT_MIN / 8.0f;
    struct Case {
        const char* name;
        Matrix3f a;
        Matrix3f b;
    };
    // In the first case, row 0 times column 0 sums 1e8 + 1 - 1e8. From the left, 1e8 + 1 rounds
    // back to 1e8 and the sum is 0; cancelling the large terms first would leave 1.
    const Case cases[] = {
        {"rounding order", Matrix3f(1.0e8f, 1.0f, -1.0e8f, 0.1f, 0.2f, 0.3f, 3.0f, 1.0e-8f, 7.0f),
         Matrix3f(1.0f, 1.0e-3f, 3.3f, 1.0f, 0.7f, -2.9f, 1.0f, 1.0e-3f, 1.1f)},
        {"thirds", Matrix3f(1.0f / 3.0f, 2.0f / 3.0f, -1.0f / 7.0f, 0.3f, -0.6f, 0.9f, 1.1f, 2.2f, -3.3f),
         Matrix3f(0.7f, -0.2f, 1.0f / 9.0f, 5.5f, 0.25f, -4.0f / 3.0f, -0.125f, 9.75f, 2.0f / 11.0f)},
        {"signed zeros and subnormals", Matrix3f(-0.0f, 0.0f, tiny, -tiny, 1.0f, -0.0f, 0.5f, -0.0f, 0.0f),
         Matrix3f(0.0f, -0.0f, 1.0f, tiny, -1.0f, -0.0f, -0.0f, 0.0f, tiny)},
    };
    for (const Case& c : cases) {
        Matrix3f expected;
        // C++ groups the additions from the left, so each element is (first + second) + third, the
        // grouping the product has to match.
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                expected(r, k) = c.a(r, 0) * c.b(0, k) + c.a(r, 1) * c.b(1, k) + c.a(r, 2) * c.b(2, k);
        const Matrix3f product = c.a * c.b;
        // Compares bytes because == would let -0 pass for 0.
        EXPECT_EQ(std::memcmp(product.m, expected.m, sizeof(expected.m)), 0) << c.name;
        // The argument and the result may be the matrix itself.
        Matrix3f inPlace = c.a;
        // An element overwritten before its last use would show up here. The expected square is
        // built from c.a, which stays unchanged.
        inPlace = inPlace * inPlace;
        Matrix3f square;
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                square(r, k) = c.a(r, 0) * c.a(0, k) + c.a(r, 1) * c.a(1, k) + c.a(r, 2) * c.a(2, k);
        EXPECT_EQ(std::memcmp(inPlace.m, square.m, sizeof(square.m)), 0) << c.name;
    }
}

TEST(Plane3f, DistanceIsPositiveOnTheNormalSide)
{
    const Plane3f plane(Vector3f(0, 1, 0), 2.0f);
    // The distance is normal · point - constant: 3 - 2 = 1 here and 0 - 2 = -2 for the origin, so
    // a positive constant moves the plane along its normal.
    EXPECT_EQ(plane.DistanceTo(Vector3f(5, 3, -1)), 1.0f);
    EXPECT_EQ(plane.DistanceTo(Vector3f(0, 2, 0)), 0.0f);
    EXPECT_EQ(plane.DistanceTo(Vector3f(0, 0, 0)), -2.0f);
}

TEST(SimpleRandom, SharedSequenceFromSeedOne)
{
    SimpleRandomSeed(1);
    // 1 × 1103515245 + 12345 = 1103527590, whose upper half is 16838.
    EXPECT_EQ(SimpleRandom(), 16838);
    // The next values of state × 1103515245 + 12345, (state >> 16) mod 32767.
    uint32_t state = 1103527590u;
    for (int i = 0; i < 1000; ++i) {
        // Continues from the state left by the draw above; unsigned arithmetic wraps modulo 2^32.
        state = state * 1103515245u + 12345u;
        const int32_t value = SimpleRandom();
        ASSERT_EQ(value, static_cast<int32_t>((state >> 16) % 32767u));
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 32766);
    }
    SimpleRandomSeed(1);
    EXPECT_EQ(SimpleRandom(), 16838);
}

TEST(SimpleRandom, UpperHalfFoldsModulo32767)
{
    // Seeds chosen so that the next state has a given upper half: the result is
    // that half mod 32767, so 32767 itself never comes out (it folds to 0) and
    // 32766 is the largest value.
    const uint32_t multiplier = 1103515245u;
    // Finds the inverse modulo 2^32 by Newton's step. An odd number is its own inverse modulo 8,
    // which gives 3 right bits to start with; each round doubles them to 6, 12, 24 and 48, so five
    // rounds are enough.
    uint32_t inverse = multiplier;
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - multiplier * inverse;
    ASSERT_EQ(multiplier * inverse, 1u);
    struct Case {
        uint32_t upperHalf;
        int32_t result;
    };
    const Case cases[] = {{32767, 0}, {32766, 32766}, {32768, 1}, {65534, 0}, {65535, 1}, {0, 0}, {12345, 12345}};
    for (const Case& c : cases) {
        // Runs the generator one step backwards: seed × multiplier + 12345 gives upperHalf << 16
        // again, so the first draw sees the wanted half. For 32768 the result is 32768 mod 32767 =
        // 1.
        const uint32_t seed = ((c.upperHalf << 16) - 12345u) * inverse;
        SimpleRandomSeed(seed);
        EXPECT_EQ(SimpleRandom(), c.result) << c.upperHalf;
    }
    // The lower half of the state does not take part.
    SimpleRandomSeed(((32766u << 16) + 0xFFFFu - 12345u) * inverse);
    EXPECT_EQ(SimpleRandom(), 32766);
}

TEST(HasSse, MatchesTheProcessor)
{
#if defined(__x86_64__)
    // Every x86-64 processor has SSE.
    EXPECT_TRUE(HasSse());
#else
    // Other targets report a skip, so a missing check does not look like a pass.
    GTEST_SKIP() << "only x86-64 is known to have SSE";
#endif
}

} // namespace MathTypesTestLocal
