#pragma once
// A picture held as an image of the image library; every operation binds the
// image under the library lock, and the destructor deletes it.
#include "app/images/Picture.h"

#include <cstdint>

namespace Ro3 {

class IlPicture : public Picture {
public:
    // Takes over the library image.
    IlPicture(uint32_t imageId, int32_t bytesPerPixel);
    ~IlPicture() override;
    IlPicture(const IlPicture&) = delete;
    IlPicture& operator=(const IlPicture&) = delete;

    const uint8_t* GetData() override;
    int32_t GetWidth() override;
    int32_t GetHeight() override;
    int32_t GetBytesPerPixel() override { return mBytesPerPixel; }

private:
    uint32_t mImageId;
    int32_t mBytesPerPixel;
};

} // namespace Ro3
