/*
 * Plays a video into a texture, first with a player made directly through the decoder backend and
 * then through the texture manager. The first fixture gives its texture a storage that records
 * uploads, so tests can compare the pictures that arrive. The second binds textures that name a
 * video file and lets the manager load them and the renderer's frame time drive them. Both step
 * time in frames of 40 ms. Missing and undecodable files are checked for their log messages and
 * for what is left in place of a video.
 */
#include "core/files/FileIO.h"
#include "core/system/LogCategories.h"
#include "media/video/DSVideoPlayer.h"
#include "media/video/FfmpegVideoBackend.h"
#include "media/video/VideoLoader.h"
#include "render/images/FileImageDefinition.h"
#include "render/textures/LTexture.h"
#include "render/textures/LTextureData.h"
#include "render/textures/TextureManagerImpl.h"
#include "render/textures/TextureManagerTestSupport.h"
#include "render/textures/VideoBackend.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using Ro3::Ptr;

namespace {

// Texture storage that keeps every picture uploaded into it.
class UploadRecord : public Ro3::LTextureData {
public:
    UploadRecord()
    {
        // The storage presents itself as already created at the video's size, 64 by 64.
        mWidth = 64;
        mHeight = 64;
        mDepth = 1;
        mIsCreated = true;
    }
    bool LoadFromBuffer(const uint8_t* source, int32_t, int32_t width, int32_t rows, int32_t, int32_t pitch,
                        bool) override
    {
        // A copy is taken, so a picture stays comparable even if the caller uses its buffer again.
        uploads.emplace_back(source, source + static_cast<size_t>(pitch) * rows);
        lastWidth = width;
        return true;
    }
    std::vector<std::vector<uint8_t>> uploads;
    int32_t lastWidth = 0;
};

// The demo content's menu video, loaded as the texture manager loads it.
class VideoTexturePlaybackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mFiles = Ptr<Ro3::FileIO>(new Ro3::FileIO());
        mFiles->AddSearchPath(Ro3::String(RO3_CONTENT_DIR "/"), false, false);
        mTexture = Ptr<Ro3::LTexture>(new Ro3::LTexture());
        mStorage = Ptr<UploadRecord>(new UploadRecord());
        mTexture->SetTextureData(mStorage.Get());
    }

    // Follows the steps from file to player: load, ask the backend for the resource, create the
    // player for mTexture. A failure gives null, which callers must check, because the EXPECT
    // lines here do not stop the test. The caller owns the player.
    std::unique_ptr<Ro3::DSVideoPlayer> LoadMenuVideo()
    {
        Ptr<Ro3::VideoLoader> loader = Ro3::VideoLoader::Create(mFiles.Get(), "textures/menu_video.wmv", nullptr);
        EXPECT_TRUE(loader->IsFinished());
        Ro3::VideoBackend* backend = Ro3::VideoBackend::Get();
        EXPECT_EQ(backend, &Ro3::FfmpegVideoBackend::Instance());
        if (backend == nullptr || !backend->IsLoaderFinished(loader.Get()))
            return nullptr;
        Ptr<Ro3::VideoResourceBase> resource = backend->GetLoaderResource(loader.Get());
        if (!resource)
            return nullptr;
        // The cast relies on the backend being the FFmpeg one, as expected above.
        return std::unique_ptr<Ro3::DSVideoPlayer>(
            static_cast<Ro3::DSVideoPlayer*>(backend->CreatePlayer(resource.Get(), mTexture.Get())));
    }

    // One game frame of 40 ms with the texture drawn (or not).
    void Frame(Ro3::DSVideoPlayer& player, bool drawn)
    {
        mTime += 0.04;
        // The update runs before the flag is set, so the drawn value of one frame can only reach
        // the update of the next.
        player.Update(mTime, 0.04);
        mTexture->SetUsedThisFrame(drawn);
    }

    Ptr<Ro3::FileIO> mFiles;
    Ptr<Ro3::LTexture> mTexture;
    Ptr<UploadRecord> mStorage;
    double mTime = 10.0;
};

