#pragma once
// Composes one picture from layers of pictures, each copied scaled from a
// source rectangle into a destination rectangle of the target (a later layer
// wins), and hands it back as a DXT-compressed image with a full mip chain,
// optionally stored as a DDS file. The locator textures of the world ads are
// made this way: banners stacked from the top down in one column.
#include "core/containers/Array.h"
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"
#include "render/images/Image.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class FileIO;

class ImageComposer {
public:
    enum : int32_t { MODE_COPY = 1 };
    // Targets larger than this on a side are refused: the layers come from
    // downloaded banners.
    static constexpr int32_t MAX_TARGET_SIDE = 8192;

    struct Layer {
        Ptr<Image> picture;
        ColorRGBA color = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
        bool colorOnly = false;
        int32_t mode = 0;
        // x of -1: the whole picture.
        int32_t destX = -1, destY = -1, destWidth = -1, destHeight = -1;
        int32_t sourceX = -1, sourceY = -1, sourceWidth = -1, sourceHeight = -1;
        bool enabled = false;
        double scaleX = 0.0;
        double scaleY = 0.0;
    };

    ImageComposer(int32_t width, int32_t height);
    ~ImageComposer();

    void SetTargetSize(int32_t width, int32_t height);
    int32_t GetTargetWidth() const { return mTargetWidth; }
    int32_t GetTargetHeight() const { return mTargetHeight; }

    // Each creates the missing layers up to i; a negative i is ignored.
    void SetLayerImage(int32_t i, Image* image);
    void SetLayerMode(int32_t i, int32_t mode);
    void SetLayerEnabled(int32_t i, bool enabled);
    void SetLayerDest(int32_t i, int32_t x, int32_t y, int32_t width, int32_t height);
    void SetLayerSource(int32_t i, int32_t x, int32_t y, int32_t width, int32_t height);
    int32_t GetLayerQuantity() const { return static_cast<int32_t>(mLayers.size()); }
    const Layer& GetLayer(int32_t i) const { return mLayers[static_cast<size_t>(i)]; }

    // The uncompressed target (RGB8, or RGBA8 with alpha or when any layer's
    // picture has alpha), made again when forced, when the alpha choice
    // changed or when there is none yet. Null for a target size out of range.
    Ptr<Image> ComposePixels(bool alpha, bool force);
    // The target as a DXT1 (DXT5 with alpha) image with all mip levels; null
    // when the target cannot be made or compressed.
    Ptr<Image> Compose(bool alpha, bool force);
    // As Compose, without the top `reduction` levels, and the DDS bytes are
    // stored at path (under the folder FileIO finds for its directory part,
    // scrambled where that location scrambles); nothing is stored when the
    // folder is not found.
    Ptr<Image> ComposeToFile(const String& path, int32_t reduction, bool alpha, bool force, FileIO* files);

    // Bytes of a DDS file of that size with a full mip chain: the 128-byte
    // header and, per level, 16 (DXT5) or 8 (DXT1) bytes per 4x4 block.
    static int32_t GetDdsSize(int32_t width, int32_t height, bool alpha);

private:
    Layer& LayerAt(int32_t i);
    // The DDS bytes of the target; empty when compression failed.
    std::vector<uint8_t> CompressTarget();

    std::vector<Layer> mLayers;
    int32_t mTargetWidth;
    int32_t mTargetHeight;
    bool mAlpha;
    Ptr<Image> mTarget;
};

} // namespace Ro3
