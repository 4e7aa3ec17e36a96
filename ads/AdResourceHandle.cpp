#include "ads/AdResourceHandle.h"

#include "ads/AdResource.h"
#include "core/system/Lock.h"

#include <unordered_map>

namespace Ro3 {

namespace {

std::unordered_map<const AdResource*, int>& AdHandleCounts()
{
    static std::unordered_map<const AdResource*, int> counts(10000);
    return counts;
}

} // namespace

AdResourceHandle::AdResourceHandle(AdResource* resource) : mResource(nullptr) { Assign(resource); }

AdResourceHandle::AdResourceHandle(const AdResourceHandle& other) : mResource(nullptr) { Assign(other.mResource); }

AdResourceHandle& AdResourceHandle::operator=(const AdResourceHandle& other)
{
    Assign(other.mResource);
    return *this;
}

AdResourceHandle::~AdResourceHandle() { Release(); }

void AdResourceHandle::Assign(AdResource* resource)
{
    if (resource == mResource)
        return;
    if (resource != nullptr) {
        LockSharedHandles();
        ++AdHandleCounts()[resource];
        UnlockSharedHandles();
    }
    Release();
    mResource = resource;
}

void AdResourceHandle::Release()
{
    AdResource* resource = mResource;
    mResource = nullptr;
    if (resource == nullptr)
        return;
    bool last = false;
    LockSharedHandles();
    auto found = AdHandleCounts().find(resource);
    if (found != AdHandleCounts().end() && --found->second <= 0) {
        AdHandleCounts().erase(found);
        last = true;
    }
    UnlockSharedHandles();
    if (last)
        delete resource;
}

int AdResourceHandle::GetCount(const AdResource* resource)
{
    LockSharedHandles();
    auto found = AdHandleCounts().find(resource);
    const int count = found != AdHandleCounts().end() ? found->second : 0;
    UnlockSharedHandles();
    return count;
}

} // namespace Ro3