TEST_F(VideoTexturePlaybackTest, TheMenuVideoPlaysIntoItsTextureAndLoops)
{
    std::unique_ptr<Ro3::DSVideoPlayer> player = LoadMenuVideo();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetFrameWidth(), 64);
    EXPECT_EQ(player->GetFrameHeight(), 64);
    player->Play(true);
    // No frame has set the flag yet, so it is set by hand for the first update.
    mTexture->SetUsedThisFrame(true);
    // 20 pictures of 40 ms: 50 frames run it twice and a half.
    for (int i = 0; i < 50; ++i)
        Frame(*player, true);
    // 50 frames last 2.0 s and a pass 0.8 s, so the ends at 0.8 and 1.6 s are reached but not the
    // one at 2.4 s.
    EXPECT_EQ(player->GetCompletions(), 2);
    // Allows up to five frames without an upload, and makes sure that the indexes used below
    // exist.
    ASSERT_GE(mStorage->uploads.size(), 45u);
    EXPECT_EQ(mStorage->lastWidth, 64);
    EXPECT_EQ(mStorage->uploads[0].size(), 64u * 64u * 4u);
    // The band sweeps: pictures differ, and a pass repeats the one before.
    EXPECT_NE(mStorage->uploads[1], mStorage->uploads[10]);
    // Uploads 3 and 23 are one pass of 20 pictures apart and should show the same picture. More
    // than 15564 of the 16384 bytes must agree to within 8 levels.
    const std::vector<uint8_t>& first = mStorage->uploads[3];
    const std::vector<uint8_t>& again = mStorage->uploads[23];
    size_t close = 0;
    for (size_t i = 0; i < first.size(); ++i)
        close += std::abs(static_cast<int>(first[i]) - static_cast<int>(again[i])) <= 8 ? 1 : 0;
    EXPECT_GT(close, first.size() * 95 / 100);
}

TEST_F(VideoTexturePlaybackTest, AHiddenTextureHaltsItsVideoUntilDrawnAgain)
{
    std::unique_ptr<Ro3::DSVideoPlayer> player = LoadMenuVideo();
    ASSERT_NE(player, nullptr);
    player->Play(true);
    mTexture->SetUsedThisFrame(true);
    Frame(*player, true);
    Frame(*player, false);
    // Two frames are needed: the update of the one before still saw the texture as drawn, and only
    // this one sees it hidden.
    Frame(*player, false);
    EXPECT_TRUE(player->IsHaltedWhileHidden());
    EXPECT_FALSE(player->IsRunning());
    const int32_t written = player->GetFramesWritten();
    // 0.2 s pass here, in which a running video would have had five more pictures due.
    for (int i = 0; i < 5; ++i)
        Frame(*player, false);
    EXPECT_EQ(player->GetFramesWritten(), written);
    // Set ahead of the frame, so that its update already sees the texture as drawn.
    mTexture->SetUsedThisFrame(true);
    Frame(*player, true);
    Frame(*player, true);
    EXPECT_FALSE(player->IsHaltedWhileHidden());
    EXPECT_GT(player->GetFramesWritten(), written);
}

TEST_F(VideoTexturePlaybackTest, AMissingVideoFailsItsLoader)
{
    LogCapture log;
    Ptr<Ro3::VideoLoader> loader = Ro3::VideoLoader::Create(mFiles.Get(), "textures/none.wmv", nullptr);
    EXPECT_TRUE(loader->IsFailed());
    EXPECT_TRUE(log.Contains("VideoLoader: could not lot file 'textures/none.wmv'"));
    // A failed loader has no resource to hand out, so no player can be made from it.
    EXPECT_FALSE(Ro3::VideoBackend::Get()->GetLoaderResource(loader.Get()));
}

