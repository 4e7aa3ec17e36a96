#pragma once
// Instances drawn as copies of a small source mesh: every instance in front
// of the camera gets the source's vertices moved to its position (no
// rotation or scale), optionally swaying with the mesh's time like
// vegetation in the wind. Drawn copies are packed at the front of the
// buffers, so the index count covers only them.
#include "scene/generated/InstanceMesh.h"

#include <cstdint>

namespace Ro3 {

class GeomInstanceMesh : public InstanceMesh {
    RO3_DECLARE_RTTI
public:
    // For loading: no source, nothing drawn.
    GeomInstanceMesh();
    // Buffers for count copies of the source (positions and a packed colour
    // per vertex, its index list repeated per copy); the source's vertices
    // are read on every rebuild. A null source gives an empty mesh.
    GeomInstanceMesh(LMesh* source, int32_t count);
    ~GeomInstanceMesh() override;

    void UpdateInstances(Camera* camera) override;

    LMesh* GetSource() const { return mSource.Get(); }
    int32_t GetVerticesPerInstance() const { return mVerticesPerInstance; }
    int32_t GetIndicesPerInstance() const { return mIndicesPerInstance; }
    void SetSway(bool sway) { mSway = sway; }
    int32_t GetDrawnQuantity() const { return mDrawnQuantity; }
    const Transform& GetPreviousCamera() const { return mPreviousCamera; }

    // Record as that of the quad instances (its own three words in place of
    // the atlas); the source is not stored.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    void WriteColors(Camera* camera);

    RecordTail mTail;
    bool mSway;
    Ptr<LMesh> mSource;
    int32_t mVerticesPerInstance;
    int32_t mIndicesPerInstance;
    Transform mPreviousCamera;
    std::vector<int32_t> mDrawn;
    int32_t mDrawnQuantity;
};

} // namespace Ro3
