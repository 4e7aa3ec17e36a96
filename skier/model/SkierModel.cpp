/*
 * Cuts one copy of the skier scene into separately held trees and drives them by hand. The
 * constructor runs Build, which takes the parts out of the copy, strips their name prefixes and
 * hangs the equipment on the skinned skeleton; CreateNode then puts model and ghost under the
 * display node and calls ApplyAppearance, which finds the meshes by the names Build gave.
 * Skeleton, display node and shadow are not children of this Spatial, so binding, updates and
 * drawing are passed on to them here. Alpha and brightness act on materials made by
 * ApplyAppearance and therefore belong after it.
 */
#include "skier/model/SkierModel.h"

#include "core/system/LogCategories.h"
#include "race/resources/SkierResource.h"
#include "render/Renderer.h"
#include "scene/BoundingVolume.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/animation/SkinningController.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(SkierModel, "SkierModel", Spatial);

namespace {

// Null comes back for a null tree, an unknown name or an object that is no Spatial, so lookups can
// be nested: with "skier_both" absent, the search for "shoes" below it simply finds nothing.
Spatial* FindIn(Spatial* tree, const char* name)
{
    if (tree == nullptr)
        return nullptr;
    Object* found = tree->GetObjectByName(String(name));
    return found != nullptr && found->IsDerived(Spatial::TYPE) ? static_cast<Spatial*>(found) : nullptr;
}

// Detaches the element and hands over a reference to it. An element of another type than T is
// detached all the same and null is returned, so it is gone from its tree and is released unless
// someone else holds it.
template <class T> Ptr<T> TakeOut(Spatial* element)
{
    // The parent may hold the last reference, so this one is taken before the detach; otherwise
    // the element could be destroyed in the middle of the call.
    Ptr<Spatial> kept(element);
    if (element != nullptr && element->GetParent() != nullptr)
        element->DetachFromParent();
    if (!kept || !kept->IsDerived(T::TYPE))
        return Ptr<T>();
    return Ptr<T>(static_cast<T*>(kept.Get()));
}

Node* AsNode(Spatial* element)
{
    return element != nullptr && element->IsDerived(Node::TYPE) ? static_cast<Node*>(element) : nullptr;
}

// Keeps a style within 0 to count - 1: with 5 entries, 9 becomes 4 and -2 becomes 0. A count of 0
// is treated as 1, so the upper bound cannot fall below the lower one and the result is 0, even
// though the list has no such entry.
int32_t ClampStyle(int32_t style, int32_t count)
{
    return std::clamp(style, 0, std::max(count, 1) - 1);
}

// Mesh -1 stands for "no additional mesh": EquipmentNode and the helmet step of Build test for
// mesh >= 0 and otherwise keep the scene's own part.
MeshDesign DefinitionOf(const std::vector<MeshDesign>& list, int32_t style)
{
    if (style < 0 || style >= static_cast<int32_t>(list.size()))
        return MeshDesign{-1, 0};
    return list[static_cast<size_t>(style)];
}

AvatarDefinitions InstalledDefinitions()
{
    SkierNodes* nodes = SkierNodes::Get();
    return nodes != nullptr ? nodes->GetDefinitions() : AvatarDefinitions();
}

// The equipment node of an additional mesh when the definition names one that
// exists, else the scene's own node below "skier_game".
Ptr<Node> EquipmentNode(const MeshDesign& definition, const char* baseName, Spatial* game)
{
    if (definition.mesh >= 0) {
        Ptr<Node> additional = GetAdditionalMesh(definition.mesh, String(baseName));
        if (additional)
            return additional;
    }
    return TakeOut<Node>(FindIn(game, baseName));
}

void NameFirstChild(Node* node, const char* name)
{
    if (node != nullptr && node->GetQuantity() > 0 && node->GetChild(0) != nullptr)
        node->GetChild(0)->SetName(String(name));
}

void AttachTo(Spatial* tree, const char* boneName, Spatial* child)
{
    if (Node* bone = AsNode(FindIn(tree, boneName)); bone != nullptr && child != nullptr)
        bone->AttachChild(child);
    else if (child != nullptr)
        LogWarningTo(gLogAvatar, "SkierModel::Build: no bone \"%s\"", boneName);
}

bool IsSkinned(Spatial* element)
{
    if (element == nullptr)
        return false;
    for (int32_t i = 0; i < element->GetControllerQuantity(); ++i)
        if (dynamic_cast<SkinningController*>(element->GetController(i)) != nullptr)
            return true;
    if (Node* node = AsNode(element))
        for (int32_t i = 0; i < node->GetQuantity(); ++i)
            if (IsSkinned(node->GetChild(i)))
                return true;
    return false;
}

Quaternionf RotationOf(const Spatial& spatial)
{
    Quaternionf rotation;
    rotation.FromRotationMatrix(spatial.GetLocal().GetMatrix());
    return rotation;
}

// Spherical interpolation along the shorter arc; nearly equal rotations
// blend linearly.
Quaternionf Slerp(const Quaternionf& from, Quaternionf to, float weight)
{
    float cosine = from.w * to.w + from.x * to.x + from.y * to.y + from.z * to.z;
    // A quaternion and its negative describe the same rotation. A negative cosine means that the
    // longer way round would be taken, so the sign of the target is flipped first.
    if (cosine < 0.0f) {
        to = -to;
        cosine = -cosine;
    }
    float a = 1.0f - weight;
    float b = weight;
    // Near equality the sine goes to 0 and the divisions would lose all precision, so the plain
    // weights are kept there. For rotations 90 degrees apart the angle is 45 degrees, and at
    // weight 0.5 both factors become sin(22.5) / sin(45), about 0.541.
    if (cosine < 0.9995f) {
        const float angle = std::acos(std::min(cosine, 1.0f));
        const float sine = std::sin(angle);
        a = std::sin((1.0f - weight) * angle) / sine;
        b = std::sin(weight * angle) / sine;
    }
    Quaternionf result(a * from.w + b * to.w, a * from.x + b * to.x, a * from.y + b * to.y, a * from.z + b * to.z);
    // The linear weights give a quaternion slightly shorter than 1, so it is brought back to unit
    // length before it becomes a matrix. A length of 0 returns the starting rotation instead of
    // dividing by it.
    const float length = std::sqrt(result.w * result.w + result.x * result.x + result.y * result.y + result.z * result.z);
    return length > 0.0f ? result * (1.0f / length) : from;
}

} // namespace

