#pragma once
// The texture manager's node of the statistics tree, attached to its root: it
// owns the counters "texmem" and "texquantity" and answers the statistics
// commands with the tree's own listing of the node followed by the manager's
// memory listing.
#include "core/profiling/ProfileNode.h"

namespace Ro3 {

class TextureManager;

class TobTextureManagerStatistics : public ProfileNode {
public:
    // Not owned; the manager outlives its node.
    explicit TobTextureManagerStatistics(TextureManager* manager);
    ~TobTextureManagerStatistics() override;

    String GetReport() override;

    TextureManager* GetManager() const { return mManager; }

private:
    TextureManager* mManager;
};

} // namespace Ro3
