/*
 * Drives a texture manager against a scripted host and a renderer with copying storage, so that
 * the tests decide when a loader finishes, fails or is refused. Binding puts a texture into a
 * record, shared when the file names agree, and the record requests its picture; PrepareTextures,
 * called once per simulated frame, picks up what has finished. After a failed picture or a
 * timed-out blocking load the dummy image stands in, with nearest filters. The results are read
 * from the host's requests, the captured log lines and the bytes of the storage. The last tests
 * cover statistics and replaced file names.
 */
#include "render/textures/TextureManagerImpl.h"

#include "core/profiling/ProfileNode.h"
#include "core/system/LogCategories.h"
#include "render/images/FileImageDefinition.h"
#include "render/images/SettableImageDefinition.h"
#include "render/textures/LTexture.h"
#include "render/textures/TexParams.h"
#include "render/textures/Texture.h"
#include "render/textures/TextureManagerTestSupport.h"
#include "render/textures/TobTextureManagerStatistics.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TextureManagerImplTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// A manager with the test's host, owned by a renderer that makes copying storage.
class ManagerTest : public ::testing::Test {
protected:
    // Resetting the renderer ends the old manager before the new one is made, so a pointer to the
    // old one must not be kept. Textures, host settings, requests and captured lines stay as they
    // are. Replacements are read while the manager is constructed, so the host has to be set up
    // before this call.
    void Make(int32_t quality = 0, bool compression = true, bool loadingDisabled = false)
    {
        renderer.reset();
        manager = new TextureManagerImpl(&host, quality, compression, loadingDisabled);
        renderer = std::make_unique<StorageRenderer>(manager);
    }
    void SetUp() override { Make(); }
    // Textures go while the renderer and manager still exist. A test that wants the other order
    // does both steps itself and leaves nothing to do here.
    void TearDown() override
    {
        textures.clear();
        renderer.reset();
    }

    // Name and sharing flag are set before the texture is bound, because Bind works by them. The
    // returned pointer is borrowed: the textures list keeps the object alive, even across a call
    // of Make.
    LTexture* FileTexture(const char* name, const char* image, const char* alpha = "", bool shared = true)
    {
        Ptr<LTexture> texture(new LTexture(new FileImageDefinition(image, alpha)));
        texture->SetName(name);
        texture->SetShared(shared);
        textures.push_back(texture);
        return texture.Get();
    }
    LTexture* DefinitionTexture(const char* name, ImageDefinition* definition)
    {
        Ptr<LTexture> texture(new LTexture(definition));
        texture->SetName(name);
        textures.push_back(texture);
        return texture.Get();
    }
    // An acquired lock has to be released again. ASSERT_NE returns from this helper alone, so
    // after a failure the test goes on with the old filters.
    static void SetFilters(LTexture* texture, int32_t mag, int32_t min)
    {
        TexParams* params = texture->AcquireTexParamsLock();
        ASSERT_NE(params, nullptr);
        params->MagFilter = mag;
        params->MinFilter = min;
        texture->ReleaseTexParamsLock();
    }
    // Reads the filters in force now, which are not the texture's own while the dummy image shows.
    static std::pair<int32_t, int32_t> Filters(const LTexture* texture)
    {
        return {texture->GetTexParams().MagFilter, texture->GetTexParams().MinFilter};
    }

    TestTextureHost host;
    TextureManagerImpl* manager = nullptr;
    std::unique_ptr<StorageRenderer> renderer;
    std::vector<Ptr<LTexture>> textures;
    // Members are constructed before SetUp runs, so the lines of the first Make are captured too.
    LogCapture log{gLogTexture, LOG_DEBUG};
};

// Magnification and minification filter, in that order, while the dummy image shows; 0 and 0
// sample nearest.
const std::pair<int32_t, int32_t> kDummyFilters{0, 0};

} // namespace

TEST_F(ManagerTest, ANullTextureAndAStrangerAreRefusedWithTheirLines)
{
    EXPECT_FALSE(manager->Bind(nullptr, false));
    EXPECT_TRUE(log.Contains("TextureManagerImpl::Bind() pTexture == NULL"));
    // This texture is not bound, so there is no record to work on. HasLoaderFinished answers false
    // instead of taking a missing record for a finished one.
    LTexture* stranger = FileTexture("stranger", "a.dds");
    manager->Unbind(stranger);
    EXPECT_TRUE(log.Contains("TextureManagerImpl::Unbind: texture not in list"));
    EXPECT_FALSE(manager->IsBound(stranger));
    EXPECT_FALSE(manager->HasLoaderFinished(stranger));
    EXPECT_TRUE(log.Contains("TextureManagerImpl::HasLoaderFinished: texture 'stranger' not bound"));
    EXPECT_FALSE(manager->Load(nullptr, true));
}