SkierModel::SkierModel(SkierAppearance* appearance, const ColorRGBA& color)
    : SkierModel(appearance, color, FindSkierResource(), InstalledDefinitions())
{
}

// The resource is kept as a plain pointer and used again by ApplyAppearance, so it has to outlive
// that use. Brightness -1 means that SetBrightness has not run yet. A null appearance is replaced
// by a default one, which lets Build and ApplyAppearance dereference mAppearance without a test.
SkierModel::SkierModel(SkierAppearance* appearance, const ColorRGBA& color, SkierResource* resource,
                       const AvatarDefinitions& definitions)
    : mGlassAlphaFactor(0.0f), mBrightness(-1.0f), mAppearance(appearance), mColor(color), mResource(resource),
      mDefinitions(definitions), mShadowAlpha(1.0f), mBodyHidden(false)
{
    if (!mAppearance)
        mAppearance = new SkierAppearance();
    Build();
}

SkierModel::~SkierModel() = default;

// An early return leaves IsBuilt false, and CreateNode, ApplyAppearance and the body culling then
// do nothing. The constructor only logs the failure, so a caller has to ask IsBuilt.
void SkierModel::Build()
{
    SkierAppearance& appearance = *mAppearance;
    // The clamped values are written back into the appearance, which is the caller's own object
    // when one was passed, so ApplyAppearance later works with the same styles as the meshes
    // chosen here.
    appearance.SetDressStyle(ClampStyle(appearance.GetDressStyle(), mDefinitions.dressCount));
    appearance.SetSkiStyle(ClampStyle(appearance.GetSkiStyle(), static_cast<int32_t>(mDefinitions.skis.size())));
    appearance.SetHelmetStyle(
        ClampStyle(appearance.GetHelmetStyle(), static_cast<int32_t>(mDefinitions.helmets.size())));

    Node* source = mResource != nullptr ? mResource->GetSkierScene() : nullptr;
    if (source == nullptr) {
        LogErrorTo(gLogAvatar, "SkierModel::Build: no skier scene");
        return;
    }
    const MeshDesign ski = DefinitionOf(mDefinitions.skis, appearance.GetSkiStyle());
    // This reference keeps the copy alive while parts are cut out of it; the pointer below is only
    // borrowed. Whatever is not taken out is released with the copy when Build ends.
    const Ptr<Object> copyObject = source->Copy();
    Node* copy = copyObject && copyObject->IsDerived(Node::TYPE) ? static_cast<Node*>(copyObject.Get()) : nullptr;
    if (copy == nullptr) {
        LogErrorTo(gLogAvatar, "SkierModel::Build: the skier scene does not copy");
        return;
    }

    mSkinnedSkeleton = TakeOut<Bone>(FindIn(copy, "rootbone_skinned"));
    mAnimatedSkeleton = TakeOut<Bone>(FindIn(copy, "rootbone_animated"));
    mOldSkeleton = TakeOut<Bone>(FindIn(copy, "rootbone_old"));

    const bool female = appearance.GetGender() == 1;
    mShadowModel = TakeOut<Node>(FindIn(copy, "skier_shadow"));
    mGhostModel = TakeOut<Node>(FindIn(copy, "skier_ghost"));
    mModel = TakeOut<Node>(FindIn(copy, female ? "skier_female" : "skier_male"));
    // Only the model and the skinned skeleton are indispensable. The other skeletons, the shadow
    // model and the ghost may be missing and are tested where they are used.
    if (!mModel || !mSkinnedSkeleton) {
        LogErrorTo(gLogAvatar, "SkierModel::Build: the skier scene has no model or skeleton");
        return;
    }
    mModel->SetName(String("model"));
    if (mShadowModel)
        mShadowModel->SetName(String("shadowmodel"));
    if (mGhostModel)
        mGhostModel->SetName(String("ghostmodel"));

    Spatial* both = FindIn(copy, "skier_both");
    if (Ptr<Spatial> shoes = TakeOut<Spatial>(FindIn(both, "shoes")))
        mModel->AttachChild(shoes.Get());
    mSounds = new Node();
    mSounds->SetName(String("sounds"));
    for (const char* name : {"sounds", "sounds_ski"})
        if (Ptr<Spatial> sounds = TakeOut<Spatial>(FindIn(both, name)))
            mSounds->AttachChild(sounds.Get());
    mSkinnedSkeleton->AttachChild(mSounds.Get());

    RenameNodes(mShadowModel.Get(), String("_shadow"), String(""));
    // After this both genders answer to the same names, such as the "dressShape" that
    // ApplyAppearance looks for. The prefix must match the gender because "female_" contains
    // "male_": stripping the short one from "female_dressShape" would leave "fedressShape". The
    // ghost is not renamed and is searched by its full names.
    RenameNodes(mModel.Get(), String(female ? "female_" : "male_"), String(""));
    RenameNodes(mShadowModel.Get(), String("male_"), String(""));
    // The model's own ski and pole shapes are the ones the menu's avatar hangs
    // on its bones; the race's skier wears those of "skier_game" below. Left
    // in the model unskinned, they would stand at the model's origin, a ski
    // and a pole lying in the start house for the whole race.
    for (const char* name : {"skiShape", "poleShape"}) {
        Spatial* shape = mModel->GetChildByName(String(name));
        if (shape != nullptr && !IsSkinned(shape))
            mModel->DetachChild(shape);
    }

    Spatial* game = FindIn(copy, "skier_game");
    Ptr<Node> ski1 = EquipmentNode(ski, "game_ski", game);
    Ptr<Node> pole1 = EquipmentNode(ski, "game_pole", game);
    Ptr<Node> ski2;
    Ptr<Node> pole2;
    if (ski1) {
        ski1->SetName(String("ski1"));
        NameFirstChild(ski1.Get(), "game_skiShape");
        // The second ski is a copy with names of its own. GetSki tells the two apart by "ski1" and
        // "ski2", and the shapes need distinct names as well, because ApplyAppearance looks each
        // one up by name and would otherwise reach just one of them.
        ski2 = TakeOut<Node>(static_cast<Spatial*>(dynamic_cast<Node*>(ski1->Copy().Get())));
        if (ski2) {
            ski2->SetName(String("ski2"));
            NameFirstChild(ski2.Get(), "game_ski1Shape");
        }
    }
    if (pole1) {
        pole1->SetName(String("pole1"));
        NameFirstChild(pole1.Get(), "game_poleShape");
        pole2 = TakeOut<Node>(static_cast<Spatial*>(dynamic_cast<Node*>(pole1->Copy().Get())));
        if (pole2) {
            pole2->SetName(String("pole2"));
            NameFirstChild(pole2.Get(), "game_pole1Shape");
        }
    }
    AttachTo(mSkinnedSkeleton.Get(), "ctrl_stk_r", pole1.Get());
    AttachTo(mSkinnedSkeleton.Get(), "ctrl_stk_l", pole2.Get());
    AttachTo(mSkinnedSkeleton.Get(), "frs_r", ski1.Get());
    AttachTo(mSkinnedSkeleton.Get(), "frs_l", ski2.Get());
    if (mOldSkeleton) {
        for (Node* original : {ski1.Get(), ski2.Get()}) {
            if (original == nullptr)
                continue;
            Ptr<Node> second = TakeOut<Node>(static_cast<Spatial*>(dynamic_cast<Node*>(original->Copy().Get())));
            AttachTo(mOldSkeleton.Get(), original == ski1.Get() ? "frs_l" : "frs_r", second.Get());
        }
    }

    // The model's own helmet is taken out first and stays the fallback: it gives way only when the
    // style names an additional mesh and that mesh can be had. Taken out, it cannot show together
    // with its replacement.
    Ptr<Node> helmet = TakeOut<Node>(FindIn(mModel.Get(), "helmet"));
    const MeshDesign helmetDefinition = DefinitionOf(mDefinitions.helmets, appearance.GetHelmetStyle());
    if (helmetDefinition.mesh >= 0) {
        Ptr<Node> additional = GetAdditionalMesh(helmetDefinition.mesh, String(female ? "female_helmet" : "male_helmet"));
        if (additional)
            helmet = additional;
    }
    if (helmet) {
        if (helmet->GetQuantity() > 0)
            NameFirstChild(helmet.Get(), "helmetShape");
        // A helmet skinned to the skeleton already follows the head; on the
        // head bone it would be moved by the head twice.
        if (IsSkinned(helmet.Get())) {
            mModel->AttachChild(helmet.Get());
        } else {
            // The head bone lies outside mModel, so this helmet is also remembered in mBoneHelmet;
            // otherwise CullBody could not hide it along with the body.
            AttachTo(mSkinnedSkeleton.Get(), "hls_1_c", helmet.Get());
            mBoneHelmet = helmet;
        }
    }
}

