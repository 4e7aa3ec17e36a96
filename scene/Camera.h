#pragma once
// A scene element that defines what is seen: a frame (location and the axes
// right R, up U and view direction D, the columns of the rotation), a view
// frustum, a viewport and the world culling planes derived from frame and
// frustum. The draw pass tests every element's world bound against the planes
// still active in the branch it draws (Culled); the renderers build their view
// and projection matrices from it. Planes follow the world transform, so a
// camera attached to a scene follows its parent.
// Abstract: no factory is registered under "Ro3.Camera".
#include "core/math/MathTypes.h"
#include "scene/Spatial.h"

#include <cstdint>

namespace Ro3 {

class Camera : public Spatial {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t MAX_PLANES = 32;
    // The six frustum planes come first; extra planes follow.
    enum : int32_t { PLANE_LEFT = 0, PLANE_RIGHT = 1, PLANE_BOTTOM = 2, PLANE_TOP = 3, PLANE_NEAR = 4, PLANE_FAR = 5 };
    static constexpr int32_t FRUSTUM_PLANES = 6;

    ~Camera() override;

    // ---- Frame (the local transform; the world frame follows at once)

    // The local translation and the rotation with columns R, U, D.
    void SetFrame(const Vector3f& location, const Vector3f& right, const Vector3f& up, const Vector3f& direction);
    void SetFrame(const Vector3f& location, const Matrix3f& axes);
    // The frame and the planes follow only with update.
    void SetLocation(const Vector3f& location, bool update = true);
    void SetAxes(const Vector3f& right, const Vector3f& up, const Vector3f& direction, bool update = true);
    void SetAxesMatrix(const Matrix3f& axes);
    // The element's world translation and matrix become the local frame.
    virtual void SetFrameFromSpatial(Spatial* element);

    Vector3f GetLocation() const { return GetLocal().GetTranslate(); }
    Vector3f GetWorldLocation() const { return GetWorld().GetTranslate(); }
    Vector3f GetWorldRight() const { return GetWorld().GetMatrix().GetColumn(0); }
    Vector3f GetWorldUp() const { return GetWorld().GetMatrix().GetColumn(1); }
    Vector3f GetWorldDirection() const { return GetWorld().GetMatrix().GetColumn(2); }
    // Row-major: the transposed world matrix, its product with the negated
    // world location in the last column, (0, 0, 0, 1) at the bottom.
    Matrix4f GetViewMatrix() const;

    // ---- Frustum and viewport

    void SetFrustum(float rMin, float rMax, float uMin, float uMax, float dMin, float dMax);
    // RMin, RMax, UMin, UMax, DMin, DMax.
    void SetFrustumArray(const float frustum[6]);
    void GetFrustum(float& rMin, float& rMax, float& uMin, float& uMax, float& dMin, float& dMax) const;
    float GetRMin() const { return mRMin; }
    float GetRMax() const { return mRMax; }
    float GetUMin() const { return mUMin; }
    float GetUMax() const { return mUMax; }
    float GetDMin() const { return mDMin; }
    float GetDMax() const { return mDMax; }

    // Fractions of the target, each clamped into [0, 1]; the renderers use it.
    void SetViewport(float left, float right, float top, float bottom);
    void GetViewport(float& left, float& right, float& top, float& bottom) const;
    // Pixels, stored as given; the renderers use it instead.
    void SetPixelViewport(float left, float right, float top, float bottom);
    void GetPixelViewport(float& left, float& right, float& top, float& bottom) const;
    bool UsesPixelViewport() const { return mUsePixelViewport; }

    // ---- Culling

