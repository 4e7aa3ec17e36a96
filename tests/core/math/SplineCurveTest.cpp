/*
 * Tests spline curves from the bottom up: first the knot vectors and basis functions, then the
 * positions, derivatives and arc lengths that curves build from them, and last the Romberg
 * integrator on its own. Expected values come from closed forms, finite differences, fine
 * polylines or the other precision, so that the code is not merely compared with itself. Several
 * cases run in both float and double, with looser tolerances for float. Invalid input is expected
 * to give a logged refusal and a harmless empty result.
 */
#include "core/math/SplineCurve.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace SplineCurveTestLocal {

using namespace Ro3;

namespace {

// The points lie in the x-z plane, and the angle stops one step short of a full turn. The first
// point is therefore not repeated at the end; a closed curve supplies that wrap through its
// replicas.
template <class Real> std::vector<Vector3<Real>> CirclePoints(int count, Real radius)
{
    std::vector<Vector3<Real>> points;
    for (int i = 0; i < count; ++i) {
        const Real angle = Math<Real>::TWO_PI * Real(i) / Real(count);
        points.emplace_back(radius * std::cos(angle), Real(0), radius * std::sin(angle));
    }
    return points;
}

// Sums the chords between evenly spaced parameters. Chords cut corners, so the result approaches
// the true length from below as the pieces increase, which makes it a check that does not involve
// the integrator.
template <class Real> Real PolylineLength(const ParametricCurve<Real>& curve, Real t0, Real t1, int pieces)
{
    Real length = 0;
    Vector3<Real> previous = curve.Position(t0);
    for (int i = 1; i <= pieces; ++i) {
        const Vector3<Real> next = curve.Position(t0 + (t1 - t0) * Real(i) / Real(pieces));
        length += (next - previous).Length();
        previous = next;
    }
    return length;
}

// The parabola y = x² for x in [−1, 1] as a quadratic Bézier: an open uniform
// basis over three points has the knots 0, 0, 0, 1, 1, 1.
template <class Real> SplineCurve<Real> Parabola()
{
    // With these points x = 2t - 1 and y = (1 - t)² - 2t(1 - t) + t², which is (2t - 1)² = x². The
    // middle point pulls the curve down to the origin without lying on it.
    const Vector3<Real> points[3] = {Vector3<Real>(-1, 1, 0), Vector3<Real>(0, -1, 0), Vector3<Real>(1, 1, 0)};
    return SplineCurve<Real>(3, points, 2, false, true);
}

} // namespace

TEST(SplineBasis, UniformKnotVectors)
{
    struct Case {
        bool open;
        std::vector<double> knots;
    };
    // Four points of degree 2 need 4 + 2 + 1 = 7 knots, spaced 1 / (4 - 2) = 0.5 apart in the
    // interior. The open vector repeats 0 and 1 three times each, while the periodic one carries
    // on at the same spacing for two knots beyond either end.
    const Case cases[] = {
        {true, {0, 0, 0, 0.5, 1, 1, 1}},
        {false, {-1, -0.5, 0, 0.5, 1, 1.5, 2}},
    };
    for (const Case& c : cases) {
        SplineBasisf basisf;
        SplineBasisd basisd;
        ASSERT_TRUE(basisf.CreateUniform(4, 2, c.open));
        ASSERT_TRUE(basisd.CreateUniform(4, 2, c.open));
        ASSERT_EQ(basisf.GetKnots().size(), c.knots.size());
        for (size_t i = 0; i < c.knots.size(); ++i) {
            EXPECT_EQ(basisf.GetKnots()[i], static_cast<float>(c.knots[i])) << i;
            EXPECT_EQ(basisd.GetKnots()[i], c.knots[i]) << i;
        }
        // Knot access reports stored knots only; a uniform basis has none.
        for (int i = -1; i < 8; ++i) {
            // The indexes run past both ends on purpose: a caller must get the largest value for
            // valid and invalid indexes alike.
            EXPECT_EQ(basisf.GetKnot(i), FLT_MAX);
            EXPECT_EQ(basisd.GetKnot(i), DBL_MAX);
        }
        EXPECT_EQ(basisf.IsOpen(), c.open);
        EXPECT_TRUE(basisf.IsUniform());
    }
}

