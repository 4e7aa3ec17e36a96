#pragma once
// A video file held in memory, ready to be played into textures: the bytes
// and the memory stream the decoder reads them through. The resource owns
// the bytes for its whole life, since every player of it reads them.
#include "media/video/MemoryStream.h"
#include "render/textures/VideoResourceBase.h"

#include "core/text/String.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Ro3 {

class DShowVideoResource : public VideoResourceBase {
    RO3_DECLARE_RTTI
public:
    // Copies the bytes and sets the source up at once.
    DShowVideoResource(const uint8_t* bytes, int64_t length);
    ~DShowVideoResource() override;

    // Sets the memory source up over the bytes (kept by the resource). Logs
    // "Video Memory Buffer is NULL" for none and "Stream and reader already
    // initialized" when a source exists, which then stays as it was.
    bool SetUp(const uint8_t* bytes, int64_t length);
    // The source the players read, or null when the resource was not set up.
    const MemoryStream* GetFilter() const { return mStream.get(); }
    const uint8_t* GetBytes() const { return mBytes.data(); }
    int64_t GetLength() const { return static_cast<int64_t>(mBytes.size()); }

    void SetName(const String& name) { mName = name; }
    const String& GetName() const { return mName; }

private:
    String mName;
    std::vector<uint8_t> mBytes;
    std::unique_ptr<MemoryStream> mStream;
};

} // namespace Ro3