void SkierModel::CreateNode(Light* light, bool withShadow, const ColorRGBA& shadowColor, ShadowGround* ground)
{
    if (!IsBuilt())
        return;
    // A further call makes a new display node, so model and ghost first leave the one they may
    // still hang on.
    mModel->DetachFromParent();
    if (mGhostModel)
        mGhostModel->DetachFromParent();
    mDisplayNode = new Node();
    mDisplayNode->SetName(String("SkierModel"));
    mLod = new DlodNode();
    mLod->SetName(String("SkierLOD"));
    mDisplayNode->AttachChild(mLod.Get());
    // The distance ranges go by child index, so the model is attached first as child 0 and the
    // ghost second as child 1. At 10 units the model is chosen, at 100 the ghost, and beyond 500
    // neither.
    mLod->AttachChild(mModel.Get());
    mLod->SetModelDistance(0, 0.0f, MODEL_RANGE);
    if (mGhostModel) {
        mLod->AttachChild(mGhostModel.Get());
        mLod->SetModelDistance(1, MODEL_RANGE, GHOST_RANGE);
    }
    mDisplayNode->SetForceCull(false);
    LogInfoTo(gLogAvatar, "Skier::CreateNode: using model \"%s\"", mDisplayNode->GetName().GetText());

    if (withShadow) {
        mShadow = new SkierShadow();
        if (mShadowModel) {
            // The skeleton hangs below the shadow model just for the call to Create and is
            // detached again, because the updates and Draw treat it as a tree of its own.
            mShadowModel->AttachChild(mSkinnedSkeleton.Get());
            mShadow->Create(mShadowModel.Get(), light, shadowColor, ground);
            mShadowModel->DetachChild(mSkinnedSkeleton.Get());
        } else {
            mShadow->Create(nullptr, light, shadowColor, ground);
        }
    } else {
        mShadow = nullptr;
    }

    ApplyAppearance();
    if (light != nullptr) {
        mDisplayNode->AttachLight(light);
        mSkinnedSkeleton->AttachLight(light);
    }
}

