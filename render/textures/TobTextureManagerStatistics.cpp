/*
 * Hooks the node and its two counters into the statistics tree on construction; the report is put
 * together afresh on each call.
 */
#include "render/textures/TobTextureManagerStatistics.h"

#include "render/textures/TextureManager.h"

namespace Ro3 {

TobTextureManagerStatistics::TobTextureManagerStatistics(TextureManager* manager)
    : ProfileNode("TobTextureManagerStatistics"), mManager(manager)
{
    AttachToRoot();
    AddEntry("texmem");
    AddEntry("texquantity");
}

TobTextureManagerStatistics::~TobTextureManagerStatistics() = default;

String TobTextureManagerStatistics::GetReport()
{
    String report = ProfileNode::GetReport();
    // Without a manager the base listing is returned alone.
    if (mManager != nullptr)
        report += mManager->GetStatisticsText();
    return report;
}

} // namespace Ro3
