#pragma once
// The two projections of a camera: the parallel camera and the camera with a
// pyramidal frustum. Each is its own type in object files.
#include "scene/Camera.h"

namespace Ro3 {

// A camera with a box-shaped view volume. Its planes reflect a new frustum only
// after the next frame change or world update; its projection matrices are
// the identity (the renderers build the projection from the frustum).
class ParallelCamera : public Camera {
    RO3_DECLARE_RTTI
public:
    // Type name "parallel"; the planes of the default frame and frustum.
    ParallelCamera();
    ~ParallelCamera() override;

    Matrix4f GetProjectionMatrix() const override;
    Matrix4f GetProjectionMatrixNegZ() const override;
    void OnFrustumChange() override;
    void OnFrameChange() override;
};

// A camera with a pyramidal frustum, set from a vertical field of view, and a
// field-of-view scale that game code applies to level-of-detail distances.
// The side planes are kept as two coefficients each (the D and the R or U
// component of the plane's normal in camera coordinates), derived from the
// frustum.
class PerspectiveCamera : public Camera {
    RO3_DECLARE_RTTI
public:
    // Type name "perspective"; the side coefficients and planes of the
    // default frustum.
    PerspectiveCamera();
    ~PerspectiveCamera() override;

    // Vertical field of view in degrees: UMax = tan(fov / 2) · near, RMax =
    // aspect · UMax, the minima their negatives. The first field of view
    // given is remembered as the reference of the scale.
    void SetFrustumFov(float fovDegrees, float aspectRatio, float dMin, float dMax);
    // tan of the half angle now over tan of the first half angle; the first
    // call takes the current frustum as the first when none was given.
    float GetFovScale() override;
    void UpdateFovScale(bool firstUse);

    // Row-major, the frustum taken as symmetric: 2n/w, 2n/h, f/(f − n), 1,
    // n·f/(f − n) at 0, 5, 10, 11, 14.
    Matrix4f GetProjectionMatrix() const override;
    // Maps camera depth −n to 0 and −f to 1 for column vectors: 2n/w, 2n/h,
    // f/(n − f), n·f/(n − f), −1 at 0, 5, 10, 11, 14.
    Matrix4f GetProjectionMatrixNegZ() const override;
    void OnFrustumChange() override;
    void OnFrameChange() override;

    // The side coefficients: (D, R) of the left and right planes, (D, U) of
    // the bottom and top ones.
    const float* GetCoeffL() const { return mCoeffL; }
    const float* GetCoeffR() const { return mCoeffR; }
    const float* GetCoeffB() const { return mCoeffB; }
    const float* GetCoeffT() const { return mCoeffT; }
    float GetFirstHalfAngle() const { return mFirstHalfAngle; }

    // The stored frustum replaces the constructor's, and the side
    // coefficients follow it.
    void Load(Stream& stream, StreamLink& link) override;
    int32_t GetMemoryUsed() const override;

private:
    void ComputeSideCoefficients();

    float mCoeffL[2];
    float mCoeffR[2];
    float mCoeffB[2];
    float mCoeffT[2];
    float mFirstHalfAngle;
    float mFovScale;
};

} // namespace Ro3
