/*
 * Turns an image definition into an engine image. A file definition goes through LoadFileImage:
 * for a .dds name it first looks for a JPEG or PNG source that should replace the DDS, converts
 * it, and reads the DDS; other names, and sources whose conversion failed, are decoded by the
 * image library and copied by ToImage. A slice is cut from level 0 of a whole picture, which is
 * loaded the same way. The file names change during this search, so the work runs on mWork, a
 * private copy. Load stores the result before it sets mDone, and the accessors show nothing until
 * then.
 */
#include "app/images/ImageLoader.h"

#include "app/images/DdsReader.h"
#include "app/images/DdsWriter.h"
#include "app/images/ImageLibrary.h"
#include "app/images/SlicedFileImageDefinition.h"
#include "core/files/FileRoutines.h"
#include "core/files/ScrambleFileData.h"
#include "core/system/LogCategories.h"
#include "core/text/PlatformHelpers.h"
#include "render/images/FileImageDefinition.h"
#include "render/images/SlicedImageDefinition.h"

#include <IL/il.h>
#include <IL/ilu.h>

#include <cstring>
#include <memory>
#include <vector>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ImageLoader, "Ro3.ImageLoader", Object);

namespace {
// The name without its last four characters (the extension with its dot).
String WithoutExtension(const String& name)
{
    // The cut is blind: "sky.jpg" gives "sky", but "sky.jpeg" would give "sky.", so callers pass
    // names with a three-letter extension. A name shorter than four characters gives an empty
    // string.
    return name.GetLength() >= 4 ? String(name.GetLength() - 4, name.GetText()) : String();
}

bool IsDdsName(const String& name) { return name.EndsWithNoCase(".dds"); }

void DeleteIlImage(uint32_t id)
{
    // The caller holds the library lock, as for the other helpers here that touch library images.
    ILuint image = id;
    ilDeleteImages(1, &image);
}

// An edge stops at 1 and odd edges round down: 5, 2, 1, 1. HalveImage rounds the same way, and the
// two must agree, or the sizes tracked by callers would no longer match the pixel arrays.
int32_t HalfEdge(int32_t edge) { return edge / 2 > 1 ? edge / 2 : 1; }

// Fills levels 1 and up of a face of the image, each the halved level before it.
void FillLevels(Image& image, int32_t face, int32_t width, int32_t height, int32_t bytesPerPixel)
{
    // Level 0 must be set before this runs. On entry to each pass width and height are the size of
    // level - 1, the one being halved, so they shrink only after the call. An image with a single
    // level is left as it is.
    for (int32_t level = 1; level < image.GetLevelCount(); ++level) {
        image.SetLevelData(level, face,
                           ImageLoader::HalveImage(image.GetLevelData(level - 1, face), width, height, bytesPerPixel));
        width = HalfEdge(width);
        height = HalfEdge(height);
    }
}

// The sub-images of a library image, the image itself the first.
int32_t SubImageCount(uint32_t id)
{
    // The library reports only the images that follow the first, so 5 means 6 faces. The image
    // stays bound afterwards, and ToImage relies on that when it asks for the format and size
    // next.
    ilBindImage(id);
    const ILint following = ilGetInteger(IL_NUM_IMAGES);
    return following > 0 ? following + 1 : 1;
}

// Binds the library image and makes its sub-image current; false when it has
// no such sub-image.
bool BindSubImage(uint32_t id, int32_t subImage)
{
    // ilActiveImage counts onward from the current image, so the bind goes back to the first one;
    // without it, stepping through faces 1, 2, 3 would add up the offsets.
    ilBindImage(id);
    return subImage == 0 || ilActiveImage(static_cast<ILuint>(subImage));
}
} // namespace

