#include "skier/model/SkierShadow.h"

#include "app/system/System.h"
#include "core/system/Log.h"
#include "render/Renderer.h"
#include "render/states/ZBufferState.h"
#include "scene/Light.h"
#include "scene/animation/SkinningController.h"
#include "scene/generated/LShadowMesh.h"
#include "scene/geometry/LockableGeometry.h"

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
        Ptr<LShadowMesh> shadow = LShadowMesh::Create(sources, light, ground, group, nullptr);
        if (!shadow)
            continue;
        Ptr<Node> holder(new Node());
        shadow->SetName(String(("shadowMesh_" + std::to_string(group)).c_str()));
        mShadowMeshes->AttachChild(shadow.Get());
        mMeshGroups.Append(holder);
    }
    mShadowMeshes->SetGlobalState(zbuffer.Get());
    mShadowMeshes->SetGlobalState(mMaterial.Get());
    System* system = GetSystem();
    Renderer* renderer = system != nullptr ? system->GetRenderer() : nullptr;
    if (renderer != nullptr)
        mShadowMeshes->Bind(renderer, nullptr);
}

} // namespace Ro3