TEST(SplineBasis, StoredKnotsAreOpenAndReadBack)
{
    // Six points of degree 2 take 6 - 2 - 1 = 3 interior knots. The basis adds three zeros before
    // and three ones after them, and GetKnot counts from the first interior knot, not from those
    // zeros.
    const float interior[3] = {0.1f, 0.5f, 0.6f};
    SplineBasisf basis;
    ASSERT_TRUE(basis.CreateFromKnots(6, 2, interior));
    const std::vector<float> expected = {0, 0, 0, 0.1f, 0.5f, 0.6f, 1, 1, 1};
    EXPECT_EQ(basis.GetKnots(), expected);
    EXPECT_TRUE(basis.IsOpen());
    EXPECT_FALSE(basis.IsUniform());
    EXPECT_EQ(basis.GetKnot(0), 0.1f);
    EXPECT_EQ(basis.GetKnot(2), 0.6f);
    EXPECT_EQ(basis.GetKnot(3), FLT_MAX);
    EXPECT_EQ(basis.GetKnot(-1), FLT_MAX);
}

TEST(SplineBasis, StoredKnotsMustRiseWithinTheUnitInterval)
{
    struct Case {
        std::vector<float> knots;
        bool accepted;
    };
    // Both 0 and 1 are allowed as interior knots. Ordered comparisons with NaN are false, so a
    // check that only looks for a knot below its predecessor or above 1 would let NaN through.
    const Case cases[] = {
        {{0.1f, 0.5f, 0.6f}, true},
        {{0.5f, 0.5f, 0.5f}, true}, // repeated knots are allowed
        {{0.0f, 0.0f, 1.0f}, true},
        {{0.5f, 0.4f, 0.6f}, false},
        {{0.1f, 0.5f, 1.5f}, false},
        {{-0.1f, 0.5f, 0.6f}, false},
        {{0.1f, NAN, 0.6f}, false},
    };
    for (const Case& c : cases) {
        LogCapture log;
        SplineBasisf basis;
        EXPECT_EQ(basis.CreateFromKnots(6, 2, c.knots.data()), c.accepted);
        EXPECT_EQ(basis.IsValid(), c.accepted);
        EXPECT_EQ(log.Contains(L"SplineBasis::Create: stored knot"), !c.accepted);
    }
    // With a repeated knot the span is the last one starting at or below t.
    const float repeated[3] = {0.25f, 0.5f, 0.5f};
    SplineBasisf basis;
    ASSERT_TRUE(basis.CreateFromKnots(6, 2, repeated));
    // The full vector is 0, 0, 0, 0.25, 0.5, 0.5, 1, 1, 1. At t = 0.5 the last knot not above t
    // has index 5, so the empty span between the two equal knots is skipped. At 0.49 and 0.25 the
    // index is 3, and at 0.1 it is 2, the last of the leading zeros.
    int32_t minIndex = 0, maxIndex = 0;
    basis.Compute(0.5f, 0, minIndex, maxIndex);
    EXPECT_EQ(maxIndex, 5);
    basis.Compute(0.49f, 0, minIndex, maxIndex);
    EXPECT_EQ(maxIndex, 3);
    basis.Compute(0.25f, 0, minIndex, maxIndex);
    EXPECT_EQ(maxIndex, 3);
    basis.Compute(0.1f, 0, minIndex, maxIndex);
    EXPECT_EQ(maxIndex, 2);
}

TEST(SplineBasis, RefusesDegreesThatTheCountCannotCarry)
{
    LogCapture log;
    struct Case {
        int count;
        int degree;
    };
    // An open basis needs more points than its degree, and the degree must lie between 1 and
    // MAX_DEGREE.
    const Case cases[] = {{3, 3}, {2, 3}, {4, 0}, {4, -1}, {0, 0}, {100, SplineBasisf::MAX_DEGREE + 1}};
    for (const Case& c : cases) {
        SplineBasisf basis;
        EXPECT_FALSE(basis.CreateUniform(c.count, c.degree, true)) << c.count << " " << c.degree;
        EXPECT_FALSE(basis.IsValid());
        // Both indexes start out equal, so a Compute that left them alone would fail the check. A
        // minimum above the maximum makes the usual loop from one to the other run zero times.
        int minIndex = 7, maxIndex = 7;
        basis.Compute(0.5f, 3, minIndex, maxIndex);
        EXPECT_GT(minIndex, maxIndex);
    }
    // Six refused creations give six messages, so the Compute calls on the invalid bases must not
    // log under the same prefix.
    EXPECT_EQ(log.Count(L"SplineBasis::Create:"), 6);
}