ImageLoader::ImageLoader(FileIO* fileIO, ImageDefinition* definition, int32_t skipLevels, int32_t maxSize,
                         bool keepCompressed, bool mipmaps)
    : mDefinition(definition), mSkipLevels(skipLevels > 0 ? skipLevels : 0), mMaxSize(maxSize),
      mKeepCompressed(keepCompressed), mMipmaps(mipmaps), mDone(false), mFileIO(fileIO)
{
    // Slices are cut at pixel positions in the whole picture, so it must keep its full size; a
    // skipped level would halve the picture beneath unchanged coordinates.
    if (definition != nullptr && definition->IsDerived(SlicedImageDefinition::TYPE))
        mSkipLevels = 0;
    // The names are copied here, on the thread that makes the loader: the
    // worker thread rewrites its own copy while it looks for the picture,
    // and the texture's definition keeps the names the content gave it.
    const FileImageDefinition* file = nullptr;
    // A slice takes its names from the picture it is cut from. When the source is missing or of
    // another type, file stays null and mWork empty, and Load later ends without an image.
    if (definition != nullptr && definition->IsDerived(SlicedImageDefinition::TYPE)) {
        ImageDefinition* source = static_cast<SlicedImageDefinition*>(definition)->GetSource();
        if (source != nullptr && source->IsDerived(SlicedFileImageDefinition::TYPE))
            file = static_cast<const FileImageDefinition*>(source);
    } else if (definition != nullptr && definition->IsDerived(FileImageDefinition::TYPE)) {
        file = static_cast<const FileImageDefinition*>(definition);
    }
    if (file != nullptr) {
        mWork = new FileImageDefinition(file->GetImageFileName().GetText(), file->GetAlphaFileName().GetText());
        // The recorded size matters for sliced pictures only: LoadFileImage scales the decoded
        // picture to it.
        mWork->SetSize(file->GetWidth(), file->GetHeight());
        mWorkIsSliced = file->IsDerived(SlicedFileImageDefinition::TYPE);
    }
}

ImageLoader::~ImageLoader() = default;

// An empty result means either still loading or failed; HasFailed is true only in the second case.
Ptr<Image> ImageLoader::GetImage() const { return IsLoaded() ? mImage : Ptr<Image>(); }

bool ImageLoader::HasFailed() const { return IsLoaded() && !mImage; }

bool ImageLoader::RunTask(Object* loader)
{
    // Null or an object of another type counts as a failed task. For a loader that has already
    // finished, Load returns at once and the answer is that of the earlier run.
    if (loader == nullptr || !loader->IsDerived(ImageLoader::TYPE))
        return false;
    ImageLoader* imageLoader = static_cast<ImageLoader*>(loader);
    imageLoader->Load();
    return !imageLoader->HasFailed();
}

void ImageLoader::Load()
{
    // A finished loader keeps its result, a failure included, so a failed load is not tried again.
    if (IsLoaded())
        return;
    Ptr<Image> result;
    ImageDefinition* definition = mDefinition.Get();
    if (definition != nullptr && definition->IsDerived(SlicedImageDefinition::TYPE))
        result = GetSliceImage(static_cast<SlicedImageDefinition&>(*definition));
    else if (definition != nullptr && definition->IsDerived(FileImageDefinition::TYPE) && mWork)
        result = LoadFileImage(*mWork, mMipmaps);
    else
        LogErrorTo(gLogImageloader, "could not load image, unknown image definition type");
    mImage = result;
    // The release store comes after mImage is assigned: a thread that sees the flag through an
    // acquire read then also sees the image. In the other order it could take a finished load for
    // a failed one.
    mDone.store(true, std::memory_order_release);
}

bool ImageLoader::ParseDdsHeader(const uint8_t* bytes, int32_t length, Ptr<Image>& image, bool keepCompressed,
                                 int32_t maxSize, int32_t skipLevels)
{
    return DdsReader::Parse(bytes, length, image, keepCompressed, maxSize, skipLevels);
}

// Averages each block of 2x2 pixels, channel by channel, into a new array that the caller owns.
// The division rounds down: 10, 11, 11, 11 sum to 43 and give 10. With an odd edge above 1 the
// last row or column is dropped, so a width of 5 uses columns 0 to 3. Both edges must be at least
// 1.
uint8_t* ImageLoader::HalveImage(const uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerPixel)
{
    const int32_t halfWidth = width / 2 > 1 ? width / 2 : 1;
    const int32_t halfHeight = height / 2 > 1 ? height / 2 : 1;
    uint8_t* half = new uint8_t[static_cast<size_t>(halfWidth) * halfHeight * bytesPerPixel];
    for (int32_t y = 0; y < halfHeight; ++y) {
        for (int32_t x = 0; x < halfWidth; ++x) {
            for (int32_t c = 0; c < bytesPerPixel; ++c) {
                int32_t sum = 0;
                int32_t count = 0;
                for (int32_t dy = 0; dy < 2; ++dy) {
                    for (int32_t dx = 0; dx < 2; ++dx) {
                        const int32_t sx = 2 * x + dx;
                        const int32_t sy = 2 * y + dy;
                        // This skips samples only when an edge is 1, where the block has no second
                        // row or column. Sample (0, 0) is present even then, so count is at least
                        // 1 at the division.
                        if (sx >= width || sy >= height)
                            continue;
                        sum += pixels[(static_cast<size_t>(sy) * width + sx) * bytesPerPixel + c];
                        ++count;
                    }
                }
                half[(static_cast<size_t>(y) * halfWidth + x) * bytesPerPixel + c] = static_cast<uint8_t>(sum / count);
            }
        }
    }
    return half;
}

