#pragma once
// An image laid over a track's terrain: pixel (0, 0) at the terrain's
// smallest x and z, the last pixel at its largest, so that every ground
// position has a pixel. The vegetation draws positions from the first
// channel as a density; the track reads its shadow and fog pictures by
// position through the point query.
#include "app/images/Picture.h"
#include "core/math/MathTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Ro3 {

class LockableGeometry;

// Anything that answers a byte value for a ground position; only the bounds
// are kept here.
class FeatureSource {
public:
    virtual ~FeatureSource() = default;
    // Passes (x, z) on to the point form.
    virtual int32_t GetFeature(const Vector3f& position, bool interpolate, int32_t channel) const = 0;
    // The byte value 0 to 255, or -1 outside the bounds or the channels.
    virtual int32_t GetFeature(const Vector2f& point, bool interpolate, int32_t channel) const = 0;

protected:
    float mMinX = 0.0f;
    float mMinZ = 0.0f;
    float mMaxX = 0.0f;
    float mMaxZ = 0.0f;
};

class FeatureMap : public FeatureSource {
public:
    // The bounds are the smallest and largest x and z of the terrain mesh's
    // vertices in world space (its world transform applied); a mesh without
    // readable positions gives empty bounds at the origin.
    FeatureMap(std::unique_ptr<Picture> image, const LockableGeometry& terrain);
    // Bounds given directly, for callers that know the ground's extent.
    FeatureMap(std::unique_ptr<Picture> image, float minX, float minZ, float maxX, float maxZ);
    ~FeatureMap() override;
    FeatureMap(const FeatureMap&) = delete;
    FeatureMap& operator=(const FeatureMap&) = delete;

    int32_t GetFeature(const Vector3f& position, bool interpolate, int32_t channel) const override;
    // Outside [smallest, largest) along either axis, or a channel the image
    // lacks: -1. With interpolation the four pixels around the point are
    // blended and the last column and row repeat their edge pixels.
    int32_t GetFeature(const Vector2f& point, bool interpolate, int32_t channel) const override;

    // (Re)builds the probability and cumulative tables from the first channel.
    void BuildDistribution();
    // Two binary searches over the cumulative table: the row by r0, then the
    // column within it by r1. The fractions are (column, row), in [0, 1] as a
    // rule; the indices are written when asked for. Without a usable table (not
    // built, or a first channel that sums to 0) the fractions are -1, which
    // ToWorld refuses.
    void Sample(const Vector2f& random, Vector2f& fractions, int32_t* row, int32_t* column) const;
    // False, leaving the position, when a fraction is outside [0, 1];
    // otherwise x and z are set and y is left alone.
    bool ToWorld(const Vector2f& fractions, Vector3f& position) const;
    bool RandomPosition(const Vector2f& random, Vector3f& position, int32_t* row = nullptr,
                        int32_t* column = nullptr) const;

    Vector2f GetOrigin() const { return Vector2f(mOriginX, mOriginZ); }
    Vector2f GetExtent() const { return Vector2f(mExtentX, mExtentZ); }
    Vector2f GetPixelSize() const { return Vector2f(mPixelSizeX, mPixelSizeZ); }
    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    int32_t GetBytesPerPixel() const { return mBytesPerPixel; }
    // Whether BuildDistribution found any weight to draw from.
    bool HasDistribution() const { return mTotal > 0; }
    const std::vector<float>& GetProbabilities() const { return mProbability; }
    const std::vector<float>& GetCumulative() const { return mCumulative; }

private:
    void ReadImage();
    void SetBounds(float minX, float minZ, float maxX, float maxZ);
    uint8_t Pixel(int32_t i, int32_t j, int32_t channel) const;
    void SampleRow(float r, float& fraction, int32_t& index) const;
    void SampleColumn(float r, int32_t row, float& fraction, int32_t& index) const;

    std::unique_ptr<Picture> mImage;
    const uint8_t* mPixels = nullptr;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mBytesPerPixel = 0;
    float mExtentX = 0.0f;
    float mExtentZ = 0.0f;
    float mOriginX = 0.0f;
    float mOriginZ = 0.0f;
    float mPixelSizeX = 0.0f;
    float mPixelSizeZ = 0.0f;
    float mInversePixelSizeX = 0.0f;
    float mInversePixelSizeZ = 0.0f;
    int64_t mTotal = 0;
    std::vector<float> mProbability;
    std::vector<float> mCumulative;
};

} // namespace Ro3
