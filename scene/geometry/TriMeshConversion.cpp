/*
 * Replaces plain triangle meshes in a scene tree with lockable meshes and leaves the rest of the
 * tree as it was. The walk goes through the child slots depth first and hands each triangle mesh
 * to the single-mesh conversion, which checks type and arrays, builds the new mesh and then
 * transfers what hung on the old one. Controllers are moved, not copied, so a converted source
 * mesh is left without them. The converter for sliced meshes is a file-wide pointer and has to be
 * installed before the walk that should convert them.
 */
#include "scene/geometry/TriMeshConversion.h"

#include "core/scene/Controller.h"
#include "core/system/Log.h"
#include "render/Effect.h"
#include "render/LockableEffect.h"
#include "render/ShaderEffect.h"
#include "render/states/GlobalState.h"
#include "scene/Node.h"

#include <cstring>

namespace Ro3 {

namespace {

SlicedMeshConverter gSlicedMeshConverter = nullptr;

// By name, so that the rule holds whichever of these classes are linked in.
bool IsExactly(const Object& object, const char* typeName)
{
    return std::strcmp(object.GetType().GetName(), typeName) == 0;
}

void TakeOver(TriMesh& from, LMesh& to, int32_t effectHint)
{
    to.SetName(from.GetName());
    to.SetLocal(from.GetLocal());
    to.SetWorld(from.GetWorld());
    for (int32_t type = 0; type < GlobalState::MAX_STATE_TYPE; ++type) {
        if (GlobalState* state = from.GetGlobalState(type))
            to.SetGlobalState(state);
    }
    for (int32_t i = 0; i < from.GetEffectQuantity(); ++i) {
        const Effect* effect = from.GetEffect(i);
        // Shader effects have no lockable form.
        if (effect == nullptr || effect->IsDerived(ShaderEffect::TYPE))
            continue;
        Ptr<LockableEffect> converted(new LockableEffect(*effect, effectHint));
        to.AttachEffect(converted.Get());
    }
    // Detaching shortens the source's list, so index 0 is the next controller each time round; the
    // counted pointer keeps it alive while neither mesh holds it.
    while (from.GetControllerQuantity() > 0) {
        const Ptr<Controller> controller(from.GetController(0));
        from.DetachController(controller.Get());
        to.AttachController(controller.Get());
        // Skinning writes world positions itself.
        if (IsExactly(*controller, "Ro3.SkinningController"))
            to.SetWorldIsCurrent(true);
    }
}

} // namespace

void SetSlicedMeshConverter(SlicedMeshConverter converter) { gSlicedMeshConverter = converter; }

Ptr<LMesh> ConvertTriMeshToLMesh(TriMesh* mesh, int32_t vertexHint, int32_t effectHint, int32_t indexHint)
{
    if (mesh == nullptr)
        return Ptr<LMesh>();
    // Exact type, not IsDerived: the walk also passes in classes derived from TriMesh, and those
    // other than the sliced mesh get null here, which leaves them in their slot.
    const bool plain = mesh->GetType().IsExactly(TriMesh::TYPE);
    const bool sliced = IsExactly(*mesh, "Ro3.SlicedMesh");
    if (!plain && !(sliced && gSlicedMeshConverter != nullptr))
        return Ptr<LMesh>();
    if (!mesh->HasValidData("ConvertTriMeshToLMesh"))
        return Ptr<LMesh>();
    Ptr<LMesh> converted = plain ? Ptr<LMesh>(new LMesh(mesh, vertexHint, indexHint))
                                 : gSlicedMeshConverter(*mesh, vertexHint, indexHint);
    if (converted)
        TakeOver(*mesh, *converted, effectHint);
    return converted;
}

bool ConvertTriMeshesToLMeshes(Spatial* root, int32_t vertexHint, int32_t effectHint, int32_t indexHint)
{
    if (root == nullptr)
        return false;
    if (!root->IsDerived(Node::TYPE)) {
        Node* parent = root->GetParent();
        if (!root->IsDerived(TriMesh::TYPE) || parent == nullptr)
            return false;
        // The parent's reference to the mesh may be the last one, so this one keeps root valid
        // until the replacement is finished.
        const Ptr<Spatial> held(root);
        Ptr<LMesh> converted =
            ConvertTriMeshToLMesh(static_cast<TriMesh*>(root), vertexHint, effectHint, indexHint);
        if (converted)
            parent->ReplaceChild(root, converted.Get());
        return true;
    }
    auto* node = static_cast<Node*>(root);
    for (int32_t slot = 0; slot < node->GetQuantity(); ++slot) {
        Spatial* child = node->GetChild(slot);
        if (child == nullptr)
            continue;
        if (child->IsDerived(TriMesh::TYPE)) {
            Ptr<LMesh> converted =
                ConvertTriMeshToLMesh(static_cast<TriMesh*>(child), vertexHint, effectHint, indexHint);
            // Null means the mesh did not convert; storing it would empty the slot and lose the
            // mesh.
            if (converted)
                node->SetChild(slot, converted.Get());
        } else if (child->IsDerived(Node::TYPE)) {
            ConvertTriMeshesToLMeshes(child, vertexHint, effectHint, 2);
        }
    }
    return true;
}

} // namespace Ro3
