#pragma once
// Turns one image definition into an engine image, usually on the task
// manager's worker thread. File definitions usually name DXT-compressed ".dds"
// files; when a newer ".jpg" or ".png" picture lies beside one (or the ".dds"
// is missing or damaged), the loader reads the picture, merges a separate
// "_alpha.jpg" picture into its alpha channel, writes a fresh ".dds" cache
// beside it and loads that. Other pictures are loaded directly, halved
// skipLevels times, with box-filtered mip levels. Slices of one picture share
// a single load. Every use of the image library runs under its lock.
#include "core/files/FileIO.h"
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "render/images/Image.h"
#include "render/images/FileImageDefinition.h"
#include "render/images/ImageDefinition.h"

#include <atomic>
#include <cstdint>

namespace Ro3 {

class FileImageDefinition;
class SlicedImageDefinition;

class ImageLoader : public Object {
    RO3_DECLARE_RTTI
public:
    // The largest picture edge the loader accepts, and the largest width,
    // height or depth of a DDS file.
    static constexpr int32_t MAX_EDGE = 16384;
    // The most pixels a picture may declare: as many as a 4096 x 4096 one. A
    // picture as long as the largest edge must be narrow, so that no small
    // file can make the library decode gigabytes for seconds on end.
    static constexpr int64_t MAX_PIXELS = 4096 * 4096;

    // skipLevels: how many times a picture is halved (forced to 0 for slices);
    // maxSize: the largest edge wanted from a DDS file (0 or less: no limit);
    // keepCompressed: DDS data stays DXT-compressed; mipmaps: pictures get a
    // full chain of mip levels.
    ImageLoader(FileIO* fileIO, ImageDefinition* definition, int32_t skipLevels, int32_t maxSize, bool keepCompressed,
                bool mipmaps);
    ~ImageLoader() override;

    // Loads once: a slice is cut from its picture, a file definition is read,
    // anything else is logged. The result is published before the loader
    // reports itself loaded.
    virtual void Load();

    // The image once loaded, else null.
    Ptr<Image> GetImage() const;
    bool IsLoaded() const { return mDone.load(std::memory_order_acquire); }
    // Loaded, without an image.
    bool HasFailed() const;
    ImageDefinition* GetDefinition() const { return mDefinition.Get(); }
    int32_t GetSkipLevels() const { return mSkipLevels; }

    // The task function that runs Load on the worker thread.
    static bool RunTask(Object* loader);

    // The engine image of a DDS file's bytes (see DdsReader::Parse).
    static bool ParseDdsHeader(const uint8_t* bytes, int32_t length, Ptr<Image>& image, bool keepCompressed,
                               int32_t maxSize, int32_t skipLevels);
    // max(1, w/2) x max(1, h/2) pixels, each byte the integer average of the
    // pixels of its 2x2 source block that exist. A new buffer (delete[]).
    static uint8_t* HalveImage(const uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerPixel);
    // With the library lock held: the library image as an engine image, one
    // face per sub-image (each widened to luminance, RGB or RGBA bytes as the
    // first needs), with all its mip levels or one. Null, logged, when a
    // conversion fails or a sub-image differs from the first in size. The
    // image is left bound. A size that is no power of two is logged unless
    // checkPowerOfTwo is cleared.
    static Ptr<Image> ToImage(uint32_t imageId, bool mipmaps, const String& name, bool checkPowerOfTwo = true);

private:
    Ptr<Image> LoadFileImage(FileImageDefinition& definition, bool mipmaps);
    Ptr<Image> GetSliceImage(SlicedImageDefinition& slice);
    Ptr<Image> GetSlice(const Image& picture, const SlicedImageDefinition& slice);

    // Whether a picture beside the ".dds" should replace it; points the
    // definition at the picture when it should.
    bool ChooseSource(FileImageDefinition& definition, bool force);
    bool CheckJpgSource(FileImageDefinition& definition, bool force);
    bool CheckPngSource(FileImageDefinition& definition, bool force);
    // The picture (with its alpha picture merged) as a bound-free library
    // image id, 0 on failure. Takes the library lock itself.
    uint32_t LoadPictureImage(FileImageDefinition& definition);
    // With the library lock held: a new library image of the file, 0 on failure.
    uint32_t LoadIlImageFromFile(const String& name);
    // Writes the ".dds" cache of the definition's picture; true only once the
    // cache is in place.
    bool ConvertToDds(FileImageDefinition& definition);
    // False when the name is no ".dds" or the file cannot be read; else the
    // parse result (the image may still be null).
    bool LoadDds(FileImageDefinition& definition, Ptr<Image>& image);
    bool RepairLoadDds(FileImageDefinition& definition, Ptr<Image>& image);

    bool FileExists(const String& path) const;
    // Seconds since 1970 of the file on disk; -1 when it is not on disk.
    int64_t FileTime(const String& path) const;

    Ptr<ImageDefinition> mDefinition;
    // The loader's own copy of the file names (of the definition, or of the
    // picture a slice is cut from), made when the loader is made.
    Ptr<FileImageDefinition> mWork;
    bool mWorkIsSliced = false;
    int32_t mSkipLevels;
    int32_t mMaxSize;
    bool mKeepCompressed;
    bool mMipmaps;
    std::atomic<bool> mDone;
    Ptr<Image> mImage;
    Ptr<FileIO> mFileIO;
};

} // namespace Ro3