TEST_F(ManagerTest, SharedTexturesOfTheSameFilesShareOneStorageUntilTheLastLeaves)
{
    LTexture* first = FileTexture("first", "snow.dds", "snow_a.dds");
    LTexture* second = FileTexture("second", "snow.dds", "snow_a.dds");
    host.pictures["snow.dds"] = TestTextureHost::Picture("snow", 7);
    // The blocking Bind has the picture at once. The second texture finds that storage in the
    // shared record, so its Bind returns true without blocking and the host sees no further
    // request.
    EXPECT_TRUE(manager->Bind(first, true));
    EXPECT_TRUE(manager->Bind(second, false));
    EXPECT_EQ(manager->GetRecordQuantity(), 1);
    EXPECT_EQ(host.requests.size(), 1u);
    ASSERT_NE(first->GetTextureData(), nullptr);
    EXPECT_EQ(first->GetTextureData(), second->GetTextureData());
    EXPECT_EQ(second->GetWidth(), 4);
    EXPECT_EQ(CopyTextureData::live, 1);

    // Usage counts the textures left in the record. At 1 the storage stays; at 0 the record goes,
    // and the references held by the textures decide how long the storage lives.
    manager->Unbind(first);
    EXPECT_TRUE(log.Contains("TextureManagerImpl::Unbind: removed texture 'first', usage=1"));
    EXPECT_FALSE(log.Contains("usage reached 0"));
    EXPECT_NE(second->GetTextureData(), nullptr);
    EXPECT_TRUE(manager->IsBound(second));

    manager->Unbind(second);
    EXPECT_TRUE(log.Contains("TextureManagerImpl::Unbind: removed texture 'second', usage=0"));
    EXPECT_TRUE(log.Contains("TextureManagerImpl::Unbind: usage reached 0, removing managed texture"));
    EXPECT_EQ(manager->GetRecordQuantity(), 0);
    // The textures still point at it; once they let go it is gone.
    first->SetTextureData(nullptr);
    second->SetTextureData(nullptr);
    EXPECT_EQ(CopyTextureData::live, 0);
}

