#include "core/scene/SegmentedCurve.h"

#include "core/objects/Ptr.h"
#include "core/objects/Stream.h"

#include "support/LogCapture.h"
#include "support/ObjectFileBytes.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace SegmentedCurveTestLocal {

using namespace Ro3;
using Ro3Test::LoadOne;
using Ro3Test::SaveOne;

namespace {

template <class Real> std::vector<Vector3<Real>> CirclePoints(int count, Real radius)
{
    std::vector<Vector3<Real>> points;
    for (int i = 0; i < count; ++i) {
        const Real angle = Math<Real>::TWO_PI * Real(i) / Real(count);
        points.emplace_back(radius * std::cos(angle), Real(0), radius * std::sin(angle));
    }
    return points;
}

// Sample k lies k spacings along the polyline, parameters increase, and the end
// point is less than one spacing past the last sample.
template <class Real> void CheckInvariant(const SegmentedCurve<Real>& segmented, const SplineCurve<Real>& curve, Real chordTolerance)
{
    const Array<Vector4<Real>>& samples = segmented.GetSamples();
    ASSERT_GE(samples.GetQuantity(), 1);
    EXPECT_EQ(samples[0].w, Real(0));
    for (int32_t k = 0; k < samples.GetQuantity(); ++k) {
        const Vector4<Real>& sample = samples[k];
        // Each sample is the curve's point at its parameter.
        EXPECT_EQ(sample.XYZ(), curve.Position(sample.w)) << k;
        if (k == 0)
            continue;
        EXPECT_GT(sample.w, samples[k - 1].w) << k;
        const Real chord = (sample.XYZ() - samples[k - 1].XYZ()).Length();
        EXPECT_NEAR(chord, segmented.GetSpacing(), chordTolerance) << k;
    }
    const Vector4<Real>& last = samples[samples.GetQuantity() - 1];
    const Real rest = (segmented.GetEndPoint() - last.XYZ()).Length();
    EXPECT_LE(rest, segmented.GetSpacing() + chordTolerance);
    EXPECT_EQ(segmented.GetLength(), Real(samples.GetQuantity() - 1) * segmented.GetSpacing() + rest);
}

} // namespace

TEST(SegmentedCurve, StraightSegmentSampledEveryFourUnits)
{
    const Vector3f points[2] = {Vector3f(0, 0, 0), Vector3f(10, 0, 0)};
    const SplineCurvef curve(2, points, 1, false, true);
    SegmentedCurvef segmented;
    ASSERT_TRUE(segmented.Build(curve, 4.0f));
    ASSERT_EQ(segmented.GetSampleQuantity(), 3);
    const float expectedX[3] = {0, 4, 8};
    const float expectedT[3] = {0, 0.4f, 0.8f};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(segmented.GetSamples()[k].x, expectedX[k], 1e-3f);
        EXPECT_NEAR(segmented.GetSamples()[k].w, expectedT[k], 1e-4f);
    }
    EXPECT_NEAR(segmented.GetLength(), 10.0f, 1e-3f);
    EXPECT_EQ(segmented.GetEndPoint(), Vector3f(10, 0, 0));
    EXPECT_EQ(segmented.GetStartDerivative(), Vector3f(10, 0, 0));
    EXPECT_EQ(segmented.GetEndDerivative(), Vector3f(10, 0, 0));
    EXPECT_TRUE(segmented.IsOpen());
    CheckInvariant(segmented, curve, 2e-4f);

    // The double twin: the same samples.
    const Vector3d pointsd[2] = {Vector3d(0, 0, 0), Vector3d(10, 0, 0)};
    SegmentedCurved twin;
    ASSERT_TRUE(twin.Build(SplineCurved(2, pointsd, 1, false, true), 4.0));
    ASSERT_EQ(twin.GetSampleQuantity(), 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(twin.GetSamples()[k].x, segmented.GetSamples()[k].x, 1e-3);
    EXPECT_NEAR(twin.GetLength(), 10.0, 1e-3);
}

TEST(SegmentedCurve, CurveShorterThanOneSpacingKeepsOnlyItsStart)
{
    // With four points the march steps by 1/16 and lands exactly on the end; with
    // three it steps by 1/12 and passes it. Both keep the start alone.
    const Vector3f points[4] = {Vector3f(0, 0, 0), Vector3f(1, 1, 0), Vector3f(2, 1, 0), Vector3f(2.5f, 0, 0)};
    const Vector3f threePoints[3] = {Vector3f(0, 0, 0), Vector3f(1, 1, 0), Vector3f(2.5f, 0, 0)};
    const SplineCurvef curves[2] = {SplineCurvef(4, points, 2, false, true), SplineCurvef(3, threePoints, 2, false, true)};
    for (const SplineCurvef& curve : curves) {
        SegmentedCurvef segmented;
        ASSERT_TRUE(segmented.Build(curve, 5.0f));
        ASSERT_EQ(segmented.GetSampleQuantity(), 1) << curve.GetControlPointQuantity();
        EXPECT_EQ(segmented.GetSamples()[0].XYZ(), Vector3f(0, 0, 0));
        EXPECT_EQ(segmented.GetLength(), 2.5f);
    }
}