TEST(SplineBasis, ValuesSumToOneAndDerivativesToZero)
{
    const float interior[4] = {0.2f, 0.3f, 0.7f, 0.75f};
    SplineBasisd uniformOpen, periodic, stored;
    ASSERT_TRUE(uniformOpen.CreateUniform(7, 3, true));
    ASSERT_TRUE(periodic.CreateUniform(7, 3, false));
    SplineBasisf storedf;
    ASSERT_TRUE(storedf.CreateFromKnots(8, 3, interior));
    const double storedKnots[4] = {0.2, 0.3, 0.7, 0.75};
    ASSERT_TRUE(stored.CreateFromKnots(8, 3, storedKnots));
    for (const SplineBasisd* basis : {&uniformOpen, &periodic, &stored}) {
        // The parameters include both ends and values close to them, where choosing the wrong span
        // would first show.
        for (double t : {0.0, 0.05, 0.25, 0.5, 0.71, 0.999, 1.0}) {
            int minIndex, maxIndex;
            basis->Compute(t, 3, minIndex, maxIndex);
            // At degree 3 at most four basis functions are nonzero at a parameter, so the index
            // range is inclusive and spans four entries.
            EXPECT_EQ(maxIndex - minIndex, 3);
            double sum = 0, sum1 = 0, sum2 = 0, sum3 = 0;
            for (int i = minIndex; i <= maxIndex; ++i) {
                sum += basis->GetD0(i);
                sum1 += basis->GetD1(i);
                sum2 += basis->GetD2(i);
                sum3 += basis->GetD3(i);
            }
            // The basis functions add up to the constant 1, so their derivatives must cancel to 0.
            // Each further derivative divides by knot spacings again and enlarges the rounding
            // error, hence the growing tolerances.
            EXPECT_NEAR(sum, 1.0, 1e-12) << t;
            EXPECT_NEAR(sum1, 0.0, 1e-9) << t;
            EXPECT_NEAR(sum2, 0.0, 1e-7) << t;
            EXPECT_NEAR(sum3, 0.0, 1e-5) << t;
        }
    }
}

TEST(SplineCurve, StraightSplineArcLengthEqualsChord)
{
    // Unevenly spaced collinear points: the speed varies but the length does not.
    const Vector3f pointsf[5] = {Vector3f(0, 0, 0), Vector3f(1, 2, 2), Vector3f(1.5f, 3, 3), Vector3f(4, 8, 8),
                                 Vector3f(5, 10, 10)};
    const Vector3d pointsd[5] = {Vector3d(0, 0, 0), Vector3d(1, 2, 2), Vector3d(1.5, 3, 3), Vector3d(4, 8, 8),
                                 Vector3d(5, 10, 10)};
    // Every point is a multiple of (1, 2, 2) and the multiples rise, so the curve does not double
    // back. The length is then the chord: sqrt(25 + 100 + 100) = 15. Five points allow degrees up
    // to 4.
    for (int degree = 1; degree <= 4; ++degree) {
        const SplineCurvef curvef(5, pointsf, degree, false, true);
        const SplineCurved curved(5, pointsd, degree, false, true);
        EXPECT_NEAR(curvef.ArcLength(0.0f, 1.0f), 15.0f, 1e-4f) << degree;
        EXPECT_NEAR(curved.ArcLength(0.0, 1.0), 15.0, 1e-7) << degree;
        // From degree 2 on the speed has no jumps, which Romberg's extrapolation needs.
        if (degree >= 2) {
            EXPECT_NEAR(curved.ArcLength(0.0, 0.5), (curved.Position(0.5) - curved.Position(0.0)).Length(), 1e-9);
        }
    }
}

TEST(SplineCurve, ParabolaArcLengthMatchesClosedForm)
{
    // The length is the integral of sqrt(1 + 4x²) over [-1, 1], which comes to sqrt(5) + asinh(2)
    // / 2, about 2.958.
    const double exact = std::sqrt(5.0) + std::asinh(2.0) / 2.0;
    const SplineCurved curved = Parabola<double>();
    const SplineCurvef curvef = Parabola<float>();
    // t = 0.25 gives x = -0.5, so y must be 0.25.
    EXPECT_NEAR(curved.Position(0.25).y, 0.25, 1e-15);
    EXPECT_NEAR(curved.ArcLength(0.0, 1.0), exact, 1e-9);
    EXPECT_NEAR(curvef.ArcLength(0.0f, 1.0f), static_cast<float>(exact), 1e-5f);
}

