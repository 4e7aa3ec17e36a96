/*
 * Gathers the visible decals of a list into shared vertex and index buffers, so that they are
 * drawn as one mesh. The controller's PreDraw calls UpdateBuffers, which culls the decals, picks
 * those that fit and, if a visible one is dirty, has WriteVisibleDecals copy them. The two passes
 * talk through each decal's Culled and NeedsUpload flags, and Draw then looks only at mHasContent,
 * so PreDraw has to come first. Positions, normals and colours share one vertex interface, while
 * texture coordinates sit in that of the texture effect under the same vertex numbers.
 */
#include "scene/generated/DecalLMesh.h"

#include "core/objects/AttributeCollections.h"
#include "core/objects/AttributeDeclaration.h"
#include "core/objects/AttributeValues.h"
#include "core/objects/StartupPhases.h"
#include "core/system/Log.h"
#include "render/images/FileImageDefinition.h"
#include "render/textures/LTexture.h"
#include "scene/Camera.h"

#include <cstring>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(DecalLMesh, "Ro3.DecalLMesh", LMesh);
RO3_REGISTER_FACTORY(DecalLMesh);
RO3_REGISTER_INITIALIZER(&DecalLMesh::DeclareAttributes, 2);

RO3_IMPLEMENT_RTTI(DecalLMeshController, "Ro3.DecalLMeshController", Controller);
RO3_REGISTER_FACTORY(DecalLMeshController);

namespace {

using VD = VertexDeclaration;

// Scales a channel to 0..255 and cuts off the fraction, so 0.5 gives 127.5 and then 127.
uint32_t ChannelByte(float value)
{
    // The negated test also catches NaN, which fails every comparison, and turns it into 0 before
    // it can reach the cast.
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    return static_cast<uint32_t>(value * 255.0f) & 0xFFu;
}

// The write accesses of one rebuild, released together whatever happens.
struct RebuildAccesses {
    // The owners must be set before the accesses they hand out are stored, because the destructor
    // releases through them. Coordinates go back to effectVertices, the other vertex streams to
    // vertices.
    VertexInterface* vertices = nullptr;
    VertexInterface* effectVertices = nullptr;
    IndexInterface* indices = nullptr;
    VertexAccess* positions = nullptr;
    VertexAccess* coordinates = nullptr;
    VertexAccess* normals = nullptr;
    VertexAccess* colors = nullptr;
    VertexAccess* indexAccess = nullptr;

    // An access that could not be had stays null and is skipped, so an early return with only some
    // of the locks taken still gives those back.
    ~RebuildAccesses()
    {
        if (positions != nullptr)
            vertices->ReleaseVertexAccess(positions);
        if (normals != nullptr)
            vertices->ReleaseVertexAccess(normals);
        if (colors != nullptr)
            vertices->ReleaseVertexAccess(colors);
        if (coordinates != nullptr)
            effectVertices->ReleaseVertexAccess(coordinates);
        if (indexAccess != nullptr)
            indices->ReleaseIndexAccess(indexAccess);
    }
};

// Stores the index at the width the buffer was locked with; a two-byte element can name only
// vertices 0 to 65535.
void WriteIndex(VertexAccess& access, int32_t position, int32_t value)
{
    if (access.GetType() == VD::TYPE_SHORT1)
        *access.Get<uint16_t>(position) = static_cast<uint16_t>(value);
    else
        *access.Get<int32_t>(position) = value;
}

} // namespace

// Ties the options and the decal list to named attributes 0 to 4. mHasContent has none, as
// UpdateBuffers works it out again.
void DecalLMesh::DeclareAttributes()
{
    DeclareClassAttribute<AttributeInt>(TYPE, "MaxDecalQuantity", 0, &DecalLMesh::mMaxDecalQuantity);
    DeclareClassAttribute<AttributeBool>(TYPE, "UseNormals", 1, &DecalLMesh::mUseNormals);
    DeclareClassAttribute<AttributeBool>(TYPE, "UseVertexColor", 2, &DecalLMesh::mUseVertexColor);
    DeclareClassAttribute<AttributeDoubleLinkedList>(TYPE, "DecalDoubleLinkedList", 3, &DecalLMesh::mDecals);
    DeclareClassAttribute<AttributeBool>(TYPE, "HasTexture", 4, &DecalLMesh::mHasTexture);
}

DecalLMesh::DecalLMesh()
    : mMaxDecalQuantity(0), mUseNormals(false), mUseVertexColor(false), mHasTexture(false), mHasContent(false),
      mColorOrderRGBA(false)
{
}