// Glass and shadow have a transparency of their own, which is multiplied in: at alpha 0.8 and the
// factor 0.5 set by ApplyAppearance, the glass gets 0.4. Only the alpha channels are written, so
// the colours chosen by SetBrightness survive.
void SkierModel::SetAlpha(float alpha)
{
    const auto setAlpha = [](MaterialState* material, float value) {
        if (material == nullptr)
            return;
        material->Ambient.a = value;
        material->Diffuse.a = value;
        material->Specular.a = value;
    };
    setAlpha(mMainMaterial.Get(), alpha);
    setAlpha(mGlassMaterial.Get(), alpha * mGlassAlphaFactor);
    if (mShadow)
        setAlpha(mShadow->GetMaterial(), alpha * mShadow->GetColor().a);
    if (!mAlphaState) {
        mAlphaState = new AlphaState(true, 4, 5, false, 7, 0.0f);
        if (mDisplayNode)
            mDisplayNode->SetGlobalState(mAlphaState.Get());
        if (mSkinnedSkeleton)
            mSkinnedSkeleton->SetGlobalState(mAlphaState.Get());
    }
    mAlphaState->BlendEnabled = true;
    SetForceCull(alpha < MIN_ALPHA);
}

void SkierModel::SetBrightness(float brightness)
{
    // Ambient runs at two thirds of the brightness, and the specular part drops faster below 1:
    // brightness 0.81 gives ambient 0.54 and specular 0.729. The alpha values stay as SetAlpha
    // left them.
    const float ambient = brightness * 2.0f / 3.0f;
    const float specular = std::pow(brightness, 1.5f);
    if (mMainMaterial) {
        mMainMaterial->Ambient = ColorRGBA(ambient, ambient, ambient, mMainMaterial->Ambient.a);
        mMainMaterial->Diffuse = ColorRGBA(brightness, brightness, brightness, mMainMaterial->Diffuse.a);
        mMainMaterial->Specular = ColorRGBA(specular, specular, specular, mMainMaterial->Specular.a);
    }
    if (mGlassMaterial && mGlassBaseColors) {
        // Scaling starts from mGlassBaseColors and not from the current material, so repeated
        // calls do not pile up: 0.5 followed by 1.0 brings back the full diffuse colour.
        const auto scaled = [](const ColorRGBA& base, float factor, float alpha) {
            return ColorRGBA(base.r * factor, base.g * factor, base.b * factor, alpha);
        };
        mGlassMaterial->Ambient = scaled(mGlassBaseColors->Ambient, ambient, mGlassMaterial->Ambient.a);
        mGlassMaterial->Diffuse = scaled(mGlassBaseColors->Diffuse, brightness, mGlassMaterial->Diffuse.a);
        mGlassMaterial->Specular = scaled(mGlassBaseColors->Specular, specular, mGlassMaterial->Specular.a);
    }
    mBrightness = brightness;
}