Ptr<Image> ImageLoader::LoadFileImage(FileImageDefinition& definition, bool mipmaps)
{
    // The DDS is read when no source has to replace it, or when the conversion has just succeeded.
    // If the conversion fails, ConvertToDds leaves the JPEG or PNG names in the definition, and
    // the code below decodes that picture directly.
    if (IsDdsName(definition.GetImageFileName()) && (!ChooseSource(definition, false) || ConvertToDds(definition))) {
        Ptr<Image> image;
        if (!LoadDds(definition, image))
            RepairLoadDds(definition, image);
        return image;
    }
    const uint32_t picture = LoadPictureImage(definition);
    if (picture == 0)
        return nullptr;
    ImageLibraryGuard guard;
    // LoadPictureImage has released its own lock by now, so another thread may have bound a
    // different image since.
    ilBindImage(picture);
    const int32_t width = ilGetInteger(IL_IMAGE_WIDTH);
    const int32_t height = ilGetInteger(IL_IMAGE_HEIGHT);
    const int32_t subImages = SubImageCount(picture);
    bool withLevels = mipmaps;
    // The library's own filter list ends before the value this resize was
    // once given, which left its nearest-pixel default in force; say so
    // plainly, so that no other caller's filter setting leaks in.
    iluImageParameter(ILU_FILTER, ILU_NEAREST);
    const bool sliced = mWorkIsSliced;
    // Slice positions count pixels of the recorded size, so a 1600x1200 file recorded as 800x600
    // is scaled down before anything is cut. The edge limit is tested first, since the recorded
    // size decides how much memory the scaling takes.
    if (sliced && definition.GetWidth() > 0 && definition.GetHeight() > 0 &&
        (definition.GetWidth() != width || definition.GetHeight() != height)) {
        if (definition.GetWidth() > MAX_EDGE || definition.GetHeight() > MAX_EDGE) {
            LogErrorTo(gLogImageloader, "ImageLoader::LoadFileImage: recorded size %dx%d of '%s' refused",
                       definition.GetWidth(), definition.GetHeight(), definition.GetImageFileName().GetText());
            DeleteIlImage(picture);
            return nullptr;
        }
        // Every sub-image alike, so that each stays a face of the same size.
        for (int32_t subImage = 0; subImage < subImages && BindSubImage(picture, subImage); ++subImage) {
            // The conversion also settles the result's format: ToImage makes RGBA8 of it, one of
            // the two formats GetSlice accepts.
            ilConvertImage(IL_RGBA, IL_UNSIGNED_BYTE);
            iluScale(definition.GetWidth(), definition.GetHeight(), 1);
        }
        // GetSlice reads level 0 only and builds the levels of each slice itself.
        withLevels = false;
    } else if (mSkipLevels > 0) {
        // The cap keeps the shift below the 32 bits of the edge, beyond which it would be
        // undefined. Skipping 3 levels turns 1024x4 into 128x1: 4 >> 3 is 0 and is raised to 1.
        const int32_t shift = mSkipLevels > 30 ? 30 : mSkipLevels;
        for (int32_t subImage = 0; subImage < subImages && BindSubImage(picture, subImage); ++subImage)
            iluScale(width >> shift > 0 ? width >> shift : 1, height >> shift > 0 ? height >> shift : 1, 1);
    }
    ilBindImage(picture);
    // A sliced picture (a screen picture of any shape) is only cut into
    // slices of power-of-two sizes; its own size is no fault.
    Ptr<Image> image = ToImage(picture, withLevels, definition.GetImageFileName(), !sliced);
    // ToImage has copied the pixels, so the library image is deleted whether or not it produced an
    // engine image.
    DeleteIlImage(picture);
    return image;
}

