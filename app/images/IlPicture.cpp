/*
 * Each query takes the library lock and binds its own image first, because the library answers for
 * whichever image is bound at that moment.
 */
#include "app/images/IlPicture.h"

#include "app/images/ImageLibrary.h"

#include <IL/il.h>

namespace Ro3 {

IlPicture::IlPicture(uint32_t imageId, int32_t bytesPerPixel) : mImageId(imageId), mBytesPerPixel(bytesPerPixel) {}

IlPicture::~IlPicture()
{
    ImageLibraryGuard guard;
    ILuint id = mImageId;
    ilDeleteImages(1, &id);
}

const uint8_t* IlPicture::GetData()
{
    // The lock ends on return, but the pointer stays the image's memory.
    ImageLibraryGuard guard;
    ilBindImage(mImageId);
    return ilGetData();
}

int32_t IlPicture::GetWidth()
{
    ImageLibraryGuard guard;
    ilBindImage(mImageId);
    return ilGetInteger(IL_IMAGE_WIDTH);
}

int32_t IlPicture::GetHeight()
{
    ImageLibraryGuard guard;
    ilBindImage(mImageId);
    return ilGetInteger(IL_IMAGE_HEIGHT);
}

} // namespace Ro3
