#pragma once
// An element that shows a scene of its own through its own camera inside its
// rectangle; the dialog stack draws it after the layer it lies in. The base
// of the model element.
#include "gui/elements/GuiElement.h"
#include "gui/stack/GuiRenderObjectAccess.h"
#include "scene/Camera.h"

namespace Ro3 {

class GuiRenderObject : public GuiElement, public GuiRenderObjectAccess {
    RO3_DECLARE_RTTI
public:
    GuiRenderObject(GuiDialog* owner, TiXmlElement* xml);
    ~GuiRenderObject() override;

    // Without a camera nothing; else the scene through the camera, the depth
    // buffer cleared first when asked.
    void DrawScene() override;
    // The scene's geometric and render-state update at that time.
    virtual void UpdateScene(double time);
    bool HasCamera() const override { return mHasCamera; }
    virtual void SetClearDepth(bool clear) { mClearDepth = clear; }
    virtual Camera* GetCamera() const { return mCamera.Get(); }
    virtual Node* GetScene() const { return mScene.Get(); }

    Ptr<Node> CreateSceneNode() override;

protected:
    void SetCamera(Camera* camera) { mCamera = camera; }
    void SetScene(Node* scene) { mScene = scene; }
    void SetHasCamera(bool has) { mHasCamera = has; }
    bool GetClearDepth() const { return mClearDepth; }

private:
    Ptr<Camera> mCamera;
    Ptr<Node> mScene;
    bool mHasCamera;
    bool mClearDepth;
};

} // namespace Ro3