TEST(SplineCurve, CircleLikeCurveLength)
{
    // A closed periodic cubic over 64 points of a circle of radius 10 stays within
    // 0.2 % of the circle; its Romberg length agrees with a fine polyline.
    const auto pointsd = CirclePoints<double>(64, 10.0);
    const SplineCurved curve(64, pointsd.data(), 3, true, false);
    // A closed periodic curve repeats as many points as its degree, which lets the last spans
    // blend back into the first.
    EXPECT_EQ(curve.GetReplicaQuantity(), 3);
    const double length = curve.ArcLength(0.0, 1.0);
    EXPECT_NEAR(length, 2.0 * Mathd::PI * 10.0, 2.0 * Mathd::PI * 10.0 * 0.002);
    EXPECT_NEAR(length, PolylineLength(curve, 0.0, 1.0, 20000), 1e-4);

    const auto pointsf = CirclePoints<float>(64, 10.0f);
    const SplineCurvef curvef(64, pointsf.data(), 3, true, false);
    EXPECT_NEAR(curvef.ArcLength(0.0f, 1.0f), length, 1e-3);
}

TEST(SplineCurve, PeriodicWrapsAndOpenClamps)
{
    const auto points = CirclePoints<float>(8, 5.0f);
    const SplineCurvef closed(8, points.data(), 3, true, false);
    const SplineCurvef open(8, points.data(), 3, false, true);
    // Quarters are exact in binary, so wrapping 1.25 or -0.75 loses nothing and the results can be
    // compared for equality.
    EXPECT_EQ(closed.Position(1.25f), closed.Position(0.25f));
    EXPECT_EQ(closed.Position(-0.75f), closed.Position(0.25f));
    EXPECT_EQ(open.Position(1.25f), open.Position(1.0f));
    EXPECT_EQ(open.Position(-3.0f), open.Position(0.0f));
    // An open curve starts and ends on its end points.
    EXPECT_EQ(open.Position(0.0f), points[0]);
    EXPECT_EQ(open.Position(1.0f), points[7]);
    // A closed curve returns to its start.
    const Vector3f start = closed.Position(0.0f);
    // The parameter stays just under 1, so the last span is evaluated instead of a parameter that
    // might wrap to the start.
    const Vector3f end = closed.Position(0.9999999f);
    EXPECT_NEAR((start - end).Length(), 0.0f, 1e-4f);
}

TEST(SplineCurve, ParameterJustBelowZeroStaysInsideThePointBuffer)
{
    // −1e−9 wraps to 1 − 1e−9, which rounds to exactly 1 in float: the span must
    // not run past the last control point.
    const auto points = CirclePoints<float>(6, 2.0f);
    const SplineCurvef closed(6, points.data(), 2, true, false);
    int32_t minIndex = -1, maxIndex = -1;
    closed.GetBasis().Compute(-1e-9f, 0, minIndex, maxIndex);
    // The last basis function must be the highest index used, and at degree 2 the range starts two
    // below it. An index one higher would read beyond the replicated points.
    EXPECT_EQ(maxIndex, closed.GetBasis().GetQuantity() - 1);
    EXPECT_EQ(minIndex, maxIndex - 2);
    const Vector3f wrapped = closed.Position(-1e-9f);
    // Wrapping lands at the far end of the period, yet a closed curve has the same position there
    // as at 0, apart from rounding.
    EXPECT_NEAR((wrapped - closed.Position(0.0f)).Length(), 0.0f, 1e-5f);
    // A parameter that is not a number is evaluated at 0 rather than indexing
    // anywhere.
    EXPECT_EQ(closed.Position(NAN), closed.Position(0.0f));
    EXPECT_EQ(closed.Position(INFINITY), closed.Position(0.0f));
}