TEST(SegmentedCurve, ClosedCourseSamplesEvenlyAroundTheLoop)
{
    const auto points = CirclePoints<double>(24, 50.0);
    const SplineCurved curve(24, points.data(), 3, true, false);
    SegmentedCurved segmented;
    ASSERT_TRUE(segmented.Build(curve, 3.0));
    EXPECT_FALSE(segmented.IsOpen());
    // The chord between samples is the spacing to within the parameter tolerance
    // times the speed (about 2π·50 per unit parameter).
    CheckInvariant(segmented, curve, 0.00001 * 320.0);
    // The polyline of equal chords is a little shorter than the arc: a chord of 3
    // on a radius of 50 spans 1.00015 times its length in arc.
    const double arc = curve.ArcLength(0.0, 1.0);
    EXPECT_LT(segmented.GetLength(), arc);
    EXPECT_NEAR(segmented.GetLength(), arc, arc * 0.0003);
    EXPECT_NEAR(segmented.GetSampleQuantity(), arc / 3.0, 1.0);
}

TEST(SegmentedCurve, FloatAndDoubleTwinsAgree)
{
    const auto pointsd = CirclePoints<double>(12, 20.0);
    std::vector<Vector3f> pointsf;
    for (const Vector3d& p : pointsd)
        pointsf.emplace_back(float(p.x), float(p.y), float(p.z));
    SegmentedCurvef segmentedf;
    SegmentedCurved segmentedd;
    ASSERT_TRUE(segmentedf.Build(SplineCurvef(12, pointsf.data(), 3, false, true), 2.0f));
    ASSERT_TRUE(segmentedd.Build(SplineCurved(12, pointsd.data(), 3, false, true), 2.0));
    ASSERT_EQ(segmentedf.GetSampleQuantity(), segmentedd.GetSampleQuantity());
    for (int32_t k = 0; k < segmentedf.GetSampleQuantity(); ++k) {
        EXPECT_NEAR(segmentedf.GetSamples()[k].w, segmentedd.GetSamples()[k].w, 2e-5) << k;
        EXPECT_NEAR(segmentedf.GetSamples()[k].x, segmentedd.GetSamples()[k].x, 2e-3) << k;
        EXPECT_NEAR(segmentedf.GetSamples()[k].z, segmentedd.GetSamples()[k].z, 2e-3) << k;
    }
    EXPECT_NEAR(segmentedf.GetLength(), segmentedd.GetLength(), 2e-3);
}

TEST(SegmentedCurve, RebuildReplacesSamplesAndKeepsAUniformCopy)
{
    const Vector3f points[5] = {Vector3f(0, 0, 0), Vector3f(10, 5, 0), Vector3f(20, -5, 0), Vector3f(30, 0, 0),
                                Vector3f(40, 2, 0)};
    const float knots[2] = {0.1f, 0.2f};
    std::unique_ptr<SplineCurvef> stored(SplineCurvef::CreateNonUniform(5, points, 2, false, knots));
    SegmentedCurvef segmented;
    ASSERT_TRUE(segmented.Build(*stored, 3.0f));
    // Samples come from the curve as given, the kept copy is uniform.
    CheckInvariant(segmented, *stored, 1e-3f);
    ASSERT_NE(segmented.GetCurve(), nullptr);
    EXPECT_TRUE(segmented.GetCurve()->IsUniform());
    EXPECT_FALSE(stored->IsUniform());

    const int32_t first = segmented.GetSampleQuantity();
    // Building from its own kept curve is safe and starts over.
    ASSERT_TRUE(segmented.Build(*segmented.GetCurve(), 3.0f));
    EXPECT_NEAR(segmented.GetSampleQuantity(), first, 2);
    EXPECT_EQ(segmented.GetSamples()[0].w, 0.0f);
    const SplineCurvef uniform(5, points, 2, false, true);
    CheckInvariant(segmented, uniform, 1e-3f);
}

TEST(SegmentedCurve, RefusesSpacingsThatAreNotPositive)
{
    const Vector3f points[2] = {Vector3f(0, 0, 0), Vector3f(10, 0, 0)};
    const SplineCurvef curve(2, points, 1, false, true);
    for (float spacing : {0.0f, -1.0f, NAN, INFINITY}) {
        LogCapture log;
        SegmentedCurvef segmented;
        EXPECT_FALSE(segmented.Build(curve, spacing));
        EXPECT_TRUE(log.Contains(L"SegmentedCurve::Build: spacing")) << spacing;
        EXPECT_EQ(segmented.GetSampleQuantity(), 0);
        EXPECT_EQ(segmented.GetCurve(), nullptr);
    }
}