bool ImageLoader::FileExists(const String& path) const { return mFileIO && mFileIO->Exists(path); }

int64_t ImageLoader::FileTime(const String& path) const
{
    String fullPath;
    bool descramble = false;
    // A file that cannot be found gets -1, which compares as older than a file with a time of 0 or
    // more.
    if (!mFileIO || !mFileIO->FindFile(path, fullPath, descramble))
        return -1;
    return GetFileTime(fullPath);
}

// Looks for a JPEG or PNG with the DDS's base name. True means the definition now names that
// source; false leaves its names unchanged. With force, an up-to-date DDS is replaced too, which
// RepairLoadDds needs when the DDS cannot be read.
bool ImageLoader::ChooseSource(FileImageDefinition& definition, bool force)
{
    const String base = WithoutExtension(definition.GetImageFileName());
    const String jpg = base + ".jpg";
    const String png = base + ".png";
    const bool hasJpg = FileExists(jpg);
    const bool hasPng = FileExists(png);
    // The newer of the two sources wins, and equal times choose the PNG.
    if (hasJpg && hasPng)
        return FileTime(png) >= FileTime(jpg) ? CheckPngSource(definition, force) : CheckJpgSource(definition, force);
    if (hasJpg)
        return CheckJpgSource(definition, force);
    if (hasPng)
        return CheckPngSource(definition, force);
    return false;
}

bool ImageLoader::CheckJpgSource(FileImageDefinition& definition, bool force)
{
    const String dds = definition.GetImageFileName();
    const String base = WithoutExtension(dds);
    const String jpg = base + ".jpg";
    const String alpha = base + "_alpha.jpg";
    const bool hasJpg = FileExists(jpg);
    const bool hasAlpha = FileExists(alpha);
    if (FileExists(dds)) {
        const int64_t ddsTime = FileTime(dds);
        // Either file can outdate the DDS, because both are merged into it: with the DDS at 200,
        // the JPEG at 150 and the alpha picture at 250, it must be rebuilt. Equal times keep the
        // DDS.
        const bool outdated = (hasJpg && FileTime(jpg) > ddsTime) || (hasAlpha && FileTime(alpha) > ddsTime);
        if (outdated)
            LogInfoTo(gLogImageloader, "%s is outdated.", dds.GetText());
        // A newer alpha picture without its JPEG cannot rebuild anything, so the existing DDS
        // stays in use.
        if (!force && (!outdated || !hasJpg))
            return false;
    } else {
        LogInfoTo(gLogImageloader, "Could not find '%s'.", dds.GetText());
    }
    if (!hasJpg)
        return false;
    definition.SetImageFileName(jpg);
    if (hasAlpha) {
        // The alpha name is replaced only when the companion file exists; otherwise the one
        // already in the definition stays.
        definition.SetAlphaFileName(alpha);
        LogInfoTo(gLogImageloader, "Loading '%s' and '%s' instead of '%s'.", jpg.GetText(), alpha.GetText(),
                  dds.GetText());
    } else {
        LogInfoTo(gLogImageloader, "Loading '%s'instead of '%s'.", jpg.GetText(), dds.GetText());
    }
    return true;
}

// Follows the same rules as CheckJpgSource, but looks for no companion alpha file and leaves the
// definition's alpha name alone, since a PNG can hold its own alpha channel.
bool ImageLoader::CheckPngSource(FileImageDefinition& definition, bool force)
{
    const String dds = definition.GetImageFileName();
    const String png = WithoutExtension(dds) + ".png";
    const bool hasPng = FileExists(png);
    if (FileExists(dds)) {
        const bool outdated = hasPng && FileTime(png) > FileTime(dds);
        if (outdated)
            LogInfoTo(gLogImageloader, "%s is outdated.", dds.GetText());
        if (!force && (!outdated || !hasPng))
            return false;
    } else {
        LogInfoTo(gLogImageloader, "Could not find '%s'.", dds.GetText());
    }
    if (!hasPng)
        return false;
    definition.SetImageFileName(png);
    LogInfoTo(gLogImageloader, "Loading '%s'instead of '%s'.", png.GetText(), dds.GetText());
    return true;
}

