/*
 * Gives textures their pictures: it groups textures that use the same files into one record, loads
 * the picture once and hands the uploaded data to the whole group. Bind finds or makes the record,
 * then LoadTexture creates a loader, takes its image when finished and uploads it through the
 * renderer; PrepareTextures repeats that step each frame for records still without data. A two by
 * two dummy image stands in for a picture that failed or timed out. The record list and the two
 * lookup tables, by texture and by hash of the file names, must change together. Initialize has to
 * supply a renderer before anything can be uploaded.
 */
#include "render/textures/TextureManagerImpl.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "core/text/TextConversion.h"
#include "core/xml/XmlAttributeReader.h"
#include "core/xml/XmlTools.h"
#include "render/Renderer.h"
#include "render/images/DynamicImageDefinition.h"
#include "render/textures/VideoBackend.h"
#include "render/textures/VideoPlayer.h"
#include "render/images/FileImageDefinition.h"
#include "render/images/SettableImageDefinition.h"
#include "render/images/StaticImageDefinition.h"
#include "render/textures/LTexture.h"
#include "render/textures/TexParams.h"
#include "render/textures/Texture.h"
#include "render/textures/TextureManagerHost.h"
#include "render/textures/TobTextureManagerStatistics.h"

#include <cstring>

namespace Ro3 {

namespace {

// The filters a texture samples with while it shows the dummy image.
constexpr int32_t kDummyMagFilter = TexParams::MG_NEAREST;
constexpr int32_t kDummyMinFilter = TexParams::MN_NEAREST;

// Heap addresses share their low bits, so the texture table spreads its keys
// over the buckets by all the bits of the address.
int32_t TextureBucket(LTexture* const* key)
{
    // The address is folded onto itself and multiplied with wrap-around, which is well defined for
    // unsigned numbers. The top 7 bits of the product are the bucket, so results run from 0 to 127
    // and the table needs at least that many buckets. Addresses 64 and 128, for example, land in
    // buckets 70 and 13.
    uint64_t value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(*key));
    value ^= value >> 29;
    value *= 0x9E3779B97F4A7C15ull;
    return static_cast<int32_t>(value >> 57);
}

// Null gives an empty text, so the result can go straight into a %s of a log line.
const char* NameOf(const LTexture* texture) { return texture != nullptr ? texture->GetName().GetText() : ""; }

// Only the ending decides, in any case: "intro.AVI" is a video, "intro.avi.dds" is not.
// CreateLoader uses this to choose the video backend over a static loader.
bool IsVideoName(const String& name)
{
    // ".wmv" too: the engine writes its own videos as Windows Media files.
    return name.EndsWithNoCase(".avi") || name.EndsWithNoCase(".m1v") || name.EndsWithNoCase(".mpg") ||
           name.EndsWithNoCase(".wmv");
}

// Sizes of zero or less are skipped. The sum runs in 64 bits and is capped at the end: two levels
// of 1,500,000,000 bytes add up to 3,000,000,000, which is returned as 2,147,483,647 and not as a
// negative number.
int32_t ImageBytes(const Image& image)
{
    int64_t total = 0;
    for (int32_t level = 0; level < image.GetLevelCount(); ++level) {
        const int32_t size = image.GetLevelSize(level);
        if (size > 0)
            total += size;
    }
    return total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

// White, red / red, white.
Ptr<Image> MakeDummyImage()
{
    // Four pixels of four bytes each, row by row, which is the 16 bytes a 2 by 2 RGBA8 level
    // takes.
    static const uint8_t kPixels[16] = {255, 255, 255, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
    Ptr<Image> image(new Image(Image::RGBA8, 2, 2, 1, 1, 1, "DummyImage", false));
    // The level gets a heap copy, not the static table itself, and the block is not freed here
    // after it is passed on.
    uint8_t* bytes = new uint8_t[sizeof(kPixels)];
    std::memcpy(bytes, kPixels, sizeof(kPixels));
    image->SetLevelData(0, 0, bytes);
    return image;
}

} // namespace

// The host is already called from here, through InitReplacements, so it must be ready for use when
// the manager is constructed. The renderer comes later, with Initialize.
TextureManagerImpl::TextureManagerImpl(TextureManagerHost* host, int32_t textureQuality, bool compression,
                                       bool loadingDisabled)
    : mHost(host), mRecords(0, 1), mRecordsByTexture(BUCKETS), mRecordsByNameKey(BUCKETS), mReplacements(0, 1),
      mTextureQuality(textureQuality), mMaximumTextureSize(0), mCompression(compression),
      mLoadingDisabled(loadingDisabled), mRenderer(nullptr), mDummyImage(MakeDummyImage()), mStatistics(nullptr)
{
    mRecords.SetGrowStep(16);
    // This has to happen while the table is empty: entries made with another hash function would
    // sit in buckets where Find no longer looks.
    mRecordsByTexture.SetHashFunction(&TextureBucket);
    InitReplacements();
}

// Textures are only pointed to, not deleted. Those still bound lose their data and their renderer
// first, so that they keep no link to a manager that is gone; deleting the record then gives up
// its loaders, its data and its video player.
TextureManagerImpl::~TextureManagerImpl()
{
    for (TextureRecord* record : mRecords) {
        for (TextureRecord::Member& member : record->textures) {
            member.texture->SetTextureData(nullptr);
            member.texture->SetRenderer(nullptr);
        }
        delete record;
    }
    mRecords.SetQuantity(0);
    mRecordsByTexture.RemoveAll();
    mRecordsByNameKey.RemoveAll();
    delete mStatistics;
    mStatistics = nullptr;
}

// May be called again with another renderer: the pointer is replaced, the statistics object is
// made only once. Textures bound earlier keep the renderer they were given in Bind.
void TextureManagerImpl::Initialize(Renderer* renderer)
{
    mRenderer = renderer;
    if (mStatistics == nullptr)
        mStatistics = new TobTextureManagerStatistics(this);
}

// ---- Records

TextureRecord* TextureManagerImpl::FindRecord(LTexture* texture)
{
    // Every texture of a record is entered in the table, so a miss is final.
    TextureRecord** found = mRecordsByTexture.Find(texture);
    // Find gives the address of the stored pointer, or null on a miss, hence the extra step.
    return found != nullptr ? *found : nullptr;
}

const TextureRecord* TextureManagerImpl::GetRecord(LTexture* texture) { return FindRecord(texture); }

// Null for a null texture, for one without a definition and for a definition that does not come
// from files, so callers need just one check.
FileImageDefinition* TextureManagerImpl::GetFileDefinition(const LTexture* texture)
{
    ImageDefinition* definition = texture != nullptr ? texture->GetImageDefinition() : nullptr;
    if (definition == nullptr || !definition->IsDerived(FileImageDefinition::TYPE))
        return nullptr;
    return static_cast<FileImageDefinition*>(definition);
}

// 0 means "no key": a texture without a file definition has it, and one whose names happen to hash
// to 0 is treated the same and simply gets a record of its own. The two names are joined without a
// separator, so "ab" with "c" and "a" with "bc" share a key; HasSameNames tells them apart.
uint32_t TextureManagerImpl::ComputeNameKey(const LTexture* texture)
{
    const FileImageDefinition* definition = GetFileDefinition(texture);
    if (definition == nullptr)
        return 0;
    return (definition->GetImageFileName() + definition->GetAlphaFileName()).GetHash();
}

// Compares with the names kept in the record, not with those in the definition of its first
// texture, because a replacement may have rewritten the latter since.
bool TextureManagerImpl::HasSameNames(const TextureRecord& record, const LTexture* texture)
{
    const FileImageDefinition* definition = GetFileDefinition(texture);
    return definition != nullptr && definition->GetImageFileName() == record.imageFileName &&
           definition->GetAlphaFileName() == record.alphaFileName;
}

// The table holds one record for a key, so the common case is a single lookup. Only when that
// record has other names does the slow walk over the list follow. A texture that is not shared
// never joins a group, and records of such textures are passed over in the walk.
TextureRecord* TextureManagerImpl::FindSharedRecord(LTexture* texture)
{
    if (!texture->IsShared())
        return nullptr;
    const uint32_t nameKey = ComputeNameKey(texture);
    if (nameKey == 0)
        return nullptr;
    TextureRecord** entered = mRecordsByNameKey.Find(nameKey);
    if (entered == nullptr)
        return nullptr;
    if (HasSameNames(**entered, texture))
        return *entered;
    // Other names with the same hash: a record of their own, if any.
    for (TextureRecord* record : mRecords) {
        const LTexture* first = record->GetFirst();
        if (record->nameKey == nameKey && first != nullptr && first->IsShared() && HasSameNames(*record, texture))
            return record;
    }
    return nullptr;
}

// Does nothing when no shared record with that key remains; the key then stays out of the table
// until Bind enters it again.
void TextureManagerImpl::ReenterNameKey(uint32_t nameKey)
{
    for (TextureRecord* record : mRecords) {
        const LTexture* first = record->GetFirst();
        if (record->nameKey == nameKey && first != nullptr && first->IsShared()) {
            mRecordsByNameKey.Insert(nameKey, record);
            return;
        }
    }
}

// A texture already bound goes straight to LoadTexture, so binding it again adds no second
// membership. A new one gets the renderer, joins the group with its file names or starts a new
// record, and is then loaded. The result is that of LoadTexture.
bool TextureManagerImpl::Bind(LTexture* texture, bool block)
{
    if (texture == nullptr) {
        LogErrorTo(gLogTexture, "TextureManagerImpl::Bind() pTexture == NULL");
        return false;
    }
    TextureRecord* record = FindRecord(texture);
    if (record == nullptr) {
        texture->SetRenderer(mRenderer);
        TextureRecord::Member member;
        member.texture = texture;
        record = FindSharedRecord(texture);
        if (record != nullptr) {
            // The group is searched for a replacement before the new texture is added to it. When
            // one applies, the old data is dropped, so that LoadTexture does not share the
            // previous picture but loads again.
            if (ApplyReplacements(texture, *record))
                record->textureData = nullptr;
            record->textures.Append(member);
            mRecordsByTexture.Insert(texture, record);
        } else {
            record = new TextureRecord();
            record->textures.Append(member);
            // Key and names must be taken before ApplyReplacements rewrites the definition. The
            // record thus stays known by the original names, and a later texture that still
            // carries them finds this group.
            record->nameKey = ComputeNameKey(texture);
            if (const FileImageDefinition* definition = GetFileDefinition(texture)) {
                record->imageFileName = definition->GetImageFileName();
                record->alphaFileName = definition->GetAlphaFileName();
            }
            mRecords.Append(record);
            mRecordsByTexture.Insert(texture, record);
            // Runs after the texture was appended, since ApplyReplacements changes the definitions
            // of the record's members and would find none in an empty record.
            ApplyReplacements(texture, *record);
            // An existing entry for the key stays in place.
            if (record->nameKey != 0 && texture->IsShared())
                mRecordsByNameKey.Insert(record->nameKey, record);
        }
    }
    return LoadTexture(record, block);
}

// Takes one texture out of its group. The others keep the data, and when the last one leaves the
// record is deleted together with its loaders and video player. Unbinding a texture that is not
// bound is logged and changes nothing.
void TextureManagerImpl::Unbind(LTexture* texture)
{
    if (texture == nullptr)
        return;
    TextureRecord* record = FindRecord(texture);
    const int32_t index = record != nullptr ? record->IndexOf(texture) : -1;
    if (index < 0) {
        LogErrorTo(gLogTexture, "TextureManagerImpl::Unbind: texture not in list");
        return;
    }
    // It no longer shows the group's dummy image, and it no longer belongs to
    // the renderer, which may go before it.
    RestoreOwnFilters(record->textures[index]);
    // The texture leaves the lookup table and the member list together; an entry left in the table
    // would lead FindRecord to a record that may be deleted below.
    texture->SetRenderer(nullptr);
    mRecordsByTexture.Remove(texture);
    record->textures.RemoveAt(index);
    LogInfoTo(gLogTexture, "TextureManagerImpl::Unbind: removed texture '%s', usage=%d", NameOf(texture),
              record->GetUsage());
    if (record->GetUsage() > 0)
        return;
    record->textureData = nullptr;
    RemoveRecord(record);
    LogInfoTo(gLogTexture, "TextureManagerImpl::Unbind: usage reached 0, removing managed texture");
    delete record;
}

// Takes the record out of the list and the name table but does not delete it; that is left to the
// caller, as the record is still read here.
void TextureManagerImpl::RemoveRecord(TextureRecord* record)
{
    // The list comes first, because ReenterNameKey searches it for a successor and must see only
    // records that stay.
    for (int32_t i = 0; i < mRecords.GetQuantity(); ++i) {
        if (mRecords[i] == record) {
            mRecords.RemoveAt(i);
            break;
        }
    }
    if (record->nameKey == 0)
        return;
    // Only the record that stands for the key leaves the table; another
    // record with the same key then takes its place.
    TextureRecord** entered = mRecordsByNameKey.Find(record->nameKey);
    if (entered != nullptr && *entered == record) {
        mRecordsByNameKey.Remove(record->nameKey);
        ReenterNameKey(record->nameKey);
    }
}

// ---- Loading

bool TextureManagerImpl::Load(LTexture* texture, bool block)
{
    if (texture == nullptr)
        return false;
    if (TextureRecord* record = FindRecord(texture))
        return LoadTexture(record, block);
    // The result of Bind is not passed on. A texture bound by this call reports true when the
    // caller asked to block and false when not.
    Bind(texture, block);
    return block;
}

// One step of loading, called again until there is data. True means there is nothing more to do in
// this call, which includes a missing definition, a device that is not ready and the dummy image;
// it does not promise the real picture. False means a loader is still running, or there are no
// textures or no image to work on.
bool TextureManagerImpl::LoadTexture(TextureRecord* record, bool block)
{
    if (record == nullptr || record->GetUsage() == 0)
        return false;
    if (record->textureData && ShareExistingData(*record))
        return true;
    LTexture* first = record->GetFirst();
    LoaderCreation creation = LoaderCreation::Made;
    // A loader is made only when none is under way, so repeated calls poll the same one. It is
    // made before the device is checked, so that a queued picture can load while the device is not
    // yet ready.
    if (!record->HasPendingLoader() && !record->videoLoaderPending && !first->IsRenderTarget()) {
        creation = CreateLoader(*record, block);
        if (creation == LoaderCreation::NoDefinition)
            return true;
    }
    // Anything created above stays in the record, and a later call goes on from there once the
    // device is ready.
    if (mRenderer == nullptr || !mRenderer->IsDeviceReady())
        return true;

    Ptr<Image> image;
    bool pending = false;
    if (creation == LoaderCreation::Failed) {
        // A loader that cannot be made has failed: asking again each frame
        // would not make it.
        LogErrorTo(gLogTexture, "TextureManager::LoadTexture, static texture '%s' loading failed", NameOf(first));
        image = mDummyImage;
    } else if (record->staticLoader) {
        image = TakeStaticImage(*record, block);
        // Must be read after the take, which clears the loader when it has finished. A loader
        // still set here is running or has timed out.
        pending = static_cast<bool>(record->staticLoader);
    } else if (record->dynamicLoader) {
        image = TakeDynamicImage(*record, block);
        pending = static_cast<bool>(record->dynamicLoader);
    } else if (record->videoLoaderPending) {
        image = TakeVideoImage(*record);
        pending = record->videoLoaderPending;
    }
    // Comes before the check of pending: after a timeout both hold, a dummy image and a loader
    // still running, and the dummy has to be shown.
    if (image)
        return UploadImage(*record, image.Get());
    if (pending || !first->IsRenderTarget())
        return false;
    return CreateRenderTarget(*record);
}

// Gives the data to members that joined after the upload. True ends the load; false sends
// LoadTexture on, because the group shows only the dummy and its loader may deliver the real
// picture yet.
bool TextureManagerImpl::ShareExistingData(TextureRecord& record)
{
    for (TextureRecord::Member& member : record.textures) {
        // Members that already hold this data are left alone, so repeated calls cost little and
        // touch no filters or sizes.
        if (member.texture->GetTextureData() == record.textureData.Get())
            continue;
        LogInfoTo(gLogTexture, "TextureManagerImpl::LoadTexture: setting HW data for texture '%s'",
                  NameOf(member.texture));
        member.texture->SetTextureData(record.textureData.Get());
        if (record.usesDummy)
            ShowDummyFilters(member);
        else
            RestoreOwnFilters(member);
        member.texture->SetSize(record.textureData->GetWidth(), record.textureData->GetHeight());
    }
    if (!record.usesDummy || !record.HasPendingLoader())
        return true;
    LogInfoTo(gLogTexture, "TextureManager: continue loading for previously timed out loader '%s'",
              NameOf(record.GetFirst()));
    return false;
}

// Chooses the loader by the type of the first texture's definition, with videos taken out of the
// static case by their file name. Failed makes LoadTexture show the dummy. Made without any loader
// is possible too, for a definition of neither kind: LoadTexture then finds no image and returns
// false.
TextureManagerImpl::LoaderCreation TextureManagerImpl::CreateLoader(TextureRecord& record, bool block)
{
    LTexture* first = record.GetFirst();
    ImageDefinition* definition = first->GetImageDefinition();
    if (definition == nullptr) {
        LogErrorTo(gLogTexture,
                   "TextureManager::LoadTexture: Texture %s has no image definition and is not a render target",
                   NameOf(first));
        return LoaderCreation::NoDefinition;
    }
    if (definition->IsDerived(StaticImageDefinition::TYPE)) {
        const FileImageDefinition* file = GetFileDefinition(first);
        if (file != nullptr && IsVideoName(file->GetImageFileName())) {
            LogInfoTo(gLogTexture, "TextureManager::LoadTexture: created VideoLoader for '%s'", NameOf(first));
            // Set even without a backend or a loader. TakeVideoImage then finds no resource and
            // returns the dummy, so a missing backend ends as a failed load and is not tried again
            // each frame.
            record.videoLoaderPending = true;
            if (VideoBackend* backend = VideoBackend::Get())
                record.videoLoader = backend->CreateLoader(file->GetImageFileName());
            return LoaderCreation::Made;
        }
        LogInfoTo(gLogTexture, "TextureManager::LoadTexture: created StaticImageLoader for '%s'", NameOf(first));
        record.staticLoader = CreateStaticLoader(first, definition, block);
        return record.staticLoader ? LoaderCreation::Made : LoaderCreation::Failed;
    }
    if (definition->IsDerived(DynamicImageDefinition::TYPE)) {
        LogInfoTo(gLogTexture, "TextureManager::LoadTexture: created DynamicImageLoader for '%s'", NameOf(first));
        if (mHost != nullptr)
            record.dynamicLoader = mHost->CreateDynamicLoader(static_cast<DynamicImageDefinition*>(definition));
        return record.dynamicLoader ? LoaderCreation::Made : LoaderCreation::Failed;
    }
    return LoaderCreation::Made;
}

// The definition lists how many mipmaps to leave out for each quality, starting with quality 1.
// With the list {0, 1, 2}, quality 2 reads entry 1 and omits one level. Quality 5 is beyond the
// list, so it is logged and the last entry, 2, is used. Quality 0 or an empty list omits none.
Ptr<Object> TextureManagerImpl::CreateStaticLoader(const LTexture* texture, ImageDefinition* definition, bool block)
{
    LogDebugTo(gLogTexture, "loading image of texture '%s'", NameOf(texture));
    int32_t mipmapsToOmit = 0;
    const FileImageDefinition* file = definition != nullptr && definition->IsDerived(FileImageDefinition::TYPE)
                                          ? static_cast<const FileImageDefinition*>(definition)
                                          : nullptr;
    // A quality below 1 leaves every level in.
    if (file != nullptr && mTextureQuality > 0 && file->GetMipmapsToOmit().GetQuantity() > 0) {
        const Array<int32_t>& omit = file->GetMipmapsToOmit();
        if (omit.GetQuantity() < mTextureQuality) {
            LogErrorTo(gLogTexture, "texture '%s': number of mipmaps to omit not specified for texture quality %i",
                       NameOf(texture), mTextureQuality);
            mipmapsToOmit = omit[omit.GetQuantity() - 1];
        } else {
            mipmapsToOmit = omit[mTextureQuality - 1];
        }
    }
    if (mHost == nullptr)
        return nullptr;
    // A blocking load asks for a loader that is not queued, so the host has it done when the call
    // returns and WaitForLoader need not pause.
    return mHost->CreateStaticLoader(definition, mipmapsToOmit, mMaximumTextureSize, mCompression, !block);
}

// Follows the same quality rule as CreateStaticLoader, but for a texture outside the records. The
// loader is queued and goes only to the caller, who has to keep it and poll it.
Ptr<Object> TextureManagerImpl::CreateLegacyImageLoader(Texture* legacy)
{
    if (legacy == nullptr)
        return nullptr;
    LogDebugTo(gLogTexture, "loading image of texture '%s'", legacy->GetName().GetText());
    ImageDefinition* definition = legacy->GetImageDefinition();
    int32_t mipmapsToOmit = 0;
    if (definition != nullptr && definition->IsDerived(FileImageDefinition::TYPE) && mTextureQuality > 0) {
        const Array<int32_t>& omit = static_cast<FileImageDefinition*>(definition)->GetMipmapsToOmit();
        if (omit.GetQuantity() >= mTextureQuality)
            mipmapsToOmit = omit[mTextureQuality - 1];
        else if (omit.GetQuantity() > 0) {
            LogErrorTo(gLogTexture, "texture '%s': number of mipmaps to omit not specified for texture quality %i",
                       legacy->GetName().GetText(), mTextureQuality);
            mipmapsToOmit = omit[omit.GetQuantity() - 1];
        }
    }
    if (mHost == nullptr)
        return nullptr;
    return mHost->CreateStaticLoader(definition, mipmapsToOmit, mMaximumTextureSize, mCompression, true);
}

// Looks once, and when blocking pauses up to BLOCKING_WAITS times for one millisecond, with a look
// after each pause. The host needs no null check here, because the loaders passed in were made by
// it.
bool TextureManagerImpl::WaitForLoader(Object* loader, bool block)
{
    if (mHost->IsLoaderFinished(loader))
        return true;
    if (!block)
        return false;
    for (int32_t waits = 0; waits < BLOCKING_WAITS; ++waits) {
        mHost->Wait(1);
        if (mHost->IsLoaderFinished(loader))
            return true;
    }
    return false;
}

// Null means only "still running, and the caller does not block". A failure and a timeout both
// give the dummy, but they leave the record in different states: a failed loader is dropped, a
// timed-out one is kept.
Ptr<Image> TextureManagerImpl::TakeStaticImage(TextureRecord& record, bool block)
{
    const LTexture* first = record.GetFirst();
    if (block)
        LogInfoTo(gLogTexture, "TextureManager::LoadTexture: block flag used, waiting for non-blocking loader");
    if (!WaitForLoader(record.staticLoader.Get(), block)) {
        if (!block)
            return nullptr;
        LogErrorTo(gLogTexture, "TextureManager::LoadTexture: blocked loading timeout for static image texture '%s'",
                   NameOf(first));
        // The loader stays in the record on purpose: with the dummy shown and a loader pending,
        // PrepareTextures keeps looking, and the real picture replaces the dummy when it arrives.
        return mDummyImage;
    }
    // The image is fetched before the loader is let go, since it can only be asked for through the
    // loader. Clearing it marks the load as done.
    Ptr<Image> image = mHost->GetLoaderImage(record.staticLoader.Get());
    record.staticLoader = nullptr;
    if (!image) {
        LogErrorTo(gLogTexture, "TextureManager::LoadTexture, static texture '%s' loading failed", NameOf(first));
        return mDummyImage;
    }
    return image;
}

// Does not wait, even in a blocking load: a running loader gives null and a later call looks
// again. Once it has finished, the resource becomes a player, and the player's image is uploaded
// like any other picture.
Ptr<Image> TextureManagerImpl::TakeVideoImage(TextureRecord& record)
{
    LTexture* first = record.GetFirst();
    VideoBackend* backend = VideoBackend::Get();
    if (backend != nullptr && record.videoLoader && !backend->IsLoaderFinished(record.videoLoader.Get()))
        return nullptr;
    // Cleared before anything can fail, so that each way out below counts as finished and a broken
    // video is not loaded again.
    record.videoLoaderPending = false;
    Ptr<VideoResourceBase> resource;
    if (backend != nullptr && record.videoLoader)
        resource = backend->GetLoaderResource(record.videoLoader.Get());
    record.videoLoader = nullptr;
    LogInfoTo(gLogTexture, "TextureManager::LoadTexture: VideoLoader finished for texture '%s'", NameOf(first));
    if (!resource) {
        LogErrorTo(gLogTexture, "TextureManager::LoadTexture: ERROR, videotexture '%s' could not be loaded.",
                   NameOf(first));
        return mDummyImage;
    }
    std::unique_ptr<VideoPlayer> player(mRenderer->CreateVideoPlayer(resource.Get(), first));
    Ptr<Image> image = player ? player->CreateImage() : Ptr<Image>();
    if (!image) {
        LogErrorTo(gLogTexture, "TextureManager::LoadTexture: ERROR on creating videoplayer for texture '%s'",
                   NameOf(first));
        // This is the player's own Release, not the release of the unique_ptr, which still deletes
        // the player on return.
        if (player)
            player->Release();
        return mDummyImage;
    }
    // Videos of textures always loop.
    player->Play(true);
    // From here on the record owns the player, and UpdateVideoPlayers drives it until the record
    // goes.
    record.videoPlayer = std::move(player);
    return image;
}

// Waits and times out like TakeStaticImage. The difference is a loader that finishes without an
// image: a definition whose image can be set from outside may hold one already, and that is tried
// before the dummy.
Ptr<Image> TextureManagerImpl::TakeDynamicImage(TextureRecord& record, bool block)
{
    const LTexture* first = record.GetFirst();
    if (block)
        LogInfoTo(gLogTexture, "TextureManager::LoadTexture: block flag used, waiting for non-blocking loader");
    if (!WaitForLoader(record.dynamicLoader.Get(), block)) {
        if (!block)
            return nullptr;
        LogErrorTo(gLogTexture, "TextureManager::LoadTexture: blocked loading timeout for dynamic image texture '%s'",
                   NameOf(first));
        return mDummyImage;
    }
    Ptr<Image> image = mHost->GetLoaderImage(record.dynamicLoader.Get());
    record.dynamicLoader = nullptr;
    if (image) {
        LogInfoTo(gLogTexture, "TextureManager::LoadTexture: DynamicImageLoader finished for texture '%s'",
                  NameOf(first));
        return image;
    }
    ImageDefinition* definition = first->GetImageDefinition();
    if (definition == nullptr || !definition->IsDerived(SettableImageDefinition::TYPE)) {
        LogErrorTo(gLogTexture,
                   "TextureManager::LoadTexture: DynamicLoader for '%s' failed, no SettableDefinition present, using "
                   "dummy tex",
                   NameOf(first));
        return mDummyImage;
    }
    image = static_cast<SettableImageDefinition*>(definition)->GetImage();
    if (image) {
        LogInfoTo(gLogTexture, "TextureManager::LoadTexture: got texture '%s' image from SettableImageDefinition",
                  NameOf(first));
        return image;
    }
    LogInfoTo(gLogTexture, "TextureManager::LoadTexture: dynamic loader failed and no image present for '%s'",
              NameOf(first));
    return mDummyImage;
}

// Needs a ready renderer, which LoadTexture has checked. Only the first texture is uploaded; the
// others get the same data from it. True is returned for the dummy as well, with usesDummy telling
// the two apart.
bool TextureManagerImpl::UploadImage(TextureRecord& record, Image* image)
{
    LTexture* first = record.GetFirst();
    record.memoryBytes = ImageBytes(*image);
    // The pointer is compared, not the pixels. This works because the take methods return
    // mDummyImage itself and not a copy.
    bool dummy = image == mDummyImage.Get();
    mRenderer->PreDraw();
    if (!mRenderer->CreateTexture(first, image, false)) {
        LogErrorTo(gLogTexture, "TextureManager::LoadTexture: texture upload failed, falling back to dummy image");
        mRenderer->CreateTexture(first, mDummyImage.Get(), false);
        dummy = true;
    }
    // Closes the bracket opened by PreDraw. The retry with the dummy has to stay between the two
    // calls as well.
    mRenderer->PostDraw();
    // Together with a loader still pending, this flag makes PrepareTextures and ShareExistingData
    // continue the load; without one, the dummy is final.
    record.usesDummy = dummy;
    for (TextureRecord::Member& member : record.textures) {
        if (dummy)
            ShowDummyFilters(member);
        else
            RestoreOwnFilters(member);
    }
    // Read back from the first texture after CreateTexture, then spread by HandOutData. Once it is
    // set, textures that join later share it through ShareExistingData.
    record.textureData = first->GetTextureData();
    HandOutData(record);
    LogInfoTo(gLogTexture, "TextureManager::LoadTexture: texture '%s' loaded", NameOf(first));
    return true;
}

bool TextureManagerImpl::CreateRenderTarget(TextureRecord& record)
{
    LTexture* first = record.GetFirst();
    mRenderer->PreDraw();
    // A target that already has storage keeps it. Otherwise storage is created from a null image,
    // as there is no picture to fill it with.
    if (first->GetTextureData() == nullptr && !mRenderer->CreateTexture(first, nullptr, false)) {
        LogErrorTo(gLogTexture, "TextureManager::LoadTexture: could not create rendertarget texture");
        mRenderer->CreateTexture(first, mDummyImage.Get(), false);
        ShowDummyFilters(record.textures[0]);
        if (LTextureData* data = first->GetTextureData())
            first->SetSize(data->GetWidth(), data->GetHeight());
    }
    mRenderer->PostDraw();
    record.textureData = first->GetTextureData();
    HandOutData(record);
    LogInfoTo(gLogTexture, "TextureManager::LoadTexture: created rendertarget texture '%s'", NameOf(first));
    return true;
}

// Null data is handed out too, which clears the textures; their sizes then stay as they were.
void TextureManagerImpl::HandOutData(TextureRecord& record)
{
    LTextureData* data = record.textureData.Get();
    for (TextureRecord::Member& member : record.textures) {
        member.texture->SetTextureData(data);
        if (data != nullptr)
            member.texture->SetSize(data->GetWidth(), data->GetHeight());
    }
}

void TextureManagerImpl::ShowDummyFilters(TextureRecord::Member& member)
{
    // Without this check a second call, such as two dummy uploads in a row, would save the dummy
    // filters as the texture's own and lose the real ones.
    if (member.showsDummyFilters)
        return;
    TexParams* params = member.texture->AcquireTexParamsLock();
    // When the lock is refused nothing has been saved and the flag stays false, so
    // RestoreOwnFilters will not write unset values.
    if (params == nullptr)
        return;
    member.magFilter = params->MagFilter;
    member.minFilter = params->MinFilter;
    params->MagFilter = kDummyMagFilter;
    params->MinFilter = kDummyMinFilter;
    member.texture->ReleaseTexParamsLock();
    member.showsDummyFilters = true;
}

void TextureManagerImpl::RestoreOwnFilters(TextureRecord::Member& member)
{
    if (!member.showsDummyFilters)
        return;
    // While the lock is refused the dummy filters stay, and the next hand-out tries again.
    TexParams* params = member.texture->AcquireTexParamsLock();
    if (params == nullptr)
        return;
    // The values saved by ShowDummyFilters are written back, so filters set while the dummy was
    // shown are overwritten.
    params->MagFilter = member.magFilter;
    params->MinFilter = member.minFilter;
    member.texture->ReleaseTexParamsLock();
    member.showsDummyFilters = false;
}

// The step taken once a frame: it moves unfinished loads on without blocking and clears the used
// marks of the textures. With loading disabled or no ready device it does neither.
void TextureManagerImpl::PrepareTextures()
{
    if (mLoadingDisabled || mRenderer == nullptr || !mRenderer->IsDeviceReady())
        return;
    for (int32_t i = 0; i < mRecords.GetQuantity(); ++i) {
        TextureRecord* record = mRecords[i];
        // A timed-out loader of either kind is looked at again each frame.
        if (!record->textureData || (record->usesDummy && record->HasPendingLoader()))
            LoadTexture(record, false);
        for (TextureRecord::Member& member : record->textures)
            member.texture->SetUsedThisFrame(false);
    }
}

// ---- Storage

bool TextureManagerImpl::DropStorage(LTexture* texture)
{
    // A refused lock leaves the storage in place, and the false tells the caller that this texture
    // still holds its old data.
    if (texture->AcquireLTextureDataLock() == nullptr)
        return false;
    // Nobody else writes into the storage once the lock was granted; it is
    // given back before the storage goes, so that dropping it is not taken
    // for a write into a locked texture.
    texture->ReleaseLTextureDataLock();
    texture->SetTextureData(nullptr);
    return true;
}

// Drops the data without asking for locks, unlike InvalidateTexture. Records and bindings stay, so
// PrepareTextures loads the pictures again.
void TextureManagerImpl::ReleaseAll()
{
    for (TextureRecord* record : mRecords) {
        record->textureData = nullptr;
        for (TextureRecord::Member& member : record->textures)
            member.texture->SetTextureData(nullptr);
    }
}

void TextureManagerImpl::InvalidateTexture(LTexture* texture)
{
    TextureRecord* record = texture != nullptr ? FindRecord(texture) : nullptr;
    if (record == nullptr)
        return;
    // The record forgets the data even if a texture below refuses its lock. The next load then
    // makes new data and hands it to the whole group, including the texture that kept the old.
    record->textureData = nullptr;
    for (TextureRecord::Member& member : record->textures) {
        if (member.texture->GetTextureData() == nullptr)
            continue;
        if (DropStorage(member.texture))
            LogInfoTo(gLogTexture, "Invalidated texture '%s'", NameOf(member.texture));
        else
            LogErrorTo(gLogTexture, "InvalidateTexture failed: %s", NameOf(member.texture));
    }
}

void TextureManagerImpl::Clear()
{
    // Has to come first, because it reaches the textures through the member lists that are emptied
    // below. The records themselves stay in the list without textures, so code that walks it must
    // allow for a null first texture.
    ReleaseAll();
    for (TextureRecord* record : mRecords) {
        for (TextureRecord::Member& member : record->textures)
            member.texture->SetRenderer(nullptr);
        record->textures.SetQuantity(0);
    }
    mRecordsByTexture.RemoveAll();
    mRecordsByNameKey.RemoveAll();
}

// ---- Queries

bool TextureManagerImpl::AreAllTexturesLoaded()
{
    // A group showing the dummy after a timeout counts as not loaded, since its loader is still
    // pending. One whose picture failed for good counts as loaded, because the dummy is its data.
    // With no records the answer is true.
    for (const TextureRecord* record : mRecords) {
        if (record->HasPendingLoader())
            return false;
        for (const TextureRecord::Member& member : record->textures) {
            if (member.texture->GetTextureData() == nullptr)
                return false;
        }
    }
    return true;
}

// The dummy image counts as data too, so true does not mean the real picture has arrived.
bool TextureManagerImpl::HasTextureData(LTexture* texture)
{
    return texture != nullptr && texture->GetTextureData() != nullptr;
}

bool TextureManagerImpl::HasLoaderFinished(LTexture* texture)
{
    if (texture == nullptr)
        return false;
    TextureRecord* record = FindRecord(texture);
    if (record == nullptr) {
        LogErrorTo(gLogTexture, "TextureManagerImpl::HasLoaderFinished: texture '%s' not bound", NameOf(texture));
        return false;
    }
    // A static loader counts as finished before its image has been uploaded. Other kinds are
    // judged only by whether the texture has data.
    if (record->staticLoader && mHost != nullptr && mHost->IsLoaderFinished(record->staticLoader.Get()))
        return true;
    return texture->GetTextureData() != nullptr;
}

bool TextureManagerImpl::IsBound(LTexture* texture) { return texture != nullptr && FindRecord(texture) != nullptr; }

// Goes on after the first hit, so that the log names each locked texture and not just one.
bool TextureManagerImpl::HasTextureLocks()
{
    bool locked = false;
    for (TextureRecord* record : mRecords) {
        for (TextureRecord::Member& member : record->textures) {
            if (member.texture->IsLocked()) {
                LogInfoTo(gLogTexture, "TextureManager::HasTextureLocks: texture '%s' has an active lock.",
                          NameOf(member.texture));
                locked = true;
            }
        }
    }
    return locked;
}

// When several bound textures have the same name, the first in list order is returned; null when
// none has it.
LTexture* TextureManagerImpl::FindTexture(const String& name)
{
    for (TextureRecord* record : mRecords) {
        for (TextureRecord::Member& member : record->textures) {
            if (member.texture->GetName() == name)
                return member.texture;
        }
    }
    return nullptr;
}

LTexture* TextureManagerImpl::FindFirstFileTexture()
{
    for (TextureRecord* record : mRecords) {
        for (TextureRecord::Member& member : record->textures) {
            if (GetFileDefinition(member.texture) != nullptr)
                return member.texture;
        }
    }
    return nullptr;
}

// The player still belongs to the record: the pointer is good only until the record is deleted or
// gets another player.
VideoPlayer* TextureManagerImpl::GetVideoPlayer(LTexture* texture)
{
    TextureRecord* record = FindRecord(texture);
    return record != nullptr ? record->videoPlayer.get() : nullptr;
}

void TextureManagerImpl::UpdateVideoPlayers(double appTime, double frameTime)
{
    for (TextureRecord* record : mRecords)
        if (record->videoPlayer)
            record->videoPlayer->Update(appTime, frameTime);
}

String TextureManagerImpl::GetStatisticsText()
{
    String text;
    int64_t total = 0;
    for (TextureRecord* record : mRecords) {
        // Added before records without textures are skipped, so the total can be larger than the
        // sum of the lines printed. A record of 1536 bytes is shown as 1.50 KB.
        total += record->memoryBytes;
        const char* state = "";
        // Only static loaders give a state; for other records it stays empty. A finished loader
        // shows up here only between its end and the moment TakeStaticImage removes it.
        if (record->staticLoader && mHost != nullptr) {
            if (!mHost->IsLoaderFinished(record->staticLoader.Get()))
                state = "(still loading)";
            else if (!mHost->GetLoaderImage(record->staticLoader.Get()))
                state = "(loading failed)";
            else
                state = "(loading finished)";
        }
        const LTexture* first = record->GetFirst();
        if (first == nullptr)
            continue;
        text += FormatString("%s %lld %s: ", NameOf(first),
                             static_cast<long long>(reinterpret_cast<intptr_t>(first)), state);
        text += FormatString("Mem used: %5.2f KB\n", record->memoryBytes / 1024.0);
    }
    text += FormatString("\nTotal video mem used by Textures: %5.2f KB\n", static_cast<double>(total) / 1024.0);
    return text;
}

// ---- Replacements

void TextureManagerImpl::InitReplacements()
{
    // Reads the list once, in the constructor. No host, or a host without an application, leaves
    // it empty without a word; a configuration that lacks the element is logged.
    TiXmlElement* element = nullptr;
    if (mHost == nullptr || !mHost->GetTextureReplacements(element))
        return;
    if (element == nullptr) {
        LogErrorTo(gLogTexture, "TextureManagerImpl::InitReplacements can not find texture replacements");
        return;
    }
    const Array<String> attributes = XmlTools::GetFilterAttributes(element, "replacementgroup");
    // One value for each attribute, in the same order: the two arrays are matched by index when
    // the elements are filtered. A property the application lacks adds an empty text, which keeps
    // the positions aligned.
    Array<String> values;
    for (const String& attribute : attributes)
        values.Append(mHost->GetProperty(attribute));
    const Array<TiXmlElement*> textures =
        XmlTools::GetFilteredElements(element, "replacementgroup", "texture", attributes, values);
    mReplacements.SetQuantity(0);
    LogInfoTo(gLogTexture, "TextureManagerImpl::InitReplacements:");
    for (TiXmlElement* texture : textures) {
        XmlAttributeReader reader(texture);
        Replacement replacement;
        reader.ReadString(&replacement.id, "id", false);
        reader.ReadString(&replacement.imageFileName, "imagefilename", true);
        reader.ReadString(&replacement.alphaFileName, "alphafilename", false);
        // An element with a reading error is left out, and the others are still taken.
        if (reader.CheckForErrors())
            continue;
        mReplacements.Append(replacement);
        LogInfoTo(gLogTexture, "texture '%s', replaced with image '%s', alpha '%s'", replacement.id.GetText(),
                  replacement.imageFileName.GetText(), replacement.alphaFileName.GetText());
    }
}

// Matches the id with the texture's name, ignoring case, but rewrites the file names of the
// textures already in the record. Which of them are affected therefore depends on whether Bind
// appends the texture before or after this call.
bool TextureManagerImpl::ApplyReplacements(LTexture* texture, TextureRecord& record)
{
    bool applied = false;
    for (const Replacement& replacement : mReplacements) {
        if (!replacement.id.EqualsNoCase(texture->GetName()))
            continue;
        for (TextureRecord::Member& member : record.textures) {
            FileImageDefinition* definition = GetFileDefinition(member.texture);
            if (definition == nullptr)
                continue;
            definition->SetImageFileName(replacement.imageFileName);
            definition->SetAlphaFileName(replacement.alphaFileName);
            LogInfoTo(gLogTexture, "Texture '%s' replaced imagefile to '%s'", NameOf(texture),
                      replacement.imageFileName.GetText());
        }
        // The old data shows the previous picture; without it LoadTexture has to load under the
        // new names. The loop goes on, so with two entries for one id the later one sets the
        // names.
        record.textureData = nullptr;
        applied = true;
    }
    return applied;
}

// Applies the list to textures already bound. The names and key kept in the records are not
// changed, so groups are still found by their original file names.
void TextureManagerImpl::ReapplyReplacements()
{
    for (const Replacement& replacement : mReplacements) {
        for (TextureRecord* record : mRecords) {
            LTexture* first = record->GetFirst();
            FileImageDefinition* firstDefinition = GetFileDefinition(first);
            if (firstDefinition == nullptr || !replacement.id.EqualsNoCase(first->GetName()))
                continue;
            // A group that already uses these files is skipped; otherwise each call would throw
            // away its data and load the same picture again.
            if (firstDefinition->GetImageFileName() == replacement.imageFileName &&
                firstDefinition->GetAlphaFileName() == replacement.alphaFileName)
                continue;
            for (TextureRecord::Member& member : record->textures) {
                FileImageDefinition* definition = GetFileDefinition(member.texture);
                if (definition == nullptr)
                    continue;
                definition->SetImageFileName(replacement.imageFileName);
                definition->SetAlphaFileName(replacement.alphaFileName);
                if (DropStorage(member.texture))
                    LogInfoTo(gLogTexture,
                              "TextureManagerImpl::ReapplyReplacements: Texture '%s' replaced image to '%s'",
                              NameOf(member.texture), replacement.imageFileName.GetText());
            }
            // Dropped after the members, so that PrepareTextures sees a record without data and
            // loads the new picture. A member whose lock was refused shows the old one until then.
            record->textureData = nullptr;
        }
    }
}

// The first entry with that id, in any case, fills both names. When there is none, the two outputs
// are left untouched.
bool TextureManagerImpl::GetReplacement(const String& id, String& imageFileName, String& alphaFileName)
{
    for (const Replacement& replacement : mReplacements) {
        if (replacement.id.EqualsNoCase(id)) {
            imageFileName = replacement.imageFileName;
            alphaFileName = replacement.alphaFileName;
            return true;
        }
    }
    return false;
}

} // namespace Ro3
