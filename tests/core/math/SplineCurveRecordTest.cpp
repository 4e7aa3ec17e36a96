/*
 * Saves spline curves to byte records, compares them with records assembled by hand, and loads
 * them back. The helpers run a curve through a StreamBuffer in either direction, while Record lays
 * out a float record independently of the Save code, so a mistake shared by Save and Load still
 * shows. Later cases feed damaged records to Load and expect a logged refusal that leaves the
 * target curve untouched.
 */
#include "core/math/SplineCurve.h"
#include "core/streams/StreamBuffer.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <memory>
#include <vector>

namespace SplineCurveRecordTestLocal {

using namespace Ro3;

namespace {

// The buffer is opened with exactly the size the curve announces. A size that is too small shows
// up as an overrun, and one that is too large leaves the position short of the end. The saved
// array passes to the unique_ptr, which frees it once the bytes are copied into the vector.
template <class Real> std::vector<uint8_t> SaveRecord(const SplineCurve<Real>& curve)
{
    StreamBuffer stream;
    EXPECT_TRUE(stream.BeginSave(curve.GetDiskUsed()));
    curve.Save(stream);
    EXPECT_FALSE(stream.HasOverrun());
    EXPECT_EQ(stream.GetPosition(), stream.GetEnd()); // the disk size is exact
    int32_t size = 0;
    std::unique_ptr<uint8_t[]> bytes(stream.TakeSavedBuffer(size));
    return std::vector<uint8_t>(bytes.get(), bytes.get() + size);
}

// Gives Load a valid curve to overwrite. Its 3 points and degree 2 are also what the refusal test
// looks for to prove that a failed load changed nothing, so change them together.
template <class Real> SplineCurve<Real> Placeholder()
{
    const Vector3<Real> points[3] = {Vector3<Real>(0, 0, 0), Vector3<Real>(1, 0, 0), Vector3<Real>(2, 0, 0)};
    return SplineCurve<Real>(3, points, 2, false, false);
}

// The consumed count is written whether or not the load succeeds.
template <class Real> bool LoadRecord(const std::vector<uint8_t>& bytes, SplineCurve<Real>& curve, int32_t* consumed = nullptr)
{
    StreamBuffer stream;
    stream.BeginLoad(bytes.data(), static_cast<int32_t>(bytes.size()));
    const bool loaded = curve.Load(stream);
    if (consumed)
        *consumed = stream.GetPosition();
    return loaded;
}

void Append4(std::vector<uint8_t>& bytes, uint32_t value)
{
    // The lowest byte goes first, so 2 becomes 2, 0, 0, 0.
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void AppendFloat(std::vector<uint8_t>& bytes, float value)
{
    // The bit pattern is copied rather than the value converted, so FLT_MAX and fractions reach
    // the record unchanged.
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    Append4(bytes, bits);
}

// A record header and its points, as a writer elsewhere would lay it out.
std::vector<uint8_t> Record(int32_t count, int32_t degree, bool loop, bool open, bool uniform,
                            const std::vector<float>& values)
{
    // The header takes 4 + 4 + 3 = 11 bytes, followed by point coordinates and then knot values.
    // Nothing here checks the values against the count or degree, which lets the refusal cases
    // build inconsistent records.
    std::vector<uint8_t> bytes;
    Append4(bytes, static_cast<uint32_t>(count));
    Append4(bytes, static_cast<uint32_t>(degree));
    bytes.push_back(loop ? 1 : 0);
    bytes.push_back(open ? 1 : 0);
    bytes.push_back(uniform ? 1 : 0);
    for (float value : values)
        AppendFloat(bytes, value);
    return bytes;
}

} // namespace

TEST(SplineCurveRecord, ExactBytesOfAStraightCurve)
{
    const Vector3f points[2] = {Vector3f(0, 0, 0), Vector3f(10, 0, 0)};
    const SplineCurvef curve(2, points, 1, false, true);
    // A float record holds n - d + 1 knot values after its points: here 2, giving 11 + 24 + 8 = 43
    // bytes. The constant 15 is the header plus one of those knots.
    EXPECT_EQ(curve.GetDiskUsed(), 15 + 12 * 2 + 4 * (2 - 1));
    // A uniform curve stores largest floats in place of knots.
    const std::vector<uint8_t> expected = Record(2, 1, false, true, true, {0, 0, 0, 10, 0, 0, FLT_MAX, FLT_MAX});
    EXPECT_EQ(SaveRecord(curve), expected);

    const Vector3d pointsd[2] = {Vector3d(0, 0, 0), Vector3d(10, 0, 0)};
    const SplineCurved curved(2, pointsd, 1, false, true);
    // Doubles widen the points and knots but not the header, so the constant becomes 11 + 8 = 19
    // and the total 75 bytes.
    EXPECT_EQ(curved.GetDiskUsed(), 19 + 24 * 2 + 8 * (2 - 1));
    EXPECT_EQ(SaveRecord(curved).size(), 19u + 48u + 8u);
}

TEST(SplineCurveRecord, RoundTripsUniformCurvesInBothTwins)
{
    struct Case {
        bool loop;
        bool open;
        int degree;
    };
    // The four rows cover each pairing of loop and open.
    const Case cases[] = {{false, true, 3}, {true, false, 3}, {true, true, 2}, {false, false, 1}};
    const Vector3d pointsd[5] = {Vector3d(0, 0, 0), Vector3d(1, 3, 0), Vector3d(2, -1, 1), Vector3d(4, 0, 2),
                                 Vector3d(5, 2, -1)};
    Vector3f pointsf[5];
    for (int i = 0; i < 5; ++i)
        pointsf[i] = Vector3f(float(pointsd[i].x), float(pointsd[i].y), float(pointsd[i].z));
    for (const Case& c : cases) {
        const SplineCurvef curvef(5, pointsf, c.degree, c.loop, c.open);
        SplineCurvef loadedf = Placeholder<float>();
        ASSERT_TRUE(LoadRecord(SaveRecord(curvef), loadedf));
        const SplineCurved curved(5, pointsd, c.degree, c.loop, c.open);
        SplineCurved loadedd = Placeholder<double>();
        ASSERT_TRUE(LoadRecord(SaveRecord(curved), loadedd));
        EXPECT_EQ(loadedf.GetReplicaQuantity(), curvef.GetReplicaQuantity());
        EXPECT_EQ(loadedf.IsLoop(), c.loop);
        EXPECT_EQ(loadedd.IsOpen(), c.open);
        EXPECT_EQ(loadedd.GetDegree(), c.degree);
        for (double t : {0.0, 0.3, 0.77, 1.0}) {
            // Equality is exact because the points keep their bits and a uniform curve's knots
            // follow from its count, degree and flags, not from the stored fillers.
            EXPECT_EQ(loadedf.Position(float(t)), curvef.Position(float(t)));
            EXPECT_EQ(loadedd.Position(t), curved.Position(t));
        }
    }
}

TEST(SplineCurveRecord, NonUniformCurveKeepsItsKnotsUntilCopied)
{
    const Vector3f points[5] = {Vector3f(0, 0, 0), Vector3f(1, 2, 0), Vector3f(3, 1, 0), Vector3f(4, 4, 0),
                                Vector3f(6, 0, 0)};
    const float knots[2] = {0.2f, 0.3f};
    std::unique_ptr<SplineCurvef> stored(SplineCurvef::CreateNonUniform(5, points, 2, false, knots));
    // Five points of degree 2 leave 5 - 2 - 1 = 2 interior knots but 5 - 2 + 1 = 4 knot slots in
    // the record, so the last two are filled with largest floats.
    const std::vector<uint8_t> bytes = SaveRecord(*stored);
    // Knot access 0 … 3: the two interior knots, then two largest floats.
    EXPECT_EQ(bytes, Record(5, 2, false, true, false,
                            {0, 0, 0, 1, 2, 0, 3, 1, 0, 4, 4, 0, 6, 0, 0, 0.2f, 0.3f, FLT_MAX, FLT_MAX}));

    SplineCurvef loaded = Placeholder<float>();
    ASSERT_TRUE(LoadRecord(bytes, loaded));
    EXPECT_FALSE(loaded.IsUniform());
    EXPECT_EQ(loaded.GetKnot(1), 0.3f);
    EXPECT_EQ(loaded.Position(0.25f), stored->Position(0.25f));

    // The copy that a segmented curve keeps has uniform knots, and so has what it saves.
    const SplineCurvef copy(loaded);
    // Copying drops the stored knots, so the same five points now save with the uniform flag set
    // and four fillers.
    EXPECT_TRUE(copy.IsUniform());
    EXPECT_EQ(SaveRecord(copy), Record(5, 2, false, true, true,
                                       {0, 0, 0, 1, 2, 0, 3, 1, 0, 4, 4, 0, 6, 0, 0, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX}));

    // A closed non-uniform record carries one replica.
    std::vector<uint8_t> closed = Record(4, 2, true, true, false, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0.4f, 0.6f, FLT_MAX});
    SplineCurvef loop = Placeholder<float>();
    ASSERT_TRUE(LoadRecord(closed, loop));
    // One replica raises four points to five basis functions, hence two interior knots at degree
    // 2. The record still has only 4 - 2 + 1 = 3 slots, since its size goes by the points without
    // the replica.
    EXPECT_EQ(loop.GetReplicaQuantity(), 1);
    EXPECT_EQ(loop.GetKnot(1), 0.6f);
    EXPECT_EQ(loop.Position(1.0f), Vector3f(0, 0, 0));
}

TEST(SplineCurveRecord, RefusesRecordsThatWouldDivideByZeroOrOverrun)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const wchar_t* message;
    };
    // This is a well-formed payload for two points of degree 1, reused where only the header is
    // meant to be wrong.
    std::vector<float> twoPoints = {0, 0, 0, 1, 1, 1, FLT_MAX, FLT_MAX};
    std::vector<uint8_t> truncated = Record(2, 1, false, true, true, twoPoints);
    truncated.resize(truncated.size() - 1);
    // Each message is a fragment that must occur in the log, so the refusal has to come for the
    // expected reason. The degree 17 row supplies all 40 * 3 + 24 floats, so a short record cannot
    // be what stops it. The huge count times 12 bytes per point exceeds 32 bits, so a size
    // computed in that width would wrap.
    const Case cases[] = {
        // m = n + r must exceed d: 2 points cannot carry degree 2 on an open basis.
        {"degree equal to the count", Record(2, 2, false, true, true, {0, 0, 0, 1, 1, 1, FLT_MAX}),
         L"SplineCurve::Load: degree 2 refused for 2 control points"},
        {"degree above the count", Record(2, 5, false, true, true, {0, 0, 0, 1, 1, 1}),
         L"SplineCurve::Load: degree 5 refused"},
        {"degree 0", Record(2, 0, false, true, true, {0, 0, 0, 1, 1, 1, FLT_MAX, FLT_MAX, FLT_MAX}),
         L"SplineCurve::Load: degree 0 refused"},
        {"negative degree", Record(2, -1, false, true, true, twoPoints), L"SplineCurve::Load: degree -1 refused"},
        {"non-uniform with too few points", Record(2, 2, false, true, false, {0, 0, 0, 1, 1, 1, FLT_MAX}),
         L"SplineCurve::Load: degree 2 refused"},
        {"no points", Record(0, 1, false, true, true, {}), L"SplineCurve::Load: control point count 0 refused"},
        {"negative count", Record(-4, 1, false, true, true, {}), L"SplineCurve::Load: control point count -4"},
        {"huge count", Record(0x7fffffff, 1, false, true, true, twoPoints), L"SplineCurve::Load: control point count"},
        {"count past the end", Record(1000, 1, false, true, true, twoPoints), L"1000 control points need"},
        {"truncated knots", truncated, L"control points need"},
        {"truncated header", std::vector<uint8_t>{2, 0, 0, 0, 1, 0}, L"record header runs past the end"},
        {"stored knots out of order",
         Record(5, 2, false, true, false, {0, 0, 0, 1, 2, 0, 3, 1, 0, 4, 4, 0, 6, 0, 0, 0.3f, 0.2f, FLT_MAX, FLT_MAX}),
         L"SplineBasis::Create: stored knot 1 (0.2) is out of order"},
        {"degree above the limit", Record(40, 17, false, true, true, std::vector<float>(40 * 3 + 24, 0.0f)),
         L"SplineCurve::Load: degree 17 refused"},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case keeps a message from an earlier record from satisfying a
        // later check.
        LogCapture log;
        SplineCurvef curve = Placeholder<float>();
        EXPECT_FALSE(LoadRecord(c.bytes, curve)) << c.name;
        EXPECT_TRUE(log.Contains(c.message)) << c.name;
        // The curve is left as it was.
        EXPECT_EQ(curve.GetControlPointQuantity(), 3) << c.name;
        EXPECT_EQ(curve.GetDegree(), 2) << c.name;
        EXPECT_TRUE(curve.IsValid()) << c.name;
    }
}

TEST(SplineCurveRecord, PeriodicCurveWithFewerPointsThanItsDegreeStoresNoKnots)
{
    // A closed periodic cubic over two points: replicas carry it to five points,
    // and the record holds no knot values at all.
    const Vector3f points[2] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0)};
    // Two points plus three replicas make five basis functions, enough for degree 3. The knot slot
    // count goes by the two points alone: 2 - 3 + 1 = 0.
    const SplineCurvef curve(2, points, 3, true, false);
    ASSERT_TRUE(curve.IsValid());
    EXPECT_EQ(curve.GetReplicaQuantity(), 3);
    const std::vector<uint8_t> bytes = SaveRecord(curve);
    EXPECT_EQ(bytes.size(), 11u + 24u);
    SplineCurvef loaded = Placeholder<float>();
    int32_t consumed = 0;
    ASSERT_TRUE(LoadRecord(bytes, loaded, &consumed));
    // The load must stop after the 11 header bytes and 24 point bytes, or whatever follows in a
    // stream would be read from the wrong place.
    EXPECT_EQ(consumed, 35);
    EXPECT_EQ(loaded.Position(0.4f), curve.Position(0.4f));
}

} // namespace SplineCurveRecordTestLocal