DecalLMesh::DecalLMesh(int32_t vertexCapacity, int32_t triangleCapacity, int32_t maxDecalQuantity,
                       const String& textureName, bool useNormals, bool useVertexColor, int32_t colorOrder)
    : mMaxDecalQuantity(maxDecalQuantity), mUseNormals(useNormals), mUseVertexColor(useVertexColor),
      mHasTexture(!textureName.IsEmpty()), mHasContent(false), mColorOrderRGBA(colorOrder == 0)
{
    // Negative capacities become zero before they size a buffer; 100 triangles then give room for
    // 300 indices.
    vertexCapacity = std::max(vertexCapacity, 0);
    triangleCapacity = std::max(triangleCapacity, 0);
    Ptr<VD> declaration(new VD());
    declaration->AddElement(VD::USAGE_POSITION, VD::TYPE_FLOAT3, 0, VD::HINT_STREAMING);
    if (mUseNormals)
        declaration->AddElement(VD::USAGE_NORMAL, VD::TYPE_FLOAT3, 0, VD::HINT_STREAMING);
    if (mUseVertexColor)
        declaration->AddElement(VD::USAGE_COLOR, VD::TYPE_PACKED_COLOR, 0, VD::HINT_STREAMING);
    Ptr<VertexInterface> vertices(new VertexInterface(declaration.Get(), vertexCapacity));
    // The capacity stays behind as the limit UpdateBuffers reads back, while the count in use
    // starts at zero until a rebuild sets it.
    vertices->SetVertexQuantity(0);
    Ptr<IndexInterface> indices(new IndexInterface(IndexBuffer::HINT_DYNAMIC_WRITE, 3 * triangleCapacity));
    indices->SetIndexQuantity(0);
    SetVertexInterface(vertices.Get());
    SetIndexInterface(indices.Get());
    SetPrimitiveType(PRIMITIVE_TRIANGLES);

    // The coordinate buffer gets the same capacity as the mesh's vertices, so a decal that fits
    // one fits the other at the same offset.
    if (mHasTexture) {
        Ptr<VD> own(new VD());
        own->AddElement(VD::USAGE_TEXCOORD, VD::TYPE_FLOAT2, 0, VD::HINT_STREAMING);
        Ptr<VertexInterface> coordinates(new VertexInterface(own.Get(), vertexCapacity));
        coordinates->SetVertexQuantity(0);
        Ptr<LTexture> texture(new LTexture(new FileImageDefinition(textureName.GetText(), "")));
        texture->SetName(GetName() + String("_") + textureName);
        if (TexParams* params = texture->AcquireTexParamsLock()) {
            // Strips such as those of DecalTrail let u run on past 1 with their length, which
            // needs a repeating texture.
            params->WrapS = TexParams::WM_REPEAT;
            params->WrapT = TexParams::WM_REPEAT;
            texture->ReleaseTexParamsLock();
        }
        texture->SetApplyMode(2);
        Ptr<LockableEffect> effect(new LockableEffect(coordinates.Get(), nullptr));
        effect->AppendTexture(texture.Get());
        AttachEffect(effect.Get());
    }
    // The rebuild runs through this controller; the constructor for loading attaches none.
    AttachController(new DecalLMeshController());
}

DecalLMesh::~DecalLMesh() = default;

// With red 1, green 0.5, blue 0 and alpha 1 the bytes are 255, 127, 0 and 255, which gives
// 0xFF007FFF in RGBA order and 0xFFFF7F00 otherwise.
uint32_t DecalLMesh::PackColor(const ColorRGBA& color, bool rgbaOrder)
{
    const uint32_t r = ChannelByte(color.r);
    const uint32_t g = ChannelByte(color.g);
    const uint32_t b = ChannelByte(color.b);
    const uint32_t a = ChannelByte(color.a);
    return rgbaOrder ? (a << 24 | b << 16 | g << 8 | r) : (a << 24 | r << 16 | g << 8 | b);
}

void DecalLMesh::AddDecal(Decal* decal)
{
    if (decal == nullptr)
        return;
    // The list appends only, so the new decal goes in at the back and every
    // entry moves one place towards it.
    mDecals.AppendDefault();
    using Node = DoubleLinkedList<Ptr<Decal>>::Node;
    // With A, B in the list and C to add, the append gives A, B, empty; the shift from the tail
    // moves B and then A back one place, and C takes the head. Going from the tail is what keeps
    // an entry from being overwritten before it has moved.
    Node* node = mDecals.GetHead();
    while (node->next != nullptr)
        node = node->next;
    for (; node->previous != nullptr; node = node->previous)
        node->value = std::move(node->previous->value);
    node->value = decal;
}