TEST_F(ManagerTest, OnlySharedTexturesOfTheSameTwoNamesShareARecord)
{
    struct Case {
        const char* name;
        const char* image;
        const char* alpha;
        bool shared;
        bool joins;
    };
    // A shared texture joins when both file names match exactly, including case. In the last case
    // the pairs differ, yet both run together as tree.ddstree_a.dds.
    const Case cases[] = {
        {"same names", "tree.dds", "tree_a.dds", true, true},
        {"not shared", "tree.dds", "tree_a.dds", false, false},
        {"other alpha", "tree.dds", "", true, false},
        {"other case", "Tree.dds", "tree_a.dds", true, false},
        // "ab" + "c" and "a" + "bc" hash alike.
        {"names joined alike", "tree.dd", "stree_a.dds", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make();
        LTexture* original = FileTexture("original", "tree.dds", "tree_a.dds");
        LTexture* other = FileTexture("other", c.image, c.alpha, c.shared);
        // Queued loaders that have not finished: nothing to show yet.
        EXPECT_FALSE(manager->Bind(original, false));
        EXPECT_FALSE(manager->Bind(other, false));
        EXPECT_EQ(manager->GetRecordQuantity(), c.joins ? 1 : 2);
        EXPECT_EQ(manager->GetRecord(original) == manager->GetRecord(other), c.joins);
    }
}

TEST_F(ManagerTest, NamesThatHashAlikeKeepSeparateRecordsAndEachFindsItsOwn)
{
    LTexture* abC = FileTexture("abC", "ab", "c");
    LTexture* aBc = FileTexture("aBc", "a", "bc");
    // Both pairs run together as abc, so the keys collide. A matching key is not enough to join a
    // record; the two names themselves have to agree.
    ASSERT_EQ(TextureManagerImpl::ComputeNameKey(abC), TextureManagerImpl::ComputeNameKey(aBc));
    manager->Bind(abC, false);
    manager->Bind(aBc, false);
    EXPECT_NE(manager->GetRecord(abC), manager->GetRecord(aBc));
    // A third texture naming "a" + "bc" joins the second record, not the first.
    LTexture* again = FileTexture("again", "a", "bc");
    manager->Bind(again, false);
    EXPECT_EQ(manager->GetRecord(again), manager->GetRecord(aBc));
    // Once the record that stood for the hash is gone, the other is still found.
    manager->Unbind(abC);
    LTexture* late = FileTexture("late", "a", "bc");
    manager->Bind(late, false);
    EXPECT_EQ(manager->GetRecord(late), manager->GetRecord(aBc));
    EXPECT_EQ(manager->GetRecordQuantity(), 1);
}

TEST_F(ManagerTest, AFailedPictureShowsTheDummyImageAndIsNotLoadedAgain)
{
    LTexture* texture = FileTexture("broken", "missing.dds");
    SetFilters(texture, 1, 3);
    // The queued loader has not finished yet: nothing to show.
    EXPECT_FALSE(manager->Bind(texture, false));
    EXPECT_EQ(texture->GetTextureData(), nullptr);
    EXPECT_FALSE(manager->AreAllTexturesLoaded());
    // Finishing with null means done without a picture. The frame step then puts up the dummy and
    // drops the loader, and the extra frames would reveal a second request if the failure were
    // tried again.
    host.requests[0].loader->Finish(nullptr);
    for (int frame = 0; frame < 3; ++frame)
        manager->PrepareTextures();
    EXPECT_TRUE(log.Contains("TextureManager::LoadTexture, static texture 'broken' loading failed"));
    EXPECT_EQ(BytesOf(*texture), DummyBytes());
    EXPECT_EQ(Filters(texture), kDummyFilters);
    EXPECT_EQ(manager->GetRecord(texture)->staticLoader.Get(), nullptr);
    EXPECT_EQ(host.requests.size(), 1u);
    // A failure counts as settled: with the dummy in place and no loader left, there is nothing to
    // wait for.
    EXPECT_TRUE(manager->AreAllTexturesLoaded());
    EXPECT_TRUE(manager->HasLoaderFinished(texture));
}

TEST_F(ManagerTest, ALoaderThatCannotBeMadeCountsAsFailed)
{
    // The host notes the request but hands back no loader. The failure is known inside Bind, so
    // the dummy is up and Bind returns true before the first frame step.
    host.refuseLoaders = true;
    LTexture* texture = FileTexture("unmade", "unmade.dds");
    EXPECT_TRUE(manager->Bind(texture, false));
    EXPECT_TRUE(log.Contains("TextureManager::LoadTexture, static texture 'unmade' loading failed"));
    EXPECT_EQ(BytesOf(*texture), DummyBytes());
    for (int frame = 0; frame < 3; ++frame)
        manager->PrepareTextures();
    EXPECT_EQ(host.requests.size(), 1u);
}

TEST_F(ManagerTest, ABlockingLoadWaitsItsTurnsThenTheDummyGivesWayToThePictureAndTheOwnFilters)
{
    host.pictures["late.dds"] = TestTextureHost::Picture("late", 9);
    LTexture* texture = FileTexture("late", "late.dds");
    SetFilters(texture, 1, 3);
    // The host has the picture, but a queued loader stays unfinished here until the test finishes
    // it.
    manager->Bind(texture, false);
    ASSERT_EQ(host.requests.size(), 1u);
    EXPECT_TRUE(host.requests[0].queued);

    // Load waits on the loader already queued instead of requesting another. After 500 waits, 500
    // milliseconds in total, it puts up the dummy and returns true, yet keeps the loader, so
    // AreAllTexturesLoaded stays false.
    EXPECT_TRUE(manager->Load(texture, true));
    EXPECT_EQ(host.waits, 500);
    EXPECT_EQ(host.waitedMilliseconds, 500);
    EXPECT_TRUE(log.Contains("TextureManager::LoadTexture: block flag used, waiting for non-blocking loader"));
    EXPECT_TRUE(log.Contains("TextureManager::LoadTexture: blocked loading timeout for static image texture 'late'"));
    EXPECT_EQ(BytesOf(*texture), DummyBytes());
    EXPECT_EQ(Filters(texture), kDummyFilters);
    EXPECT_FALSE(manager->AreAllTexturesLoaded());

    // A texture joining while the dummy shows samples nearest too.
    LTexture* joiner = FileTexture("joiner", "late.dds");
    SetFilters(joiner, 0, 2);
    manager->Bind(joiner, false);
    EXPECT_EQ(Filters(joiner), kDummyFilters);

    // The frame step polls the timed-out loader. While it is unfinished the dummy stays; once it
    // finishes, the next step uploads the picture for the whole record and gives each texture its
    // own filters back, (1, 3) and (0, 2).
    manager->PrepareTextures();
    EXPECT_TRUE(log.Contains("TextureManager: continue loading for previously timed out loader 'late'"));
    EXPECT_EQ(BytesOf(*texture), DummyBytes());
    host.requests[0].loader->Finish(host.pictures["late.dds"].Get());
    manager->PrepareTextures();
    EXPECT_EQ(BytesOf(*texture), BytesOf(*joiner));
    EXPECT_EQ(BytesOf(*texture)[0], 9);
    EXPECT_EQ(Filters(texture), std::make_pair(1, 3));
    EXPECT_EQ(Filters(joiner), std::make_pair(0, 2));
    EXPECT_TRUE(manager->AreAllTexturesLoaded());

    // A texture joining the real picture keeps its own filters.
    LTexture* later = FileTexture("later", "late.dds");
    SetFilters(later, 1, 4);
    manager->Bind(later, false);
    EXPECT_EQ(later->GetTextureData(), texture->GetTextureData());
    EXPECT_EQ(Filters(later), std::make_pair(1, 4));
    EXPECT_EQ(host.requests.size(), 1u);
}

TEST_F(ManagerTest, AnUnboundOrClearedTextureOutlivesTheRendererSafely)
{
    LTexture* unbound = FileTexture("unbound", "u.dds");
    LTexture* cleared = FileTexture("cleared", "c.dds");
    manager->Bind(unbound, false);
    manager->Bind(cleared, false);
    EXPECT_EQ(unbound->GetRenderer(), renderer.get());
    // Unbind detaches one texture and Clear the one still bound. Without that they would keep a
    // pointer to a renderer that is about to go.
    manager->Unbind(unbound);
    manager->Clear();
    EXPECT_EQ(unbound->GetRenderer(), nullptr);
    EXPECT_EQ(cleared->GetRenderer(), nullptr);
    // Without a renderer an invalidation drops the storage itself.
    Ptr<CopyTextureData> data(new CopyTextureData(nullptr, 1, 1));
    unbound->SetTextureData(data.Get());
    unbound->Invalidate();
    EXPECT_EQ(unbound->GetTextureData(), nullptr);
    // The renderer and its manager go first; the textures' own end touches neither.
    renderer.reset();
    textures.clear();
}

TEST_F(ManagerTest, UnbindingATextureThatShowsTheDummyGivesItsFiltersBack)
{
    LTexture* texture = FileTexture("gone", "missing.dds");
    SetFilters(texture, 1, 6);
    // The host has no such picture, so the blocking Bind ends with the dummy. Unbind has to
    // restore the filters itself, since the texture leaves its record and no later frame step will
    // do it.
    manager->Bind(texture, true);
    EXPECT_EQ(Filters(texture), kDummyFilters);
    manager->Unbind(texture);
    EXPECT_EQ(Filters(texture), std::make_pair(1, 6));
}

TEST_F(ManagerTest, TheTextureQualityPicksTheMipLevelsToLeaveOut)
{
    struct Case {
        int32_t quality;
        std::vector<int32_t> omit;
        int32_t expected;
        bool logged;
    };
    // Quality 0 or below leaves nothing out. Otherwise quality n takes entry n - 1 of the
    // definition's list, so quality 2 picks the second entry. Quality 3 runs past a list of two
    // and falls back to its last entry, 2, with a log line; an empty list gives 0 without one.
    const Case cases[] = {
        {0, {1, 2}, 0, false}, {1, {1, 2}, 1, false}, {2, {1, 2}, 2, false},
        {3, {1, 2}, 2, true},  {3, {}, 0, false},     {-1, {1, 2}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        log.Clear();
        // The checks read requests[0], so requests from the case before must be gone.
        host.requests.clear();
        Make(c.quality, false);
        manager->SetMaxTextureSize(512);
        LTexture* texture = FileTexture("hill", "hill.dds");
        // FileTexture built the definition, so the cast holds. The list must be filled before
        // Bind, which passes the chosen number on with the loader request.
        FileImageDefinition* definition = static_cast<FileImageDefinition*>(texture->GetImageDefinition());
        for (int32_t entry : c.omit)
            definition->GetMipmapsToOmit().Append(entry);
        manager->Bind(texture, true);
        ASSERT_EQ(host.requests.size(), 1u);
        EXPECT_EQ(host.requests[0].mipmapsToOmit, c.expected);
        EXPECT_EQ(host.requests[0].maxSize, 512);
        EXPECT_FALSE(host.requests[0].compression);
        EXPECT_FALSE(host.requests[0].queued);
        EXPECT_EQ(log.Contains("texture 'hill': number of mipmaps to omit not specified for texture quality 3"),
                  c.logged);
    }
}

TEST_F(ManagerTest, ALegacyTexturesLoaderIsAlwaysQueuedWithItsLevelsLeftOut)
{
    // Quality 2 picks the second entry of the list below, which is 3. No Bind takes part: the
    // loader is returned to the caller, and a null texture gives a null result.
    Make(2, true);
    Ptr<Texture> legacy(new Texture());
    legacy->SetName("old");
    Ptr<FileImageDefinition> definition(new FileImageDefinition("old.dds", ""));
    definition->GetMipmapsToOmit().Append(1);
    definition->GetMipmapsToOmit().Append(3);
    legacy->SetImageDefinition(definition.Get());
    Ptr<Object> loader = manager->CreateLegacyImageLoader(legacy.Get());
    ASSERT_TRUE(loader);
    ASSERT_EQ(host.requests.size(), 1u);
    EXPECT_EQ(host.requests[0].imageFileName, "old.dds");
    EXPECT_TRUE(host.requests[0].queued);
    EXPECT_EQ(host.requests[0].mipmapsToOmit, 3);
    EXPECT_TRUE(host.requests[0].compression);
    EXPECT_FALSE(manager->CreateLegacyImageLoader(nullptr));
}

TEST_F(ManagerTest, VideoNamesGetAVideoLoaderThatFailsOnceWithoutVideoPlayback)
{
    struct Case {
        const char* file;
        bool video;
    };
    // The extension decides, whatever its case, and the last one counts: x.avi.png goes to the
    // image loader.
    const Case cases[] = {{"intro.AVI", true}, {"clip.m1v", true}, {"clip.Mpg", true}, {"race.WMV", true},
                          {"x.avi.png", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        log.Clear();
        host.requests.clear();
        Make();
        LTexture* texture = FileTexture("screen", c.file);
        manager->Bind(texture, false);
        // A video loader bypasses the host's image requests. Its creation line must appear once
        // over Bind and three frames, which shows that the failed loader is not made again.
        for (int frame = 0; frame < 3; ++frame)
            manager->PrepareTextures();
        EXPECT_EQ(log.Count("TextureManager::LoadTexture: created VideoLoader for 'screen'"), c.video ? 1 : 0);
        EXPECT_EQ(log.Contains("TextureManager::LoadTexture: ERROR, videotexture 'screen' could not be loaded."),
                  c.video);
        EXPECT_EQ(host.requests.size(), c.video ? 0u : 1u);
        if (c.video) {
            EXPECT_EQ(BytesOf(*texture), DummyBytes());
        }
        EXPECT_EQ(manager->GetVideoPlayer(texture), nullptr);
    }
}

TEST_F(ManagerTest, ADynamicDefinitionsImageIsUploadedAndASettableOneIsAskedAgain)
{
    Ptr<SettableImageDefinition> settable(new SettableImageDefinition());
    settable->SetImage(TestTextureHost::Picture("glyphs", 42).Get());
    LTexture* direct = DefinitionTexture("direct", settable.Get());
    // The dynamic loader is already finished when Bind looks at it, so the image is uploaded there
    // and no frame step is needed.
    manager->Bind(direct, false);
    EXPECT_TRUE(log.Contains("TextureManager::LoadTexture: created DynamicImageLoader for 'direct'"));
    EXPECT_TRUE(log.Contains("TextureManager::LoadTexture: DynamicImageLoader finished for texture 'direct'"));
    EXPECT_EQ(BytesOf(*direct)[0], 42);

    // The loader brought nothing, but the definition has an image by now.
    host.dynamicFromDefinition = false;
    LTexture* asked = DefinitionTexture("asked", settable.Get());
    // Both textures use the same definition. Unsharing this one keeps it out of the first one's
    // record, so it has to load for itself.
    asked->SetShared(false);
    manager->Bind(asked, false);
    EXPECT_TRUE(
        log.Contains("TextureManager::LoadTexture: got texture 'asked' image from SettableImageDefinition"));
    EXPECT_EQ(BytesOf(*asked)[0], 42);

    // When neither the loader nor the definition brings an image, the dummy is the last resort.
    Ptr<SettableImageDefinition> empty(new SettableImageDefinition());
    LTexture* blank = DefinitionTexture("blank", empty.Get());
    manager->Bind(blank, false);
    EXPECT_TRUE(log.Contains("TextureManager::LoadTexture: dynamic loader failed and no image present for 'blank'"));
    EXPECT_EQ(BytesOf(*blank), DummyBytes());
}

TEST_F(ManagerTest, AnUnfinishedDynamicLoaderIsPolledEachFrame)
{
    host.dynamicFromDefinition = false;
    host.finishDynamic = false;
    Ptr<SettableImageDefinition> settable(new SettableImageDefinition());
    LTexture* texture = DefinitionTexture("slow", settable.Get());
    EXPECT_FALSE(manager->Bind(texture, false));
    manager->PrepareTextures();
    EXPECT_EQ(texture->GetTextureData(), nullptr);
    EXPECT_FALSE(manager->AreAllTexturesLoaded());
    host.lastDynamic->Finish(TestTextureHost::Picture("made", 5).Get());
    manager->PrepareTextures();
    EXPECT_EQ(BytesOf(*texture)[0], 5);
    // The frames went on polling the one loader; making a new one per frame would raise this
    // count.
    EXPECT_EQ(host.dynamicRequests, 1);
}

TEST_F(ManagerTest, RenderTargetsGetEmptyStorageOfTheirSize)
{
    // Built from a size, 32 by 16, instead of a definition. Bind creates the storage directly, so
    // it returns true at once and the host is not asked for a picture.
    Ptr<LTexture> target(new LTexture(0, 0, 0, 32, 16, 1));
    target->SetName("target");
    EXPECT_TRUE(manager->Bind(target.Get(), false));
    ASSERT_NE(target->GetTextureData(), nullptr);
    EXPECT_EQ(target->GetTextureData()->GetWidth(), 32);
    EXPECT_TRUE(log.Contains("TextureManager::LoadTexture: created rendertarget texture 'target'"));
    EXPECT_TRUE(host.requests.empty());
    manager->Unbind(target.Get());
}

TEST_F(ManagerTest, ATextureWithoutDefinitionIsReportedAndLeftWithoutStorage)
{
    LTexture* texture = DefinitionTexture("bare", nullptr);
    // True does not promise something to show. The texture has no source to wait for, so Bind logs
    // the problem and the storage stays null, without even the dummy.
    EXPECT_TRUE(manager->Bind(texture, false));
    EXPECT_TRUE(
        log.Contains("TextureManager::LoadTexture: Texture bare has no image definition and is not a render target"));
    EXPECT_EQ(texture->GetTextureData(), nullptr);
}

TEST_F(ManagerTest, AFailedUploadShowsTheDummyImageWithNearestFiltering)
{
    host.pictures["big.dds"] = TestTextureHost::Picture("big", 3);
    // The one refusal hits the picture itself; the upload of the dummy that follows goes through.
    renderer->refuseUploads = 1;
    LTexture* texture = FileTexture("big", "big.dds");
    manager->Bind(texture, true);
    EXPECT_TRUE(log.Contains("TextureManager::LoadTexture: texture upload failed, falling back to dummy image"));
    EXPECT_EQ(BytesOf(*texture), DummyBytes());
    EXPECT_EQ(Filters(texture), kDummyFilters);
}

TEST_F(ManagerTest, ReleaseAllDropsEveryStorageAndTheNextFramesLoadItAgain)
{
    host.finishQueued = true;
    host.pictures["a.dds"] = TestTextureHost::Picture("a", 1);
    host.pictures["b.dds"] = TestTextureHost::Picture("b", 2);
    LTexture* a = FileTexture("a", "a.dds");
    LTexture* b = FileTexture("b", "b.dds");
    manager->Bind(a, false);
    manager->Bind(b, false);
    EXPECT_TRUE(manager->AreAllTexturesLoaded());
    // The storage goes but the records stay, so PrepareTextures can load the pictures again
    // without a new Bind. That takes a fresh loader, hence the 2 requests for a.dds.
    manager->ReleaseAll();
    EXPECT_FALSE(manager->AreAllTexturesLoaded());
    EXPECT_EQ(a->GetTextureData(), nullptr);
    EXPECT_FALSE(manager->HasTextureData(b));
    // Nothing comes back while the device is lost.
    renderer->deviceReady = false;
    manager->PrepareTextures();
    EXPECT_FALSE(manager->AreAllTexturesLoaded());
    renderer->deviceReady = true;
    manager->PrepareTextures();
    EXPECT_TRUE(manager->AreAllTexturesLoaded());
    EXPECT_EQ(BytesOf(*b)[0], 2);
    EXPECT_EQ(host.CountRequests("a.dds"), 2);
}

TEST_F(ManagerTest, AHeldDataLockMakesInvalidationFail)
{
    host.pictures["lock.dds"] = TestTextureHost::Picture("lock", 1);
    LTexture* texture = FileTexture("locked", "lock.dds");
    manager->Bind(texture, true);
    // While the data lock is held the storage may be in use, so InvalidateTexture refuses, logs
    // the name and leaves the storage in place. After the release the same call succeeds.
    ASSERT_NE(texture->AcquireLTextureDataLock(), nullptr);
    EXPECT_TRUE(manager->HasTextureLocks());
    EXPECT_TRUE(log.Contains("TextureManager::HasTextureLocks: texture 'locked' has an active lock."));
    manager->InvalidateTexture(texture);
    EXPECT_TRUE(log.Contains("InvalidateTexture failed: locked"));
    EXPECT_NE(texture->GetTextureData(), nullptr);
    texture->ReleaseLTextureDataLock();
    EXPECT_FALSE(manager->HasTextureLocks());
    manager->InvalidateTexture(texture);
    EXPECT_TRUE(log.Contains("Invalidated texture 'locked'"));
    EXPECT_EQ(texture->GetTextureData(), nullptr);
    // The group loads again.
    manager->Load(texture, true);
    EXPECT_NE(texture->GetTextureData(), nullptr);
    EXPECT_EQ(host.CountRequests("lock.dds"), 2);
}

TEST_F(ManagerTest, WithLoadingDisabledTheFrameStepLoadsNothing)
{
    // The third argument disables loading. Bind still requests a loader, and its picture is ready
    // before the first frame, but PrepareTextures does not take it over.
    Make(0, false, true);
    host.finishQueued = false;
    host.pictures["a.dds"] = TestTextureHost::Picture("a", 1);
    LTexture* texture = FileTexture("a", "a.dds");
    manager->Bind(texture, false);
    host.requests[0].loader->Finish(host.pictures["a.dds"].Get());
    for (int frame = 0; frame < 3; ++frame)
        manager->PrepareTextures();
    EXPECT_EQ(texture->GetTextureData(), nullptr);
}

TEST_F(ManagerTest, FindsTexturesByNameAndTheFirstWithAFile)
{
    Ptr<SettableImageDefinition> settable(new SettableImageDefinition());
    LTexture* dynamic = DefinitionTexture("dynamic", settable.Get());
    LTexture* file = FileTexture("file", "f.dds");
    // The searches cover bound textures, so nothing is found yet. The dynamic texture is then
    // bound first, to show that FindFirstFileTexture passes over a definition without a file.
    EXPECT_EQ(manager->FindFirstFileTexture(), nullptr);
    manager->Bind(dynamic, false);
    manager->Bind(file, false);
    EXPECT_EQ(manager->FindTexture("file"), file);
    EXPECT_EQ(manager->FindTexture("FILE"), nullptr);
    EXPECT_EQ(manager->FindFirstFileTexture(), file);

    manager->Clear();
    EXPECT_EQ(manager->FindTexture("file"), nullptr);
    EXPECT_FALSE(manager->IsBound(file));
    EXPECT_EQ(file->GetTextureData(), nullptr);
    // Bound again after the clear, it gets a record of its own.
    manager->Bind(file, false);
    EXPECT_TRUE(manager->IsBound(file));
}

TEST_F(ManagerTest, TheDummyImageIsTwoByTwoWhiteAndRed)
{
    Image* dummy = manager->GetDummyImage();
    ASSERT_NE(dummy, nullptr);
    EXPECT_EQ(dummy->GetName(), String("DummyImage"));
    EXPECT_EQ(dummy->GetFormat(), Image::RGBA8);
    EXPECT_EQ(dummy->GetLevelCount(), 1);
    // Two by two texels of four bytes make the 16 bytes compared here.
    EXPECT_EQ(std::vector<uint8_t>(dummy->GetLevelData(0), dummy->GetLevelData(0) + 16), DummyBytes());
}

TEST_F(ManagerTest, StatisticsListEveryRecordWithItsFullAddressAndTheTotal)
{
    // A picture of 16 by 16 texels at 4 bytes each takes 1024 bytes, the 1.00 KB in the text. The
    // second texture is still loading, so it is listed with 0.00 KB and adds nothing to the total.
    host.pictures["one.dds"] = TestTextureHost::Picture("one", 1, 16);
    LTexture* one = FileTexture("one", "one.dds");
    LTexture* two = FileTexture("two", "two.dds");
    manager->Bind(one, true);
    manager->Bind(two, false);
    // Addresses differ from run to run, so the expected text is put together here, with each
    // address in decimal at pointer width. Records are listed in the order they were bound.
    const std::string expected = "one " + std::to_string(reinterpret_cast<intptr_t>(one)) +
                                 " : Mem used:  1.00 KB\ntwo " + std::to_string(reinterpret_cast<intptr_t>(two)) +
                                 " (still loading): Mem used:  0.00 KB\n\nTotal video mem used by Textures:  1.00 KB\n";
    EXPECT_EQ(std::string(manager->GetStatisticsText().GetText()), expected);

    TobTextureManagerStatistics* node = manager->GetStatistics();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetName(), String("TobTextureManagerStatistics"));
    EXPECT_EQ(node->GetParent(), GetProfileRoot());
    ASSERT_EQ(node->GetEntryCount(), 2);
    EXPECT_EQ(node->GetEntry(0)->name, String("texmem"));
    EXPECT_EQ(node->GetEntry(1)->name, String("texquantity"));
    EXPECT_NE(std::string(node->GetReport().GetText()).find(expected), std::string::npos);
}

// ---- Replacements

namespace {

// Two groups name an edition and the third applies without one. In the gold group, rock carries an
// attribute that is not accepted and hut lacks an image name, so both are skipped even when the
// group matches.
const char* const kReplacements = R"(<texturereplacements>
  <replacementgroup edition="gold">
    <texture id="Tree" imagefilename="gold_tree.dds" alphafilename="gold_tree_a.dds"/>
    <texture id="rock" imagefilename="gold_rock.dds" colour="red"/>
    <texture id="hut" alphafilename="gold_hut_a.dds"/>
  </replacementgroup>
  <replacementgroup edition="silver">
    <texture id="tree" imagefilename="silver_tree.dds"/>
  </replacementgroup>
  <replacementgroup>
    <texture id="sky" imagefilename="sky2.dds"/>
  </replacementgroup>
</texturereplacements>)";

} // namespace

TEST_F(ManagerTest, ReplacementsComeFromTheMatchingGroupsAndSkipFaultyEntries)
{
    host.SetReplacements(kReplacements);
    // The group's gold accepts Golden, so the match is neither exact nor case-sensitive. Tree from
    // that group and sky from the group without an edition make the 2 entries; silver does not
    // match.
    host.properties["edition"] = "Golden";
    Make();
    ASSERT_EQ(manager->GetReplacements().GetQuantity(), 2);
    EXPECT_TRUE(log.Contains("TextureManagerImpl::InitReplacements:"));
    EXPECT_TRUE(log.Contains("texture 'Tree', replaced with image 'gold_tree.dds', alpha 'gold_tree_a.dds'"));
    EXPECT_TRUE(log.Contains("texture 'sky', replaced with image 'sky2.dds', alpha ''"));
    struct Case {
        const char* id;
        bool found;
        const char* image;
    };
    // Looking up an id ignores case, unlike the comparison of file names that decides sharing. A
    // skipped entry is simply not found.
    const Case cases[] = {{"tree", true, "gold_tree.dds"}, {"TREE", true, "gold_tree.dds"}, {"rock", false, ""},
                          {"hut", false, ""},              {"Sky", true, "sky2.dds"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        String image;
        String alpha;
        EXPECT_EQ(manager->GetReplacement(c.id, image, alpha), c.found);
        if (c.found) {
            EXPECT_EQ(image, String(c.image));
        }
    }
}

TEST_F(ManagerTest, WithoutAnApplicationThereAreNoReplacementsAndWithoutTheElementALine)
{
    // SetUp made this manager before the host had replacements to offer, which logs nothing. A
    // document without the expected element does get a line, and the list stays empty as well.
    EXPECT_EQ(manager->GetReplacements().GetQuantity(), 0);
    EXPECT_FALSE(log.Contains("InitReplacements"));
    host.SetReplacements("<other/>");
    Make();
    EXPECT_TRUE(log.Contains("TextureManagerImpl::InitReplacements can not find texture replacements"));
    EXPECT_EQ(manager->GetReplacements().GetQuantity(), 0);
}

TEST_F(ManagerTest, ABoundTextureShowsItsReplacementAndAReapplyRestoresIt)
{
    host.SetReplacements(kReplacements);
    host.properties["edition"] = "gold";
    host.finishQueued = true;
    host.pictures["gold_tree.dds"] = TestTextureHost::Picture("gold", 200);
    Make();
    LTexture* tree = FileTexture("TREE", "tree.dds");
    // Bind looks the texture up by name, TREE matching Tree, and rewrites both file names in its
    // definition before requesting a loader. That is why tree.dds itself is not requested.
    manager->Bind(tree, false);
    EXPECT_TRUE(log.Contains("Texture 'TREE' replaced imagefile to 'gold_tree.dds'"));
    const FileImageDefinition* definition = static_cast<FileImageDefinition*>(tree->GetImageDefinition());
    EXPECT_EQ(definition->GetImageFileName(), String("gold_tree.dds"));
    EXPECT_EQ(definition->GetAlphaFileName(), String("gold_tree_a.dds"));
    EXPECT_EQ(host.CountRequests("gold_tree.dds"), 1);
    EXPECT_EQ(host.CountRequests("tree.dds"), 0);
    EXPECT_EQ(BytesOf(*tree)[0], 200);

    // Names already replaced: nothing happens.
    manager->ReapplyReplacements();
    EXPECT_NE(tree->GetTextureData(), nullptr);
    EXPECT_FALSE(log.Contains("ReapplyReplacements"));

    // Someone pointed it back at the original: the replacement comes back.
    static_cast<FileImageDefinition*>(tree->GetImageDefinition())->SetImageFileName("tree.dds");
    // This puts the replaced name back and drops the storage, but loads nothing; the next frame
    // step makes the second request. The definition is changed in place, so the pointer taken
    // above shows the new name.
    manager->ReapplyReplacements();
    EXPECT_TRUE(
        log.Contains("TextureManagerImpl::ReapplyReplacements: Texture 'TREE' replaced image to 'gold_tree.dds'"));
    EXPECT_EQ(tree->GetTextureData(), nullptr);
    EXPECT_EQ(definition->GetImageFileName(), String("gold_tree.dds"));
    manager->PrepareTextures();
    EXPECT_EQ(host.CountRequests("gold_tree.dds"), 2);
    EXPECT_EQ(BytesOf(*tree)[0], 200);
}

TEST_F(ManagerTest, ATextureJoiningAReplacedGroupDropsTheStorageAndShowsTheReplacement)
{
    host.SetReplacements(kReplacements);
    host.properties["edition"] = "gold";
    host.finishQueued = true;
    host.pictures["tree.dds"] = TestTextureHost::Picture("plain", 10);
    host.pictures["gold_tree.dds"] = TestTextureHost::Picture("gold", 200);
    Make();
    LTexture* plain = FileTexture("plain", "tree.dds");
    manager->Bind(plain, false);
    EXPECT_EQ(BytesOf(*plain)[0], 10);
    // Same files, but its name has a replacement: the whole group changes.
    LTexture* named = FileTexture("tree", "tree.dds");
    // The texture joins the record by its original file names, and the replacement then applies to
    // the whole record. The old storage has to go, or plain would keep showing 10; both end up
    // with 200, although plain has no replacement under its own name.
    manager->Bind(named, false);
    EXPECT_EQ(manager->GetRecordQuantity(), 1);
    EXPECT_EQ(BytesOf(*named)[0], 200);
    EXPECT_EQ(BytesOf(*plain)[0], 200);
}

} // namespace TextureManagerImplTestLocal
