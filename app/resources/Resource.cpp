/*
 * Groups the stream loaders, image loaders and sound samples that belong together, so that they
 * can be asked as one whether they are loaded or have failed. A resource adds itself to the host's
 * manager when constructed and leaves it through Unregister. The host is looked up again at each
 * use and may be null.
 */
#include "app/resources/Resource.h"

#include "app/resources/ResourceHost.h"
#include "app/resources/ResourceManager.h"
#include "core/system/Log.h"
#include "render/images/FileImageDefinition.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(Resource, "Ro3.Resource", Object);

Resource::Resource() : mResourceManager(nullptr), mStreamLoaders(0, 1), mImageLoaders(0, 1), mSoundIds(0, 1)
{
    ResourceHost* host = GetResourceHost();
    mResourceManager = host != nullptr ? host->GetResourceManager() : nullptr;
    // The manager gets the pointer before any derived constructor has run.
    if (mResourceManager != nullptr)
        mResourceManager->Add(this);
}

Resource::~Resource() = default;

void Resource::Unregister()
{
    if (mResourceManager == nullptr)
        return;
    // This may be the last reference: nothing of this object is touched after it.
    ResourceManager* manager = mResourceManager;
    // Cleared before the call, so a second Unregister returns at once.
    mResourceManager = nullptr;
    manager->ReleaseResource(this);
}

Ptr<StreamLoader> Resource::LoadObjectFile(const String& path)
{
    ResourceHost* host = GetResourceHost();
    Ptr<StreamLoader> loader;
    // Start fills in the loader through its first argument; without a host it gets a null file
    // access and task manager.
    StreamLoader::Start(loader, Ptr<FileIO>(host != nullptr ? host->GetFileAccess() : nullptr), path,
                        host != nullptr ? host->GetTaskManager() : nullptr);
    // Kept so that the load counts in IsLoaded, HasFailed and GetFailedFile.
    mStreamLoaders.Append(loader);
    return loader;
}

bool Resource::IsLoaded()
{
    // Empty lists pass, so a resource with nothing to load counts as loaded.
    for (const Ptr<StreamLoader>& loader : mStreamLoaders)
        if (!loader->IsLoaded())
            return false;
    for (const Ptr<ImageLoader>& loader : mImageLoaders)
        if (!loader->IsLoaded())
            return false;
    if (mSoundIds.GetQuantity() > 0) {
        ResourceHost* host = GetResourceHost();
        // Without a host no sample can be confirmed, so a resource with sounds stays not loaded.
        for (int32_t sampleId : mSoundIds)
            if (host == nullptr || !host->IsSampleLoaded(sampleId))
                return false;
    }
    return true;
}

namespace {

String ImageFileOf(const ImageLoader& loader)
{
    const ImageDefinition* definition = loader.GetDefinition();
    if (definition != nullptr && definition->IsDerived(FileImageDefinition::TYPE))
        return static_cast<const FileImageDefinition*>(definition)->GetImageFileName();
    return definition != nullptr ? definition->GetName() : String();
}

} // namespace

// Gives the first failure only, streams before images. The text is also empty for a failed image
// without a definition, so HasFailed is what tells whether anything failed.
String Resource::GetFailedFile() const
{
    for (const Ptr<StreamLoader>& loader : mStreamLoaders)
        if (loader->HasFailed())
            return loader->GetFilePath();
    for (const Ptr<ImageLoader>& loader : mImageLoaders)
        if (loader->HasFailed())
            return ImageFileOf(*loader);
    return String();
}

// Stops at the first failure and logs it again on each call. Sound samples are not asked.
bool Resource::HasFailed()
{
    for (const Ptr<StreamLoader>& loader : mStreamLoaders) {
        if (loader->HasFailed()) {
            LogError("Streamloader %s failed", loader->GetFilePath().GetText());
            return true;
        }
    }
    for (const Ptr<ImageLoader>& loader : mImageLoaders) {
        if (loader->HasFailed()) {
            LogError("Imageloader %s failed", ImageFileOf(*loader).GetText());
            return true;
        }
    }
    return false;
}

} // namespace Ro3
