#pragma once
// The application's register of resources, which the loading states drive in
// two steps: every new resource starts its loads (PrepareAll), and once all of
// them have finished (AllLoaded) every prepared resource builds its content
// (InitializeAll). Used on the main thread only.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"

#include <cstdint>

namespace Ro3 {

class Resource;
class Rtti;

class ResourceManager {
public:
    enum State { REGISTERED = 0, PREPARED = 1, INITIALIZED = 2 };

    ResourceManager();
    ~ResourceManager();
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    // Holds the resource in the first empty entry, else in a new one, in state 0.
    void Add(Resource* resource);
    // Empties the entry holding exactly this resource; the entry keeps its place.
    void ReleaseResource(Resource* resource);
    // Prepare on every resource in state 0, in entry order (also on those that
    // a Prepare registers), then state 1.
    void PrepareAll();
    // Initialize on every resource in state 1, then state 2.
    void InitializeAll();
    // Every registered resource has finished loading (true with none).
    bool AllLoaded();
    // Some registered resource reports a failed load (logged by the resource).
    bool AnyFailed();
    // The file of the first failed load of the first resource with one, not
    // logged; empty when none failed.
    String GetFailedFile() const;
    // The last resource of that type or a derived one. Strict refuses (logged,
    // null) a second match and a match that is not initialised.
    Resource* GetResource(const Rtti& type, bool strict);

    int32_t GetEntryQuantity() const { return mEntries.GetQuantity(); }
    // Null for an empty entry or an index outside.
    Resource* GetEntryResource(int32_t index) const;
    // -1 for an index outside.
    int32_t GetEntryState(int32_t index) const;

private:
    struct Entry {
        Ptr<Resource> resource;
        int32_t state = REGISTERED;
    };
    Array<Entry> mEntries;
};

} // namespace Ro3
