/*
 * Copies texture coordinates from one named set to another inside the meshes of a loaded scene.
 * Each record is resolved in two steps: the mesh by its name in the scene, then both set names to
 * usage indices through the mesh's vertex declaration. Only when both indices are found are the
 * vertices opened for reading and writing, so a failed lookup leaves the mesh as it was.
 */
#include "race/resources/UvReplacement.h"

#include "core/system/Log.h"
#include "render/buffers/VertexAccess.h"
#include "scene/Node.h"
#include "scene/geometry/LMesh.h"
#include "scene/geometry/VertexDeclaration.h"
#include "scene/geometry/VertexInterface.h"

#include <algorithm>
#include <cstring>

namespace Ro3 {

namespace {

// The usage index of the texture-coordinate element of that name (without
// case), -1 when none has it.
int32_t FindUvSet(const VertexDeclaration& declaration, const String& name)
{
    // Lowered once here, since the loop compares it with every texture-coordinate element.
    const String wanted = name.ToLower();
    for (int32_t i = 0; i < declaration.GetElementQuantity(); ++i)
        if (declaration.GetElementUsage(i) == VertexDeclaration::USAGE_TEXCOORD &&
            declaration.GetElementName(i).ToLower() == wanted)
            return declaration.GetElementUsageIndex(i);
    return -1;
}

// Returns false, with nothing copied, when either access could not be had.
bool CopyUvSet(VertexInterface& vertices, int32_t sourceSet, int32_t targetSet)
{
    VertexAccess* source =
        vertices.GetVertexAccess(VertexInterface::READ, VertexDeclaration::USAGE_TEXCOORD, sourceSet, true);
    VertexAccess* target =
        vertices.GetVertexAccess(VertexInterface::WRITE, VertexDeclaration::USAGE_TEXCOORD, targetSet, true);
    const bool locked = source != nullptr && target != nullptr;
    if (locked) {
        // Sets of different widths share their leading coordinates.
        const int32_t bytes = std::min(VertexDeclaration::GetTypeSize(source->GetType()),
                                       VertexDeclaration::GetTypeSize(target->GetType()));
        // The smaller quantity bounds the loop, so neither access is stepped past its end.
        const int32_t count = std::min(source->GetQuantity(), target->GetQuantity());
        // Goes element by element because the access decides where each one lies. With a source of
        // 8 bytes and a target of 12, the first 8 are overwritten and the last 4 keep their old
        // value; memmove also allows both names to mean the same set.
        for (int32_t i = 0; i < count; ++i)
            std::memmove(target->GetElement(i), source->GetElement(i), static_cast<size_t>(bytes));
    }
    // Both are given back on the failure path too, or an access granted alone would stay open.
    vertices.ReleaseVertexAccess(source);
    vertices.ReleaseVertexAccess(target);
    return locked;
}

bool ApplyToMesh(LMesh& mesh, const UvReplacement& record)
{
    if (mesh.GetEffects().GetQuantity() == 0) {
        LogWarning("mesh '%s' without effect", mesh.GetName().GetText());
        return false;
    }
    VertexInterface* vertices = mesh.GetVertices();
    const VertexDeclaration* declaration = vertices != nullptr ? vertices->GetDeclaration() : nullptr;
    const bool hasUvSets =
        declaration != nullptr && declaration->GetMaxUsageIndex(VertexDeclaration::USAGE_TEXCOORD) >= 0;
    // -1 stands for "no texture coordinates" as well as "name not found", so the single test below
    // covers both and the declaration is never read through null.
    const int32_t sourceSet = hasUvSets ? FindUvSet(*declaration, record.from) : -1;
    const int32_t targetSet = hasUvSets ? FindUvSet(*declaration, record.to) : -1;
    if (sourceSet < 0 || targetSet < 0) {
        // When both sets are missing, only the source is named in the log.
        const String& missing = sourceSet < 0 ? record.from : record.to;
        LogWarning("cannot perform uv replacement, uvset '%s' not found in mesh '%s'", missing.GetText(),
                   mesh.GetName().GetText());
        return false;
    }
    return CopyUvSet(*vertices, sourceSet, targetSet);
}

} // namespace

int32_t ApplyUvReplacementRecords(Node* sceneRoot, const std::vector<UvReplacement>& records)
{
    if (sceneRoot == nullptr)
        return 0;
    int32_t done = 0;
    // Order matters: after a record from A to B, a later one from B to C on the same mesh carries
    // A's coordinates into C.
    for (const UvReplacement& record : records) {
        Array<Object*> named(0, 1);
        sceneRoot->GetAllObjectsByName(record.id, named);
        LMesh* first = nullptr;
        for (Object* object : named) {
            // Other kinds of object may share the name; they are passed over and don't count as
            // duplicates.
            if (object == nullptr || !object->IsDerived(LMesh::TYPE))
                continue;
            if (first != nullptr) {
                LogWarning("found more than one TriMeshes named '%s'", record.id.GetText());
                break;
            }
            // Set before the attempt, so a first mesh that fails still uses up the record and the
            // next one is not tried in its place.
            first = static_cast<LMesh*>(object);
            if (ApplyToMesh(*first, record))
                ++done;
        }
    }
    return done;
}

} // namespace Ro3
