#pragma once
// Many small copies (instances) of one shape drawn with one call: per-instance
// arrays (position, rotation, colour parameter, opacity) that the owner fills,
// turned into vertices for the current camera each time the mesh is drawn.
// Abstract: the quad and the copied-mesh forms derive from it.
#include "core/containers/Array.h"
#include "core/math/MathTypes.h"
#include "scene/Transform.h"
#include "scene/geometry/LMesh.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class Camera;

// What an owner attached as an instance mesh's first controller implements
// to hear of the camera in the pre-draw pass (the particle systems do).
class InstanceCameraHook {
public:
    virtual ~InstanceCameraHook() = default;
    virtual void OnInstanceCamera(Camera* camera) = 0;
};

class InstanceMesh : public LMesh {
    RO3_DECLARE_RTTI
public:
    // Instance counts above this are refused (a stored count is checked
    // against it before anything is sized).
    static constexpr int32_t MAX_INSTANCES = 1 << 20;

    ~InstanceMesh() override;

    // Ignored above MaxQuantity (or below 0); otherwise the count drawn: the
    // first entries of the arrays, which keep their full size.
    virtual void SetActiveQuantity(int32_t quantity);
    virtual void SetTime(double time) { mTime = time; }
    // Rebuilds the vertices for the camera; once per draw.
    virtual void UpdateInstances(Camera* camera) = 0;
    // Fills SortedIndices with the active instances: index order (mode 0)
    // or back to front in buckets of 0.1 units up to 100 units (mode 1).
    virtual void SortInstances(Camera* camera);

    // The pre-draw of the element, then the camera hook of the first
    // controller when it has one.
    void PreDraw(Camera* camera) override;
    void Bind(Renderer* renderer, SoundRenderer* soundRenderer) override;
    // UpdateInstances with the renderer's camera, then drawn as a lockable mesh.
    void Draw(Renderer* renderer, bool noCull) override;
    // Fitted to the first ActiveQuantity positions.
    void UpdateModelBound() override;

    void SetNearFade(float start, float end)
    {
        mNearFadeStart = start;
        mNearFadeEnd = end;
    }
    void SetFarFade(float start, float end)
    {
        mFarFadeStart = start;
        mFarFadeEnd = end;
    }
    void SetColorRange(const Vector3f& start, const Vector3f& end)
    {
        mStartColor = start;
        mEndColor = end;
    }
    void SetSortMode(int32_t mode) { mSortMode = mode; }

    Vector3fArray* GetPositions() const { return mPositions.Get(); }
    Matrix3fArray* GetRotations() const { return mRotations.Get(); }
    FloatArray* GetColorParameters() const { return mColorParameters.Get(); }
    FloatArray* GetAlphas() const { return mAlphas.Get(); }
    int32_t GetActiveQuantity() const { return mActiveQuantity; }
    int32_t GetMaxQuantity() const { return mMaxQuantity; }
    double GetTime() const { return mTime; }
    int32_t GetSortMode() const { return mSortMode; }
    const std::vector<int32_t>& GetSortedIndices() const { return mSortedIndices; }
    // 1 for an instance the last rebuild did not draw.
    const std::vector<uint8_t>& GetHidden() const { return mHidden; }
    Renderer* GetBoundRenderer() const { return mBoundRenderer; }

    // step(a, x, b): (x - a) / (b - a) held to [0, 1]; with a equal to b, 1
    // from b on and 0 below it.
    static float FadeStep(float start, float value, float end);

    // Record after the lockable mesh: ActiveQuantity, MaxQuantity, the four
    // fade distances, EndColor, StartColor, then references to the
    // positions, rotations, colour parameters and opacities. A stored count
    // that the arrays or buffers cannot hold is brought down to what they
    // hold when linking.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

protected:
    // For loading: no arrays, near fade 1 to 2, far fade 1000 to 1001.
    InstanceMesh();
    // Arrays of count entries: positions zero, rotations identity, colour
    // parameters and opacities 1; near fade 0 to 0, far fade 1000 to 1000.
    explicit InstanceMesh(int32_t count);

    // The smallest quantity of the per-instance arrays: instances at or
    // past it are never read (a loaded file may leave the arrays uneven).
    virtual int32_t GetInstanceArrayQuantity() const;
    // The record both instance forms add after this one: SizeScale,
    // BillboardMode, FrameCount, FadeNear, three words of their own, then
    // three array references (sizes, frames, motion vectors) for Link.
    struct RecordTail {
        float sizeScale = 1.0f;
        int32_t billboardMode = 0;
        int32_t frameCount = 1;
        bool fadeNear = false;
        int32_t word = 1;
        float first = 1.0f;
        float second = 1.0f;
    };
    static void LoadTail(Stream& stream, StreamLink& link, RecordTail& tail);
    void SaveTail(Stream& stream, const RecordTail& tail);
    void LinkTail(Stream& stream, StreamLink& link);
    void RegisterTail(Stream& stream, const char* referenceText);
    static constexpr int32_t TAIL_DISK_BYTES = 37;

    // The colour of instance j at distance dist from the camera, before
    // packing (the branch without near fade unless fadeNear).
    ColorRGBA ComputeColor(int32_t j, float dist, bool fadeNear) const;

    int32_t mActiveQuantity;
    int32_t mMaxQuantity;
    float mNearFadeStart;
    float mNearFadeEnd;
    float mFarFadeStart;
    float mFarFadeEnd;
    Vector3f mEndColor;
    Vector3f mStartColor;
    double mTime;
    int32_t mSortMode;
    std::vector<int32_t> mSortedIndices;
    std::vector<uint8_t> mHidden;
    // Per instance, for the forms that read them: motion since the previous
    // frame, size and atlas frame.
    Ptr<Vector3fArray> mMotionVectors;
    Ptr<FloatArray> mSizes;
    Ptr<IntArray> mFrames;

private:
    Ptr<Vector3fArray> mPositions;
    Ptr<Matrix3fArray> mRotations;
    Ptr<FloatArray> mColorParameters;
    Ptr<FloatArray> mAlphas;
    Renderer* mBoundRenderer;
};

// A new shared array of count entries, each set to value, saved with its
// owner (not named as an outside reference).
template <class A, class T> A* FilledArray(int32_t count, const T& value)
{
    count = count > 0 ? count : 0;
    T* elements = new T[static_cast<size_t>(count)];
    for (int32_t i = 0; i < count; ++i)
        elements[i] = value;
    return new A(count, elements, 0);
}

} // namespace Ro3
