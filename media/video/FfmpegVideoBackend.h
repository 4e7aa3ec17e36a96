#pragma once
// Installs ffmpeg's decoding as the video back end of the renderer and the
// texture manager: video files load through the system's file access on its
// task manager and play with DSVideoPlayer.
#include "render/textures/VideoBackend.h"

namespace Ro3 {

class FileIO;

class FfmpegVideoBackend : public VideoBackend {
public:
    Ptr<Object> CreateLoader(const String& fileName) override;
    bool IsLoaderFinished(Object* loader) override;
    Ptr<VideoResourceBase> GetLoaderResource(Object* loader) override;
    VideoPlayer* CreatePlayer(VideoResourceBase* resource, LTexture* texture) override;

    // The file access loaders read through when the system has none (tools
    // and tests that run without a system); not owned, null to clear.
    void SetFileAccess(FileIO* fileAccess) { mFileAccess = fileAccess; }

    // The one instance, installed from the library's static initialisers.
    static FfmpegVideoBackend& Instance();

private:
    FileIO* mFileAccess = nullptr;
};

} // namespace Ro3
