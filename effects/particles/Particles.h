#pragma once
// A triangle mesh that shows a set of points as textured quads, rebuilt for the
// camera each time it is drawn: four vertices and two triangles a particle.
// Each particle has a position, a size, an alpha, a colour-ramp value and a
// texture frame; a second point per particle gives an axis (axis billboards)
// or a reference position (quads stretched along the particle's motion on the
// screen). Modes: 0 camera-facing, 1 stretched by the motion seen with the
// current camera, 2 stretched by the motion since the previous camera, 3 axis
// billboards; any other mode builds no quads.
//
// Record after the triangle-mesh part: size scale (float), active count
// (int32), references to the positions, the sizes and the attached effect.
#include "core/objects/Ptr.h"
#include "core/scene/SharedArray.h"
#include "render/Effect.h"
#include "scene/geometry/TriMesh.h"

#include <cstdint>

namespace Ro3 {

class Camera;

class Particles : public TriMesh {
    RO3_DECLARE_RTTI
public:
    enum : int32_t { MODE_FACING = 0, MODE_STRETCHED = 1, MODE_STRETCHED_PREVIOUS = 2, MODE_AXIS = 3 };
    // Loaded records may ask for no more particles than this.
    static constexpr int32_t MAX_PARTICLES = 1 << 20;

    // For loading.
    Particles();
    // Takes the positions and sizes (one per particle); every particle active.
    Particles(Vector3fArray* positions, FloatArray* sizes);
    ~Particles() override;

    // Rebuilds the quads for the renderer's camera.
    void Draw(Renderer* renderer, bool noCull) override;
    void AttachEffect(Effect* effect) override;
    void SetName(const String& name) override;

    // Writes the quads, colours and texture frames for the camera and keeps its
    // frame as the previous camera.
    void GenerateQuads(const Camera& camera);

    Vector3fArray* GetPositions() const { return mPositions.Get(); }
    FloatArray* GetSizes() const { return mSizes.Get(); }
    void SetSecondPoints(Vector3fArray* points) { mSecondPoints = points; }
    void SetAlphas(FloatArray* alphas) { mAlphas = alphas; }
    void SetRamps(FloatArray* ramps) { mRamps = ramps; }
    void SetFrames(IntArray* frames) { mFrames = frames; }
    Vector2fArray* GetTextureCoordinates() const { return mTextureCoordinates.Get(); }
    void SetTextureCoordinates(Vector2fArray* coordinates) { mTextureCoordinates = coordinates; }
    ColorRGBAArray* GetColors() const { return mColors.Get(); }
    Effect* GetParticleEffect() const { return mEffect.Get(); }
    void SetMode(int32_t mode) { mMode = mode; }
    void SetSizeScale(float scale) { mSizeScale = scale; }
    float GetSizeScale() const { return mSizeScale; }
    void SetActiveCount(int32_t count) { mActiveCount = count; }
    int32_t GetActiveCount() const { return mActiveCount; }
    void SetColorRamp(const ColorRGB& a, const ColorRGB& b) { mColorA = a, mColorB = b; }
    void SetPremultiply(bool premultiply) { mPremultiply = premultiply; }
    void SetStretchFactor(float factor) { mStretchFactor = factor; }
    void SetFrameLayout(int32_t perRow, float width, float height)
    {
        mFramesPerRow = perRow, mFrameWidth = width, mFrameHeight = height;
    }
    // Indices written by the last build (6 a quad).
    int32_t GetBuiltIndexCount() const { return mBuiltIndices; }

    Object* GetObjectByName(const String& name) override;
    void GetAllObjectsByName(const String& name, Array<Object*>& objects) override;
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetDiskUsed(const Stream& stream) const override;
    void BreakLinks() override;

private:
    struct CameraFrame {
        Vector3f right{1, 0, 0};
        Vector3f up{0, 1, 0};
        Vector3f direction{0, 0, -1};
        Vector3f location{0, 0, 0};
        float frustum[6] = {-1, 1, -1, 1, 1, 2};
        bool valid = false;
    };

    // The particles a build shows: the active count held to the arrays.
    int32_t Shown() const;
    // Sizes the vertex, index and colour arrays for n particles.
    void Reserve(int32_t count);
    void WriteFrames(int32_t count);
    void WriteColors(int32_t count);
    int32_t WriteStretched(int32_t count, const Matrix3f& inverse, const Vector3f& origin, const CameraFrame& now,
                           const CameraFrame& reference, bool previous);

    Ptr<Vector3fArray> mPositions;
    Ptr<Vector3fArray> mSecondPoints;
    Ptr<FloatArray> mAlphas;
    Ptr<FloatArray> mSizes;
    Ptr<FloatArray> mRamps;
    Ptr<IntArray> mFrames;
    Ptr<Vector2fArray> mTextureCoordinates;
    Ptr<ColorRGBAArray> mColors;
    float mSizeScale;
    int32_t mMode;
    int32_t mActiveCount;
    ColorRGB mColorA;
    ColorRGB mColorB;
    bool mPremultiply;
    Ptr<Effect> mEffect;
    CameraFrame mPrevious;
    float mStretchFactor;
    int32_t mFramesPerRow;
    float mFrameWidth;
    float mFrameHeight;
    int32_t mBuiltIndices;
};

} // namespace Ro3
