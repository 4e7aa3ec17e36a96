#pragma once
// A model (tag model): a render object that loads a scene file of the
// "scene" folder (or is handed a model) and shows it through the camera found
// inside it, fitted to the element's rectangle and zoomed; a model without
// that camera becomes part of the GUI scene.
#include "gui/widgets/GuiRenderObject.h"

namespace Ro3 {

class GuiModel : public GuiRenderObject {
    RO3_DECLARE_RTTI
public:
    GuiModel(GuiDialog* owner, TiXmlElement* xml);

    virtual void SetModel(Node* node, const String& cameraName);
    virtual void SetCameraLocation(const Vector3f& location);

    Ptr<Node> CreateSceneNode() override;
    bool ExpandHeight(float h) override;
    bool OnGuiEvent(Event* event) override;

    const String& GetSource() const { return mSource; }
    float GetZoom() const { return mZoom; }
    float GetModelScale() const { return mScale; }

private:
    String mSource;
    String mCameraName;
    float mScale;
    float mZoom;
};

} // namespace Ro3