// The texture manager's own path: a texture whose file is a video gets a
// player from the installed decoder, starts on a black picture of the video's
// size, and the renderer's frame time drives it.
class VideoTextureManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mFiles = Ptr<Ro3::FileIO>(new Ro3::FileIO());
        mFiles->AddSearchPath(Ro3::String(RO3_CONTENT_DIR "/"), false, false);
        // The backend is one shared instance that outlives the fixture, so TearDown has to take
        // this file access away again.
        Ro3::FfmpegVideoBackend::Instance().SetFileAccess(mFiles.Get());
        mManager = new Ro3::TextureManagerImpl(&mHost, 0, true, false);
        mRenderer = std::make_unique<Ro3Test::StorageRenderer>(mManager);
    }
    void TearDown() override
    {
        // The textures are let go while the renderer still exists, and the renderer goes before
        // the file access is removed.
        mTextures.clear();
        mRenderer.reset();
        Ro3::FfmpegVideoBackend::Instance().SetFileAccess(nullptr);
    }
    Ro3::LTexture* VideoTexture(const char* file)
    {
        Ptr<Ro3::LTexture> texture(new Ro3::LTexture(new Ro3::FileImageDefinition(file, "")));
        texture->SetName("menuvideo");
        // The list keeps a reference, so the raw pointer returned stays valid until TearDown.
        // Binding alone is not enough for a player: the tests call PrepareTextures next.
        mTextures.push_back(texture);
        mManager->Bind(texture.Get(), false);
        return texture.Get();
    }

    Ptr<Ro3::FileIO> mFiles;
    Ro3Test::TestTextureHost mHost;
    Ro3::TextureManagerImpl* mManager = nullptr;
    std::unique_ptr<Ro3Test::StorageRenderer> mRenderer;
    std::vector<Ptr<Ro3::LTexture>> mTextures;
};

TEST_F(VideoTextureManagerTest, AVideoFileTexturePlaysThroughTheManager)
{
    LogCapture log(Ro3::gLogTexture);
    Ro3::LTexture* texture = VideoTexture("textures/menu_video.wmv");
    mManager->PrepareTextures();
    EXPECT_TRUE(log.Contains("TextureManager::LoadTexture: created VideoLoader for 'menuvideo'"));
    Ro3::VideoPlayer* player = mManager->GetVideoPlayer(texture);
    ASSERT_NE(player, nullptr);
    // The test itself never calls Play: loading through the manager has already asked for looped
    // playback.
    EXPECT_TRUE(player->IsPlayRequested());
    EXPECT_TRUE(player->IsLooping());
    // The first picture of the texture is black, of the video's size.
    EXPECT_EQ(Ro3Test::BytesOf(*texture), std::vector<uint8_t>(64 * 64 * 4, 0));
    double time = 5.0;
    // 30 frames of 0.04 s last 1.2 s, which is one and a half passes of the 0.8 s video and hence
    // one completion.
    for (int i = 0; i < 30; ++i) {
        texture->SetUsedThisFrame(true);
        mRenderer->SetFrameTime(time, 0.04);
        time += 0.04;
    }
    // A picture decoded in an update is uploaded in the next one.
    EXPECT_GE(player->GetFramesUploaded(), 28);
    // One picture may still be waiting for its upload when the loop ends.
    EXPECT_GE(player->GetFramesUploaded(), player->GetFramesWritten() - 1);
    EXPECT_EQ(static_cast<Ro3::DSVideoPlayer*>(player)->GetCompletions(), 1);
}

TEST_F(VideoTextureManagerTest, AVideoThatCannotBeReadOrPlayedShowsTheFallback)
{
    TempFolder folder;
    // This file can be found and read but not decoded, so it gets past loading and fails when the
    // player is created. The other case already fails in loading.
    folder.Write("textures/garbage.avi", std::string(3000, 'g'));
    mFiles->AddSearchPath(Ro3::String(folder.Path().c_str()), false, false);
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"textures/none.wmv", "TextureManager::LoadTexture: ERROR, videotexture 'menuvideo' could not be loaded."},
        {"textures/garbage.avi", "TextureManager::LoadTexture: ERROR on creating videoplayer for texture 'menuvideo'"},
    };
    for (const auto& c : cases) {
        LogCapture log;
        Ro3::LTexture* texture = VideoTexture(c.file);
        mManager->PrepareTextures();
        EXPECT_TRUE(log.Contains(c.message)) << c.file;
        EXPECT_EQ(mManager->GetVideoPlayer(texture), nullptr) << c.file;
        // Either way the texture ends up with the dummy picture's bytes and not with the black
        // start picture.
        EXPECT_EQ(Ro3Test::BytesOf(*texture), Ro3Test::DummyBytes()) << c.file;
        mManager->Unbind(texture);
    }
}

} // namespace