uint32_t ImageLoader::LoadIlImageFromFile(const String& name)
{
    // Takes one left-over error off the library's stack and logs it as older than this load, so
    // that it is not blamed on the file read next.
    const ILenum pending = ilGetError();
    if (pending != IL_NO_ERROR)
        LogErrorTo(gLogImageloader, "il error (%s) found before loading an image: %s", iluErrorString(pending),
                   name.GetText());
    static const LibraryImageTexts texts{"loadIlImageFromFile: %s", "%i bytes read", "can not read file '%s'",
                                         "can not load image %s, il error: %s",
                                         "can not load image %s, size %dx%d refused"};
    // On success the new image is bound, and LoadPictureImage depends on that: it queries and
    // converts without binding first. The caller holds the lock and owns the returned image.
    const uint32_t id = LoadLibraryImage(mFileIO.Get(), name, texts);
    if (id == 0)
        return 0;
    LogDebugTo(gLogImageloader, "image loaded");
    return id;
}

uint32_t ImageLoader::LoadPictureImage(FileImageDefinition& definition)
{
    const String picture = definition.GetImageFileName();
    const String alpha = definition.GetAlphaFileName();
    LogDebugTo(gLogLoading, "loading image file='%s', alpha='%s'", picture.GetText(), alpha.GetText());
    ImageLibraryGuard guard;
    if (picture.IsEmpty() && alpha.IsEmpty()) {
        LogErrorTo(gLogImageloader, "bad FileImageDefinition! image file='%s', alpha='%s'", picture.GetText(),
                   alpha.GetText());
        return 0;
    }
    // An alpha picture alone becomes a single-channel luminance image, which ToImage turns into
    // A8.
    if (picture.IsEmpty()) {
        const uint32_t alone = LoadIlImageFromFile(alpha);
        if (alone != 0)
            ilConvertImage(IL_LUMINANCE, IL_UNSIGNED_BYTE);
        return alone;
    }
    const uint32_t id = LoadIlImageFromFile(picture);
    if (id == 0 || alpha.IsEmpty())
        return id;
    const ILint format = ilGetInteger(IL_IMAGE_FORMAT);
    // Alpha can be added only to 8-bit RGB or RGBA; a grey or palette picture combined with an
    // alpha file is refused, and nothing is loaded.
    if ((format != IL_RGB && format != IL_RGBA) || ilGetInteger(IL_IMAGE_TYPE) != IL_UNSIGNED_BYTE) {
        LogErrorTo(gLogImageloader, "could not apply alpha channel to '%s', format not compatible", picture.GetText());
        DeleteIlImage(id);
        return 0;
    }
    // The size is read before the alpha file is loaded, because that load binds the alpha image
    // and later queries answer for it.
    const int32_t width = ilGetInteger(IL_IMAGE_WIDTH);
    const int32_t height = ilGetInteger(IL_IMAGE_HEIGHT);
    const uint32_t alphaId = LoadIlImageFromFile(alpha);
    if (alphaId == 0) {
        DeleteIlImage(id);
        return 0;
    }
    if (ilGetInteger(IL_IMAGE_WIDTH) != width || ilGetInteger(IL_IMAGE_HEIGHT) != height) {
        LogErrorTo(gLogImageloader, "could not apply alpha channel to '%s', image dimensions different",
                   picture.GetText());
        DeleteIlImage(alphaId);
        DeleteIlImage(id);
        return 0;
    }
    // The alpha image is still bound here. Its pixel pointer stays valid while the colour image is
    // bound and converted, since each image has its own memory. The RGBA pointer is fetched after
    // the conversion, which may replace the pixel memory.
    ilConvertImage(IL_LUMINANCE, IL_UNSIGNED_BYTE);
    const ILubyte* luminance = ilGetData();
    ilBindImage(id);
    ilConvertImage(IL_RGBA, IL_UNSIGNED_BYTE);
    ILubyte* rgba = ilGetData();
    if (luminance != nullptr && rgba != nullptr) {
        const size_t pixels = static_cast<size_t>(width) * height;
        // Luminance has one byte per pixel and RGBA four, with alpha last: pixel 2 writes
        // luminance[2] to byte 11. The equal dimensions checked above keep both indexes in range.
        for (size_t i = 0; i < pixels; ++i)
            rgba[4 * i + 3] = luminance[i];
    }
    DeleteIlImage(alphaId);
    return id;
}

