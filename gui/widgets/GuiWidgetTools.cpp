/*
 * Gives widgets helpers around the scene graph: finding the drawable leaf of a picture, cleaning
 * up numbers, building render states, and reaching into vertex data. The texture coordinate
 * functions form a chain: one lists the usable channels, another reads a channel into a plain
 * vector, and the last writes an edited vector back. Each buffer access obtained here is released
 * in the same function, so callers never hold one. The quad builder fills its mesh in the same
 * way. Nothing is kept between calls.
 */
#include "gui/widgets/GuiWidgetTools.h"

#include "render/LockableEffect.h"
#include "render/buffers/VertexAccess.h"
#include "render/states/AlphaState.h"
#include "render/states/MaterialState.h"
#include "scene/Node.h"
#include "scene/geometry/VertexDeclaration.h"
#include "scene/geometry/VertexInterface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ro3 {

using VD = VertexDeclaration;

Spatial* FindFirstLeaf(Spatial* root)
{
    // A root that is not a node is returned at once, and a null root skips the loop. The root
    // counts as the first of the 256 objects examined, so a leaf below 256 nested nodes gives
    // null.
    Spatial* current = root;
    // A picture tree is shallow; the bound keeps a cycle or an absurd file harmless.
    for (int32_t depth = 0; depth < 256 && current != nullptr; ++depth) {
        Node* node = dynamic_cast<Node*>(current);
        if (node == nullptr)
            return current;
        current = node->GetQuantity() > 0 ? node->GetChild(0) : nullptr;
    }
    return nullptr;
}

float FiniteOr(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

float ClampFinite(float value, float minimum, float maximum)
{
    // Comparisons with NaN are false, so the clamp below would hand NaN straight back. Infinities
    // need no test, as they land on the nearer bound. The minimum must not exceed the maximum.
    if (std::isnan(value))
        return minimum;
    return std::clamp(value, minimum, maximum);
}

Ptr<AlphaState> MakeBlendingAlpha()
{
    Ptr<AlphaState> alpha(new AlphaState());
    alpha->BlendEnabled = true;
    alpha->SrcBlend = AlphaState::SBF_SRC_ALPHA;
    alpha->DstBlend = AlphaState::DBF_ONE_MINUS_SRC_ALPHA;
    return alpha;
}

Ptr<MaterialState> MakeAmbientMaterial(const ColorRGBA& ambient)
{
    Ptr<MaterialState> material(new MaterialState());
    material->Ambient = ambient;
    material->Diffuse = ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    return material;
}

std::vector<int32_t> TextureChannels(LockableEffect* effect)
{
    std::vector<int32_t> channels;
    VertexInterface* data = effect != nullptr ? effect->GetVertexData() : nullptr;
    VertexDeclaration* declaration = data != nullptr ? data->GetDeclaration() : nullptr;
    if (declaration == nullptr)
        return channels;
    // Other types of set are left out because the read and write functions copy exactly two floats
    // per vertex. With float2 sets 0 and 2 and a float3 set 1, the result is {0, 2}.
    for (int32_t i = 0; i < declaration->GetElementQuantity(); ++i)
        if (declaration->GetElementUsage(i) == VD::USAGE_TEXCOORD &&
            declaration->GetElementType(i) == VD::TYPE_FLOAT2)
            channels.push_back(declaration->GetElementUsageIndex(i));
    return channels;
}

std::vector<Vector2f> ReadTextureCoordinates(LockableEffect* effect, int32_t channel)
{
    std::vector<Vector2f> out;
    VertexInterface* data = effect != nullptr ? effect->GetVertexData() : nullptr;
    if (data == nullptr)
        return out;
    VertexAccess* access = data->GetVertexAccess(VertexInterface::READ, VD::USAGE_TEXCOORD, channel, true);
    if (access == nullptr)
        return out;
    // The smaller count wins, so neither the vertex data nor the access is read past its end.
    const int32_t count = std::min(data->GetVertexQuantity(), access->GetQuantity());
    for (int32_t i = 0; i < count; ++i) {
        Vector2f uv;
        // Copies x and y together, which relies on y directly following x in the vector type.
        std::memcpy(&uv.x, access->GetElement(i), 2 * sizeof(float));
        out.push_back(uv);
    }
    data->ReleaseVertexAccess(access);
    return out;
}

bool WriteTextureCoordinates(LockableEffect* effect, int32_t channel, const std::vector<Vector2f>& coordinates)
{
    VertexInterface* data = effect != nullptr ? effect->GetVertexData() : nullptr;
    if (data == nullptr)
        return false;
    VertexAccess* access = data->GetVertexAccess(VertexInterface::READ_WRITE, VD::USAGE_TEXCOORD, channel, true);
    if (access == nullptr)
        return false;
    // Four coordinates for a six-vertex set change the first four vertices and leave the other two
    // as they were. An empty vector writes nothing and still returns true.
    const int32_t count = std::min<int32_t>(static_cast<int32_t>(coordinates.size()), access->GetQuantity());
    for (int32_t i = 0; i < count; ++i)
        std::memcpy(access->GetElement(i), &coordinates[static_cast<size_t>(i)].x, 2 * sizeof(float));
    data->ReleaseVertexAccess(access);
    return true;
}

} // namespace Ro3

#include "render/buffers/IndexBuffer.h"
#include "scene/geometry/IndexInterface.h"
#include "scene/geometry/IndexValues.h"
#include "scene/geometry/LMesh.h"

namespace Ro3 {

// Four corners shared by two triangles need six indices: 0, 2, 1 and 0, 3, 2 meet along the
// diagonal from (0, 0) to (1, 1).
Ptr<LMesh> MakeUnitQuad(const char* name)
{
    Ptr<LMesh> mesh(new LMesh(6, 4, IndexBuffer::HINT_DYNAMIC_READ_WRITE, VD::HINT_DYNAMIC_READ_WRITE, 0));
    mesh->SetName(name);
    VertexInterface& vertices = *mesh->GetVertices();
    static const float kCorners[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    if (VertexAccess* positions = vertices.GetVertexAccess(VertexInterface::WRITE, VD::USAGE_POSITION, 0, true)) {
        for (int32_t i = 0; i < 4 && i < positions->GetQuantity(); ++i)
            std::memcpy(positions->GetElement(i), kCorners[i], sizeof kCorners[i]);
        vertices.ReleaseVertexAccess(positions);
    }
    // Wound as the GUI camera (y down) sees a front face.
    static const uint32_t kIndices[6] = {0, 2, 1, 0, 3, 2};
    if (VertexAccess* indices = mesh->GetIndices()->GetIndexAccess(IndexInterface::WRITE, true)) {
        // WriteIndexValue is given the access and not a raw pointer, so this code does not depend
        // on the width of an index.
        for (int32_t i = 0; i < 6 && i < indices->GetQuantity(); ++i)
            WriteIndexValue(*indices, i, kIndices[i]);
        mesh->GetIndices()->ReleaseIndexAccess(indices);
    }
    // Runs last, when positions and indices are written and their accesses released.
    mesh->UpdateMS(false);
    return mesh;
}

} // namespace Ro3
