/*
 * Keeps resources in a list of entries and moves each from registered to prepared to initialised.
 * The loading states call PrepareAll, poll AllLoaded, ask AnyFailed or GetFailedFile about errors
 * and then call InitializeAll, which does not check the loads itself. A released resource leaves
 * an empty entry that Add fills again, so every walk skips empty entries.
 */
#include "app/resources/ResourceManager.h"

#include "app/resources/Resource.h"
#include "core/system/Log.h"

namespace Ro3 {

ResourceManager::ResourceManager() : mEntries(0, 1) {}

ResourceManager::~ResourceManager()
{
    // A resource's destructor may ask the manager to release it; the entries
    // go one by one so that the manager stays whole meanwhile.
    for (int32_t i = 0; i < mEntries.GetQuantity(); ++i) {
        Ptr<Resource> resource = mEntries[i].resource;
        mEntries[i].resource = nullptr;
        // The local reference goes at the end of the round, so a resource deleted there has
        // already lost its pointer to this manager.
        if (resource)
            resource->mResourceManager = nullptr;
    }
}

void ResourceManager::Add(Resource* resource)
{
    if (resource == nullptr)
        return;
    for (Entry& entry : mEntries) {
        if (!entry.resource) {
            entry.resource = resource;
            entry.state = REGISTERED;
            return;
        }
    }
    Entry entry;
    entry.resource = resource;
    mEntries.Append(entry);
}

void ResourceManager::ReleaseResource(Resource* resource)
{
    if (resource == nullptr)
        return;
    for (Entry& entry : mEntries) {
        if (entry.resource.Get() == resource) {
            // Emptied before the release, which may delete the resource.
            Ptr<Resource> held = entry.resource;
            entry.resource = nullptr;
            // The last write to the entry: returning drops the held reference, and a destructor
            // that calls back here finds no entry to match.
            entry.state = REGISTERED;
            return;
        }
    }
}

void ResourceManager::PrepareAll()
{
    // By index and re-read after each call: a Prepare may register resources,
    // which can move the entries, or release itself.
    for (int32_t i = 0; i < mEntries.GetQuantity(); ++i) {
        Ptr<Resource> resource = mEntries[i].resource;
        if (!resource || mEntries[i].state != REGISTERED)
            continue;
        resource->Prepare();
        // The entry may have changed hands during the call. If the resource in entry 2 releases
        // itself and a new one takes that place, marking it here would leave the new one prepared
        // without its Prepare having run.
        if (i < mEntries.GetQuantity() && mEntries[i].resource.Get() == resource.Get())
            mEntries[i].state = PREPARED;
    }
}

void ResourceManager::InitializeAll()
{
    for (int32_t i = 0; i < mEntries.GetQuantity(); ++i) {
        Ptr<Resource> resource = mEntries[i].resource;
        if (!resource || mEntries[i].state != PREPARED)
            continue;
        resource->Initialize();
        if (i < mEntries.GetQuantity() && mEntries[i].resource.Get() == resource.Get())
            mEntries[i].state = INITIALIZED;
    }
}

// A failed stream load also counts as finished, so true does not mean success; AnyFailed answers
// that.
bool ResourceManager::AllLoaded()
{
    for (int32_t i = 0; i < mEntries.GetQuantity(); ++i) {
        Ptr<Resource> resource = mEntries[i].resource;
        if (resource && !resource->IsLoaded())
            return false;
    }
    return true;
}

bool ResourceManager::AnyFailed()
{
    for (int32_t i = 0; i < mEntries.GetQuantity(); ++i) {
        Ptr<Resource> resource = mEntries[i].resource;
        if (resource && resource->HasFailed())
            return true;
    }
    return false;
}

String ResourceManager::GetFailedFile() const
{
    for (int32_t i = 0; i < mEntries.GetQuantity(); ++i) {
        const Ptr<Resource>& resource = mEntries[i].resource;
        if (!resource)
            continue;
        String file = resource->GetFailedFile();
        if (!file.IsEmpty())
            return file;
    }
    return String();
}

// Without strict the walk goes to the end and the last match wins, in whatever state: matches in
// entries 1 and 4 give entry 4. The pointer returned carries no reference.
Resource* ResourceManager::GetResource(const Rtti& type, bool strict)
{
    Resource* found = nullptr;
    int32_t foundState = REGISTERED;
    for (const Entry& entry : mEntries) {
        if (!entry.resource || !entry.resource->IsDerived(type))
            continue;
        if (strict && found != nullptr) {
            LogError("GetResource(%s) failed, more than one resource with same type found", type.GetName());
            return nullptr;
        }
        found = entry.resource.Get();
        foundState = entry.state;
    }
    if (strict && found != nullptr && foundState != INITIALIZED) {
        LogError("GetResource(%s): Resource not initialized", type.GetName());
        return nullptr;
    }
    return found;
}

Resource* ResourceManager::GetEntryResource(int32_t index) const
{
    return index >= 0 && index < mEntries.GetQuantity() ? mEntries[index].resource.Get() : nullptr;
}

int32_t ResourceManager::GetEntryState(int32_t index) const
{
    return index >= 0 && index < mEntries.GetQuantity() ? mEntries[index].state : -1;
}

} // namespace Ro3
