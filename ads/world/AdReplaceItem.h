#pragma once
// One replacement picture of a scene being prepared and the mesh layers it
// goes on (its targets), and the list of them keyed by picture file name.
// An item with an empty file name stands for "no banner": its target meshes
// are hidden.
#include "core/objects/Ptr.h"
#include "core/text/String.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Ro3 {

class AdReplacementDefinition;
class ImageDefinition;
class ImageLoader;
class Object;
class Spatial;

class AdReplaceTarget {
public:
    AdReplaceTarget(AdReplacementDefinition* definition, int32_t layer, Spatial* mesh)
        : definition(definition), layer(layer), mesh(mesh)
    {
    }
    virtual ~AdReplaceTarget() = default;
    bool operator==(const AdReplaceTarget& other) const
    {
        return definition == other.definition && layer == other.layer && mesh == other.mesh;
    }

    AdReplacementDefinition* definition;
    // The coordinate element's index in the effect's vertex declaration
    // (lockable mesh) or the effect's coordinate array (plain mesh).
    int32_t layer;
    Spatial* mesh;
};

class AdReplaceItem {
public:
    explicit AdReplaceItem(const String& fileName);
    ~AdReplaceItem();

    const String& GetFileName() const { return mFileName; }
    // A target equal in all three fields to one already present is ignored.
    void AddTarget(const AdReplaceTarget& target);
    const std::vector<AdReplaceTarget>& GetTargets() const { return mTargets; }

    // The load of its picture (null once loaded or with nothing to load) and
    // the picture's definition, which its texture is made from.
    Ptr<ImageLoader> loader;
    Ptr<ImageDefinition> imageDefinition;

private:
    String mFileName;
    std::vector<AdReplaceTarget> mTargets;
};

class AdReplaceItemList {
public:
    // The item of that picture file, appended when there is none. Items are
    // found by the name's hash and then compared by name, so two pictures
    // whose names share a hash keep items of their own.
    AdReplaceItem* Append(const String& fileName);
    AdReplaceItem* Find(const String& fileName) const;
    int32_t GetQuantity() const { return static_cast<int32_t>(mItems.size()); }
    AdReplaceItem* GetItem(int32_t index) const { return mItems[static_cast<size_t>(index)].get(); }
    void Clear();

private:
    std::vector<std::unique_ptr<AdReplaceItem>> mItems;
    std::unordered_multimap<uint32_t, AdReplaceItem*> mTable;
};

} // namespace Ro3
