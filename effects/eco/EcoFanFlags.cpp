/*
 * Prepares scaled, raised copies of one vertex-animated mesh and varies the playback of each
 * instance made from them. The constructor prepares the animation on the source mesh before
 * copying it. InstantiateModel then takes a copy from the base class and gives it its own heading
 * and start phase. The two stages share mSpeed and the caller's random generator, whose address is
 * kept, so the generator must outlive the object.
 */
#include "effects/eco/EcoFanFlags.h"

#include "core/math/MwcRandom.h"
#include "core/system/Log.h"
#include "core/xml/XmlTools.h"
#include "scene/Node.h"
#include "scene/animation/VertexAnimationController.h"
#include "scene/geometry/LockableGeometry.h"

#include <tinyxml.h>

#include <numbers>

namespace Ro3 {

namespace {

// Only the controller in slot 0 counts; a vertex animation behind another kind of controller is
// not found.
VertexAnimationController* FirstAnimation(Spatial& spatial)
{
    Controller* controller = spatial.GetControllerQuantity() > 0 ? spatial.GetController(0) : nullptr;
    return controller != nullptr && controller->IsDerived(VertexAnimationController::TYPE)
               ? static_cast<VertexAnimationController*>(controller)
               : nullptr;
}

} // namespace

EcoFanFlag::EcoFanFlag(TiXmlElement* element, Node* modelScene, MwcRandom& random) : mSpeed(0.0), mRandom(&random)
{
    Spatial* source = ReadCommon(element, modelScene, "");
    const int32_t modelCount = CheckedCount(XmlTools::GetIntAttribute(element, "modelcount", 0), MAX_FLAG_MODELS,
                                            "EcoFanFlag", "modelcount");
    const float scaleMin =
        CheckedFloat(XmlTools::GetDoubleAttribute(element, "scale_min", 0.0), 0.0f, "EcoFanFlag", "scale_min");
    const float scaleMax =
        CheckedFloat(XmlTools::GetDoubleAttribute(element, "scale_max", 0.0), 0.0f, "EcoFanFlag", "scale_max");
    XmlTools::GetStringAttribute(element, "uvset", "");
    const int32_t height = XmlTools::GetIntAttribute(element, "height", 0);
    const float speedMin =
        CheckedFloat(XmlTools::GetDoubleAttribute(element, "speed_min", 0.0), 0.0f, "EcoFanFlag", "speed_min");
    const float speedMax =
        CheckedFloat(XmlTools::GetDoubleAttribute(element, "speed_max", 0.0), 0.0f, "EcoFanFlag", "speed_max");
    if (source == nullptr || modelCount == 0)
        return;
    if (!source->IsDerived(LockableGeometry::TYPE)) {
        LogError("EcoFanFlag '%s': the model is not a lockable mesh", mName.GetText());
        return;
    }
    for (int32_t m = 0; m < modelCount; ++m) {
        // One draw sets both scale and speed, so the two vary together: scales 1 to 3 and speeds
        // 10 to 20 with u = 0.5 give 2 and 15.
        const double u = random.NextUnit();
        const double scale = scaleMin + u * (scaleMax - scaleMin);
        mSpeed = speedMin + u * (speedMax - speedMin);
        VertexAnimationController* animation = FirstAnimation(*source);
        if (animation == nullptr) {
            LogError("EcoFanFlag '%s': the model has no vertex animation", mName.GetText());
            return;
        }
        // Done on the source before Copy, and only if still needed, as each pass comes back to the
        // same source.
        if (!animation->IsPrepared())
            animation->Prepare();
        if (animation->GetName().GetLength() == 0)
            animation->SetName(source->GetName() + "_vtxanimctrl");
        Ptr<Object> copied = source->Copy();
        if (!copied || !copied->IsDerived(Spatial::TYPE))
            continue;
        Ptr<Spatial> copy(static_cast<Spatial*>(copied.Get()));
        // Both calls replace the translation and scale that came with the source rather than
        // adding to them.
        copy->GetLocal().SetTranslate(Vector3f(0.0f, static_cast<float>(height), 0.0f));
        copy->GetLocal().SetUniformScale(static_cast<float>(scale));
        AppendModel(copy.Get());
    }
}

EcoFanFlag::~EcoFanFlag() = default;

Ptr<Spatial> EcoFanFlag::InstantiateModel(int32_t index)
{
    Ptr<Spatial> copy = EcoIncarnation::InstantiateModel(index);
    if (!copy)
        return copy;
    // Drawn only once a copy exists, so a failed instantiation uses no random numbers here. A
    // heading of 0.25 becomes a quarter turn about Y.
    const double phase = mRandom->NextUnit();
    const double heading = mRandom->NextUnit();
    copy->GetLocal().SetRotate(
        Matrix3f::FromAxisAngle(Vector3f(0.0f, 1.0f, 0.0f), static_cast<float>(heading * 2.0 * std::numbers::pi)));
    // The phase is a fraction of the duration: 0.5 on an animation of duration 4 gives an offset
    // of 2.
    if (VertexAnimationController* animation = FirstAnimation(*copy))
        animation->SetPlayback(true, 0.0, static_cast<float>(mSpeed),
                               static_cast<float>(phase * animation->GetAnimationDuration()));
    return copy;
}

EcoIncarnation* EcoFanFlagsType::CreateIncarnation(TiXmlElement* element, Node* modelScene, MwcRandom& random)
{
    return new EcoFanFlag(element, modelScene, random);
}

} // namespace Ro3
