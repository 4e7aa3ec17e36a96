#pragma once
// What a dialog stack asks of an element that draws a scene of its own with
// its own camera (3D models, scroll views): whether it has a camera, and to
// draw that scene after the layer it lies in.
namespace Ro3 {

class GuiRenderObjectAccess {
public:
    virtual ~GuiRenderObjectAccess() = default;
    virtual bool HasCamera() const = 0;
    virtual void DrawScene() = 0;
};

} // namespace Ro3
