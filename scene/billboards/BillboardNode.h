#pragma once
// Nodes that follow the camera. A billboard node turns its subtree about its
// model up axis so that it faces the camera (trees, flags, spectators drawn
// as sprites). A scaling billboard node also scales itself so that it never
// looks smaller on screen than one unit of its model space across the unit
// screen square, and draws nothing beyond a distance (markers and signs).
#include "core/objects/Ptr.h"
#include "scene/Camera.h"
#include "scene/Node.h"

namespace Ro3 {

class BillboardNode : public Node {
    RO3_DECLARE_RTTI
public:
    // The stream factory: no camera, one slot, grow step 1. The camera is set
    // in code and never stored: the record is the node's.
    explicit BillboardNode(Camera* camera = nullptr, int32_t capacity = 1, int32_t growStep = 1);
    ~BillboardNode() override;

    Camera* GetBillboardCamera() const { return mCamera.Get(); }
    void SetBillboardCamera(Camera* camera) { mCamera = camera; }

    // The world transform, the turn toward the camera, then the children.
    void UpdateWorldData(double appTime) override;
    // The node's own search, then the camera's.
    Object* GetObjectByName(const String& name) override;
    void GetAllObjectsByName(const String& name, Array<Object*>& objects) override;

    // The world rotation turned about the model up axis by atan2(m.x, m.z),
    // m the camera's world location in the node's model space; the scale kept.
    static void FaceCamera(Spatial& element, const Camera& camera);

private:
    Ptr<Camera> mCamera;
};

class ScalingBillboardNode : public Node {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t RECORD_BYTES = 5;

    explicit ScalingBillboardNode(Camera* camera = nullptr, int32_t capacity = 1, int32_t growStep = 1);
    ~ScalingBillboardNode() override;

    Camera* GetBillboardCamera() const { return mCamera.Get(); }
    void SetBillboardCamera(Camera* camera) { mCamera = camera; }
    float GetMaxDistance() const { return mMaxDistance; }
    void SetMaxDistance(float distance) { mMaxDistance = distance; }
    bool IsTooFar() const { return mTooFar; }

    // Faces the camera; beyond MaxDistance true (TooFar) with the scale left
    // as it was; otherwise the world scale grows so that the model's unit
    // diagonal spans at least the unit screen square's unit: false.
    bool UpdateOrientationAndScale(Camera& camera);

    void UpdateWorldData(double appTime) override;
    // With the renderer's camera (taken over when it differs from the stored
    // one, then the children updated at once); nothing while too far.
    void Draw(Renderer* renderer, bool noCull) override;
    Object* GetObjectByName(const String& name) override;
    void GetAllObjectsByName(const String& name, Array<Object*>& objects) override;

    // Record after the node part: MaxDistance (float), TooFar (one byte). A
    // distance that is not a number fails the load.
    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    Ptr<Camera> mCamera;
    float mMaxDistance;
    bool mTooFar;
};

// The column-major perspective matrix of a camera's frustum, and a point of
// camera space mapped by it to normalised device coordinates (x/w, y/w).
Matrix4f FrustumMatrixColumnMajor(const Camera& camera);
Vector2f ProjectToDevice(const Matrix4f& columnMajor, const Vector3f& cameraSpacePoint);

} // namespace Ro3
