#include "skier/model/SkierShadow.h"

#include "app/system/System.h"
#include "core/system/Log.h"
#include "render/Renderer.h"
#include "render/states/AlphaState.h"
#include "render/states/ZBufferState.h"
#include "scene/Light.h"
#include "scene/animation/SkinningController.h"
#include "scene/generated/LShadowMesh.h"
#include "scene/geometry/LockableGeometry.h"

#include <cstring>
#include <string>
#include <vector>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(SkierShadow, "SkierShadow", Object);

namespace {

const char* const kBody[] = {"dressShape", "faceShape", "glovesShape", "helmetShape", "shoesShape", nullptr};
const char* const kSki1[] = {"game_skiShape", nullptr};
const char* const kSki2[] = {"game_ski1Shape", nullptr};
const char* const kPole1[] = {"game_poleShape", nullptr};
const char* const kPole2[] = {"game_pole1Shape", nullptr};
const char* const* const kGroups[SkierShadow::GROUP_COUNT] = {kBody, kSki1, kSki2, kPole1, kPole2};

// Where a group's node starts: the first vertex of its first shape in world
// space, the point a shadow mesh without a caster node is laid under, so a
// group that nobody places yet is cast as such a shadow would be.
Vector3f SkierShadowGroupStart(LockableGeometry& shape)
{
    Vector3f point(0.0f, 0.0f, 0.0f);
    VertexInterface* vertices = shape.GetVertices();
    if (vertices == nullptr || vertices->GetVertexQuantity() == 0)
        return shape.GetWorld().GetTranslate();
    VertexAccess* access =
        vertices->GetVertexAccess(VertexInterface::READ, VertexDeclaration::USAGE_POSITION, 0, false);
    if (access == nullptr)
        return shape.GetWorld().GetTranslate();
    if (access->GetQuantity() > 0)
        std::memcpy(&point.x, access->GetElement(0), sizeof(float) * 3);
    vertices->ReleaseVertexAccess(access);
    return shape.GetWorld().ApplyForward(point);
}

} // namespace

SkierShadow::SkierShadow() : mMeshGroups(0, 1), mColor(0.0f, 0.0f, 0.0f, 0.0f) {}

SkierShadow::~SkierShadow()
{
    Release();
}

const char* const* SkierShadow::GetGroupShapes(int32_t group)
{
    return group >= 0 && group < GROUP_COUNT ? kGroups[group] : nullptr;
}

void SkierShadow::Release()
{
    mAmbient = nullptr;
    mCaster = nullptr;
    mShadowMeshes = nullptr;
    mMeshGroups.SetQuantity(0);
}

void SkierShadow::Create(Node* caster, Light* light, const ColorRGBA& color, ShadowGround* ground)
{
    Release();
    mCaster = caster;
    LogInfo("Skier::CreateNode: using shadow caster \"%s\"", caster != nullptr ? caster->GetName().GetText() : "");
    mColor = color;
    if (caster == nullptr)
        return;
    LogInfo("Skier: creating polyshadow");
    mShadowMeshes = new Node();
    mShadowMeshes->SetName(String("shadowmeshes"));

    Ptr<ZBufferState> zbuffer(new ZBufferState(true, false, 3));
    mMaterial = new MaterialState();
    mMaterial->Ambient = color;
    mMaterial->Diffuse = ColorRGBA(0.0f, 0.0f, 0.0f, color.a);
    mMaterial->Specular = ColorRGBA(0.0f, 0.0f, 0.0f, color.a);

    for (int32_t group = 0; group < GROUP_COUNT; ++group) {
        std::vector<LockableGeometry*> sources;
        for (const char* const* name = kGroups[group]; *name != nullptr; ++name) {
            Object* found = caster->GetObjectByName(String(*name));
            LockableGeometry* mesh = found != nullptr && found->IsDerived(LockableGeometry::TYPE)
                                         ? static_cast<LockableGeometry*>(found)
                                         : nullptr;
            if (mesh == nullptr) {
                LogWarning("CreatePolyShadow: mesh \"%s\" not found", *name);
                continue;
            }
            // The shadow follows the skeleton even while the shape itself is
            // not drawn (the far model shows instead).
            for (int32_t i = 0; i < mesh->GetControllerQuantity(); ++i)
                if (SkinningController* skin = dynamic_cast<SkinningController*>(mesh->GetController(i)))
                    skin->SetSkinEveryFrame(true);
            sources.push_back(mesh);
        }
        if (sources.empty())
            continue;
        // The group's node is the shadow's caster node: the shadow is laid on
        // the ground under wherever the node is put. The skier's ground takes
        // every query alike (group -1).
        Ptr<Node> holder(new Node());
        holder->GetLocal().SetTranslate(SkierShadowGroupStart(*sources[0]));
        holder->UpdateGS(0.0);
        Ptr<LShadowMesh> shadow = LShadowMesh::Create(sources, light, ground, -1, holder.Get());
        if (!shadow)
            continue;
        shadow->SetName(String(("shadowMesh_" + std::to_string(group)).c_str()));
        mShadowMeshes->AttachChild(shadow.Get());
        mMeshGroups.Append(holder);
    }
    mShadowMeshes->SetGlobalState(zbuffer.Get());
    mShadowMeshes->SetGlobalState(mMaterial.Get());
    // Laid over the snow, not painted on it: the material's alpha (the
    // colour's, times the skier's fade) decides how dark it makes the snow.
    mShadowMeshes->SetGlobalState(
        new AlphaState(true, AlphaState::SBF_SRC_ALPHA, AlphaState::DBF_ONE_MINUS_SRC_ALPHA, false, 0, 0.0f));
    // The material's colour is the ambient one: a white ambient light of the
    // shadow's own shows it in that colour. Without any light the renderer
    // would draw it unlit, in white, and a skier that joins a scene after
    // the scene's last render-state update gets no light from it.
    mAmbient = new Light(Light::LT_AMBIENT);
    mAmbient->Ambient = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    mShadowMeshes->AttachLight(mAmbient.Get());
    mShadowMeshes->UpdateRS();
    System* system = GetSystem();
    Renderer* renderer = system != nullptr ? system->GetRenderer() : nullptr;
    if (renderer != nullptr)
        mShadowMeshes->Bind(renderer, nullptr);
}

void SkierShadow::SetLight(Light* light)
{
    Node* meshes = mShadowMeshes.Get();
    for (int32_t i = 0; meshes != nullptr && i < meshes->GetQuantity(); ++i) {
        Spatial* mesh = meshes->GetChild(i);
        if (mesh == nullptr || !mesh->IsDerived(LShadowMesh::TYPE))
            continue;
        for (int32_t c = 0; c < mesh->GetControllerQuantity(); ++c)
            if (auto* controller = dynamic_cast<LShadowMeshController*>(mesh->GetController(c)))
                controller->SetLight(light);
    }
}

void SkierShadow::PlaceGroup(int32_t group, const Vector3f& position)
{
    if (group < 0 || group >= mMeshGroups.GetQuantity() || !mMeshGroups[group])
        return;
    Node* node = mMeshGroups[group].Get();
    node->GetLocal().SetTranslate(position);
    // The node hangs in no tree: its world follows its own update only, and
    // the shadow reads the world.
    node->UpdateGS(0.0);
}

} // namespace Ro3
