#pragma once
// One group of textures that show the same picture and share one storage,
// owned by the texture manager. The first texture decides the loader and
// receives the upload; the count of textures is the record's usage count.
#include "core/containers/Array.h"
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"
#include "render/textures/LTextureData.h"
#include "render/textures/VideoPlayer.h"

#include <cstdint>
#include <memory>

namespace Ro3 {

class LTexture;

struct TextureRecord {
    // A texture of the group with the filters it had before the dummy image
    // made it sample nearest: they come back when a real picture arrives.
    struct Member {
        LTexture* texture = nullptr;
        int32_t magFilter = 0;
        int32_t minFilter = 0;
        bool showsDummyFilters = false;
    };

    LTexture* GetFirst() const { return textures.GetQuantity() > 0 ? textures[0].texture : nullptr; }
    int32_t GetUsage() const { return textures.GetQuantity(); }
    // The index of the texture in the group, -1 when it is not there.
    int32_t IndexOf(const LTexture* texture) const;
    bool HasPendingLoader() const { return staticLoader || dynamicLoader; }

    // At most one of the loaders is present at a time.
    Ptr<Object> staticLoader;
    Ptr<Object> dynamicLoader;
    // A video loader was asked for: the decoder's loader runs in videoLoader;
    // without a decoder the next look fails it. Once loaded, the record owns
    // the player that shows the video in its storage.
    bool videoLoaderPending = false;
    Ptr<Object> videoLoader;
    std::unique_ptr<VideoPlayer> videoPlayer;
    Array<Member> textures{0, 1};
    Ptr<LTextureData> textureData;
    // The hash of the first texture's image and alpha file names joined, 0
    // without a file definition; the names it was made from are kept so that
    // two pairs of names with one hash never share a record.
    uint32_t nameKey = 0;
    String imageFileName;
    String alphaFileName;
    // The byte count of the last uploaded image (one face, every level).
    int32_t memoryBytes = 0;
    // The storage holds the dummy image.
    bool usesDummy = false;
};

} // namespace Ro3