Decal* DecalLMesh::GetDecal(int32_t index) const
{
    if (index < 0)
        return nullptr;
    // Walks from the head, so the cost grows with the index; an index past the end runs the node
    // to null.
    auto* node = mDecals.GetHead();
    for (; node != nullptr && index > 0; --index)
        node = node->next;
    return node != nullptr ? node->value.Get() : nullptr;
}

void DecalLMesh::RemoveAllDecals()
{
    mDecals.RemoveAll();
    if (VertexInterface* vertices = GetVertices())
        vertices->SetVertexQuantity(0);
    if (IndexInterface* indices = GetIndices())
        indices->SetIndexQuantity(0);
    // The coordinate buffers belong to the effects, so their counts must be reset separately to
    // stay in step with the mesh's.
    for (int32_t i = 0; i < GetEffects().GetQuantity(); ++i) {
        if (VertexInterface* own = GetEffects()[i] ? GetEffects()[i]->GetVertexData() : nullptr)
            own->SetVertexQuantity(0);
    }
}

// Prefers the active effect and falls back to the first one when the active has no vertex data;
// null when neither can hold coordinates.
LockableEffect* DecalLMesh::GetTextureEffect() const
{
    if (!mHasTexture)
        return nullptr;
    LockableEffect* effect = GetActiveEffect();
    if (effect == nullptr || effect->GetVertexData() == nullptr)
        effect = GetEffect(0);
    return effect != nullptr && effect->GetVertexData() != nullptr ? effect : nullptr;
}

void DecalLMesh::UpdateBuffers(Camera* camera)
{
    VertexInterface* vertices = GetVertices();
    IndexInterface* indices = GetIndices();
    // Clearing the flag makes Draw skip the mesh, even though the buffers may still hold the last
    // rebuild.
    if (mDecals.GetQuantity() == 0 || vertices == nullptr || indices == nullptr || camera == nullptr) {
        mHasContent = false;
        return;
    }
    const int32_t maxV = vertices->GetMaxVertexQuantity();
    const int32_t maxI = indices->GetMaxIndexQuantity();

    int32_t sumV = 0;
    int32_t sumI = 0;
    bool dirty = false;
    for (auto* node = mDecals.GetHead(); node != nullptr; node = node->next) {
        Decal* decal = node->value.Get();
        if (decal == nullptr)
            continue;
        // The test must not disturb the culling of the scene walk.
        const uint32_t planeState = camera->GetPlaneState();
        decal->Culled = camera->Culled(*decal->GetModelBound());
        camera->SetPlaneState(planeState);
        if (decal->Culled)
            continue;
        mHasContent = true;
        // NeedsUpload asks for a decal's first or renewed copy, Changed reports altered data. The
        // rebuild clears only the first; whoever sets Changed has to clear it.
        const bool decalDirty = decal->NeedsUpload || decal->Changed;
        dirty = dirty || decalDirty;
        const int32_t v = decal->GetVertexQuantity();
        const int32_t i = decal->GetIndexQuantity();
        // A decal that was copied before was checked then.
        const bool usable = !decalDirty || decal->HasCopyableData();
        // Comparing with the room left avoids overflow in the sum. With maxV 100 and sumV 80, a
        // decal of 30 vertices is left out (30 > 20), yet a later one of 15 may still go in. As
        // the list is newest first, newer decals get the room first.
        if (!usable || v == 0 || i == 0 || v > maxV - sumV || i > maxI - sumI) {
            // The copy pass skips culled decals, so this keeps it from writing data that the sums
            // do not count.
            decal->Culled = true;
            continue;
        }
        sumV += v;
        sumI += i;
    }
    if (sumV == 0 || sumI == 0) {
        mHasContent = false;
        return;
    }
    // The buffers already hold the data, so they are drawn as they are; a decal that has just left
    // the view stays in them until the next rebuild.
    if (!dirty)
        return;
    mHasContent = true;

    vertices->SetVertexQuantity(sumV);
    indices->SetIndexQuantity(sumI);
    if (WriteVisibleDecals(sumV, sumI))
        UpdateWorldBound();
}

