#pragma once
// A level-of-detail node for skinned models: its last child is the
// skeleton's root bone, every other child a level of the model. While its
// bound is in its camera's view it updates the skeleton first and then the
// chosen level; out of view, or without a camera, nothing below it runs.
#include "scene/SelectiveUpdateDlodNode.h"

namespace Ro3 {

class SkinningDlodNode : public SelectiveUpdateDlodNode {
    RO3_DECLARE_RTTI
public:
    SkinningDlodNode();
    ~SkinningDlodNode() override;

    // The skeleton is not a level.
    int32_t GetLevelCount() const override { return GetQuantity() - 1; }

    void UpdateWorldData(double appTime) override;
    // The bound and centre of the levels; the skeleton gets ranges that
    // never hold a distance.
    void InitModelBound() override;

private:
    bool mNoBoundReported;
};

} // namespace Ro3
