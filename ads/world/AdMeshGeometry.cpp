#include "ads/world/AdMeshGeometry.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "render/LockableEffect.h"
#include "scene/Node.h"
#include "scene/geometry/LockableGeometry.h"
#include "scene/geometry/VertexDeclaration.h"

#include <cstring>

namespace Ro3 {

namespace {

using VD = VertexDeclaration;

LockableGeometry* AdMeshAsLockable(Spatial* mesh)
{
    if (mesh == nullptr || !mesh->IsDerived(LockableGeometry::TYPE)) {
        LogErrorTo(gLogOmrageneral, "AdWorldSlot::CreateWorldRects: unknown geometry type for object %s",
                   mesh != nullptr ? mesh->GetName().GetText() : "");
        return nullptr;
    }
    return static_cast<LockableGeometry*>(mesh);
}

} // namespace

bool AdMeshGeometry::ReadByName(Spatial* mesh, const String& layerName)
{
    LockableGeometry* geometry = AdMeshAsLockable(mesh);
    if (geometry == nullptr)
        return false;
    int32_t usageIndex = 0;
    LockableEffect* effect = geometry->GetEffect(0);
    VertexInterface* data = effect != nullptr ? effect->GetVertexData() : nullptr;
    VertexDeclaration* declaration = data != nullptr ? data->GetDeclaration() : nullptr;
    if (declaration != nullptr) {
        const int32_t element = declaration->FindElementByName(layerName);
        if (element >= 0 && declaration->GetElementUsage(element) == VD::USAGE_TEXCOORD)
            usageIndex = declaration->GetElementUsageIndex(element);
    }
    return Read(geometry, usageIndex);
}

bool AdMeshGeometry::ReadByUsageIndex(Spatial* mesh, int32_t usageIndex)
{
    LockableGeometry* geometry = AdMeshAsLockable(mesh);
    return geometry != nullptr && Read(geometry, usageIndex);
}

bool AdMeshGeometry::ReadLocator(Spatial* mesh, int32_t uvUsageIndex, int32_t definitionUsageIndex)
{
    LockableGeometry* geometry = AdMeshAsLockable(mesh);
    if (geometry == nullptr || !Read(geometry, uvUsageIndex))
        return false;
    definitionUvs = ReadCoordinates(geometry, definitionUsageIndex);
    return !definitionUvs.empty();
}

std::vector<Vector2f> AdMeshGeometry::ReadCoordinates(LockableGeometry* mesh, int32_t usageIndex)
{
    std::vector<Vector2f> result;
    LockableEffect* effect = mesh->GetEffect(0);
    VertexInterface* coordinates = effect != nullptr ? effect->GetVertexData() : nullptr;
    if (coordinates == nullptr)
        return result;
    if (VertexAccess* access = coordinates->GetVertexAccess(VertexInterface::READ, VD::USAGE_TEXCOORD, usageIndex, true)) {
        const int32_t count = std::min(access->GetQuantity(), coordinates->GetVertexQuantity());
        result.resize(static_cast<size_t>(std::max(count, 0)));
        for (int32_t i = 0; i < count; ++i)
            std::memcpy(&result[static_cast<size_t>(i)].x, access->GetElement(i), 8);
        coordinates->ReleaseVertexAccess(access);
    }
    return result;
}

bool AdMeshGeometry::Read(LockableGeometry* mesh, int32_t usageIndex)
{
    indices.clear();
    positions.clear();
    uvs.clear();
    VertexInterface* vertices = mesh->GetVertices();
    IndexInterface* indexData = mesh->GetIndices();
    LockableEffect* effect = mesh->GetEffect(0);
    VertexInterface* coordinates = effect != nullptr ? effect->GetVertexData() : nullptr;
    if (vertices == nullptr || indexData == nullptr || coordinates == nullptr) {
        LogErrorTo(gLogOmrageneral, "AdWorldSlot::CreateWorldRects: mesh '%s' has no vertices, indices or texture coordinates",
                   mesh->GetName().GetText());
        return false;
    }
    // Positions and coordinates are read only up to the vertices both hold;
    // the triangle walk skips indices past them.
    if (VertexAccess* access = vertices->GetVertexAccess(VertexInterface::READ, VD::USAGE_POSITION, 0, true)) {
        const int32_t count = std::min(access->GetQuantity(), vertices->GetVertexQuantity());
        positions.resize(static_cast<size_t>(std::max(count, 0)));
        for (int32_t i = 0; i < count; ++i)
            std::memcpy(&positions[static_cast<size_t>(i)].x, access->GetElement(i), 12);
        vertices->ReleaseVertexAccess(access);
    }
    if (VertexAccess* access = coordinates->GetVertexAccess(VertexInterface::READ, VD::USAGE_TEXCOORD, usageIndex, true)) {
        const int32_t count = std::min(access->GetQuantity(), coordinates->GetVertexQuantity());
        uvs.resize(static_cast<size_t>(std::max(count, 0)));
        for (int32_t i = 0; i < count; ++i)
            std::memcpy(&uvs[static_cast<size_t>(i)].x, access->GetElement(i), 8);
        coordinates->ReleaseVertexAccess(access);
    }
    if (VertexAccess* access = indexData->GetIndexAccess(IndexInterface::READ, true)) {
        const int32_t count = std::min(access->GetQuantity(), indexData->GetIndexQuantity());
        const bool shortIndices = access->GetType() == VD::TYPE_SHORT1;
        indices.resize(static_cast<size_t>(std::max(count, 0)));
        for (int32_t i = 0; i < count; ++i)
            indices[static_cast<size_t>(i)] =
                shortIndices ? static_cast<int32_t>(*access->Get<uint16_t>(i)) : *access->Get<int32_t>(i);
        indexData->ReleaseIndexAccess(access);
    }
    return !positions.empty() && !uvs.empty();
}

Transform AdMeshGeometry::GetMeshToWorld(const Spatial* mesh)
{
    Transform result;
    for (const Spatial* node = mesh; node != nullptr; node = node->GetParent()) {
        Transform combined;
        if (node->IsWorldCurrent()) {
            combined.SetProduct(node->GetWorld(), result);
            return combined;
        }
        combined.SetProduct(node->GetLocal(), result);
        result = combined;
    }
    return result;
}

} // namespace Ro3