Node* SkierModel::GetSki(bool second)
{
    return AsNode(FindIn(mSkinnedSkeleton.Get(), second ? "ski2" : "ski1"));
}

Node* SkierModel::GetPole(bool second)
{
    return AsNode(FindIn(mSkinnedSkeleton.Get(), second ? "pole2" : "pole1"));
}

void SkierModel::SetLodCamera(Camera* camera)
{
    if (mLod)
        mLod->SetLodCamera(camera);
}

void SkierModel::SetBodyHidden(bool hidden)
{
    if (hidden == mBodyHidden || !IsBuilt())
        return;
    // This holds the caller's wish alone. The culling applied here lasts until the next Draw,
    // which works it out again together with the position of the camera.
    mBodyHidden = hidden;
    CullBody(hidden);
}

void SkierModel::CullBody(bool culled)
{
    if (!IsBuilt())
        return;
    mModel->SetForceCull(culled);
    if (mBoneHelmet)
        mBoneHelmet->SetForceCull(culled);
}

bool SkierModel::EnclosesEye(const Vector3f& eye) const
{
    if (!mSkinnedSkeleton)
        return false;
    // Starting the box at the root bone instead of at zero keeps the world origin from being
    // counted as part of the body. The positions are those of the last world update.
    Vector3f lowest = mSkinnedSkeleton->GetWorld().GetTranslate();
    Vector3f highest = lowest;
    std::vector<const Spatial*> open{mSkinnedSkeleton.Get()};
    while (!open.empty()) {
        const Spatial* bone = open.back();
        open.pop_back();
        const Vector3f at = bone->GetWorld().GetTranslate();
        lowest = Vector3f(std::min(lowest.x, at.x), std::min(lowest.y, at.y), std::min(lowest.z, at.z));
        highest = Vector3f(std::max(highest.x, at.x), std::max(highest.y, at.y), std::max(highest.z, at.z));
        // Only bones: the skis and poles hang on them but are no body.
        if (const Node* node = dynamic_cast<const Node*>(bone))
            for (int32_t i = 0; i < node->GetQuantity(); ++i)
                if (const Spatial* child = node->GetChild(i); child != nullptr && child->IsDerived(Bone::TYPE))
                    open.push_back(child);
    }
    // The eye has to lie within the grown box on all three axes. With the highest bone at y = 1.7,
    // an eye at 1.9 is still inside on that axis and one at 2.1 is not.
    for (int axis = 0; axis < 3; ++axis)
        if (eye[axis] < lowest[axis] - BODY_REACH || eye[axis] > highest[axis] + BODY_REACH)
            return false;
    return true;
}