// Compares each derivative with a central difference of the next lower one, so rounding from
// repeated differencing does not build up. The step must keep t - step and t + step within one
// knot span, because the differences assume a smooth curve between them.
template <class Real> void CheckDerivativesAgainstDifferences(const SplineCurve<Real>& curve, Real step, Real tolerance)
{
    for (Real t : {Real(0.13), Real(0.37), Real(0.61), Real(0.88)}) {
        Vector3<Real> position, d1, d2, d3;
        curve.Evaluate(t, &position, &d1, &d2, &d3);
        // Evaluating all four outputs in one call must give the very same bits as the separate
        // calls, so both routes have to share their arithmetic.
        EXPECT_EQ(position, curve.Position(t));
        EXPECT_EQ(d1, curve.Derivative1(t));
        EXPECT_EQ(d2, curve.Derivative2(t));
        EXPECT_EQ(d3, curve.Derivative3(t));
        const Vector3<Real> fd1 = (curve.Position(t + step) - curve.Position(t - step)) * (Real(0.5) / step);
        const Vector3<Real> fd2 = (curve.Derivative1(t + step) - curve.Derivative1(t - step)) * (Real(0.5) / step);
        const Vector3<Real> fd3 = (curve.Derivative2(t + step) - curve.Derivative2(t - step)) * (Real(0.5) / step);
        // The error bound grows with the size of the derivative, and the added 1 keeps it usable
        // when the derivative is close to zero.
        EXPECT_LT((fd1 - d1).Length(), tolerance * (Real(1) + d1.Length())) << t;
        EXPECT_LT((fd2 - d2).Length(), tolerance * (Real(1) + d2.Length())) << t;
        EXPECT_LT((fd3 - d3).Length(), tolerance * (Real(1) + d3.Length())) << t;
        EXPECT_EQ(curve.Speed(t), d1.Length());
    }
}

TEST(SplineCurve, DerivativesMatchFiniteDifferences)
{
    const Vector3d points[7] = {Vector3d(0, 0, 0), Vector3d(1, 3, 0), Vector3d(2, -1, 1), Vector3d(4, 0, 2),
                                Vector3d(5, 2, -1), Vector3d(7, 1, 0), Vector3d(8, 0, 3)};
    // Degree 4 so that the third derivative is continuous and not constant.
    CheckDerivativesAgainstDifferences(SplineCurved(7, points, 4, false, true), 1e-6, 1e-5);
    CheckDerivativesAgainstDifferences(SplineCurved(7, points, 4, true, false), 1e-6, 1e-5);
    const double knots[2] = {0.3, 0.45};
    // The caller owns the curve that CreateNonUniform returns and deletes it below. Seven points
    // of degree 4 leave 7 - 4 - 1 = 2 interior knots to supply.
    SplineCurved* stored = SplineCurved::CreateNonUniform(7, points, 4, false, knots);
    ASSERT_TRUE(stored->IsValid());
    CheckDerivativesAgainstDifferences(*stored, 1e-6, 1e-5);
    delete stored;
}

TEST(SplineCurve, FloatAndDoubleTwinsAgree)
{
    const Vector3d pointsd[6] = {Vector3d(0, 0, 0), Vector3d(1, 3, 0), Vector3d(2, -1, 1), Vector3d(4, 0, 2),
                                 Vector3d(5, 2, -1), Vector3d(7, 1, 0)};
    Vector3f pointsf[6];
    for (int i = 0; i < 6; ++i)
        pointsf[i] = Vector3f(float(pointsd[i].x), float(pointsd[i].y), float(pointsd[i].z));
    for (bool open : {true, false}) {
        // The flags are opposites: an open basis is paired with an unclosed curve, and a periodic
        // basis with a closed one.
        const SplineCurvef curvef(6, pointsf, 3, !open, open);
        const SplineCurved curved(6, pointsd, 3, !open, open);
        for (int i = 0; i <= 20; ++i) {
            const double t = i / 20.0;
            const Vector3f pf = curvef.Position(float(t));
            const Vector3d pd = curved.Position(t);
            EXPECT_NEAR(pf.x, pd.x, 1e-5);
            EXPECT_NEAR(pf.y, pd.y, 1e-5);
            EXPECT_NEAR(pf.z, pd.z, 1e-5);
        }
        EXPECT_NEAR(curvef.ArcLength(0.0f, 1.0f), curved.ArcLength(0.0, 1.0), 1e-3);
        // The tolerances passed in differ because 1e-8 is finer than float can resolve for lengths
        // around 5.
        EXPECT_NEAR(curvef.ParameterAtLength(5.0f, 20, 1e-4f), curved.ParameterAtLength(5.0, 20, 1e-8), 1e-4);
    }
}

