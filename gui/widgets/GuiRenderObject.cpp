#include "gui/widgets/GuiRenderObject.h"

#include "app/system/System.h"
#include "render/Renderer.h"
#include "scene/Node.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GuiRenderObject, "Ro3.GuiRenderObject", GuiElement);

GuiRenderObject::GuiRenderObject(GuiDialog* owner, TiXmlElement* xml)
    : GuiElement(owner, xml), mCamera(), mScene(), mHasCamera(false), mClearDepth(false)
{
}

GuiRenderObject::~GuiRenderObject()
{
    if (mScene)
        mScene->DetachFromParent();
}

Ptr<Node> GuiRenderObject::CreateSceneNode()
{
    Ptr<Node> node = GuiElement::CreateSceneNode();
    SetSceneNode(node.Get());
    return node;
}

void GuiRenderObject::DrawScene()
{
    if (!mCamera || !mScene)
        return;
    System* system = GetSystem();
    Renderer* renderer = system != nullptr ? system->GetRenderer() : nullptr;
    if (renderer == nullptr || !renderer->BeginScene(mCamera.Get()))
        return;
    if (mClearDepth)
        renderer->ClearZBuffer();
    renderer->DrawScene(mScene.Get());
    renderer->EndScene();
}

void GuiRenderObject::UpdateScene(double time)
{
    if (!mCamera || !mScene)
        return;
    mScene->UpdateGS(time, true);
    mScene->UpdateRS();
}

} // namespace Ro3
