#include "ads/world/AdReplaceItem.h"

#include "app/images/ImageLoader.h"
#include "render/images/ImageDefinition.h"

#include <algorithm>

namespace Ro3 {

AdReplaceItem::AdReplaceItem(const String& fileName) : mFileName(fileName) {}

AdReplaceItem::~AdReplaceItem() = default;

void AdReplaceItem::AddTarget(const AdReplaceTarget& target)
{
    if (std::find(mTargets.begin(), mTargets.end(), target) == mTargets.end())
        mTargets.push_back(target);
}

AdReplaceItem* AdReplaceItemList::Find(const String& fileName) const
{
    const auto range = mTable.equal_range(fileName.GetHash());
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second->GetFileName() == fileName)
            return it->second;
    }
    return nullptr;
}

AdReplaceItem* AdReplaceItemList::Append(const String& fileName)
{
    if (AdReplaceItem* existing = Find(fileName))
        return existing;
    mItems.push_back(std::make_unique<AdReplaceItem>(fileName));
    AdReplaceItem* item = mItems.back().get();
    mTable.emplace(fileName.GetHash(), item);
    return item;
}

void AdReplaceItemList::Clear()
{
    mTable.clear();
    mItems.clear();
}

} // namespace Ro3
