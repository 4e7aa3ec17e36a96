/*
 * Connects the video back end interface to ffmpeg's decoding. A caller creates a loader for a
 * file, polls it until it is finished, takes its resource and passes that to CreatePlayer. A
 * static initialiser installs the one instance.
 */
#include "media/video/FfmpegVideoBackend.h"

#include "app/system/System.h"
#include "media/video/DSVideoPlayer.h"
#include "media/video/VideoLoader.h"

extern "C" {
#include <libavutil/log.h>
}

namespace Ro3 {

Ptr<Object> FfmpegVideoBackend::CreateLoader(const String& fileName)
{
    System* system = GetSystem();
    // The system's file access comes first; mFileAccess serves only when there is none.
    FileIO* files = system != nullptr && system->GetFileAccess() != nullptr ? system->GetFileAccess() : mFileAccess;
    if (files == nullptr)
        return Ptr<Object>();
    TaskManager* tasks = system != nullptr ? system->GetTaskManager() : nullptr;
    return Ptr<Object>(VideoLoader::Create(files, fileName, tasks).Get());
}

bool FfmpegVideoBackend::IsLoaderFinished(Object* loader)
{
    // A null object or one of another type counts as finished, so that no caller waits for it;
    // GetLoaderResource then gives null for it.
    return loader == nullptr || !loader->IsDerived(VideoLoader::TYPE) ||
           static_cast<VideoLoader*>(loader)->IsFinished();
}

Ptr<VideoResourceBase> FfmpegVideoBackend::GetLoaderResource(Object* loader)
{
    if (loader == nullptr || !loader->IsDerived(VideoLoader::TYPE))
        return Ptr<VideoResourceBase>();
    return Ptr<VideoResourceBase>(static_cast<VideoLoader*>(loader)->GetResource().Get());
}

VideoPlayer* FfmpegVideoBackend::CreatePlayer(VideoResourceBase* resource, LTexture* texture)
{
    DSVideoPlayer* player = new DSVideoPlayer(resource);
    // A player whose decoder could not be built is deleted here, so the caller gets either null or
    // a player that is ready.
    if (!player->IsGraphReady()) {
        delete player;
        return nullptr;
    }
    player->SetTexture(texture);
    return player;
}

FfmpegVideoBackend& FfmpegVideoBackend::Instance()
{
    static FfmpegVideoBackend backend;
    return backend;
}

namespace {

bool InstallFfmpegVideoBackend()
{
    // ffmpeg's own messages would go to the standard error of every program,
    // one line per damaged packet of a bad file; our readers log their
    // failures themselves.
    av_log_set_level(AV_LOG_FATAL);
    VideoBackend::Install(&FfmpegVideoBackend::Instance());
    return true;
}

const bool gFfmpegVideoBackendInstalled = InstallFfmpegVideoBackend();

} // namespace

} // namespace Ro3
