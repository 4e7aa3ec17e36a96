#pragma once
// A distance level-of-detail node that updates only its active child, and
// only while its bound is in its camera's view. Its world bound comes from a
// model bound made once from all children (InitModelBound), so that it need
// not update the children to know where it is. Without a camera it behaves
// as a plain level-of-detail node drawn with the renderer's camera.
#include "core/objects/Ptr.h"
#include "scene/BoundingVolume.h"
#include "scene/DlodNode.h"

namespace Ro3 {

class SelectiveUpdateDlodNode : public DlodNode {
    RO3_DECLARE_RTTI
public:
    explicit SelectiveUpdateDlodNode(int32_t capacity = 1, int32_t growStep = 1);
    ~SelectiveUpdateDlodNode() override;

    // The children's bounds in this node's model space, merged; the model
    // centre becomes a running pairwise average of their centres.
    virtual void InitModelBound();
    BoundingVolume* GetModelBound() const { return mModelBound.Get(); }
    void SetModelBound(BoundingVolume* bound) { mModelBound = bound; }

    void UpdateWorldData(double appTime) override;
    void UpdateWorldBound() override;
    void Draw(Renderer* renderer, bool noCull) override;

    // Record after the level-of-detail part: the model bound's reference.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;
    void BreakLinks() override;

protected:
    // Whether the world bound lies outside the camera with every plane
    // active; the camera's plane state is restored.
    static bool CulledWithAllPlanes(Camera& camera, const BoundingVolume& bound);
    // The active child's geometric update, unless a polygon-budget parent
    // updates it after applying its budget.
    void UpdateActiveChild(double appTime);

private:
    Ptr<BoundingVolume> mModelBound;
};

} // namespace Ro3