TEST(SplineCurve, ParameterAtLengthInvertsArcLength)
{
    const Vector3d points[5] = {Vector3d(0, 0, 0), Vector3d(1, 4, 0), Vector3d(3, 0, 1), Vector3d(6, 2, 0),
                                Vector3d(7, 7, 7)};
    const SplineCurved curve(5, points, 3, false, true);
    const double total = curve.ArcLength(0.0, 1.0);
    for (double fraction : {0.1, 0.33, 0.5, 0.9}) {
        // The search takes a length, an iteration limit and a length tolerance. Feeding its answer
        // back into ArcLength checks the inverse without knowing the parameter in advance.
        const double t = curve.ParameterAtLength(fraction * total, 32, 1e-10);
        ASSERT_NE(t, DBL_MAX);
        EXPECT_NEAR(curve.ArcLength(0.0, t), fraction * total, 1e-9);
    }
    struct Case {
        double length;
        double expected;
    };
    // Lengths at or beyond either end go straight to parameter 0 or 1. They must succeed even with
    // zero iterations, which is what the loop below passes.
    const Case ends[] = {{0.0, 0.0}, {-4.0, 0.0}, {total, 1.0}, {total * 2.0, 1.0}};
    for (const Case& c : ends)
        EXPECT_EQ(curve.ParameterAtLength(c.length, 0, 1e-10), c.expected) << c.length;
    // No iterations left: the failure value.
    EXPECT_EQ(curve.ParameterAtLength(total * 0.3, 0, 1e-10), DBL_MAX);
    const Vector3f pointsf[2] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0)};
    EXPECT_EQ(SplineCurvef(2, pointsf, 1, false, true).ParameterAtLength(0.5f, 0, 1e-6f), FLT_MAX);
}

