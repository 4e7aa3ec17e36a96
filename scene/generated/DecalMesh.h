#pragma once
// The older decal mesh of scene files, on a plain triangle mesh: its
// controller rebuilds the mesh's arrays from the visible decals on every
// pre-draw pass and drops the oldest hidden, closed decal while the mesh
// holds more than allowed. The arrays keep their size as the room that
// bounds what fits; the counts in use say how much of it the decals fill.
#include "core/scene/Controller.h"
#include "scene/generated/Decal.h"
#include "scene/geometry/TriMesh.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class Camera;

class DecalMesh : public TriMesh {
    RO3_DECLARE_RTTI
public:
    // For loading: arrays null, no decals.
    DecalMesh();
    // Arrays with room for the given counts, none of it in use; normals and
    // colours only when asked for.
    DecalMesh(int32_t vertexCapacity, int32_t triangleCapacity, uint32_t maxDecalQuantity, bool withNormals,
              bool withColors);
    ~DecalMesh() override;

    // Puts the decal at the front of the list (null is ignored).
    void AddDecal(Decal* decal);
    // Marks all room free again.
    void ClearContent();
    int32_t GetVertexQuantity() const { return mVertexQuantity; }
    int32_t GetIndexQuantity() const { return mIndexQuantity; }
    // Appends the decal's vertices and indices when both fit into what the
    // arrays can hold; otherwise nothing.
    void AppendDecal(Decal* decal);
    // While more decals are held than allowed: drops the culled, closed decal
    // with the smallest CreationIndex (the first on a tie), at most one.
    void RemoveOldestDecal();

    uint32_t GetMaxDecalQuantity() const { return mMaxDecalQuantity; }
    void SetMaxDecalQuantity(uint32_t quantity) { mMaxDecalQuantity = quantity; }
    uint32_t GetDecalQuantity() const { return static_cast<uint32_t>(mDecals.size()); }
    // The decal at position index from the front; null outside the list.
    Decal* GetDecal(int32_t index) const;
    Vector2fArray* GetTextureCoordinates() const { return mTextureCoordinates.Get(); }
    ColorRGBAArray* GetColors() const { return mColors.Get(); }

    // Record after the triangle mesh: MaxDecalQuantity, DecalQuantity, a
    // stored word, references to the texture coordinates and colours, then
    // one reference per decal in list order. Loading puts each decal read at
    // the front, so a saved and loaded mesh holds its decals reversed.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    uint32_t mMaxDecalQuantity;
    uint32_t mStoredWord;
    Ptr<Vector2fArray> mTextureCoordinates;
    Ptr<ColorRGBAArray> mColors;
    // Front first.
    std::vector<Ptr<Decal>> mDecals;
    int32_t mDecalsToLink;
    int32_t mVertexQuantity;
    int32_t mIndexQuantity;
};

// Rebuilds its decal mesh from the visible decals in the pre-draw pass.
class DecalMeshController : public Controller {
    RO3_DECLARE_RTTI
public:
    DecalMeshController();
    ~DecalMeshController() override;
    // Always false.
    bool PreDraw(Camera* camera) override;
};

} // namespace Ro3