Ptr<Image> ImageLoader::ToImage(uint32_t imageId, bool mipmaps, const String& name, bool checkPowerOfTwo)
{
    const int32_t faces = SubImageCount(imageId);
    ILint format = ilGetInteger(IL_IMAGE_FORMAT);
    // Everything else is widened to the nearest engine format.
    if (format != IL_LUMINANCE && format != IL_RGB && format != IL_RGBA) {
        // Formats with an alpha channel go to RGBA so that it survives; the others, such as BGR,
        // go to RGB.
        const bool withAlpha = format == IL_BGRA || format == IL_LUMINANCE_ALPHA || format == IL_ALPHA ||
                               (format == IL_COLOUR_INDEX && ilGetInteger(IL_IMAGE_BPP) == 4);
        format = withAlpha ? IL_RGBA : IL_RGB;
    }
    const int32_t width = ilGetInteger(IL_IMAGE_WIDTH);
    const int32_t height = ilGetInteger(IL_IMAGE_HEIGHT);
    if (width <= 0 || height <= 0)
        return nullptr;
    const int32_t bytesPerPixel = format == IL_LUMINANCE ? 1 : format == IL_RGB ? 3 : 4;
    const int32_t engineFormat = format == IL_LUMINANCE ? Image::A8 : format == IL_RGB ? Image::RGB8 : Image::RGBA8;
    Ptr<Image> image(
        new Image(engineFormat, width, height, 1, faces, mipmaps ? Image::ALL_LEVELS : 1, name, checkPowerOfTwo));
    const size_t size = static_cast<size_t>(width) * height * bytesPerPixel;
    for (int32_t face = 0; face < faces; ++face) {
        // Each face is converted on its own, as the conversion acts on the current sub-image. On
        // failure the first image is bound again before returning.
        if (!BindSubImage(imageId, face) || !ilConvertImage(format, IL_UNSIGNED_BYTE)) {
            LogImageLibraryErrors();
            ilBindImage(imageId);
            return nullptr;
        }
        const int32_t faceWidth = ilGetInteger(IL_IMAGE_WIDTH);
        const int32_t faceHeight = ilGetInteger(IL_IMAGE_HEIGHT);
        const ILubyte* pixels = ilGetData();
        ilBindImage(imageId);
        // The copy below takes the byte count of the first image, so a smaller face would be read
        // past its end.
        if (faceWidth != width || faceHeight != height || pixels == nullptr) {
            LogErrorTo(gLogImageloader, "ImageLoader::ToImage: sub-image %d of '%s' is %dx%d, not %dx%d", face,
                       name.GetText(), faceWidth, faceHeight, width, height);
            return nullptr;
        }
        // The pixels are copied because the library's memory goes away when the caller deletes the
        // image.
        uint8_t* level = new uint8_t[size];
        std::memcpy(level, pixels, size);
        image->SetLevelData(0, face, level);
        FillLevels(*image, face, width, height, bytesPerPixel);
    }
    return image;
}

