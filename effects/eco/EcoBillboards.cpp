/*
 * Builds the models of still and animated billboards from a content element and a mesh of the
 * model scene. EcoBillboard::Prepare copies the source mesh once per requested model, keeps one
 * drawable effect on each copy, varies its size, colour and normal, and hands it to AppendModel.
 * An animated billboard first reads its atlas from the element and passes it to the same Prepare,
 * which then also attaches an EcoAnimatedBillboardsController. InstantiateModel later gives each
 * instance its own playing speed. Sizes and speeds draw from the caller's generator, while tints
 * and normals use one seeded by the clock.
 */
#include "effects/eco/EcoBillboards.h"

#include "core/math/MwcRandom.h"
#include "core/system/Log.h"
#include "core/xml/XmlTools.h"
#include "effects/eco/EcoAnimatedBillboardsController.h"
#include "render/LockableEffect.h"
#include "render/Renderer.h"
#include "scene/Node.h"
#include "scene/SceneUtils.h"
#include "scene/geometry/LMesh.h"

#include <tinyxml.h>

#include <algorithm>
#include <ctime>
#include <memory>

namespace Ro3 {

namespace {

using VD = VertexDeclaration;

Vector3f RandomVector(MwcRandom& random)
{
    Vector3f vector;
    vector.x = random.NextFloat();
    vector.y = random.NextFloat();
    vector.z = random.NextFloat();
    // Only some of the vectors are brought to unit length, so callers cannot count on a length of
    // 1.
    if (random.NextUnit() > 0.5)
        vector.Normalize();
    return vector;
}

// The index of the first effect the current renderer can draw; without a
// renderer every effect counts as drawable.
int32_t FirstSupportedEffect(LMesh& mesh)
{
    Renderer* renderer = Renderer::GetCurrent();
    const Array<Ptr<LockableEffect>>& effects = mesh.GetEffects();
    for (int32_t i = 0; i < effects.GetQuantity(); ++i)
        if (effects[i] && (renderer == nullptr || renderer->CheckEffectSupport(effects[i].Get())))
            return i;
    // The count itself means that no effect fits; Prepare compares against it before indexing.
    return effects.GetQuantity();
}

// Gives the effect's own vertex data a colour element when they lack one.
void AddColors(LockableEffect& effect)
{
    VertexInterface& data = *effect.GetVertexData();
    const VertexDeclaration* declaration = data.GetDeclaration();
    if (declaration == nullptr || data.HasElement(VD::USAGE_COLOR, 0))
        return;
    // The own data of an effect share one buffer, so one hint serves all.
    const int32_t hint = declaration->GetElementQuantity() > 0 ? declaration->GetElementHint(0) : VD::HINT_DEFAULT;
    // The element is added to a copy, so the declaration now in use is not altered in place. The
    // packed type is the one FillColor accepts.
    Ptr<VertexDeclaration> copy = SceneUtils::CopyDeclarationWithHint(declaration, hint);
    copy->AddElement(VD::USAGE_COLOR, VD::TYPE_PACKED_COLOR, 0, hint, "colors");
    data.ChangeDeclaration(copy.Get());
}

void FillColor(VertexInterface& data, const Vector3f& color)
{
    // Colours of any other type are left as they are, but the access is released on either path.
    VertexAccess* colors = data.GetVertexAccess(VertexInterface::WRITE, VD::USAGE_COLOR, 0, true);
    if (colors != nullptr && colors->GetType() == VD::TYPE_PACKED_COLOR) {
        const uint32_t packed = Renderer::PackColorForRenderer(ColorRGBA(color.x, color.y, color.z, 1.0f));
        for (int32_t i = 0; i < data.GetVertexQuantity() && i < colors->GetQuantity(); ++i)
            *colors->Get<uint32_t>(i) = packed;
    }
    data.ReleaseVertexAccess(colors);
}

void FillVector(VertexInterface& data, int32_t usage, const Vector3f& value)
{
    VertexAccess* access = data.GetVertexAccess(VertexInterface::WRITE, usage, 0, true);
    if (access != nullptr && access->GetType() == VD::TYPE_FLOAT3) {
        for (int32_t i = 0; i < data.GetVertexQuantity() && i < access->GetQuantity(); ++i) {
            float* v = access->Get<float>(i);
            v[0] = value.x;
            v[1] = value.y;
            v[2] = value.z;
        }
    }
    data.ReleaseVertexAccess(access);
}

void ScalePositions(VertexInterface& data, float sx, float sy)
{
    VertexAccess* positions = data.GetVertexAccess(VertexInterface::WRITE, VD::USAGE_POSITION, 0, true);
    if (positions != nullptr && positions->GetType() == VD::TYPE_FLOAT3) {
        for (int32_t i = 0; i < data.GetVertexQuantity() && i < positions->GetQuantity(); ++i) {
            float* p = positions->Get<float>(i);
            // Width and depth share one factor, so the horizontal proportions stay: with sx 2 and
            // sy 3 the point (1, 1, 1) becomes (2, 3, 2).
            p[0] *= sx;
            p[1] *= sy;
            p[2] *= sx;
        }
    }
    data.ReleaseVertexAccess(positions);
}

} // namespace

// ---- EcoBillboard

EcoBillboard::EcoBillboard(TiXmlElement* element, Node* modelScene, MwcRandom& random)
    : EcoBillboard(element, modelScene, random, nullptr)
{
}

EcoBillboard::EcoBillboard(TiXmlElement* element, Node* modelScene, MwcRandom& random, const Atlas* atlas)
{
    // The atlas is only read during this call and its values are copied into the controllers, so
    // the caller may pass a temporary, as EcoAnimatedBillboard does.
    Prepare(element, modelScene, random, atlas);
}

EcoBillboard::~EcoBillboard() = default;

void EcoBillboard::Prepare(TiXmlElement* element, Node* modelScene, MwcRandom& random, const Atlas* atlas)
{
    Spatial* source = ReadCommon(element, modelScene, "pPlane1");
    const int32_t modelCount = CheckedCount(XmlTools::GetIntAttribute(element, "modelcount", 1), MAX_BILLBOARD_MODELS,
                                            "EcoBillboard", "modelcount");
    const float scaleMin =
        CheckedFloat(XmlTools::GetDoubleAttribute(element, "scale_min", 1.0), 1.0f, "EcoBillboard", "scale_min");
    const float scaleMax =
        CheckedFloat(XmlTools::GetDoubleAttribute(element, "scale_max", 1.0), 1.0f, "EcoBillboard", "scale_max");
    if (source == nullptr)
        return;
    if (!source->IsDerived(LMesh::TYPE)) {
        LogError("EcoBillboard '%s': the model is not a lockable mesh", mName.GetText());
        return;
    }
    LMesh& mesh = *static_cast<LMesh*>(source);
    // The copies must own their vertex data: each gets its own scale and tint.
    for (const Ptr<LockableEffect>& effect : mesh.GetEffects())
        if (effect && effect->GetVertexData() != nullptr)
            effect->GetVertexData()->SetShared(false);
    // Chosen once on the source mesh and used as an index into the effects of each copy. If none
    // is drawable, the copies end up without an effect.
    const int32_t kept = FirstSupportedEffect(mesh);
    // The tints and normals differ from run to run on purpose.
    MwcRandom timeRandom(static_cast<uint32_t>(std::time(nullptr)));

    for (int32_t m = 0; m < modelCount; ++m) {
        Ptr<Object> copied = mesh.Copy();
        // A failed copy is skipped, so there may be fewer models than modelcount asks for.
        if (!copied || !copied->IsDerived(LMesh::TYPE))
            continue;
        Ptr<LMesh> copy(static_cast<LMesh*>(copied.Get()));
        // The pointer must be taken before RemoveAllEffects, since it keeps the effect alive until
        // it is attached again. It then stands alone at index 0, where the animation controller
        // looks for it.
        Ptr<LockableEffect> effect = kept < copy->GetEffects().GetQuantity() ? copy->GetEffects()[kept]
                                                                             : Ptr<LockableEffect>();
        copy->RemoveAllEffects();
        if (effect)
            copy->AttachEffect(effect.Get());
        const bool secondBuffer = effect && effect->GetVertexData() != nullptr;
        if (secondBuffer)
            AddColors(*effect);

        float sx = scaleMin;
        float sy = scaleMin;
        // Width and height are drawn separately, so the shape varies as well as the size: limits
        // 0.8 and 1.2 with draws 0.25 and 0.75 give 0.9 and 1.1. Equal limits take nothing from
        // the caller's generator, which shifts what later draws return.
        if (scaleMax != scaleMin) {
            sx = static_cast<float>(random.NextUnit() * (scaleMax - scaleMin) + scaleMin);
            sy = static_cast<float>(random.NextUnit() * (scaleMax - scaleMin) + scaleMin);
        }
        if (sx != 1.0f && sy != 1.0f && copy->GetVertices() != nullptr)
            ScalePositions(*copy->GetVertices(), sx, sy);
        // Needs the colour element that AddColors provides above. The tint goes into the effect's
        // data, the normal below into the mesh's own vertices.
        if (secondBuffer)
            FillColor(*effect->GetVertexData(), RandomVector(timeRandom));
        if ((secondBuffer || atlas != nullptr) && copy->GetVertices() != nullptr)
            FillVector(*copy->GetVertices(), VD::USAGE_NORMAL, RandomVector(timeRandom));
        copy->UpdateMS(true);
        // Each copy gets a controller of its own, because InstantiateModel expects to find one on
        // the model it instantiates.
        if (atlas != nullptr)
            copy->AttachController(new EcoAnimatedBillboardsController(
                atlas->duration, atlas->framesX, atlas->framesY, atlas->totalFrames, atlas->pingPong, atlas->pause));
        AppendModel(copy.Get());
    }
}

// ---- EcoAnimatedBillboard

EcoAnimatedBillboard::EcoAnimatedBillboard(TiXmlElement* element, Node* modelScene, MwcRandom& random)
    : EcoBillboard(element, modelScene, random, std::make_unique<Atlas>(ReadAtlas(element)).get()), mRandom(&random)
{
}

EcoAnimatedBillboard::~EcoAnimatedBillboard() = default;

// Runs as an argument to the base constructor, before the object's members exist, so it must not
// depend on them.
EcoBillboard::Atlas EcoAnimatedBillboard::ReadAtlas(TiXmlElement* element)
{
    const int32_t side = EcoAnimatedBillboardsController::MAX_FRAMES_PER_SIDE;
    Atlas atlas;
    atlas.duration =
        CheckedFloat(XmlTools::GetDoubleAttribute(element, "duration", 5.0), 5.0f, "EcoAnimatedBillboard", "duration");
    // At least one cell each way, since the controller's Update refuses to run with a count of
    // zero.
    atlas.framesX = std::max(1, CheckedCount(XmlTools::GetIntAttribute(element, "frames_x", 1), side,
                                             "EcoAnimatedBillboard", "frames_x"));
    atlas.framesY = std::max(1, CheckedCount(XmlTools::GetIntAttribute(element, "frames_y", 1), side,
                                             "EcoAnimatedBillboard", "frames_y"));
    // The limit is 1024 * 1024 = 1048576, which fits an int32_t. The number is not derived from
    // the cells: if the attribute is left out it is 1, and the animation stays on the first cell.
    atlas.totalFrames = std::max(1, CheckedCount(XmlTools::GetIntAttribute(element, "totalframes", 1), side * side,
                                                 "EcoAnimatedBillboard", "totalframes"));
    atlas.pingPong = XmlTools::GetIntAttribute(element, "pingpong", 0) != 0;
    atlas.pause = static_cast<float>(XmlTools::GetIntAttribute(element, "pause", 0));
    return atlas;
}

Ptr<Spatial> EcoAnimatedBillboard::InstantiateModel(int32_t index)
{
    Ptr<Spatial> copy = EcoIncarnation::InstantiateModel(index);
    if (!copy)
        return copy;
    Controller* controller = copy->GetControllerQuantity() > 0 ? copy->GetController(0) : nullptr;
    // Without the controller the copy is still returned and merely keeps its speed unvaried.
    if (controller == nullptr || !controller->IsDerived(EcoAnimatedBillboardsController::TYPE)) {
        LogError("EcoAnimatedBillboard '%s' has no controller!", copy->GetName().GetText());
        return copy;
    }
    auto* animation = static_cast<EcoAnimatedBillboardsController*>(controller);
    const double u = mRandom->NextUnit();
    // The factor runs from 1.2 at u = 0 down to 0.8 at u = 1, so a duration of 5 gives cycles
    // between 6 and 4 and neighbouring billboards drift out of step. It starts from GetDuration,
    // not the current max time, so variations do not build up.
    animation->SetMaxTime((1.0 - (u * 0.4 - 0.2)) * animation->GetDuration());
    return copy;
}

// ---- types

EcoIncarnation* EcoBillboardsType::CreateIncarnation(TiXmlElement* element, Node* modelScene, MwcRandom& random)
{
    return new EcoBillboard(element, modelScene, random);
}

// The new object keeps the address of random for InstantiateModel, so the generator must outlive
// it.
EcoIncarnation* EcoAnimatedBillboardsType::CreateIncarnation(TiXmlElement* element, Node* modelScene,
                                                             MwcRandom& random)
{
    return new EcoAnimatedBillboard(element, modelScene, random);
}

} // namespace Ro3