// Children are paired by index, so both trees must hold their bones in the same order. Surplus
// children on either side are ignored, and a pair that is not made of two bones is skipped, which
// leaves equipment hung on a skeleton alone.
void SkierModel::CopyBoneTransforms(Spatial* source, Spatial* target)
{
    if (source == nullptr || target == nullptr)
        return;
    target->GetLocal().SetTranslate(source->GetLocal().GetTranslate());
    target->GetLocal().SetRotate(source->GetLocal().GetMatrix());
    Node* sourceNode = AsNode(source);
    Node* targetNode = AsNode(target);
    if (sourceNode == nullptr || targetNode == nullptr)
        return;
    const int32_t count = std::min(sourceNode->GetQuantity(), targetNode->GetQuantity());
    for (int32_t i = 0; i < count; ++i) {
        Spatial* from = sourceNode->GetChild(i);
        Spatial* to = targetNode->GetChild(i);
        if (from != nullptr && to != nullptr && from->IsDerived(Bone::TYPE) && to->IsDerived(Bone::TYPE))
            CopyBoneTransforms(from, to);
    }
}

Matrix3f SkierModel::BlendRotation(const Matrix3f& from, const Matrix3f& to, float weight)
{
    Quaternionf a;
    Quaternionf b;
    a.FromRotationMatrix(from);
    b.FromRotationMatrix(to);
    Matrix3f rotation;
    Slerp(a, b, weight).ToRotationMatrix(rotation);
    return rotation;
}