// Decodes the source, writes it with all its halved levels as a DDS beside it, and makes the
// definition name that DDS. Whenever it returns false, the definition names the source picture and
// its alpha file as on entry, so LoadFileImage can still decode them directly.
bool ImageLoader::ConvertToDds(FileImageDefinition& definition)
{
    const String picture = definition.GetImageFileName();
    const String alpha = definition.GetAlphaFileName();
    const uint32_t id = LoadPictureImage(definition);
    if (id == 0)
        return false;
    String fullPath;
    bool scrambled = false;
    // The DDS goes into the folder where the source was found, and is scrambled if the source was.
    if (!mFileIO->FindFile(picture, fullPath, scrambled)) {
        LogErrorTo(gLogImageloader, "ImageLoader::ConvertToDds: '%s' is not a file on disk", picture.GetText());
        ImageLibraryGuard guard;
        DeleteIlImage(id);
        return false;
    }
    // The data is written under a temporary name and renamed when complete, so a half-written file
    // does not carry the name that loaders look for. A left-over temporary file is removed first.
    const String temporary = WithoutExtension(fullPath) + "_tmp.dds";
    const String finalPath = WithoutExtension(fullPath) + ".dds";
    if (GetFileTime(temporary) >= 0)
        DeleteFile(temporary);
    const String ddsName = WithoutExtension(picture) + ".dds";
    definition.SetImageFileName(ddsName);

    bool withAlpha = false;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;
    {
        ImageLibraryGuard guard;
        ilBindImage(id);
        LogImageLibraryErrors();
        width = ilGetInteger(IL_IMAGE_WIDTH);
        height = ilGetInteger(IL_IMAGE_HEIGHT);
        // This has to be read before the conversion below, after which every picture would appear
        // to have alpha.
        withAlpha = ilGetInteger(IL_IMAGE_FORMAT) == IL_RGBA;
        // The pixels are copied so that the library image and the lock can be released before the
        // slow halving and writing. If the conversion fails, rgba stays empty, nothing is written
        // and the names are restored.
        if (ilConvertImage(IL_RGBA, IL_UNSIGNED_BYTE) && ilGetData() != nullptr)
            rgba.assign(ilGetData(), ilGetData() + static_cast<size_t>(width) * height * 4);
        LogImageLibraryErrors();
        DeleteIlImage(id);
    }

    std::vector<uint8_t> file;
    bool written = false;
    if (!rgba.empty()) {
        // Every level of the DDS file, largest first, each half the one before.
        std::vector<std::unique_ptr<uint8_t[]>> halves;
        // The levels hold plain pointers: the first into rgba, the rest into arrays owned by
        // halves, so both must live until Write returns. An 8x2 picture gives 8x2, 4x1, 2x1 and
        // 1x1.
        std::vector<DdsWriter::Level> levels{{width, height, rgba.data()}};
        while (levels.back().width > 1 || levels.back().height > 1) {
            const DdsWriter::Level last = levels.back();
            halves.emplace_back(HalveImage(last.rgba, last.width, last.height, 4));
            levels.push_back({HalfEdge(last.width), HalfEdge(last.height), halves.back().get()});
        }
        written = DdsWriter::Write(levels, withAlpha, file);
    }
    if (written) {
        // The data is scrambled under ddsName, the name LoadDds reads the file by, and not under
        // the temporary or full path.
        if (scrambled)
            ScrambleFileData(ddsName, file.data(), static_cast<int64_t>(file.size()));
        LogInfoTo(gLogImageloader, "Saving '%s'", finalPath.GetText());
        if (!SaveFile(temporary, file.data(), static_cast<int32_t>(file.size()))) {
            LogErrorTo(gLogImageloader, "ImageLoader: Could not save '%s'.", temporary.GetText());
            written = false;
        } else {
            // The old DDS is deleted only after the new data has been saved in full.
            if (GetFileTime(finalPath) >= 0)
                DeleteFile(finalPath);
            if (RenameFile(temporary.GetText(), finalPath.GetText()) != 0) {
                LogErrorTo(gLogImageloader, "ImageLoader: Could not rename '%s' to '%s'.", temporary.GetText(),
                           finalPath.GetText());
                DeleteFile(temporary);
                written = false;
            }
        }
    }
    if (!written) {
        // The picture is then loaded directly.
        definition.SetImageFileName(picture);
        definition.SetAlphaFileName(alpha);
        return false;
    }
    // The alpha channel is part of the DDS now, so the separate file is no longer named.
    if (withAlpha)
        definition.SetAlphaFileName("");
    return true;
}

bool ImageLoader::LoadDds(FileImageDefinition& definition, Ptr<Image>& image)
{
    const String name = definition.GetImageFileName();
    if (!IsDdsName(name))
        return false;
    LogDebugTo(gLogLoading, "loading dds image file='%s', alpha='%s'", name.GetText(),
               definition.GetAlphaFileName().GetText());
    uint8_t* bytes = nullptr;
    int32_t size = 0;
    if (!mFileIO || !mFileIO->Load(name, bytes, size) || bytes == nullptr) {
        LogErrorTo(gLogImageloader, "could not load file %s", name.GetText());
        return false;
    }
    // Cleared first, so that a failed parse does not leave an earlier image in the caller's
    // pointer.
    image = nullptr;
    const bool parsed = ParseDdsHeader(bytes, size, image, mKeepCompressed, mMaxSize, mSkipLevels);
    // The file bytes are freed right after parsing, so the image must not point into them.
    delete[] bytes;
    if (image)
        image->SetName(name);
    if (!parsed || !image)
        LogErrorTo(gLogImageloader, "could not load dds %s", name.GetText());
    return parsed;
}

