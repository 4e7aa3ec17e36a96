#pragma once
// A counted handle to the shared ad definitions. The counts of all handles
// live in one process-wide table keyed by the resource's address, touched only
// under the engine's shared-handle lock; the last release destroys the resource.
namespace Ro3 {

class AdResource;

class AdResourceHandle {
public:
    AdResourceHandle() : mResource(nullptr) {}
    explicit AdResourceHandle(AdResource* resource);
    AdResourceHandle(const AdResourceHandle& other);
    AdResourceHandle& operator=(const AdResourceHandle& other);
    ~AdResourceHandle();

    // Counts the new resource (entered with 1 when absent) and releases the old one.
    void Assign(AdResource* resource);
    // Lowers the count; at zero the resource is destroyed. The handle is empty after.
    void Release();

    AdResource* Get() const { return mResource; }
    AdResource* operator->() const { return mResource; }
    explicit operator bool() const { return mResource != nullptr; }

    // The count the table holds for the resource (0 when absent).
    static int GetCount(const AdResource* resource);

private:
    AdResource* mResource;
};

} // namespace Ro3
