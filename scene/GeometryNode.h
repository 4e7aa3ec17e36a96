#pragma once
// A node that combines its plain triangle meshes every frame: while drawn it
// walks its subtree, culls it, gathers the visible triangle meshes into
// batches of meshes that share textures and blending, rewrites one lockable
// mesh per batch from them and draws those, so that many small meshes cost
// one draw per batch. Every other leaf below it is drawn as usual.
#include "core/objects/Ptr.h"
#include "render/Effect.h"
#include "scene/Node.h"
#include "scene/geometry/LMesh.h"
#include "scene/geometry/TriMesh.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Ro3 {

class GeometryNode : public Node {
    RO3_DECLARE_RTTI
public:
    // The capacities the object stream's nodes get: those of 16-bit indices.
    static constexpr int32_t DEFAULT_MAX_VERTICES = 0x10000;
    static constexpr int32_t DEFAULT_MAX_INDICES = 3 * 0x10000;

    struct Member {
        int32_t Stamp = 0;
        Ptr<TriMesh> Mesh;
        // When the member was last seen: the rebuild lays members out in
        // this order, so that each one seen moves behind the others.
        int64_t Sequence = 0;
    };
    struct Batch {
        Ptr<Effect> SourceEffect;
        Ptr<LMesh> Mesh;
        std::vector<Member> Members;
        bool HasNormals = false;
    };

    GeometryNode();
    // Every combined mesh holds maxVertices vertices and maxIndices indices;
    // with forceVertexColor every combined effect carries colours, taken
    // from the members' material when they have none.
    GeometryNode(int32_t maxVertices, int32_t maxIndices, bool forceVertexColor, int32_t childQuantity,
                 int32_t childGrowBy);
    ~GeometryNode() override;

    // Collects the visible subtree into batches, rebuilds them and draws
    // their meshes; a node carrying an effect goes to the deferred list.
    void Draw(Renderer* renderer, bool noCull) override;

    int32_t GetFrameStamp() const { return mFrameStamp; }
    int32_t GetMaxVertices() const { return mMaxVertices; }
    int32_t GetMaxIndices() const { return mMaxIndices; }
    bool IsForceVertexColor() const { return mForceVertexColor; }
    const std::vector<Batch>& GetBatches() const { return mBatches; }

    // The effect a triangle mesh is batched by: the one attached to it, else
    // the first of its effect list.
    static Effect* GetBatchEffect(const Spatial& mesh);

private:
    void Collect(Renderer& renderer, bool noCull);
    void AddToBatch(TriMesh& mesh);
    bool Suits(const Batch& batch, TriMesh& mesh) const;
    bool MakeBatch(TriMesh& mesh, Batch& batch);
    Ptr<LockableEffect> MakeCombinedEffect(const Effect& effect);
    // False when the batch has no members left.
    bool Rebuild(Batch& batch);
    void FillEffectData(Batch& batch, const Member& member, int32_t vertexOffset, int32_t count);

    // Where each member sits (batch, member), valid from one rebuild to the
    // next, so that finding a mesh's batch takes no walk over the batches.
    struct Place {
        size_t batch;
        size_t member;
    };
    std::unordered_map<const TriMesh*, Place> mPlaces;
    int64_t mSequence;
    int32_t mFrameStamp;
    int32_t mMaxVertices;
    int32_t mMaxIndices;
    bool mForceVertexColor;
    std::vector<Batch> mBatches;
    Renderer* mCurrentRenderer;
};

} // namespace Ro3
