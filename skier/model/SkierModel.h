#pragma once
// The visible skier of one racer: its own copy of the skier resource's scene
// cut into the model of the racer's gender, a simpler ghost model for far
// away, a shadow-caster model, the sound nodes and three skeletons (the one
// drawn, the one the animations drive, and the one of the last pose for
// blending), with the skis, poles and helmet of the racer's appearance. The
// display node switches by distance between the model (to 15 units) and the
// ghost model (to 500 units). Appearance values come from other players, so
// the styles are clamped into the loaded definitions before any is used.
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "profile/settings/SkierAppearance.h"
#include "race/resources/SkierNodes.h"
#include "render/states/AlphaState.h"
#include "render/states/MaterialState.h"
#include "scene/DlodNode.h"
#include "scene/Node.h"
#include "scene/Spatial.h"
#include "scene/animation/Bone.h"
#include "skier/model/SkierShadow.h"

#include <cstdint>

namespace Ro3 {

class Camera;
class Image;
class ImageDefinition;
class Light;
class ShadowGround;
class SkierResource;

class SkierModel : public Spatial {
    RO3_DECLARE_RTTI
public:
    // The level-of-detail ranges, units from the camera.
    static constexpr float MODEL_RANGE = 15.0f;
    static constexpr float GHOST_RANGE = 500.0f;
    // Below this alpha the skier is not drawn at all.
    static constexpr float MIN_ALPHA = 0.01f;

    // Built from the installed skier nodes' definitions and the registered
    // skier resource.
    SkierModel(SkierAppearance* appearance, const ColorRGBA& color);
    // Built from the given resource and definitions.
    SkierModel(SkierAppearance* appearance, const ColorRGBA& color, SkierResource* resource,
               const AvatarDefinitions& definitions);
    ~SkierModel() override;

    // The display node: the level-of-detail switch over model and ghost
    // model, the shadow when asked for (cast onto the ground in the shadow
    // colour), the appearance, the light.
    void CreateNode(Light* light, bool withShadow, const ColorRGBA& shadowColor, ShadowGround* ground);
    // The materials and composed textures of the appearance.
    void ApplyAppearance();
    void ReleaseShadow() { mShadow = nullptr; }

    // Alpha of the main, glass and shadow materials; culled below 0.01.
    void SetAlpha(float alpha);
    void SetBrightness(float brightness);
    Node* GetSki(bool second);
    Node* GetPole(bool second);
    void SetLodCamera(Camera* camera);
    // Leaves out the body (suit, head, helmet, gloves, shoes) while the
    // picture is seen from the racer's own eyes, which sit inside the helmet:
    // drawn, the helmet and the shoulders would lie across the view. The
    // skis and poles on the skeleton stay in sight.
    void SetBodyHidden(bool hidden);
    bool IsBodyHidden() const { return mBodyHidden; }
    // Whether an eye at the point (world coordinates) stands inside the
    // body: inside the box of the skeleton's bones grown by BODY_REACH on
    // every side. A camera there sees the body's faces from within, across
    // the whole picture, so the body is left out of every picture drawn
    // from such a place, whichever camera stands there (the glide from the
    // start house passes through a skier who skis towards it).
    bool EnclosesEye(const Vector3f& eye) const;
    // How far the body (limbs, helmet, the suit around the bones) reaches
    // beyond its outermost bones.
    static constexpr float BODY_REACH = 0.3f;

    static void CopyBoneTransforms(Spatial* source, Spatial* target);
    // The rotation weight of the way from one rotation to the other, along the shorter arc.
    static Matrix3f BlendRotation(const Matrix3f& from, const Matrix3f& to, float weight);
    // Without trees the animated and old skeletons blend into the skinned one.
    void BlendBoneTransforms(Spatial* target, Spatial* from, Spatial* to, float weight);
    void BlendBoneTransforms(float weight);
    // Replaces the text in the names of the node and all below it; how many changed.
    static int32_t RenameNodes(Spatial* node, const String& find, const String& replace);

    // ---- Spatial
    void Bind(Renderer* renderer, SoundRenderer* soundRenderer) override;
    void Unbind() override;
    void UpdateWorldData(double appTime) override;
    void UpdateWorldBound() override;
    void UpdateState(GlobalStateStack* stacks, LightStack* lights) override;
    void Draw(Renderer* renderer, bool noCull) override;

    SkierAppearance* GetAppearance() const { return mAppearance.Get(); }
    const ColorRGBA& GetColor() const { return mColor; }
    MaterialState* GetMainMaterial() const { return mMainMaterial.Get(); }
    MaterialState* GetGlassMaterial() const { return mGlassMaterial.Get(); }
    float GetGlassAlphaFactor() const { return mGlassAlphaFactor; }
    float GetBrightness() const { return mBrightness; }
    Node* GetModel() const { return mModel.Get(); }
    Node* GetGhostModel() const { return mGhostModel.Get(); }
    Node* GetShadowModel() const { return mShadowModel.Get(); }
    Node* GetSounds() const { return mSounds.Get(); }
    Node* GetDisplayNode() const { return mDisplayNode.Get(); }
    DlodNode* GetLodNode() const { return mLod.Get(); }
    Bone* GetAnimatedSkeleton() const { return mAnimatedSkeleton.Get(); }
    Bone* GetOldSkeleton() const { return mOldSkeleton.Get(); }
    Bone* GetSkinnedSkeleton() const { return mSkinnedSkeleton.Get(); }
    SkierShadow* GetShadow() const { return mShadow.Get(); }
    bool IsBuilt() const { return mModel && mSkinnedSkeleton; }

private:
    void Build();
    // Culls the body (the model and a helmet riding the head bone) or shows it.
    void CullBody(bool culled);
    // The composed texture of a part, or null when it cannot be made.
    Ptr<Image> SourceImage(ImageDefinition* definition) const;

    Ptr<MaterialState> mMainMaterial;
    Ptr<MaterialState> mGlassMaterial;
    Ptr<MaterialState> mGlassBaseColors;
    float mGlassAlphaFactor;
    float mBrightness;
    Ptr<SkierAppearance> mAppearance;
    ColorRGBA mColor;
    Ptr<Node> mShadowModel;
    Ptr<Node> mGhostModel;
    Ptr<Node> mModel;
    Ptr<Node> mSounds;
    Ptr<Node> mDisplayNode;
    Ptr<Bone> mAnimatedSkeleton;
    Ptr<Bone> mOldSkeleton;
    Ptr<Bone> mSkinnedSkeleton;
    // A helmet that is not skinned rides on the head bone, outside the model.
    Ptr<Node> mBoneHelmet;
    Ptr<SkierShadow> mShadow;

    SkierResource* mResource;
    AvatarDefinitions mDefinitions;
    Ptr<DlodNode> mLod;
    Ptr<AlphaState> mAlphaState;
    float mShadowAlpha;
    bool mBodyHidden;
};

} // namespace Ro3
