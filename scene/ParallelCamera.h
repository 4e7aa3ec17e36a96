#pragma once
// A camera with a box-shaped view volume. Its planes reflect a new frustum only
// after the next frame change or world update; its projection matrices are
// the identity (the renderers build the projection from the frustum).
#include "scene/Camera.h"

namespace Ro3 {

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

} // namespace Ro3
