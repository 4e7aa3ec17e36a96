#pragma once
// The skier's polygon shadow: flattened copies of the skier's shapes cast
// along the light onto the track, drawn in the track's shadow colour. The
// shapes go in five groups (body, each ski, each pole), one shadow mesh each,
// so that a missing part leaves the others their shadow. Each group has a
// node of its own, the caster node of its shadow mesh: the ground under that
// node is where the group's shadow is laid (the plane it is projected onto
// and the height the terrain is sampled from), so the skier moves the nodes
// with the bodies that carry the shapes (PlaceGroup).
#include "core/containers/Array.h"
#include "core/math/MathTypes.h"
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "render/states/MaterialState.h"
#include "scene/Light.h"
#include "scene/Node.h"

namespace Ro3 {

class ShadowGround;

class SkierShadow : public Object {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t GROUP_COUNT = 5;

    // No caster, no meshes, colour (0, 0, 0, 0).
    SkierShadow();
    ~SkierShadow() override;

    // The shape names of a group (a null-ended list).
    static const char* const* GetGroupShapes(int32_t group);

    // Casts the caster's shapes along the light onto the ground in the colour
    // (the track's shadow colour). Earlier meshes are let go first.
    void Create(Node* caster, Light* light, const ColorRGBA& color, ShadowGround* ground);

    // The light every group is cast along from the next rebuild on.
    void SetLight(Light* light);
    // Puts the node of a made group (an index into GetMeshGroups) at a world
    // position; its shadow is laid on the ground there from the next rebuild
    // on. Other indices change nothing.
    void PlaceGroup(int32_t group, const Vector3f& position);

    Node* GetCaster() const { return mCaster.Get(); }
    // The node "shadowmeshes" holding one "shadowMesh_<group>" per group made.
    Node* GetShadowMeshes() const { return mShadowMeshes.Get(); }
    // One node per group made, in the order of the meshes. Until it is first
    // placed, a group's node stands at its first shape's first vertex.
    const Array<Ptr<Node>>& GetMeshGroups() const { return mMeshGroups; }
    MaterialState* GetMaterial() const { return mMaterial.Get(); }
    const ColorRGBA& GetColor() const { return mColor; }

private:
    void Release();

    Ptr<Node> mCaster;
    Ptr<Node> mShadowMeshes;
    Array<Ptr<Node>> mMeshGroups;
    Ptr<MaterialState> mMaterial;
    // Shows the shadow in its material's colour (see Create).
    Ptr<Light> mAmbient;
    ColorRGBA mColor;
};

} // namespace Ro3