TEST(SegmentedCurve, TypeRecordsFactoriesAndMemorySize)
{
    Ptr<Object> createdf(Object::New("Ro3.SegmentedCurvef"));
    Ptr<Object> createdd(Object::New("Ro3.SegmentedCurved"));
    ASSERT_NE(createdf.Get(), nullptr);
    ASSERT_NE(createdd.Get(), nullptr);
    EXPECT_TRUE(createdf->IsExactly(SegmentedCurvef::TYPE));
    EXPECT_TRUE(createdd->IsExactly(SegmentedCurved::TYPE));
    EXPECT_TRUE(createdf->IsDerived(Object::TYPE));
    EXPECT_STREQ(SegmentedCurvef::TYPE.GetName(), "Ro3.SegmentedCurvef");
    EXPECT_STREQ(SegmentedCurved::TYPE.GetName(), "Ro3.SegmentedCurved");
    EXPECT_EQ(SegmentedCurvef::TYPE.GetBase(), &Object::TYPE);

    // A new object is empty, with room for 256 samples.
    auto* empty = static_cast<SegmentedCurvef*>(createdf.Get());
    EXPECT_EQ(empty->GetSampleQuantity(), 0);
    EXPECT_EQ(empty->GetSamples().GetCapacity(), 256);
    EXPECT_EQ(empty->GetCurve(), nullptr);

    // The memory size is a constant, whatever the number of samples.
    EXPECT_EQ(createdf->GetMemoryUsed(), 132);
    EXPECT_EQ(createdd->GetMemoryUsed(), 200);
    const Vector3f points[2] = {Vector3f(0, 0, 0), Vector3f(1000, 0, 0)};
    ASSERT_TRUE(empty->Build(SplineCurvef(2, points, 1, false, true), 1.0f));
    EXPECT_GT(empty->GetSampleQuantity(), 900);
    EXPECT_EQ(createdf->GetMemoryUsed(), 132);
}

namespace {

template <class Real> std::vector<uint8_t> CurveRecord(const SplineCurve<Real>& curve)
{
    StreamBuffer stream;
    stream.BeginSave(curve.GetDiskUsed());
    curve.Save(stream);
    int32_t size = 0;
    std::unique_ptr<uint8_t[]> bytes(stream.TakeSavedBuffer(size));
    return std::vector<uint8_t>(bytes.get(), bytes.get() + size);
}

// A hand-made file of an old version (before class definitions) holding one
// top-level segmented curve.
std::vector<uint8_t> OldFile(int minor, const char* typeName, bool leadingWord, float spacing,
                             const std::vector<uint8_t>& curveRecord)
{
    Ro3Test::ObjectFileBytes file;
    file.Header(1, minor);
    file.I32(0); // no external references
    file.Str("Top Level");
    file.Str(typeName);
    file.U32(100);
    file.Str("trackCurveShape");
    if (minor < 2)
        file.I32(0);
    if (leadingWord)
        file.I32(12345);
    file.F32(spacing);
    file.data.insert(file.data.end(), curveRecord.begin(), curveRecord.end());
    return file.data;
}

template <class Real> void ExpectSameSamples(const SegmentedCurve<Real>& a, const SegmentedCurve<Real>& b)
{
    ASSERT_EQ(a.GetSampleQuantity(), b.GetSampleQuantity());
    for (int32_t k = 0; k < a.GetSampleQuantity(); ++k)
        EXPECT_EQ(a.GetSamples()[k], b.GetSamples()[k]) << k;
    EXPECT_EQ(a.GetLength(), b.GetLength());
    EXPECT_EQ(a.GetEndPoint(), b.GetEndPoint());
    EXPECT_EQ(a.GetSpacing(), b.GetSpacing());
    EXPECT_EQ(a.GetStartDerivative(), b.GetStartDerivative());
    EXPECT_EQ(a.GetEndDerivative(), b.GetEndDerivative());
}

template <class Real> void CheckRoundTrip(bool loop, bool open)
{
    const auto points = CirclePoints<Real>(10, Real(30));
    Ptr<SegmentedCurve<Real>> original(new SegmentedCurve<Real>());
    original->SetName("trackCurveShape");
    ASSERT_TRUE(original->Build(SplineCurve<Real>(10, points.data(), 3, loop, open), Real(2.5)));
    const std::vector<uint8_t> bytes = SaveOne(original.Get());
    ASSERT_FALSE(bytes.empty()); // the writer refuses records whose disk size is wrong

    // The record body: the spacing, then the kept curve's record.
    const std::vector<uint8_t> record = CurveRecord(*original->GetCurve());
    const auto found = std::search(bytes.begin(), bytes.end(), record.begin(), record.end());
    ASSERT_NE(found, bytes.end());
    ASSERT_GE(found - bytes.begin(), static_cast<long>(sizeof(Real)));
    Real storedSpacing;
    std::memcpy(&storedSpacing, &*(found - static_cast<long>(sizeof(Real))), sizeof(Real));
    EXPECT_EQ(storedSpacing, Real(2.5));

    Ptr<Object> loaded = LoadOne(bytes);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(loaded->IsExactly(SegmentedCurve<Real>::TYPE));
    EXPECT_EQ(loaded->GetName(), "trackCurveShape");
    const auto* curve = static_cast<const SegmentedCurve<Real>*>(loaded.Get());
    ExpectSameSamples(*curve, *original);
    EXPECT_EQ(curve->IsOpen(), open);
}

} // namespace

TEST(SegmentedCurve, ObjectFileRoundTripInBothTwins)
{
    CheckRoundTrip<float>(false, true);
    CheckRoundTrip<float>(true, false);
    CheckRoundTrip<double>(false, true);
    CheckRoundTrip<double>(true, false);
}