// Relies on the Culled flags and sums of the same UpdateBuffers pass: the decals not culled must
// add up to exactly sumV and sumI, or the writes would leave the locked ranges.
bool DecalLMesh::WriteVisibleDecals(int32_t sumV, int32_t sumI)
{
    VertexInterface* vertices = GetVertices();
    IndexInterface* indices = GetIndices();
    RebuildAccesses access;
    access.vertices = vertices;
    access.indices = indices;
    access.positions = vertices->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_POSITION, 0, 0, sumV, false);
    access.indexAccess = indices->GetIndexAccess(IndexInterface::WRITE, 0, sumI, false);
    bool complete = access.positions != nullptr && access.indexAccess != nullptr;
    if (mHasTexture) {
        LockableEffect* effect = GetTextureEffect();
        access.effectVertices = effect != nullptr ? effect->GetVertexData() : nullptr;
        if (access.effectVertices != nullptr) {
            access.effectVertices->SetVertexQuantity(sumV);
            access.coordinates =
                access.effectVertices->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_TEXCOORD, 0, 0, sumV, false);
        }
        complete = complete && access.coordinates != nullptr;
    }
    if (mUseNormals) {
        access.normals = vertices->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_NORMAL, 0, 0, sumV, false);
        complete = complete && access.normals != nullptr;
    }
    if (mUseVertexColor) {
        access.colors = vertices->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_COLOR, 0, 0, sumV, false);
        complete = complete && access.colors != nullptr;
    }
    // Nothing has been written yet and NeedsUpload is untouched, so a decal waiting for its upload
    // asks again at the next pass.
    if (!complete) {
        LogError("DecalMesh: failed to get vertex access");
        return false;
    }

    int32_t offset = 0;
    int32_t indexPosition = 0;
    bool firstBound = true;
    for (auto* node = mDecals.GetHead(); node != nullptr; node = node->next) {
        Decal* decal = node->value.Get();
        if (decal == nullptr)
            continue;
        if (decal->Culled) {
            // The rebuilt buffers no longer contain this decal, so it must count as dirty when it
            // comes back into view.
            decal->NeedsUpload = true;
            continue;
        }
        const int32_t v = decal->GetVertexQuantity();
        const int32_t n = decal->GetIndexQuantity();
        const Vector3f* points = decal->GetVertices()->GetData();
        const Vector3f* normals = decal->GetNormals() != nullptr ? decal->GetNormals()->GetData() : nullptr;
        const Vector2fArray* uvArray = decal->GetTextureCoordinates();
        const ColorRGBAArray* colorArray = decal->GetColors();
        for (int32_t k = 0; k < v; ++k) {
            std::memcpy(access.positions->GetElement(offset + k), &points[k], sizeof(Vector3f));
            if (access.coordinates != nullptr) {
                Vector2f uv(0.0f, 0.0f);
                // Side arrays may be missing or shorter than the positions; the rest is filled
                // with coordinate (0, 0), an upward normal or opaque white.
                if (uvArray != nullptr && k < uvArray->GetQuantity())
                    uv = uvArray->GetData()[k];
                std::memcpy(access.coordinates->GetElement(offset + k), &uv, sizeof(Vector2f));
            }
            if (access.normals != nullptr) {
                const Vector3f normal =
                    normals != nullptr && k < decal->GetNormals()->GetQuantity() ? normals[k] : Vector3f(0, 1, 0);
                std::memcpy(access.normals->GetElement(offset + k), &normal, sizeof(Vector3f));
            }
            if (access.colors != nullptr) {
                ColorRGBA color(1.0f, 1.0f, 1.0f, 1.0f);
                if (colorArray != nullptr && k < colorArray->GetQuantity())
                    color = colorArray->GetData()[k];
                *access.colors->Get<uint32_t>(offset + k) = PackColor(color, mColorOrderRGBA);
            }
        }
        const int32_t* decalIndices = decal->GetIndices()->GetData();
        // Decal indices count from its own first vertex. Behind 4 vertices already written, 0, 2,
        // 1 become 4, 6, 5.
        for (int32_t k = 0; k < n; ++k)
            WriteIndex(*access.indexAccess, indexPosition + k, decalIndices[k] + offset);
        indexPosition += n;
        offset += v;
        // The first decal replaces the bound of the previous rebuild; growing from the old one
        // would never let it shrink.
        if (firstBound) {
            GetModelBound()->CopyFrom(*decal->GetModelBound());
            firstBound = false;
        } else {
            GetModelBound()->GrowToContain(*decal->GetModelBound());
        }
        decal->NeedsUpload = false;
    }
    return true;
}

void DecalLMesh::Draw(Renderer* renderer, bool noCull)
{
    if (mHasContent)
        LMesh::Draw(renderer, noCull);
}

DecalLMeshController::DecalLMeshController() = default;

DecalLMeshController::~DecalLMeshController() = default;

bool DecalLMeshController::PreDraw(Camera* camera)
{
    SceneObject* object = GetObject();
    // The type test is what makes the static_cast below valid.
    if (object == nullptr || !object->IsDerived(DecalLMesh::TYPE))
        return false;
    static_cast<DecalLMesh*>(object)->UpdateBuffers(camera);
    return true;
}

} // namespace Ro3