// Weight 0 gives the transform of "from" and 1 that of "to". Translations mix linearly, so 2 and 4
// at weight 0.25 give 2.5, while rotations go through Slerp.
void SkierModel::BlendBoneTransforms(Spatial* target, Spatial* from, Spatial* to, float weight)
{
    if (target == nullptr || from == nullptr || to == nullptr)
        return;
    const Vector3f translation = to->GetLocal().GetTranslate() * weight + from->GetLocal().GetTranslate() * (1.0f - weight);
    Matrix3f rotation;
    Slerp(RotationOf(*from), RotationOf(*to), weight).ToRotationMatrix(rotation);
    target->GetLocal().SetRotate(rotation);
    target->GetLocal().SetTranslate(translation);
    Node* targetNode = AsNode(target);
    Node* fromNode = AsNode(from);
    Node* toNode = AsNode(to);
    if (targetNode == nullptr || fromNode == nullptr || toNode == nullptr)
        return;
    const int32_t count = std::min({targetNode->GetQuantity(), fromNode->GetQuantity(), toNode->GetQuantity()});
    for (int32_t i = 0; i < count; ++i) {
        Spatial* child = targetNode->GetChild(i);
        if (child != nullptr && child->IsDerived(Bone::TYPE))
            BlendBoneTransforms(child, fromNode->GetChild(i), toNode->GetChild(i), weight);
    }
}

// The weight is the share of the old pose: 1 shows the old skeleton's pose and 0 the animated one.
// If one of the skeletons is missing, nothing changes.
void SkierModel::BlendBoneTransforms(float weight)
{
    BlendBoneTransforms(mSkinnedSkeleton.Get(), mAnimatedSkeleton.Get(), mOldSkeleton.Get(), weight);
}

int32_t SkierModel::RenameNodes(Spatial* node, const String& find, const String& replace)
{
    // An empty search text is refused because it matches at every position, and the loop below
    // would not end.
    if (node == nullptr || find.IsEmpty())
        return 0;
    int32_t changed = 0;
    std::string name = node->GetName().GetText();
    const std::string what = find.GetText();
    const std::string with = replace.GetText();
    bool renamed = false;
    // The search resumes behind the inserted text, so a replacement that itself contains the
    // search text is not replaced again: "a" to "aa" turns "a" into "aa" and stops.
    for (size_t at = name.find(what); at != std::string::npos; at = name.find(what, at + with.size())) {
        name.replace(at, what.size(), with);
        renamed = true;
    }
    if (renamed) {
        node->SetName(String(name.c_str()));
        ++changed;
    }
    if (Node* parent = AsNode(node))
        for (int32_t i = 0; i < parent->GetQuantity(); ++i)
            changed += RenameNodes(parent->GetChild(i), find, replace);
    return changed;
}

