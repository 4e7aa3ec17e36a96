// Object files of effects and their textures: a file the reader accepts must
// link, convert its legacy textures once linked, turn every scene-file effect
// (top-level or on a plain mesh) into a lockable one, fit the plain meshes'
// normals, convert the meshes, copy and compare the lockable effects, save
// again and leave no object behind.
#include "ObjectFileFuzzing.h"

#include "core/objects/Ptr.h"
#include "render/Effect.h"
#include "render/LockableEffect.h"
#include "scene/Node.h"
#include "scene/geometry/TriMesh.h"
#include "scene/geometry/TriMeshConversion.h"

#include <cstddef>
#include <cstdint>

namespace TextureEffectFuzzLocal {

namespace {

// Small enough that the normal join, which compares every vertex with every
// other one of each mesh, stays quick.
const size_t kMaxInputSize = 32u << 10;

void ReadVertexData(Ro3::VertexInterface* data)
{
    if (data == nullptr)
        return;
    const Ro3::VertexDeclaration* declaration = data->GetDeclaration();
    if (declaration == nullptr)
        return;
    for (int32_t i = 0; i < declaration->GetElementQuantity(); ++i) {
        Ro3::VertexAccess* access = data->GetVertexAccess(Ro3::VertexInterface::READ, declaration->GetElementUsage(i),
                                                          declaration->GetElementUsageIndex(i), true);
        data->ReleaseVertexAccess(access);
    }
}

void ExerciseLockable(Ro3::LockableEffect& effect)
{
    for (int32_t i = 0; i < effect.GetTextureQuantity(); ++i) {
        const Ro3::TextureTransform* transform = effect.GetTextureTransform(i);
        if (i < effect.GetTextureTransformQuantity() && transform == nullptr)
            __builtin_trap();
        (void)effect.GetTexture(i);
    }
    ReadVertexData(effect.GetVertexData());
    Ro3::Ptr<Ro3::LockableEffect> clone = effect.Clone();
    // A copy holds the same textures, so it equals the original both ways.
    if (!clone->IsEqual(&effect) || !effect.IsEqual(clone.Get()))
        __builtin_trap();
    effect.CopyTo(*clone);
    if (clone->GetTextureQuantity() != 2 * effect.GetTextureQuantity())
        __builtin_trap();
}

void ExerciseEffect(const Ro3::Effect& effect)
{
    Ro3::Ptr<Ro3::Effect> clone = effect.Clone();
    if (!clone || clone->GetUVQuantity() != effect.GetUVQuantity())
        __builtin_trap();
    Ro3::Ptr<Ro3::LockableEffect> converted(new Ro3::LockableEffect(effect, 4));
    if (converted->GetTextureQuantity() != effect.GetTextureQuantity())
        __builtin_trap();
    ExerciseLockable(*converted);
}

void ExerciseElement(Ro3::Spatial& element)
{
    for (int32_t i = 0; i < element.GetEffectQuantity(); ++i)
        if (const Ro3::Effect* effect = element.GetEffect(i))
            ExerciseEffect(*effect);
    if (element.IsDerived(Ro3::Geometry::TYPE))
        static_cast<Ro3::Geometry&>(element).UpdateMS(true);
    if (!element.IsDerived(Ro3::Node::TYPE))
        return;
    auto& node = static_cast<Ro3::Node&>(element);
    for (int32_t i = 0; i < node.GetQuantity(); ++i)
        if (Ro3::Spatial* child = node.GetChild(i))
            ExerciseElement(*child);
}

void Exercise(Ro3::Object& object)
{
    if (object.IsDerived(Ro3::Effect::TYPE)) {
        ExerciseEffect(static_cast<Ro3::Effect&>(object));
        return;
    }
    if (object.IsDerived(Ro3::LockableEffect::TYPE)) {
        ExerciseLockable(static_cast<Ro3::LockableEffect&>(object));
        return;
    }
    if (!object.IsDerived(Ro3::Spatial::TYPE))
        return;
    auto& element = static_cast<Ro3::Spatial&>(object);
    ExerciseElement(element);
    if (element.IsDerived(Ro3::TriMesh::TYPE)) {
        Ro3::Ptr<Ro3::LMesh> converted = Ro3::ConvertTriMeshToLMesh(static_cast<Ro3::TriMesh*>(&element), 4, 4, 2);
        if (converted)
            for (int32_t i = 0; i < converted->GetEffects().GetQuantity(); ++i)
                if (Ro3::LockableEffect* effect = converted->GetEffect(i))
                    ExerciseLockable(*effect);
        return;
    }
    if (Ro3::ConvertTriMeshesToLMeshes(&element, 4, 4, 2) != element.IsDerived(Ro3::Node::TYPE))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Ro3Fuzz::ObjectFileFuzzing how;
    how.maxSize = kMaxInputSize;
    how.linkMustSucceed = true;
    how.saveMustSucceed = true;
    how.checkTopLevel = [](Ro3::Object& object) { Exercise(object); };
    return Ro3Fuzz::FuzzObjectFile(data, size, how);
}

} // namespace TextureEffectFuzzLocal