TEST(SplineCurve, ControlPointsAndReplicas)
{
    const Vector3f points[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
    struct Case {
        bool loop;
        bool open;
        int replicas;
    };
    // An open basis needs one extra copy of the first point to close, and a periodic one needs as
    // many as its degree, here 3. Unclosed curves need none.
    const Case cases[] = {{false, true, 0}, {false, false, 0}, {true, true, 1}, {true, false, 3}};
    for (const Case& c : cases) {
        const SplineCurvef curve(4, points, 3, c.loop, c.open);
        EXPECT_EQ(curve.GetReplicaQuantity(), c.replicas);
        EXPECT_EQ(curve.GetBasis().GetQuantity(), 4 + c.replicas);
        EXPECT_EQ(curve.GetControlPointQuantity(), 4);
        EXPECT_EQ(curve.GetControlPoint(2), points[2]);
        // Index 4 may hold a replica internally, but callers see only the four points they
        // supplied and get largest floats beyond them.
        EXPECT_EQ(curve.GetControlPoint(4), Vector3f(FLT_MAX, FLT_MAX, FLT_MAX));
        EXPECT_EQ(curve.GetControlPoint(-1), Vector3f(FLT_MAX, FLT_MAX, FLT_MAX));
        EXPECT_EQ(curve.IsOpen(), c.open);
        EXPECT_EQ(curve.IsLoop(), c.loop);
    }
    // A closed open-basis curve ends on its first point again.
    const SplineCurvef loop(4, points, 3, true, true);
    // At parameter 1 an open basis lands on its last control point, which here is the replica of
    // the first.
    EXPECT_EQ(loop.Position(1.0f), points[0]);
    EXPECT_EQ(loop.Variation(0.0f, 1.0f, nullptr, nullptr), 0.0f);
}

TEST(SplineCurve, CopyOfNonUniformCurveIsUniform)
{
    const Vector3f points[5] = {Vector3f(0, 0, 0), Vector3f(1, 2, 0), Vector3f(3, 1, 0), Vector3f(4, 4, 0),
                                Vector3f(6, 0, 0)};
    const float knots[2] = {0.2f, 0.3f};
    // The returned curve belongs to this test until the delete at the end; the copy has its own
    // data and does not depend on it.
    SplineCurvef* stored = SplineCurvef::CreateNonUniform(5, points, 2, false, knots);
    ASSERT_TRUE(stored->IsValid());
    EXPECT_FALSE(stored->IsUniform());
    EXPECT_EQ(stored->GetKnot(0), 0.2f);
    EXPECT_EQ(stored->GetKnot(1), 0.3f);
    EXPECT_EQ(stored->GetKnot(2), FLT_MAX);

    const SplineCurvef copy(*stored);
    EXPECT_TRUE(copy.IsUniform());
    EXPECT_TRUE(copy.IsOpen());
    EXPECT_EQ(copy.GetDegree(), 2);
    EXPECT_EQ(copy.GetKnot(0), FLT_MAX);
    // Five points of degree 2 have 5 - 2 = 3 equal spans, so the interior knots move from 0.2 and
    // 0.3 to 1/3 and 2/3.
    const std::vector<float> uniform = {0, 0, 0, 1.0f / 3.0f, 2.0f / 3.0f, 1, 1, 1};
    EXPECT_EQ(copy.GetBasis().GetKnots(), uniform);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(copy.GetControlPoint(i), points[i]);
    // Same end points, different shape in between.
    EXPECT_EQ(copy.Position(0.0f), stored->Position(0.0f));
    EXPECT_EQ(copy.Position(1.0f), stored->Position(1.0f));
    // At 0.25 the original is already in its second span, from 0.2 to 0.3, while the copy is still
    // in its first, from 0 to 1/3.
    EXPECT_NE(copy.Position(0.25f), stored->Position(0.25f));
    delete stored;
}

TEST(SplineCurve, InvalidConstructionGivesEmptyCurve)
{
    LogCapture log;
    const Vector3f points[3] = {Vector3f(1, 1, 1), Vector3f(2, 2, 2), Vector3f(3, 3, 3)};
    // Degree 3 is too high for three points on an open basis, degree 0 is below the minimum, and
    // the last curve has no points at all. Evaluating any of them must give zero instead of
    // reading missing points or knots.
    const SplineCurvef tooHighDegree(3, points, 3, false, true);
    const SplineCurvef noDegree(3, points, 0, false, true);
    const SplineCurvef noPoints(0, points, 1, false, true);
    for (const SplineCurvef* curve : {&tooHighDegree, &noDegree, &noPoints}) {
        EXPECT_FALSE(curve->IsValid());
        EXPECT_EQ(curve->Position(0.5f), Vector3f::ZERO);
        EXPECT_EQ(curve->ArcLength(0.0f, 1.0f), 0.0f);
    }
    // Only the two bad degrees get as far as the basis. The empty curve is refused earlier with
    // the curve's own message, which is why the count is two and not three.
    EXPECT_EQ(log.Count(L"SplineBasis::Create:"), 2);
    EXPECT_TRUE(log.Contains(L"SplineCurve::SplineCurve: 0 control points refused"));
}

TEST(IntegrateRomberg, KnownIntegrals)
{
    // The integrator takes a plain function pointer and an untyped data pointer, so only lambdas
    // without captures fit, and state has to travel through the pointer.
    struct Case {
        double (*function)(double, void*);
        double a, b, expected;
    };
    // The cubic gives (2⁴ - (-1)⁴) / 4 = 15 / 4 = 3.75, with an interval that crosses zero.
    const Case cases[] = {
        {[](double t, void*) { return std::sin(t); }, 0.0, Mathd::PI, 2.0},
        {[](double t, void*) { return t * t * t; }, -1.0, 2.0, 3.75},
        {[](double t, void*) { return std::exp(t); }, 0.0, 1.0, std::exp(1.0) - 1.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(IntegrateRomberg<double>(8, c.a, c.b, c.function, nullptr), c.expected, 1e-12);
    // Order 1 is the plain trapezoid rule.
    EXPECT_EQ(IntegrateRomberg<double>(1, 0.0, 2.0, [](double t, void*) { return t * t; }, nullptr), 4.0);
    // The user data reaches the function.
    double scale = 3.0;
    // The callback must cast the pointer back to the type that was passed, here a double although
    // the integral runs in float. A constant 3 over an interval of length 1 integrates to 3.
    EXPECT_NEAR(IntegrateRomberg<float>(
                    8, 0.0f, 1.0f, [](float, void* data) { return float(*static_cast<double*>(data)); }, &scale),
                3.0f, 1e-6f);
}

} // namespace SplineCurveTestLocal