TEST(SegmentedCurve, FilesBeforeVersionOneThreeCarryAnIgnoredWord)
{
    const Vector3f points[3] = {Vector3f(0, 0, 0), Vector3f(10, 10, 0), Vector3f(20, 0, 0)};
    const SplineCurvef curve(3, points, 2, false, true);
    const std::vector<uint8_t> record = CurveRecord(curve);
    SegmentedCurvef expected;
    ASSERT_TRUE(expected.Build(curve, 1.5f));

    struct Case {
        int minor;
        bool leadingWord;
    };
    const Case cases[] = {{1, true}, {2, true}, {3, false}};
    for (const Case& c : cases) {
        Ptr<Object> loaded = LoadOne(OldFile(c.minor, "Ro3.SegmentedCurvef", c.leadingWord, 1.5f, record));
        ASSERT_TRUE(loaded) << c.minor;
        ExpectSameSamples(*static_cast<SegmentedCurvef*>(loaded.Get()), expected);
    }

    // The disk size counts the old word for those versions.
    Stream current;
    Stream old;
    old.SetVersion(StreamVersion(1, 1));
    EXPECT_EQ(expected.GetDiskUsed(old) - expected.GetDiskUsed(current), 4 + 4); // the word, and Object's own
    Stream onePointTwo;
    onePointTwo.SetVersion(StreamVersion(1, 2));
    Stream onePointThree;
    onePointThree.SetVersion(StreamVersion(1, 3));
    EXPECT_EQ(expected.GetDiskUsed(onePointTwo) - expected.GetDiskUsed(onePointThree), 4);
}

TEST(SegmentedCurve, StoredKnotsAreSampledAsReadAndSavedBackUniform)
{
    const Vector3f points[5] = {Vector3f(0, 0, 0), Vector3f(10, 5, 0), Vector3f(20, -5, 0), Vector3f(30, 0, 0),
                                Vector3f(40, 2, 0)};
    const float knots[2] = {0.1f, 0.2f};
    std::unique_ptr<SplineCurvef> stored(SplineCurvef::CreateNonUniform(5, points, 2, false, knots));
    Ptr<Object> loaded = LoadOne(OldFile(3, "Ro3.SegmentedCurvef", false, 3.0f, CurveRecord(*stored)));
    ASSERT_TRUE(loaded);
    auto* segmented = static_cast<SegmentedCurvef*>(loaded.Get());
    SegmentedCurvef expected;
    ASSERT_TRUE(expected.Build(*stored, 3.0f));
    ExpectSameSamples(*segmented, expected);
    ASSERT_NE(segmented->GetCurve(), nullptr);
    EXPECT_TRUE(segmented->GetCurve()->IsUniform());

    // Saved again, the curve has uniform knots, so its samples change on the next load.
    Ptr<Object> again = LoadOne(SaveOne(segmented));
    ASSERT_TRUE(again);
    const auto* reloaded = static_cast<SegmentedCurvef*>(again.Get());
    EXPECT_TRUE(reloaded->GetCurve()->IsUniform());
    EXPECT_NE(reloaded->GetSamples()[1], segmented->GetSamples()[1]);
}

TEST(SegmentedCurve, UnreadableCurveOrSpacingFailsTheLoad)
{
    const Vector3f points[3] = {Vector3f(0, 0, 0), Vector3f(10, 10, 0), Vector3f(20, 0, 0)};
    const std::vector<uint8_t> good = CurveRecord(SplineCurvef(3, points, 2, false, true));
    // The same record with the degree raised to the point count: m <= d.
    std::vector<uint8_t> degreeTooHigh = good;
    degreeTooHigh[4] = 3;
    // Degree 0.
    std::vector<uint8_t> degreeZero = good;
    degreeZero[4] = 0;
    std::vector<uint8_t> truncated(good.begin(), good.end() - 3);

    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const wchar_t* message;
    };
    const Case cases[] = {
        {"degree equal to the count", OldFile(3, "Ro3.SegmentedCurvef", false, 2.0f, degreeTooHigh),
         L"SplineCurve::Load: degree 3 refused for 3 control points"},
        {"degree zero", OldFile(3, "Ro3.SegmentedCurvef", false, 2.0f, degreeZero),
         L"SplineCurve::Load: degree 0 refused"},
        {"truncated curve", OldFile(3, "Ro3.SegmentedCurvef", false, 2.0f, truncated),
         L"SegmentedCurve::Load: the curve of 'trackCurveShape' cannot be read"},
        {"zero spacing", OldFile(3, "Ro3.SegmentedCurvef", false, 0.0f, good),
         L"SegmentedCurve::Load: 'trackCurveShape' has no usable spacing"},
        {"negative spacing", OldFile(3, "Ro3.SegmentedCurvef", false, -2.0f, good),
         L"SegmentedCurve::Build: spacing -2 refused"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_FALSE(LoadOne(c.file)) << c.name;
        EXPECT_TRUE(log.Contains(c.message)) << c.name;
    }
}

TEST(SegmentedCurve, NeverBuiltCurveSavesAPlaceholderWithAnError)
{
    LogCapture log;
    Ptr<SegmentedCurvef> empty(new SegmentedCurvef());
    empty->SetName("empty");
    EXPECT_FALSE(SaveOne(empty.Get()).empty());
    EXPECT_TRUE(log.Contains(L"SegmentedCurve::Save: 'empty' was never built"));
}

namespace {

// A straight segment from the origin along x, as a degree-1 curve through
// `count` evenly spaced points.
template <class Real> SplineCurve<Real> StraightCurve(Real length, int32_t count)
{
    std::vector<Vector3<Real>> points;
    for (int32_t i = 0; i < count; ++i)
        points.emplace_back(length * Real(i) / Real(count - 1), Real(0), Real(0));
    return SplineCurve<Real>(count, points.data(), 1, false, true);
}

} // namespace