void SkierModel::Bind(Renderer* renderer, SoundRenderer* soundRenderer)
{
    if (mSkinnedSkeleton)
        mSkinnedSkeleton->Bind(renderer, soundRenderer);
    if (mDisplayNode)
        mDisplayNode->Bind(renderer, soundRenderer);
    // The shadow reads the caster's skinned shapes, which live in buffers of
    // their own even though the caster is never drawn.
    if (mShadow && mShadowModel)
        mShadowModel->Bind(renderer, soundRenderer);
    if (mShadow && mShadow->GetShadowMeshes())
        mShadow->GetShadowMeshes()->Bind(renderer, soundRenderer);
}

void SkierModel::Unbind()
{
    if (mSkinnedSkeleton)
        mSkinnedSkeleton->Unbind();
    if (mDisplayNode)
        mDisplayNode->Unbind();
    if (mShadow && mShadowModel)
        mShadowModel->Unbind();
    if (mShadow && mShadow->GetShadowMeshes())
        mShadow->GetShadowMeshes()->Unbind();
}

void SkierModel::UpdateWorldData(double appTime)
{
    // The skinned shapes already stand where the skeleton is, so the level of
    // detail measures from the skeleton's position instead of being moved there.
    if (mLod && mSkinnedSkeleton)
        mLod->SetModelCenter(mSkinnedSkeleton->GetLocal().GetTranslate());
    Spatial::UpdateWorldData(appTime);
    // The skeleton comes before the display node and the shadow model, since their skinned shapes
    // are placed by the world transforms of its bones and would otherwise follow one update late.
    if (mSkinnedSkeleton)
        mSkinnedSkeleton->UpdateGS(appTime, false);
    if (mDisplayNode)
        mDisplayNode->UpdateGS(appTime, false);
    if (mShadow && mShadowModel)
        mShadowModel->UpdateGS(appTime, false);
    if (mShadow && mShadow->GetShadowMeshes())
        mShadow->GetShadowMeshes()->UpdateGS(appTime, false);
}

void SkierModel::UpdateWorldBound()
{
    // Before CreateNode there is no display node to take a bound from. Afterwards the bound also
    // takes in the shadow meshes, which can lie well outside the body.
    if (IsWorldBoundCurrent() || !mDisplayNode || GetWorldBound() == nullptr)
        return;
    GetWorldBound()->CopyFrom(*mDisplayNode->GetWorldBound());
    if (mShadow && mShadow->GetShadowMeshes() && mShadow->GetShadowMeshes()->GetWorldBound() != nullptr)
        GetWorldBound()->GrowToContain(*mShadow->GetShadowMeshes()->GetWorldBound());
}

// The shadow model is left out here, unlike in UpdateWorldData: it only lends its shapes to the
// shadow and is not drawn itself.
void SkierModel::UpdateState(GlobalStateStack* stacks, LightStack* lights)
{
    if (mSkinnedSkeleton)
        mSkinnedSkeleton->UpdateRS(stacks, lights);
    if (mDisplayNode)
        mDisplayNode->UpdateRS(stacks, lights);
    if (mShadow && mShadow->GetShadowMeshes())
        mShadow->GetShadowMeshes()->UpdateRS(stacks, lights);
}

void SkierModel::Draw(Renderer* renderer, bool noCull)
{
    if (mShadow && mShadow->GetShadowMeshes())
        mShadow->GetShadowMeshes()->OnDraw(renderer, noCull);
    // Left out while the racer's own eyes look (first person) or while the
    // camera stands inside it; the skis and poles on the skeleton stay.
    Camera* camera = renderer != nullptr ? renderer->GetCamera() : nullptr;
    // Decided anew at each draw, because the next picture may come from another camera.
    // mBodyHidden is not altered, so the body returns as soon as an eye outside it looks.
    CullBody(mBodyHidden || (camera != nullptr && EnclosesEye(camera->GetLocation())));
    if (mSkinnedSkeleton)
        mSkinnedSkeleton->OnDraw(renderer, noCull);
    if (mDisplayNode)
        mDisplayNode->OnDraw(renderer, noCull);
}

} // namespace Ro3
