#include "media/video/VideoLoader.h"

#include "app/tasks/TaskManager.h"
#include "core/files/FileIO.h"
#include "core/system/Log.h"
#include "media/video/MediaInput.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(VideoLoader, "Ro3.VideoLoader", Object);

namespace {

bool RunVideoLoaderTask(Object* object)
{
    static_cast<VideoLoader*>(object)->Load();
    return true;
}

} // namespace

VideoLoader::VideoLoader(FileIO* fileAccess, const String& fileName)
    : mFileName(fileName), mFinished(false), mFileAccess(fileAccess)
{
}

VideoLoader::~VideoLoader() = default;

Ptr<VideoLoader> VideoLoader::Create(FileIO* fileAccess, const String& fileName, TaskManager* taskManager)
{
    Ptr<VideoLoader> loader(new VideoLoader(fileAccess, fileName));
    if (taskManager == nullptr || taskManager->AddTask(&RunVideoLoaderTask, loader.Get(), 0) == 0)
        loader->Load();
    return loader;
}

void VideoLoader::Load()
{
    if (IsFinished() || mResource)
        return;
    uint8_t* bytes = nullptr;
    int32_t size = 0;
    int64_t declared = 0;
    // The size is looked at before the bytes are read, so a huge file is
    // refused without being loaded.
    if (mFileAccess && mFileAccess->GetSize(mFileName, declared) && declared > 0 &&
        declared <= MediaInput::kMaxFileBytes && mFileAccess->Load(mFileName, bytes, size) && bytes != nullptr &&
        size > 0) {
        Ptr<DShowVideoResource> resource(new DShowVideoResource(bytes, size));
        resource->SetName(mFileName);
        if (resource->GetFilter() != nullptr)
            mResource = resource;
    } else {
        LogError("VideoLoader: could not lot file '%s'", mFileName.GetText());
    }
    delete[] bytes;
    mFinished.store(true, std::memory_order_release);
}

Ptr<DShowVideoResource> VideoLoader::GetResource() const
{
    return IsFinished() ? mResource : Ptr<DShowVideoResource>();
}

} // namespace Ro3