    // Tests the bound against each plane still active, extra planes first,
    // then far, near, top, bottom, right, left: true (culled) as soon as it
    // lies outside one; a plane it lies entirely inside is cleared from the
    // plane state, so the element's subtree does not test it again. The draw
    // pass restores the plane state after each element. Inline: below a node
    // that lies inside every plane, no plane is left to test.
    bool Culled(const BoundingVolume& bound)
    {
        const uint32_t active = mPlaneState & GetPlaneMask();
        return active != 0 && CulledByPlanes(bound, active);
    }
    // True when every point lies outside one active plane (the near plane
    // left out on request); the plane state stays as it is.
    bool CulledPoints(const Vector3f* points, int32_t count, bool skipNear) const;
    // Bit i set: plane i still has to be tested in the current branch.
    uint32_t GetPlaneState() const { return mPlaneState; }
    void SetPlaneState(uint32_t planeState) { mPlaneState = planeState; }
    int32_t GetPlaneQuantity() const { return mPlaneQuantity; }
    // A plane is inside on its positive side: normal · p − constant ≥ 0.
    const Plane3f& GetPlane(int32_t index) const { return mWorldPlanes[index]; }
    // Adds an extra plane after those in use; false when all 32 are in use.
    bool PushPlane(const Plane3f& plane);
    // Drops the last extra plane; the six frustum planes stay. The quantity.
    virtual int32_t PopPlane();

    // ---- Matrices, update and the camera's own operations

    virtual Matrix4f GetProjectionMatrix() const = 0;
    virtual Matrix4f GetProjectionMatrixNegZ() const = 0;
    // A geometric update with the time elapsed since the last call (0 when
    // that is not positive): the camera's controllers receive elapsed time.
    virtual void Update(double appTime);
    virtual void UpdateTarget(double time);
    virtual void Reset();
    virtual float GetFovScale();
    // Recomputes what follows from the frustum.
    virtual void OnFrustumChange() = 0;
    // Recomputes the world culling planes from the world frame and the frustum.
    virtual void OnFrameChange() = 0;
    virtual void SetTypeName(const String& typeName);
    virtual String GetTypeName() const;
    virtual void SetActive(bool active);
    virtual bool IsActive() const;
    double GetLastUpdateTime() const { return mLastUpdateTime; }

    // ---- Spatial

    // The world data, then the planes: they follow every world update.
    void UpdateWorldData(double appTime) override;
    // A point at the camera's world location.
    void UpdateWorldBound() override;
    void UpdateState(GlobalStateStack* stacks, LightStack* lights) override;
    void Draw(Renderer* renderer, bool noCull) override;

    // ---- Object

    // Record after the Spatial part: DMin, DMax, UMin, UMax, RMin, RMax, the
    // four viewport fractions, the plane quantity (0 to 32) and per plane its
    // normal and constant. The pixel viewport, the type name and the active
    // flag are not stored.
    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

protected:
    // The defaults: frame at the origin looking along −Z with up +Y, frustum
    // (−0.5, 0.5, −0.5, 0.5, 1, 2), six planes, all planes active.
    Camera();

    void SetWorldPlane(int32_t index, const Plane3f& plane) { mWorldPlanes[index] = plane; }

private:
    // World from the parent and the new local frame, then the planes.
    void FrameChanged();
    // Bit i set for each plane in use.
    uint32_t GetPlaneMask() const
    {
        if (mPlaneQuantity >= MAX_PLANES)
            return 0xFFFFFFFFu;
        return mPlaneQuantity > 0 ? (1u << mPlaneQuantity) - 1u : 0u;
    }
    // Culled over the active planes given (a nonzero subset of the state).
    bool CulledByPlanes(const BoundingVolume& bound, uint32_t active);

    float mPortL, mPortR, mPortT, mPortB;
    float mPixelPortL, mPixelPortR, mPixelPortT, mPixelPortB;
    bool mUsePixelViewport;
    uint32_t mPlaneState;
    int32_t mPlaneQuantity;
    Plane3f mWorldPlanes[MAX_PLANES];
    float mRMin, mRMax, mUMin, mUMax, mDMin, mDMax;
    String mTypeName;
    bool mActive;
    double mLastUpdateTime;
};

} // namespace Ro3