TEST(SegmentedCurve, RefusesCurvesThatNeedMoreThanTheSampleCap)
{
    // A curve of length / spacing spacings needs that many samples plus one; the
    // cap allows 2^20 of them.
    static_assert(SegmentedCurvef::MAX_SAMPLES == (1 << 20));
    struct Case {
        double length;
        double spacing;
        bool built;
    };
    const Case cases[] = {
        {2.0, 1e-6, false},      // two million spacings
        {1049000.0, 1.0, false}, // just above the cap
        {1e30, 1.0, false},      // more spacings than a count can hold
        {1048000.0, 1.0, true},  // just below it
        {1000.0, 1.0, true},     // an ordinary course
    };
    for (const Case& c : cases) {
        LogCapture log;
        SegmentedCurvef segmentedf;
        EXPECT_EQ(segmentedf.Build(StraightCurve<float>(float(c.length), 3), float(c.spacing)), c.built)
            << c.length << " / " << c.spacing;
        SegmentedCurved segmentedd;
        EXPECT_EQ(segmentedd.Build(StraightCurve<double>(c.length, 3), c.spacing), c.built)
            << c.length << " / " << c.spacing;
        EXPECT_EQ(log.Contains(L"needs more than 1048576 samples at spacing"), !c.built)
            << c.length << " / " << c.spacing;
        if (!c.built) {
            // A refused curve leaves the object as it was: empty.
            EXPECT_EQ(segmentedf.GetSampleQuantity(), 0);
            EXPECT_EQ(segmentedf.GetCurve(), nullptr);
            EXPECT_EQ(segmentedd.GetSampleQuantity(), 0);
            EXPECT_EQ(segmentedd.GetCurve(), nullptr);
        }
    }
}

TEST(SegmentedCurve, RefusedRebuildKeepsTheEarlierSamples)
{
    SegmentedCurvef segmented;
    ASSERT_TRUE(segmented.Build(StraightCurve<float>(10.0f, 2), 4.0f));
    const SplineCurvef* kept = segmented.GetCurve();
    LogCapture log;
    EXPECT_FALSE(segmented.Build(StraightCurve<float>(2.0f, 3), 1e-6f));
    EXPECT_TRUE(log.Contains(L"SegmentedCurve::Build: a curve of length 2 needs more than 1048576 samples"));
    EXPECT_EQ(segmented.GetCurve(), kept);
    ASSERT_EQ(segmented.GetSampleQuantity(), 3);
    EXPECT_NEAR(segmented.GetSamples()[2].x, 8.0f, 1e-3f);
    EXPECT_EQ(segmented.GetSpacing(), 4.0f);
    EXPECT_NEAR(segmented.GetLength(), 10.0f, 1e-3f);
}

TEST(SegmentedCurve, RecordNeedingMoreThanTheSampleCapFailsTheLoad)
{
    const std::vector<uint8_t> record = CurveRecord(StraightCurve<float>(2.0f, 3));
    LogCapture log;
    EXPECT_FALSE(LoadOne(OldFile(3, "Ro3.SegmentedCurvef", false, 1e-6f, record)));
    EXPECT_TRUE(log.Contains(L"SegmentedCurve::Build: a curve of length 2 needs more than 1048576 samples"));
    EXPECT_TRUE(log.Contains(L"SegmentedCurve::Load: 'trackCurveShape' needs more than 1048576 samples"));

    // The same record with an ordinary spacing loads.
    EXPECT_TRUE(LoadOne(OldFile(3, "Ro3.SegmentedCurvef", false, 0.01f, record)));
}

TEST(SegmentedCurve, SamplingThatPassesTheCapIsRefused)
{
    // 140 000 control points make the march's step (a quarter of one) shorter in
    // space than the spacing, so samples lie closer than it and outnumber the
    // 666 667 spacings of the length: sampling passes the cap.
    const SplineCurvef curve = StraightCurve<float>(2.0f, 140000);
    LogCapture log;
    SegmentedCurvef segmented;
    EXPECT_FALSE(segmented.Build(curve, 3e-6f));
    EXPECT_TRUE(log.Contains(L"SegmentedCurve::Build: sampling passed 1048576 samples at spacing"));
    EXPECT_FALSE(log.Contains(L"SegmentedCurve::Build: a curve of length"));
    EXPECT_EQ(segmented.GetSampleQuantity(), 0);
    EXPECT_EQ(segmented.GetCurve(), nullptr);
}

// Queries on the sample table. A straight open course from the origin along x,
// sampled every metre, and a closed circle.
template <class Real> SegmentedCurve<Real>* StraightCourse(Real length)
{
    const Vector3<Real> points[2] = {Vector3<Real>(0, 0, 0), Vector3<Real>(length, 0, 0)};
    const SplineCurve<Real> curve(2, points, 1, false, true);
    SegmentedCurve<Real>* segmented = new SegmentedCurve<Real>();
    EXPECT_TRUE(segmented->Build(curve, Real(1)));
    return segmented;
}

SegmentedCurved* CircleCourse()
{
    const auto points = CirclePoints<double>(24, 50.0);
    const SplineCurved curve(24, points.data(), 3, true, false);
    SegmentedCurved* segmented = new SegmentedCurved();
    EXPECT_TRUE(segmented->Build(curve, 1.0));
    return segmented;
}

