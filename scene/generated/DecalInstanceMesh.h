#pragma once
// Instances drawn as textured quads: camera-facing sprites (mode 0), streaks
// along the motion seen on screen with the current or the previous camera
// (modes 1 and 2), or quads stretched along the motion vector (mode 3). The
// texture may be an atlas of 1 to 4 cells a side, each instance naming its
// cell.
#include "scene/generated/InstanceMesh.h"

#include <cstdint>

namespace Ro3 {

class LTexture;

class DecalInstanceMesh : public InstanceMesh {
    RO3_DECLARE_RTTI
public:
    enum BillboardModes : int32_t { BM_SPRITE = 0, BM_STREAK = 1, BM_STREAK_PREVIOUS = 2, BM_MOTION_QUAD = 3 };

    // For loading.
    DecalInstanceMesh();
    // Buffers for count quads (four vertices, six indices each), the texture
    // on the mesh's effect; atlasDivisions is held to 1..4.
    DecalInstanceMesh(int32_t count, LTexture* texture, int32_t atlasDivisions);
    ~DecalInstanceMesh() override;

    void UpdateInstances(Camera* camera) override;

    FloatArray* GetSizes() const { return mSizes.Get(); }
    IntArray* GetFrames() const { return mFrames.Get(); }
    Vector3fArray* GetMotionVectors() const { return mMotionVectors.Get(); }
    void SetSizeScale(float scale) { mSizeScale = scale; }
    void SetBillboardMode(int32_t mode) { mBillboardMode = mode; }
    int32_t GetBillboardMode() const { return mBillboardMode; }
    void SetFadeNear(bool fadeNear) { mFadeNear = fadeNear; }
    void SetStreak(float factor, float maxStreak)
    {
        mStreakFactor = factor;
        mMaxStreak = maxStreak;
    }
    // 1 / frame time when that is positive, else 0.
    void SetInverseFrameTime(double inverse) { mInverseFrameTime = inverse; }
    int32_t GetAtlasDivisions() const { return mAtlasDivisions; }
    int32_t GetFrameCount() const { return mFrameCount; }
    float GetCellWidth() const { return mCellWidth; }
    float GetCellHeight() const { return mCellHeight; }
    const Transform& GetPreviousCamera() const { return mPreviousCamera; }
    // Quads drawn by the last rebuild.
    int32_t GetDrawnQuantity() const { return mDrawnQuantity; }

    // Record after the instance mesh: SizeScale, BillboardMode, FrameCount,
    // FadeNear, AtlasDivisions, CellWidth, CellHeight, then references to
    // the sizes, frames and motion vectors.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

protected:
    int32_t GetInstanceArrayQuantity() const override;

private:
    // A drawn quad: where it was written and which instance it shows.
    struct DrawnQuad {
        int32_t slot;
        int32_t instance;
    };

    // Quads the buffers hold.
    int32_t GetQuadCapacity() const;
    // Writes the corners of every drawn quad; false when the positions could
    // not be locked.
    bool WriteCorners(Camera* camera, int32_t count);
    void WriteAtlasCoordinates();
    void WriteColors(Camera* camera);

    float mSizeScale;
    int32_t mBillboardMode;
    int32_t mFrameCount;
    bool mFadeNear;
    float mStreakFactor;
    float mMaxStreak;
    int32_t mAtlasDivisions;
    float mCellWidth;
    float mCellHeight;
    double mInverseFrameTime;
    Transform mPreviousCamera;
    std::vector<DrawnQuad> mDrawn;
    int32_t mDrawnQuantity;
};

} // namespace Ro3
