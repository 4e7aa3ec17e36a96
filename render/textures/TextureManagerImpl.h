#pragma once
// The texture manager: textures that are shared and name the same two files
// share one record and one storage; each record loads through one loader at
// a time (made by the host, run on the task manager's worker or at once),
// and its image is uploaded through the renderer on the main thread. Failed
// and timed-out loads show a 2 x 2 dummy image with nearest filtering until
// a real picture arrives, when every texture gets its own filters back.
// Texture replacements of the application's configuration change the files
// a texture names. All of it runs on the main thread.
#include "core/containers/Array.h"
#include "core/containers/HashTable.h"
#include "core/objects/Ptr.h"
#include "render/images/Image.h"
#include "render/textures/TextureManager.h"
#include "render/textures/TextureRecord.h"

#include <cstdint>

namespace Ro3 {

class FileImageDefinition;
class ImageDefinition;
class TextureManagerHost;
class Texture;
class TobTextureManagerStatistics;

class TextureManagerImpl : public TextureManager {
public:
    // A replacement of the configuration: textures named id show these files.
    struct Replacement {
        String id;
        String imageFileName;
        String alphaFileName;
    };
    // The pauses of a blocking load before it shows the dummy image.
    static constexpr int32_t BLOCKING_WAITS = 500;
    static constexpr int32_t BUCKETS = 128;

    // host (not owned, may be null: then no loader can be made and there are
    // no replacements) makes the loaders and reads the configuration;
    // textureQuality picks the mip levels left out; compression keeps
    // compressed pictures compressed; loadingDisabled stops the per-frame step.
    TextureManagerImpl(TextureManagerHost* host, int32_t textureQuality, bool compression, bool loadingDisabled);
    // Every managed texture loses its storage and its renderer.
    ~TextureManagerImpl() override;
    TextureManagerImpl(const TextureManagerImpl&) = delete;
    TextureManagerImpl& operator=(const TextureManagerImpl&) = delete;

    void Initialize(Renderer* renderer) override;
    bool Bind(LTexture* texture, bool block) override;
    void Unbind(LTexture* texture) override;
    void PrepareTextures() override;
    bool AreAllTexturesLoaded() override;
    bool HasTextureData(LTexture* texture) override;
    bool HasLoaderFinished(LTexture* texture) override;
    bool IsBound(LTexture* texture) override;
    bool Load(LTexture* texture, bool block) override;
    bool HasTextureLocks() override;
    void ReleaseAll() override;
    void InvalidateTexture(LTexture* texture) override;
    void Clear() override;
    LTexture* FindTexture(const String& name) override;
    LTexture* FindFirstFileTexture() override;
    Image* GetDummyImage() override { return mDummyImage.Get(); }
    void InitReplacements() override;
    void ReapplyReplacements() override;
    bool GetReplacement(const String& id, String& imageFileName, String& alphaFileName) override;
    String GetStatisticsText() override;
    // The player made for the texture's group once its video loaded, or null.
    VideoPlayer* GetVideoPlayer(LTexture* texture) override;
    void UpdateVideoPlayers(double appTime, double frameTime) override;
    void SetCompression(bool allowed) override { mCompression = allowed; }
    void SetMaxTextureSize(int32_t size) override { mMaximumTextureSize = size; }

    // The loader of a legacy texture's definition, always queued.
    Ptr<Object> CreateLegacyImageLoader(Texture* legacy);

    int32_t GetTextureQuality() const { return mTextureQuality; }
    bool GetCompression() const { return mCompression; }
    int32_t GetMaxTextureSize() const { return mMaximumTextureSize; }
    bool IsLoadingDisabled() const { return mLoadingDisabled; }
    Renderer* GetRenderer() const { return mRenderer; }
    TobTextureManagerStatistics* GetStatistics() const { return mStatistics; }
    const Array<Replacement>& GetReplacements() const { return mReplacements; }
    int32_t GetRecordQuantity() const { return mRecords.GetQuantity(); }
    // The record holding the texture, or null.
    const TextureRecord* GetRecord(LTexture* texture);
    // The hash of the two file names joined; 0 without a file definition.
    static uint32_t ComputeNameKey(const LTexture* texture);

private:
    TextureRecord* FindRecord(LTexture* texture);
    TextureRecord* FindSharedRecord(LTexture* texture);
    // Whether the record was made from exactly the texture's two file names.
    static bool HasSameNames(const TextureRecord& record, const LTexture* texture);
    // Enters the first other shared record with the key once the record that
    // stood for it is gone.
    void ReenterNameKey(uint32_t nameKey);
    bool ApplyReplacements(LTexture* texture, TextureRecord& record);
    bool LoadTexture(TextureRecord* record, bool block);
    // Step one of the load: hands existing storage to every texture; true
    // when the load is complete.
    bool ShareExistingData(TextureRecord& record);
    enum class LoaderCreation { Made, Failed, NoDefinition };
    // Makes the loader the definition calls for (none for a definition of
    // another kind); NoDefinition ends the load.
    LoaderCreation CreateLoader(TextureRecord& record, bool block);
    Ptr<Object> CreateStaticLoader(const LTexture* texture, ImageDefinition* definition, bool block);
    // Polls the static or dynamic loader, waiting with block; the image, the
    // dummy image on failure or time-out, or null while it runs. The loader
    // is dropped once it has finished.
    Ptr<Image> TakeStaticImage(TextureRecord& record, bool block);
    Ptr<Image> TakeDynamicImage(TextureRecord& record, bool block);
    // The first picture of a loaded video, with its player made and playing;
    // null while the loader runs, the fallback image when it failed.
    Ptr<Image> TakeVideoImage(TextureRecord& record);
    // True once the loader has finished; waits up to BLOCKING_WAITS pauses with block.
    bool WaitForLoader(Object* loader, bool block);
    bool UploadImage(TextureRecord& record, Image* image);
    bool CreateRenderTarget(TextureRecord& record);
    // The record's storage to every texture, with its size.
    void HandOutData(TextureRecord& record);
    void ShowDummyFilters(TextureRecord::Member& member);
    void RestoreOwnFilters(TextureRecord::Member& member);
    void RemoveRecord(TextureRecord* record);
    // Drops the texture's storage through its data lock; false when the lock is refused.
    static bool DropStorage(LTexture* texture);
    static FileImageDefinition* GetFileDefinition(const LTexture* texture);

    TextureManagerHost* mHost;
    Array<TextureRecord*> mRecords;
    HashTable<LTexture*, TextureRecord*> mRecordsByTexture;
    HashTable<uint32_t, TextureRecord*> mRecordsByNameKey;
    Array<Replacement> mReplacements;
    int32_t mTextureQuality;
    int32_t mMaximumTextureSize;
    bool mCompression;
    bool mLoadingDisabled;
    Renderer* mRenderer;
    Ptr<Image> mDummyImage;
    TobTextureManagerStatistics* mStatistics;
};

} // namespace Ro3
