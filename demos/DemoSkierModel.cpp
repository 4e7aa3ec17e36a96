/*
 * Turns a look into a standing skier: its numbers fill an appearance, the appearance and the
 * loaded resource make a model, and the model's skeleton is frozen and moved aside before the
 * display node is created.
 */
#include "demos/DemoSkierModel.h"

#include "core/scene/Controller.h"
#include "profile/settings/SkierAppearance.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scene/animation/Bone.h"
#include "skier/model/SkierModel.h"

namespace Ro3Demo {

using namespace Ro3;

void HoldPose(Spatial* element)
{
    // The descent ends at the first element that is not a bone, so controllers on anything hung
    // from a bone, or below it, keep running. The test also makes the cast to Node below valid.
    if (element == nullptr || !element->IsDerived(Bone::TYPE))
        return;
    for (int32_t i = 0; i < element->GetControllerQuantity(); ++i)
        element->GetController(i)->SetActive(false);
    Node* node = static_cast<Node*>(element);
    for (int32_t i = 0; i < node->GetQuantity(); ++i)
        HoldPose(node->GetChild(i));
}

Ptr<SkierModel> MakeDemoSkier(const DemoSkierLook& look, SkierResource* resource, Light* light, bool ghost,
                              ShadowGround* ground, const ColorRGBA& shadowColor)
{
    Ptr<SkierAppearance> appearance(new SkierAppearance());
    appearance->SetGender(look.gender);
    appearance->SetDressStyle(look.dress);
    appearance->SetSkiStyle(look.ski);
    appearance->SetHelmetStyle(look.helmet);
    appearance->SetDressHue(look.dressHue);
    appearance->SetGlovesHue(look.glovesHue);
    AvatarDefinitions definitions;
    definitions.dressCount = 4;
    definitions.skis = {{-1, 0}, {-1, 1}, {-1, 2}};
    definitions.helmets = {{-1, 0}, {-1, 1}};
    Ptr<SkierModel> model(
        new SkierModel(appearance.Get(), ColorRGBA(0.85f, 0.85f, 0.9f, 1.0f), resource, definitions));
    // Leaves before the skeleton is used; callers must test the result for null.
    if (!model->IsBuilt())
        return Ptr<SkierModel>();
    Bone* skeleton = model->GetSkinnedSkeleton();
    // The view shows the skeleton's own pose: the bones do not copy the
    // animated skeleton, which would also take them back to the origin.
    HoldPose(skeleton);
    // The offset is added to the translation the skeleton already has, so y and z stay: with x =
    // 2, (1, 3, 0) becomes (3, 3, 0).
    skeleton->GetLocal().SetTranslate(skeleton->GetLocal().GetTranslate() + Vector3f(look.x, 0.0f, 0.0f));
    model->CreateNode(light, ghost, shadowColor, ground);
    if (ghost)
        model->SetAlpha(0.5f);
    return model;
}

} // namespace Ro3Demo