// The distance along a course running in +x (flat or rising) of a point at x,
// measured on the sample table itself: the sampling places samples one chord
// apart to a tolerance, so they drift from whole metres along x.
double TableDistanceAlongX(const SegmentedCurved& course, double x)
{
    const Array<Vector4d>& samples = course.GetSamples();
    const int32_t count = samples.GetQuantity();
    int32_t nearest = 0;
    for (int32_t k = 1; k < count; ++k) {
        if (std::fabs(samples[k].x - x) < std::fabs(samples[nearest].x - x))
            nearest = k;
    }
    if (std::fabs(course.GetEndPoint().x - x) < std::fabs(samples[nearest].x - x))
        return course.GetLength() + (x - course.GetEndPoint().x);
    return double(nearest) * course.GetSpacing() + (x - samples[nearest].x);
}

TEST(SegmentedCurveQueries, PositionClampsToTheEndsAndInterpolatesBetweenSamples)
{
    std::unique_ptr<SegmentedCurved> course(StraightCourse<double>(100.5));
    const Array<Vector4d>& samples = course->GetSamples();
    const int32_t last = course->GetSampleQuantity() - 1;
    EXPECT_EQ(course->GetPosition(course->GetLength()), course->GetEndPoint());
    EXPECT_EQ(course->GetPosition(course->GetLength() + 5.0), course->GetEndPoint());
    EXPECT_EQ(course->GetPosition(-1.0), samples[0].XYZ());
    EXPECT_NEAR(course->GetPosition(37.25).x, 0.75 * samples[37].x + 0.25 * samples[38].x, 1e-9);
    EXPECT_NEAR(course->GetPosition(37.0).x, samples[37].x, 1e-9);
    // The last part runs from the last sample to the end point.
    const double intoLast = 0.5 * (course->GetLength() - double(last));
    EXPECT_NEAR(course->GetPosition(double(last) + intoLast).x, samples[last].x + intoLast, 1e-9);

    std::unique_ptr<SegmentedCurvef> floats(StraightCourse<float>(100.5f));
    EXPECT_EQ(floats->GetPosition(floats->GetLength()), floats->GetEndPoint());
    EXPECT_EQ(floats->GetPosition(-1.0f), floats->GetSamples()[0].XYZ());
    EXPECT_NEAR(floats->GetPosition(37.5f).x, 0.5f * (floats->GetSamples()[37].x + floats->GetSamples()[38].x), 1e-4f);
}

TEST(SegmentedCurveQueries, DistanceAtParameterOnOpenAndClosedCourses)
{
    std::unique_ptr<SegmentedCurved> straight(StraightCourse<double>(100.5));
    const Array<Vector4d>& samples = straight->GetSamples();
    EXPECT_EQ(straight->GetDistanceAtParameter(1.0), straight->GetLength());
    EXPECT_EQ(straight->GetDistanceAtParameter(1.5), straight->GetLength());
    EXPECT_EQ(straight->GetDistanceAtParameter(-0.5), 0.0);
    for (const int32_t k : {1, 10, 57}) {
        EXPECT_NEAR(straight->GetDistanceAtParameter(samples[k].w), double(k), 1e-9) << k;
        EXPECT_NEAR(straight->GetDistanceAtParameter(0.5 * (samples[k].w + samples[k + 1].w)), k + 0.5, 1e-9) << k;
    }

    std::unique_ptr<SegmentedCurved> circle(CircleCourse());
    const double half = circle->GetDistanceAtParameter(0.5);
    EXPECT_GT(half, 0.0);
    EXPECT_LT(half, circle->GetLength());
    EXPECT_NEAR(circle->GetDistanceAtParameter(2.5), 2.0 * circle->GetLength() + half, 1e-9);
    // Below 0 a closed course counts back from the end of the lap before.
    const double threeQuarters = circle->GetDistanceAtParameter(0.75);
    EXPECT_NEAR(circle->GetDistanceAtParameter(-0.25), threeQuarters - circle->GetLength(), 1e-9);
}

TEST(SegmentedCurveQueries, ParameterAndDistanceAreInverse)
{
    std::unique_ptr<SegmentedCurved> straight(StraightCourse<double>(100.5));
    std::unique_ptr<SegmentedCurved> circle(CircleCourse());
    for (SegmentedCurved* course : {straight.get(), circle.get()}) {
        const double length = course->GetLength();
        for (const double fraction : {0.0, 0.013, 0.25, 0.5, 0.77, 0.999}) {
            const double distance = fraction * length;
            const double parameter = course->GetParameterAt(distance);
            EXPECT_NEAR(course->GetDistanceAtParameter(parameter), distance, 1e-6) << fraction;
            EXPECT_NEAR(course->GetPositionAtParameter(parameter).x, course->GetPosition(distance).x, 1e-6);
        }
    }
    // An open course passes distances outside it through; a closed one counts laps.
    EXPECT_EQ(straight->GetParameterAt(-3.0), -3.0);
    EXPECT_NEAR(straight->GetParameterAt(straight->GetLength() + 2.0), 3.0, 1e-9);
    const double quarter = circle->GetParameterAt(0.25 * circle->GetLength());
    EXPECT_NEAR(circle->GetParameterAt(-0.75 * circle->GetLength()), quarter - 1.0, 1e-9);
    EXPECT_NEAR(circle->GetParameterAt(2.25 * circle->GetLength()), quarter + 2.0, 1e-9);
}

