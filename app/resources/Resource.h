#pragma once
// Content that takes time to load (scene files, pictures, sound samples),
// grouped so that the loading states can start every load at once and wait
// for all of them. A resource registers itself with the application's
// resource manager when it is made; Prepare starts its loads (on the task
// manager's worker thread), Initialize builds its content from what they
// loaded once IsLoaded holds.
#include "app/images/ImageLoader.h"
#include "app/resources/StreamLoader.h"
#include "core/containers/Array.h"
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class ResourceManager;

class Resource : public Object {
    RO3_DECLARE_RTTI
public:
    // Registers with the manager of the installed resource host, if any.
    Resource();
    ~Resource() override;

    // Leaves the manager, which drops its reference.
    virtual void Unregister();
    // Starts the loads.
    virtual void Prepare() = 0;
    // Builds the content from the finished loads.
    virtual void Initialize() = 0;

    // Starts loading the object file with the host's file access and task
    // manager and keeps the loader.
    Ptr<StreamLoader> LoadObjectFile(const String& path);
    // Every stream loader and image loader has finished and every sound sample
    // is loaded.
    bool IsLoaded();
    // The first failed stream loader, logged with its file path, else the
    // first image loader that finished without an image, logged with the file
    // name of its definition.
    bool HasFailed();
    // The file of the first load that failed (as HasFailed finds it), without
    // logging; empty when none failed.
    String GetFailedFile() const;

    ResourceManager* GetResourceManager() const { return mResourceManager; }
    const Array<Ptr<StreamLoader>>& GetStreamLoaders() const { return mStreamLoaders; }
    const Array<Ptr<ImageLoader>>& GetImageLoaders() const { return mImageLoaders; }
    const Array<int32_t>& GetSoundIds() const { return mSoundIds; }

protected:
    // For subclasses that start image loads of their own.
    void AddImageLoader(ImageLoader* loader)
    {
        if (loader != nullptr)
            mImageLoaders.Append(Ptr<ImageLoader>(loader));
    }
    // For subclasses that start sample loads of their own.
    void AddSoundId(int32_t sampleId) { mSoundIds.Append(sampleId); }

private:
    // The manager clears it when it goes first.
    friend class ResourceManager;

    ResourceManager* mResourceManager;
    Array<Ptr<StreamLoader>> mStreamLoaders;
    Array<Ptr<ImageLoader>> mImageLoaders;
    Array<int32_t> mSoundIds;
};

} // namespace Ro3
