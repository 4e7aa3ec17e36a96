#include "physics/GeometricSchapeP2.h"

#include "core/system/Log.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Ro3 {

namespace {
// Margins of a quarter of the shape's extent give 6 or 7 cells per axis; these
// caps only keep odd margins from asking for tables of gigabytes.
constexpr float kMaxCellsPerAxis = 1024.0f;
constexpr int64_t kMaxTableSize = int64_t(1) << 20;

// floor of a float as an int64, clamped to ±2^40: far beyond any table index,
// yet small enough that the index sum of three axes of up to 1024 cells cannot
// overflow.
int64_t FloorToIndex(float value)
{
    constexpr float kLimit = 1099511627776.0f;
    // Between the limits the floor is the truncation, one less for a negative
    // value with a fraction.
    if (value > -kLimit && value < kLimit) {
        const int64_t truncated = static_cast<int64_t>(value);
        return static_cast<float>(truncated) > value ? truncated - 1 : truncated;
    }
    if (value >= kLimit)
        return static_cast<int64_t>(kLimit);
    return -static_cast<int64_t>(kLimit);
}
} // namespace

GeometricSchapeP2::GeometricSchapeP2()
    : mBoundingRadius(0.0f), mInertia(), mEdgeSampleSteps(0, 8), mEdgeSampleCounts(0, 8), mProbeEdges(0, 16),
      mProbeVertices(0, 8), mInverseCellSize{0.0f, 0.0f, 0.0f}, mCellCounts{0, 0, 0}, mTableOrigin(0, 0, 0),
      mColBoxes(nullptr), mTableSize(0), mLocalBounds{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, mProbeReach(-1.0f),
      mClearBounds{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, mMostEdgeSamples(0)
{
}

GeometricSchapeP2::~GeometricSchapeP2()
{
    delete[] mColBoxes;
}

const PointContactP2* GeometricSchapeP2::GetTableRecord(int32_t index) const
{
    if (index < 0 || index >= mTableSize)
        return nullptr;
    return &mColBoxes[index];
}

int64_t GeometricSchapeP2::CellIndex(const Vector3f& point) const
{
    const int64_t x = FloorToIndex((point.x - mTableOrigin.x) * mInverseCellSize[0]);
    const int64_t y = FloorToIndex((point.y - mTableOrigin.y) * mInverseCellSize[1]);
    const int64_t z = FloorToIndex((point.z - mTableOrigin.z) * mInverseCellSize[2]);
    return x + mCellCounts[0] * (y + mCellCounts[1] * z);
}

void GeometricSchapeP2::Init(float marginX, float marginY, float marginZ)
{
    delete[] mColBoxes;
    mColBoxes = nullptr;
    mTableSize = 0;
    mCellCounts[0] = mCellCounts[1] = mCellCounts[2] = 0;
    mProbeVertices.SetQuantity(0);
    mProbeEdges.SetQuantity(0);
    mEdgeSampleCounts.SetQuantity(0);
    mEdgeSampleSteps.SetQuantity(0);

    Matrix3f identity;
    identity.MakeIdentity();
    float bounds[6];
    ComputeBounds(Vector3f(0.0f, 0.0f, 0.0f), identity, bounds);
    float extent = 0.0f;
    for (int i = 0; i < 6; ++i) {
        mLocalBounds[i] = bounds[i];
        extent = std::max(extent, std::fabs(bounds[i]));
    }
    // IsInside may differ from the box test by a rounding step near the
    // surface; this room keeps every such point on the tested side.
    const float clearance = 1.0e-3f + 1.0e-6f * extent;
    for (int i = 0; i < 3; ++i) {
        mClearBounds[i] = bounds[i] - clearance;
        mClearBounds[i + 3] = bounds[i + 3] + clearance;
    }
    mProbeReach = -1.0f;
    mMostEdgeSamples = 0;
    const float margins[3] = {marginX, marginY, marginZ};
    float cellSize[3];
    bool usable = true;
    for (int axis = 0; axis < 3; ++axis) {
        const float minimum = bounds[axis] - margins[axis];
        const float maximum = bounds[axis + 3] + margins[axis];
        mTableOrigin[axis] = minimum;
        const float extent = maximum - minimum;
        const float cells = std::ceil(extent / margins[axis]);
        if (!(cells >= 1.0f && cells <= kMaxCellsPerAxis)) {
            usable = false;
            break;
        }
        mCellCounts[axis] = static_cast<int32_t>(cells);
        cellSize[axis] = extent / static_cast<float>(mCellCounts[axis]);
        mInverseCellSize[axis] = 1.0f / cellSize[axis];
    }
    if (usable && static_cast<int64_t>(mCellCounts[0]) * mCellCounts[1] * mCellCounts[2] > kMaxTableSize)
        usable = false;
    if (!usable) {
        LogError("GeometricSchapeP2::Init: margins %f, %f, %f give no usable contact table", marginX, marginY,
                 marginZ);
        mCellCounts[0] = mCellCounts[1] = mCellCounts[2] = 0;
    } else {
        mTableSize = mCellCounts[0] * mCellCounts[1] * mCellCounts[2];
        mColBoxes = new PointContactP2[mTableSize];
        for (int32_t i = 0; i < mTableSize; ++i)
            mColBoxes[i] = PointContactP2{false, Vector3f(0, 0, 0), Vector3f(0, 0, 0), -FLT_MAX, 0};
        for (int32_t iz = 0; iz < mCellCounts[2]; ++iz) {
            for (int32_t iy = 0; iy < mCellCounts[1]; ++iy) {
                for (int32_t ix = 0; ix < mCellCounts[0]; ++ix) {
                    const Vector3f centre(mTableOrigin.x + (static_cast<float>(ix) + 0.5f) * cellSize[0],
                                          mTableOrigin.y + (static_cast<float>(iy) + 0.5f) * cellSize[1],
                                          mTableOrigin.z + (static_cast<float>(iz) + 0.5f) * cellSize[2]);
                    const int64_t index = CellIndex(centre);
                    // Rounding far from the origin can move a centre into the next
                    // cell; that record is left as it is rather than written past
                    // the table.
                    if (index < 0 || index >= mTableSize) {
                        LogError("GeometricSchapeP2: Init -> mColBoxes out of memory access!");
                        continue;
                    }
                    GetPointInfo(centre, mColBoxes[index]);
                }
            }
        }
    }

    BuildProbeMesh(mProbeVertices, mProbeEdges);
    // Orientations drift up to a few percent from a rotation before they are
    // straightened again; a quarter more reach covers that and the rounding.
    float reach = 0.0f;
    for (const Vector3f& vertex : mProbeVertices)
        reach = std::max(reach, vertex.Length());
    mProbeReach = reach * 1.25f + 1.0e-3f;
    const int32_t edgeCount = mProbeEdges.GetQuantity() / 2;
    for (int32_t e = 0; e < edgeCount; ++e) {
        const int32_t first = mProbeEdges[2 * e];
        const int32_t second = mProbeEdges[2 * e + 1];
        const int32_t vertexCount = mProbeVertices.GetQuantity();
        int32_t samples = 0;
        if (first >= 0 && first < vertexCount && second >= 0 && second < vertexCount) {
            const float length = (mProbeVertices[first] - mProbeVertices[second]).Length();
            const float quotient = std::floor(length / 0.1f);
            samples = quotient >= 0.0f && quotient < 1.0e6f ? static_cast<int32_t>(quotient) : 0;
        }
        mEdgeSampleCounts.Append(samples);
        mMostEdgeSamples = std::max(mMostEdgeSamples, samples);
        mEdgeSampleSteps.Append(1.0f / static_cast<float>(samples + 1));
    }
}

bool GeometricSchapeP2::GetPointInfo2(const Vector3f& point, PointContactP2& out) const
{
    if (!IsInside(point))
        return false;
    const int64_t index = CellIndex(point);
    if (index < 0 || index >= mTableSize) {
        LogError("GeometricSchapeP2: GetPointInfo2 -> mColBoxes out of memory access!");
        return false;
    }
    const PointContactP2& record = mColBoxes[index];
    out = record;
    out.depth = record.depth + out.normal.Dot(record.point - point);
    out.hit = out.depth > 0.0f;
    out.point = point;
    return true;
}

} // namespace Ro3
