/*
 * Ties an image to a rectangle of ground and converts between the two in both directions. Both
 * constructors first cache the picture's pixel pointer and sizes and then set the bounds, an order
 * that matters because the size of a pixel on the ground is derived from the image's width and
 * height. GetFeature goes from a ground point to a pixel value. The other direction starts with
 * BuildDistribution, which turns the first channel into a cumulative table; Sample then searches
 * that table with two random numbers, and ToWorld scales the resulting fractions to the bounds.
 */
#include "effects/ecomaps/FeatureMap.h"

#include "core/system/Log.h"
#include "scene/geometry/LockableGeometry.h"
#include "scene/geometry/VertexDeclaration.h"

#include <algorithm>
#include <cmath>

namespace Ro3 {

namespace {

// Whether a fraction is usable: in [0, 1], which also refuses NaN.
bool IsUnitFraction(float value)
{
    return value >= 0.0f && value <= 1.0f;
}

} // namespace

FeatureMap::FeatureMap(std::unique_ptr<Picture> image, const LockableGeometry& terrain) : mImage(std::move(image))
{
    ReadImage();
    float minX = 0.0f;
    float minZ = 0.0f;
    float maxX = 0.0f;
    float maxZ = 0.0f;
    // The bounds stay at 0 when the mesh has no vertices or its positions are not floats.
    // GetFeature then finds no x that is both at least 0 and below 0, so each query gives -1.
    VertexInterface* vertices = terrain.GetVertices();
    VertexAccess* access = vertices == nullptr
                               ? nullptr
                               : vertices->GetVertexAccess(VertexInterface::READ, VertexDeclaration::USAGE_POSITION, 0,
                                                           true);
    if (access != nullptr && (access->GetType() == VertexDeclaration::TYPE_FLOAT3 ||
                              access->GetType() == VertexDeclaration::TYPE_FLOAT4)) {
        // The smaller of the two counts is used, so the loop stays inside both the accessor and
        // the mesh.
        const int32_t count = std::min(access->GetQuantity(), vertices->GetVertexQuantity());
        for (int32_t v = 0; v < count; ++v) {
            const float* values = access->Get<float>(v);
            const Vector3f world = terrain.GetWorld().ApplyForward(Vector3f(values[0], values[1], values[2]));
            // The first vertex seeds the bounds. Starting from 0 instead would pull the origin
            // into them: terrain from x = 100 to 300 would end up with bounds of 0 to 300.
            if (v == 0) {
                minX = maxX = world.x;
                minZ = maxZ = world.z;
                continue;
            }
            minX = std::min(minX, world.x);
            maxX = std::max(maxX, world.x);
            minZ = std::min(minZ, world.z);
            maxZ = std::max(maxZ, world.z);
        }
    }
    if (vertices != nullptr)
        vertices->ReleaseVertexAccess(access);
    SetBounds(minX, minZ, maxX, maxZ);
}

// Takes the bounds unchecked. If a largest value is not above its smallest, no point passes the
// range test in GetFeature and the map answers -1 everywhere.
FeatureMap::FeatureMap(std::unique_ptr<Picture> image, float minX, float minZ, float maxX, float maxZ)
    : mImage(std::move(image))
{
    ReadImage();
    SetBounds(minX, minZ, maxX, maxZ);
}

FeatureMap::~FeatureMap() = default;

// Caches a raw pointer into the picture, which stays usable because mImage owns the picture for as
// long as the map lives. Without a picture the fields keep their initial zeros.
void FeatureMap::ReadImage()
{
    if (mImage == nullptr)
        return;
    mPixels = mImage->GetData();
    mWidth = mImage->GetWidth();
    mHeight = mImage->GetHeight();
    mBytesPerPixel = mImage->GetBytesPerPixel();
    // A picture without pixels behaves as an empty map: every query misses.
    if (mPixels == nullptr || mWidth <= 0 || mHeight <= 0 || mBytesPerPixel <= 0) {
        mPixels = nullptr;
        mWidth = 0;
        mHeight = 0;
        mBytesPerPixel = 0;
    }
}

// Derives the ground size of one pixel: 512 units across 256 pixels give a pixel size of 2 and an
// inverse of 0.5. An empty image leaves the pixel size at 0, and the inverse is then 0 too rather
// than a division by zero.
void FeatureMap::SetBounds(float minX, float minZ, float maxX, float maxZ)
{
    mMinX = minX;
    mMinZ = minZ;
    mMaxX = maxX;
    mMaxZ = maxZ;
    mExtentX = maxX - minX;
    mExtentZ = maxZ - minZ;
    mOriginX = minX;
    mOriginZ = minZ;
    if (mWidth > 0 && mHeight > 0) {
        mPixelSizeX = mExtentX / static_cast<float>(mWidth);
        mPixelSizeZ = mExtentZ / static_cast<float>(mHeight);
    }
    mInversePixelSizeX = mPixelSizeX != 0.0f ? 1.0f / mPixelSizeX : 0.0f;
    mInversePixelSizeZ = mPixelSizeZ != 0.0f ? 1.0f / mPixelSizeZ : 0.0f;
}

// Finds the byte in rows stored without padding: with 4 pixels a row and 3 bytes a pixel, channel
// 1 of column 1, row 2 is at (2 * 4 + 1) * 3 + 1 = 28. The sum is done in 64 bits so that a large
// image cannot overflow it. Nothing is checked here; callers must pass indices inside the image.
uint8_t FeatureMap::Pixel(int32_t i, int32_t j, int32_t channel) const
{
    const int64_t offset =
        (static_cast<int64_t>(j) * mWidth + i) * static_cast<int64_t>(mBytesPerPixel) + channel;
    return mPixels[offset];
}

int32_t FeatureMap::GetFeature(const Vector3f& position, bool interpolate, int32_t channel) const
{
    return GetFeature(Vector2f(position.x, position.z), interpolate, channel);
}

// Scales the point to pixel units and truncates: with x bounds of 0 to 100 and 50 columns, x = 25
// gives u = 12.5, which is column 12 with 0.5 left over for the blend.
int32_t FeatureMap::GetFeature(const Vector2f& point, bool interpolate, int32_t channel) const
{
    const float x = point.x;
    const float z = point.y;
    // Written as a negated test so that a NaN coordinate is refused too. Passing it also proves
    // that the extents are above 0, which the divisions below rely on.
    if (!(mMinX <= x && x < mMaxX && mMinZ <= z && z < mMaxZ))
        return -1;
    if (channel < 0 || channel >= mBytesPerPixel || mPixels == nullptr)
        return -1;
    const float u = (x - mMinX) / mExtentX * static_cast<float>(mWidth);
    const float v = (z - mMinZ) / mExtentZ * static_cast<float>(mHeight);
    // Rounding can carry a point just inside the largest bound onto the
    // pixel past the last; the range test is on the floats so that a value
    // beyond the integers cannot overflow the truncation.
    if (!(u >= 0.0f && v >= 0.0f && u < static_cast<float>(mWidth) && v < static_cast<float>(mHeight))) {
        LogError("FeatureMap::GetFeature() bad coords");
        return -1;
    }
    const int32_t i = static_cast<int32_t>(u);
    const int32_t j = static_cast<int32_t>(v);
    if (i < 0 || j < 0 || i >= mWidth || j >= mHeight) {
        LogError("FeatureMap::GetFeature() bad coords");
        return -1;
    }
    if (!interpolate)
        return Pixel(i, j, channel);
    const float p00 = Pixel(i, j, channel);
    const bool hasNextColumn = i < mWidth - 1;
    const bool hasNextRow = j < mHeight - 1;
    const float p10 = hasNextColumn ? Pixel(i + 1, j, channel) : p00;
    const float p11 = hasNextColumn && hasNextRow ? Pixel(i + 1, j + 1, channel) : p10;
    const float p01 = hasNextRow ? Pixel(i, j + 1, channel) : p00;
    // The leftovers are the blend weights. With p00 = 10, p10 = 30, p01 = 50, p11 = 70, fx = 0.5
    // and fz = 0.25, the rows give 20 and 60 and the result is 20 * 0.75 + 60 * 0.25 = 30; a
    // fractional result is truncated.
    const float fx = u - static_cast<float>(i);
    const float fz = v - static_cast<float>(j);
    const float nearRow = fx * p10 + (1.0f - fx) * p00;
    const float farRow = fx * p11 + (1.0f - fx) * p01;
    return static_cast<int32_t>(nearRow * (1.0f - fz) + fz * farRow);
}

// Must run before Sample. Each cumulative entry includes its own pixel, counted row by row:
// first-channel values 1, 3, 0, 4 sum to 8 and give probabilities 0.125, 0.375, 0, 0.5 and
// cumulative values 0.125, 0.5, 0.5, 1.
void FeatureMap::BuildDistribution()
{
    const int64_t count = static_cast<int64_t>(mWidth) * mHeight;
    mProbability.assign(static_cast<size_t>(count), 0.0f);
    mCumulative.assign(static_cast<size_t>(count), 0.0f);
    mTotal = 0;
    for (int64_t i = 0; i < count; ++i)
        mTotal += mPixels[i * mBytesPerPixel];
    // A first channel of 0 everywhere leaves nothing to draw from: the tables
    // stay 0 and Sample refuses, instead of filling them with 0 / 0.
    if (mTotal <= 0)
        return;
    const float total = static_cast<float>(mTotal);
    float running = 0.0f;
    for (int64_t i = 0; i < count; ++i) {
        const float value = mPixels[i * mBytesPerPixel];
        running += value;
        mCumulative[static_cast<size_t>(i)] = running / total;
        mProbability[static_cast<size_t>(i)] = value / total;
    }
}

// Searches the cumulative values of each row's first pixel, then interpolates towards the next
// row's. With four rows starting at 0.1, 0.3, 0.6, 0.8 and r = 0.5, the search ends on row 1; t =
// (0.5 - 0.3) / (0.6 - 0.3) + 1 = 1.67, and the fraction is 1.67 / 4 = 0.42.
void FeatureMap::SampleRow(float r, float& fraction, int32_t& index) const
{
    int32_t lo = 0;
    int32_t hi = mHeight - 1;
    if (mHeight != 1) {
        while (lo != hi) {
            const int32_t mid = (lo + hi) / 2;
            if (mCumulative[static_cast<size_t>(mid) * mWidth] < r) {
                // When lo and hi are neighbours, mid equals lo, and assigning lo = mid alone would
                // change nothing. Closing the range here is what ends the loop.
                if (lo == mid)
                    hi = lo;
                lo = mid;
            } else {
                if (hi == mid)
                    lo = hi;
                hi = mid;
            }
        }
    }
    const float a = mCumulative[static_cast<size_t>(lo) * mWidth];
    // The last row has no successor in the table, so the end of the distribution, 1, takes its
    // place.
    const float b = lo == mHeight - 1 ? 1.0f : mCumulative[static_cast<size_t>(lo + 1) * mWidth];
    float t = (r - a) / (b - a) + static_cast<float>(lo);
    if (t > static_cast<float>(mHeight))
        t = static_cast<float>(mHeight);
    fraction = t / static_cast<float>(mHeight);
    index = lo;
}

// Repeats the search inside one row, after squeezing r into the share of the table that the row
// covers. If the row starts at 0.3 and the next one at 0.6, r = 0.5 becomes the target 0.45; with
// row entries 0.3, 0.35, 0.5, 0.55 the search ends on column 1 and t is 0.1 / 0.15 + 1 = 1.67.
void FeatureMap::SampleColumn(float r, int32_t row, float& fraction, int32_t& index) const
{
    const size_t cells = mCumulative.size();
    const size_t first = static_cast<size_t>(row) * mWidth;
    const size_t last = first + mWidth - 1;
    const float b = last + 1 == cells ? 1.0f : mCumulative[last + 1];
    const float target = mCumulative[first] + (b - mCumulative[first]) * r;
    size_t lo = first;
    size_t hi = last;
    if (mWidth != 1) {
        while (lo != hi) {
            const size_t mid = (lo + hi) / 2;
            if (mCumulative[mid] < target) {
                if (lo == mid)
                    hi = lo;
                lo = mid;
            } else {
                if (hi == mid)
                    lo = hi;
                hi = mid;
            }
        }
    }
    const float f = mCumulative[lo];
    const float g = lo == cells - 1 ? 1.0f : mCumulative[lo + 1];
    // lo indexes the whole table, so the row's start is subtracted to get a column.
    index = static_cast<int32_t>(lo - first);
    float t = (target - f) / (g - f) + static_cast<float>(index);
    if (t > static_cast<float>(mWidth))
        t = static_cast<float>(mWidth);
    fraction = t / static_cast<float>(mWidth);
}

void FeatureMap::Sample(const Vector2f& random, Vector2f& fractions, int32_t* row, int32_t* column) const
{
    const size_t cells = static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight);
    // The size comparison catches a table that was not built. On this path row and column are left
    // unwritten.
    if (mTotal <= 0 || cells == 0 || mCumulative.size() != cells) {
        fractions = Vector2f(-1.0f, -1.0f);
        return;
    }
    float rowFraction = 0.0f;
    int32_t rowIndex = 0;
    SampleRow(random.x, rowFraction, rowIndex);
    float columnFraction = 0.0f;
    int32_t columnIndex = 0;
    SampleColumn(random.y, rowIndex, columnFraction, columnIndex);
    // The x random number chose the row and the y one the column; the pair is swapped here because
    // columns run along x and rows along z, as ToWorld expects.
    fractions = Vector2f(columnFraction, rowFraction);
    if (row != nullptr)
        *row = rowIndex;
    if (column != nullptr)
        *column = columnIndex;
}

bool FeatureMap::ToWorld(const Vector2f& fractions, Vector3f& position) const
{
    // Both fractions are tested before anything is written, so a refusal cannot leave half a
    // position behind.
    if (!IsUnitFraction(fractions.x) || !IsUnitFraction(fractions.y))
        return false;
    position.x = mMinX + (mMaxX - mMinX) * fractions.x;
    position.z = mMinZ + (mMaxZ - mMinZ) * fractions.y;
    return true;
}

// Callers must check the result: a refused sample leaves the position untouched, though row and
// column may already have been written.
bool FeatureMap::RandomPosition(const Vector2f& random, Vector3f& position, int32_t* row, int32_t* column) const
{
    Vector2f fractions;
    Sample(random, fractions, row, column);
    return ToWorld(fractions, position);
}

} // namespace Ro3