TEST(SegmentedCurveQueries, TangentIsPlainNearTheEndsAndBlendedInside)
{
    // A course of eight samples turning a little at every sample: a plain chord
    // direction in the first and last three segments, a blend in between.
    const Vector3d points[9] = {Vector3d(0, 0, 0), Vector3d(1, 0, 0),   Vector3d(2, 0, 0.2), Vector3d(3, 0, 0.6),
                                Vector3d(4, 0, 1.2), Vector3d(5, 0, 2.0), Vector3d(6, 0, 3.0), Vector3d(7, 0, 4.2),
                                Vector3d(8, 0, 5.6)};
    const SplineCurved curve(9, points, 1, false, true);
    SegmentedCurved course;
    ASSERT_TRUE(course.Build(curve, 1.0));
    const int32_t count = course.GetSampleQuantity();
    ASSERT_GE(count, 9);
    const Array<Vector4d>& samples = course.GetSamples();
    for (int32_t e = 0; e + 1 < count; ++e) {
        const double t = samples[e].w + 0.1 * (samples[e + 1].w - samples[e].w);
        Vector3d direction;
        ASSERT_TRUE(course.GetTangent(t, direction)) << e;
        Vector3d chord = samples[e + 1].XYZ() - samples[e].XYZ();
        chord.Normalize();
        EXPECT_NEAR(direction.Length(), 1.0, 1e-9) << e;
        if (e <= 2 || e >= count - 3) {
            EXPECT_NEAR((direction - chord).Length(), 0.0, 1e-9) << e;
        } else {
            // Near the segment's start it leans towards the previous segment.
            Vector3d previous = samples[e].XYZ() - samples[e - 1].XYZ();
            previous.Normalize();
            EXPECT_GT((direction - chord).Length(), 1e-4) << e;
            EXPECT_LT((direction - previous).Length(), (chord - previous).Length()) << e;
        }
    }
}

TEST(SegmentedCurveQueries, DistanceAtPointSearchesAroundTheNearestSample)
{
    // 150 samples along x: the coarse search sees samples 0 and 100 only.
    std::unique_ptr<SegmentedCurved> straight(StraightCourse<double>(149.5));
    ASSERT_EQ(straight->GetSampleQuantity(), 150);
    // Near sample 120 (found from sample 100), near the start, before it, near
    // the end and far beyond it.
    const Vector3d points[] = {Vector3d(120.3, 2.0, 1.0), Vector3d(0.4, 0.0, -3.0), Vector3d(-5.0, 0.0, 0.0),
                               Vector3d(149.2, 1.0, 0.0), Vector3d(170.0, 0.0, 2.0)};
    for (const Vector3d& point : points) {
        const double expected = TableDistanceAlongX(*straight, point.x);
        EXPECT_NEAR(expected, point.x, 0.05);
        EXPECT_NEAR(straight->GetDistanceAt(point, false), expected, 1e-9) << point.x;
        EXPECT_NEAR(straight->GetDistanceAt(point, true), expected, 1e-9) << point.x;
    }
    EXPECT_GT(straight->GetDistanceAt(Vector3d(170.0, 0, 0), false), straight->GetLength());
    EXPECT_LT(straight->GetDistanceAt(Vector3d(-5.0, 0, 0), false), 0.0);
    // A point far beyond the end turns into a parameter above 1.
    const double beyond = straight->GetDistanceAt(Vector3d(170.0, 0, 0), false);
    EXPECT_NEAR(straight->GetParameterAtPoint(Vector3d(170.0, 0, 0), false), beyond + 1.0 - straight->GetLength(), 1e-9);
    EXPECT_EQ(straight->GetParameterAtPoint(Vector3d(-5.0, 0, 0), false), straight->GetDistanceAt(Vector3d(-5.0, 0, 0), false));

    // On a rising course the flat measure ignores height: the point below the
    // course at x = 60 lies where the course passes x = 60.
    const Vector3d rising[2] = {Vector3d(0, 0, 0), Vector3d(100, 100, 0)};
    SegmentedCurved slope;
    ASSERT_TRUE(slope.Build(SplineCurved(2, rising, 1, false, true), 1.0));
    EXPECT_NEAR(slope.GetDistanceAt(Vector3d(60, 0, 0), true), 60.0 * std::sqrt(2.0), 0.1);
    EXPECT_NEAR(slope.GetDistanceAt(Vector3d(60, 0, 0), false), 60.0 / std::sqrt(2.0), 0.05);

    // A closed course wraps into [0, length).
    std::unique_ptr<SegmentedCurved> circle(CircleCourse());
    const Vector3d start = circle->GetSamples()[0].XYZ();
    const double justBefore = circle->GetDistanceAt(circle->GetPosition(circle->GetLength() - 0.5), false);
    EXPECT_NEAR(justBefore, circle->GetLength() - 0.5, 1e-3);
    const double atStart = circle->GetDistanceAt(start, false);
    EXPECT_GE(atStart, 0.0);
    EXPECT_LT(atStart, circle->GetLength());
}

// A course through the points, straight between them, sampled every metre.
std::unique_ptr<SegmentedCurved> PolylineCourse(const std::vector<Vector3d>& points)
{
    const SplineCurved curve(static_cast<int32_t>(points.size()), points.data(), 1, false, true);
    auto segmented = std::make_unique<SegmentedCurved>();
    EXPECT_TRUE(segmented->Build(curve, 1.0));
    return segmented;
}