bool ImageLoader::RepairLoadDds(FileImageDefinition& definition, Ptr<Image>& image)
{
    LogWarningTo(gLogImageloader, "ImageLoader::RepairLoadDDS: %s", definition.GetImageFileName().GetText());
    if (!IsDdsName(definition.GetImageFileName()))
        return false;
    // Forced, because the DDS may look up to date and still be unreadable. With a source it is
    // rebuilt; without one the same file is read once more. There is a single retry, so a broken
    // file cannot cause a loop.
    if (ChooseSource(definition, true)) {
        LogWarningTo(gLogImageloader, "ImageLoader::RepairLoadDDS: reconvert");
        if (!ConvertToDds(definition))
            return false;
    } else {
        LogWarningTo(gLogImageloader, "ImageLoader::RepairLoadDDS: retry loading old corrupt dds");
    }
    return LoadDds(definition, image);
}

Ptr<Image> ImageLoader::GetSliceImage(SlicedImageDefinition& slice)
{
    ImageDefinition* source = slice.GetSource();
    if (source == nullptr || !source->IsDerived(SlicedFileImageDefinition::TYPE)) {
        LogErrorTo(gLogImageloader, "ImageLoader::GetSliceImage: slice '%s' is not cut from a sliced picture",
                   slice.GetName().GetText());
        return nullptr;
    }
    SlicedFileImageDefinition& whole = static_cast<SlicedFileImageDefinition&>(*source);
    if (!mWork)
        return nullptr;
    // The source definition's LoadOnce receives the loading as a callback, which works on this
    // loader's own name copy. Mipmaps are requested regardless of mMipmaps, though the cutting
    // below uses level 0 only.
    const Ptr<Image> picture = whole.LoadOnce([&]() { return LoadFileImage(*mWork, true); });
    if (!picture)
        return nullptr;
    return GetSlice(*picture, slice);
}

Ptr<Image> ImageLoader::GetSlice(const Image& picture, const SlicedImageDefinition& slice)
{
    const int32_t format = picture.GetFormat();
    const uint8_t* source = picture.GetLevelData(0);
    // Pixels are copied as 3 or 4 whole bytes, so other formats, such as A8, are refused.
    if ((format != Image::RGB8 && format != Image::RGBA8) || source == nullptr) {
        LogErrorTo(gLogImageloader, "ImageLoader::GetSlice failed, image %s has unsupported format",
                   picture.GetName().GetText());
        return nullptr;
    }
    const int32_t width = slice.GetWidth();
    const int32_t height = slice.GetHeight();
    if (width <= 0 || height <= 0 || width > MAX_EDGE || height > MAX_EDGE) {
        LogErrorTo(gLogImageloader, "ImageLoader::GetSlice: slice size %dx%d refused", width, height);
        return nullptr;
    }
    const int32_t bytesPerPixel = format == Image::RGB8 ? 3 : 4;
    const size_t rowBytes = static_cast<size_t>(width) * bytesPerPixel;
    // The array starts zeroed, and parts of the slice outside the picture stay that way: black,
    // and transparent in RGBA. In a picture 100 wide, a slice at x 90 with width 16 fills columns
    // 0 to 9 and leaves 10 to 15 zero.
    uint8_t* pixels = new uint8_t[rowBytes * height]();
    const int64_t pictureWidth = picture.GetWidth();
    const int64_t pictureHeight = picture.GetHeight();
    for (int32_t row = 0; row < height; ++row) {
        // The sum is made in 64 bits so that a slice position near the 32-bit limit cannot
        // overflow before the range test.
        const int64_t y = static_cast<int64_t>(slice.GetY()) + row;
        if (y < 0 || y >= pictureHeight)
            continue;
        for (int32_t column = 0; column < width; ++column) {
            const int64_t x = static_cast<int64_t>(slice.GetX()) + column;
            if (x < 0 || x >= pictureWidth)
                continue;
            std::memcpy(pixels + row * rowBytes + static_cast<size_t>(column) * bytesPerPixel,
                        source + (y * pictureWidth + x) * bytesPerPixel, static_cast<size_t>(bytesPerPixel));
        }
    }
    const char* name = slice.GetName().IsEmpty() ? nullptr : slice.GetName().GetText();
    // Unlike the whole picture, a slice is created with the power-of-two check on and with all its
    // levels. Level 0 is set before FillLevels, which derives the others from it.
    Ptr<Image> image(new Image(format, width, height, 1, 1, Image::ALL_LEVELS, name, true));
    image->SetLevelData(0, 0, pixels);
    FillLevels(*image, 0, width, height, bytesPerPixel);
    return image;
}

} // namespace Ro3
