#pragma once
// Conifers assembled from parts: a trunk stretched to a random height,
// whorls of branch models around it at rising heights (each turned about a
// quarter against the one below, pitched from the bottom pitch to the top
// pitch and sized by a width profile that widens to the middle and narrows
// to the top) and a top model on the tip, all merged into one lockable mesh
// per tree and shaded grey along a fixed direction.
#include "core/math/MathTypes.h"
#include "effects/eco/EcoType.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class LMesh;
class LockableGeometry;

class EcoCompound : public EcoIncarnation {
public:
    // Reads the element and builds "modelcount" trees; a missing part logs
    // "EcoCompoundsType: not a valid geometric type" and builds none.
    EcoCompound(TiXmlElement* element, Node* modelScene, MwcRandom& random);
    ~EcoCompound() override;

    struct Parameters {
        float height = 10.0f;
        float heightVariance = 1.0f;
        float branchBegin = 1.0f;
        float branchDensity = 4.0f;
        float branchBeginWidth = 3.0f;
        float branchCenterWidth = 2.0f;
        float branchTopWidth = 1.0f;
        float branchWidthVariance = 0.2f;
        float pitchBottom = 10.0f;
        float pitchTop = -10.0f;
    };
    struct Whorl {
        float azimuth = 0.0f; // radians
        float height = 0.0f;
        int32_t model = 0;
        float pitch = 0.0f; // radians
        float scale = 1.0f;
    };

    // Draws one tree's height and whorls in the fixed order of random
    // numbers; false when the first whorl would start at or above the top
    // (no tree). branchLengths holds the length of each branch model.
    static bool PlanTree(const Parameters& parameters, const std::vector<float>& branchLengths, MwcRandom& random,
                         float& treeHeight, std::vector<Whorl>& whorls);

    // The most whorls one tree gets; content asking for more is cut, logged.
    static constexpr int32_t MAX_WHORLS = 1024;
    static constexpr int32_t MAX_TREES = 64;
    // The most whorls all trees of one incarnation get together; the trees
    // after that stay empty, logged.
    static constexpr int32_t MAX_INCARNATION_WHORLS = 8192;
    static constexpr int32_t MAX_BRANCH_MODELS = 64;

private:
    Ptr<LMesh> BuildTree(float treeHeight, const std::vector<Whorl>& whorls);

    Parameters mParameters;
    Ptr<LockableGeometry> mTrunk;
    Ptr<LockableGeometry> mTop;
    Array<Ptr<LockableGeometry>> mBranches;
    float mTrunkHeight;
    float mTopWidth;
    std::vector<float> mBranchLengths;
};

class EcoCompoundsType : public EcoType {
protected:
    EcoIncarnation* CreateIncarnation(TiXmlElement* element, Node* modelScene, MwcRandom& random) override;
};

} // namespace Ro3
