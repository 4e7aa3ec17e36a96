#include "ads/AdDefinitions.h"

#include "ads/AdResource.h"
#include "core/text/TextConversion.h"

#include <algorithm>

namespace Ro3 {

AdReplacementDefinition::AdReplacementDefinition(const String& mesh, const String& source, const String& layer,
                                                 float u0, float v0, float u1, float v1, int32_t slotId,
                                                 int32_t groupId, int32_t bannerIndex)
    : AdDefinition(mesh, kReplacement), layer(layer), source(source), slotId(slotId), bannerIndex(bannerIndex),
      groupId(groupId), u0(u0), v0(v0), u1(u1), v1(v1)
{
}

void AdLocatorItem::GetCorner(int32_t corner, float& u, float& v) const
{
    u = corner == 0 ? u0 : u1;
    v = corner == 0 ? v0 : v1;
}

void AdLocatorItem::SetCorner(int32_t corner, float u, float v)
{
    (corner == 0 ? u0 : u1) = u;
    (corner == 0 ? v0 : v1) = v;
}

AdLocatorDefinition::AdLocatorDefinition(const String& mesh, const String& uvLayer, const String& definitionLayer,
                                         const AdResource* resource, int32_t type)
    : AdDefinition(mesh, type), mUvLayer(uvLayer), mDefinitionLayer(definitionLayer), mResource(resource)
{
}

void AdLocatorDefinition::AddItem(std::unique_ptr<AdLocatorItem> item)
{
    mItems.push_back(std::move(item));
    mDirty = true;
}

void AdLocatorDefinition::Update()
{
    mItemToUnique.clear();
    mUnique.clear();
    for (size_t i = 0; i < mItems.size(); ++i) {
        int32_t canonical = static_cast<int32_t>(i);
        for (size_t j = 0; j < i; ++j)
            if (mItems[j]->source == mItems[i]->source) {
                canonical = static_cast<int32_t>(j);
                break;
            }
        mItemToUnique.push_back(canonical);
        if (canonical == static_cast<int32_t>(i))
            mUnique.push_back(canonical);
    }
    mDirty = false;
}

void AdRotatingDefinition::Update()
{
    mItemToUnique.clear();
    mUnique.clear();
    for (size_t i = 0; i < mItems.size(); ++i) {
        mItemToUnique.push_back(static_cast<int32_t>(i));
        mUnique.push_back(static_cast<int32_t>(i));
    }
    if (!mItems.empty()) {
        mItemToUnique.push_back(0);
        mUnique.push_back(0);
    }
    mDirty = false;
}

const AdLocatorItem* AdLocatorDefinition::GetItem(int32_t index) const
{
    if (mItems.empty())
        return nullptr;
    return mItems[static_cast<size_t>(std::clamp(index, 0, GetItemCount() - 1))].get();
}

int32_t AdLocatorDefinition::GetUniqueCount()
{
    UpdateIfDirty();
    return static_cast<int32_t>(mUnique.size());
}

const AdLocatorItem* AdLocatorDefinition::GetUniqueItem(int32_t index)
{
    UpdateIfDirty();
    if (index < 0 || index >= static_cast<int32_t>(mUnique.size()))
        return nullptr;
    return mItems[static_cast<size_t>(mUnique[static_cast<size_t>(index)])].get();
}

int32_t AdLocatorDefinition::GetCanonicalItem(int32_t itemIndex)
{
    UpdateIfDirty();
    if (itemIndex < 0 || itemIndex >= static_cast<int32_t>(mItemToUnique.size()))
        return -1;
    return mItemToUnique[static_cast<size_t>(itemIndex)];
}

String AdLocatorDefinition::GetTextureName()
{
    UpdateIfDirty();
    String name("loc");
    for (int32_t itemIndex : mUnique) {
        const AdBanner* banner =
            mResource != nullptr ? mResource->GetBanner(mItems[static_cast<size_t>(itemIndex)]->bannerIndex) : nullptr;
        name += FormatString("-%d", banner != nullptr ? banner->bannerId : -1);
    }
    name += String(".dds");
    mTextureName = name;
    return name;
}

GuiAd::GuiAd(const String& elementId, const String& source, float u0, float v0, float u1, float v1, int32_t slotId,
             int32_t groupId, int32_t bannerIndex)
    : AdDefinition(elementId, kGuiAd), mSlotId(slotId), mBannerIndex(bannerIndex), mGroupId(groupId),
      mSource(source), mCorners{u0, v0, u1, v1}
{
}

void GuiAd::GetCorner(int32_t corner, float& u, float& v) const
{
    u = corner == 0 ? mCorners[0] : mCorners[2];
    v = corner == 0 ? mCorners[1] : mCorners[3];
}

} // namespace Ro3
