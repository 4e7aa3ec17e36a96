#pragma once
// One decal: a plain geometry, never attached to the scene graph, whose
// vertices, texture coordinates and colours its owner writes (a ski track, a
// racing-line fragment). The decal meshes gather many of them into one draw.
#include "scene/geometry/Geometry.h"

#include <cstdint>

namespace Ro3 {

class Decal : public Geometry {
    RO3_DECLARE_RTTI
public:
    // For loading: every array null, NeedsUpload set.
    Decal();
    // Arrays with room for the given counts (indices: 3 per triangle), none
    // of it in use yet; normals and colours only when asked for. The owner
    // raises the counts in use as it writes.
    Decal(int32_t vertexCapacity, int32_t triangleCapacity, bool withNormals, bool withColors);
    ~Decal() override;

    Vector2fArray* GetTextureCoordinates() const { return mTextureCoordinates.Get(); }
    void SetTextureCoordinates(Vector2fArray* coordinates) { mTextureCoordinates = coordinates; }
    ColorRGBAArray* GetColors() const { return mColors.Get(); }
    void SetColors(ColorRGBAArray* colors) { mColors = colors; }

    // The vertices and indices in use: the first entries of the arrays,
    // which keep their full size as room to grow. A loaded decal uses all
    // of its arrays.
    int32_t GetVertexQuantity() const { return mVertexQuantity; }
    int32_t GetIndexQuantity() const { return mIndexQuantity; }
    // Held to what the arrays hold.
    void SetVertexQuantity(int32_t quantity);
    void SetIndexQuantity(int32_t quantity);
    // Fits the model bound to the vertices in use only.
    void UpdateModelBound() override;
    // Whether the meshes may copy the decal: positions present, every index
    // inside them, and every array it has holding one entry per position.
    // A decal read from a file may say anything.
    bool HasCopyableData() const;

    uint32_t CreationIndex;
    // Still being extended by its owner: the plain decal mesh never drops it.
    bool Open;
    // Outside the view at the last test, or left out of the buffers.
    bool Culled;
    // Set by the owner whenever it rewrites the data; no mesh clears it.
    bool Changed;
    // Left out of the last rebuild, so it must be copied when next visible.
    bool NeedsUpload;

    // Record after the geometry part: CreationIndex, Open, Changed,
    // NeedsUpload, then references to the texture coordinates and colours.
    // Culled is not stored.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    int32_t mVertexQuantity;
    int32_t mIndexQuantity;
    Ptr<Vector2fArray> mTextureCoordinates;
    Ptr<ColorRGBAArray> mColors;
};

} // namespace Ro3