// The index of the sample nearest to the point, over the whole table.
int32_t NearestSampleIndex(const SegmentedCurved& course, const Vector3d& point)
{
    const Array<Vector4d>& samples = course.GetSamples();
    int32_t nearest = 0;
    for (int32_t k = 1; k < samples.GetQuantity(); ++k) {
        if ((samples[k].XYZ() - point).SquaredLength() < (samples[nearest].XYZ() - point).SquaredLength())
            nearest = k;
    }
    return nearest;
}

double SampleDistance(const SegmentedCurved& course, int32_t index, const Vector3d& point)
{
    return (course.GetSamples()[index].XYZ() - point).Length();
}

TEST(SegmentedCurveQueries, DistanceAtPointFindsSamplesUpToNinetyNineEitherSideOfTheBestCoarseOne)
{
    // A course along x with a narrow hairpin up and back at x0 that brings a
    // sample 99 along the course back beside a coarse sample (one of 0, 100,
    // 200, ...). The query lies between the two, nearer the fine one; every
    // other coarse sample is farther off.
    struct Case {
        const char* what;
        double x0;
        int32_t coarse;
        int32_t fine;
    };
    const Case cases[] = {{"99 after", 100.0, 100, 199}, {"99 before", 101.0, 200, 101}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double height = 49.5;
        std::unique_ptr<SegmentedCurved> course =
            PolylineCourse({Vector3d(0, 0, 0), Vector3d(c.x0, 0, 0), Vector3d(c.x0, 0, height),
                            Vector3d(c.x0 + 1, 0, height), Vector3d(c.x0 + 1, 0, 0), Vector3d(300, 0, 0)});
        const Vector3d coarse = course->GetSamples()[c.coarse].XYZ();
        const Vector3d query = coarse + (course->GetSamples()[c.fine].XYZ() - coarse) * 0.6;
        // The fixture holds what it is meant to.
        ASSERT_EQ(NearestSampleIndex(*course, query), c.fine);
        for (int32_t k = 0; k < course->GetSampleQuantity(); k += 100) {
            if (k != c.coarse) {
                ASSERT_LT(SampleDistance(*course, c.coarse, query), SampleDistance(*course, k, query)) << k;
            }
        }
        EXPECT_NEAR(course->GetDistanceAt(query, false), double(c.fine), 0.5);
        EXPECT_NEAR(course->GetDistanceAt(query, true), double(c.fine), 0.5);
    }
}

TEST(SegmentedCurveQueries, DistanceAtPointSearchesOnlyAroundEveryHundredthSample)
{
    // The course starts 1.2 m from the query point, runs away from it and
    // comes back to turn beside it at sample 300: samples 297 to 299 and 301
    // to 303 lie farther from it than sample 0. Only the coarse look at
    // sample 300 itself leads the fine search there.
    const double a = 149.85;
    std::unique_ptr<SegmentedCurved> course =
        PolylineCourse({Vector3d(48.8, 0, 0), Vector3d(48.8, 0, -a), Vector3d(50, 0, -a), Vector3d(50, 0, -0.2),
                        Vector3d(200, 0, -0.2)});
    const Vector3d query(50, 0, 0);
    ASSERT_EQ(NearestSampleIndex(*course, query), 300);
    for (int32_t k : {297, 298, 302, 303})
        ASSERT_GT(SampleDistance(*course, k, query), SampleDistance(*course, 0, query) + 0.5) << k;
    EXPECT_NEAR(course->GetDistanceAt(query, false), 300.0, 1.0);
    EXPECT_NEAR(course->GetDistanceAt(query, true), 300.0, 1.0);
}

TEST(SegmentedCurveQueries, TooFewSamplesAnswerTheNearestDefinedCase)
{
    const SegmentedCurvef empty;
    Vector3f direction(7, 7, 7);
    EXPECT_EQ(empty.GetPosition(3.0f), empty.GetEndPoint());
    EXPECT_FALSE(empty.GetTangent(0.5f, direction));
    EXPECT_EQ(empty.GetDistanceAt(Vector3f(1, 2, 3), false), 0.0f);
    EXPECT_EQ(empty.GetDistanceAtParameter(0.5f), 0.0f);
    EXPECT_EQ(empty.GetParameterAt(2.0f), 0.0f);
    EXPECT_EQ(empty.GetPositionAtParameter(0.5f), empty.GetEndPoint());

    // A course shorter than one spacing keeps its start alone.
    const Vector3f points[2] = {Vector3f(0, 0, 0), Vector3f(0.5f, 0, 0)};
    SegmentedCurvef single;
    ASSERT_TRUE(single.Build(SplineCurvef(2, points, 1, false, true), 1.0f));
    ASSERT_EQ(single.GetSampleQuantity(), 1);
    EXPECT_FALSE(single.GetTangent(0.5f, direction));
    EXPECT_EQ(direction, Vector3f(7, 7, 7));
    EXPECT_NEAR(single.GetPosition(0.25f).x, 0.25f, 1e-6f);
    EXPECT_NEAR(single.GetDistanceAt(Vector3f(0.3f, 0, 0), false), 0.3f, 1e-6f);
    EXPECT_NEAR(single.GetDistanceAtParameter(0.5f), 0.25f, 1e-6f);
    EXPECT_NEAR(single.GetParameterAt(0.25f), 0.5f, 1e-6f);
}

} // namespace SegmentedCurveTestLocal
