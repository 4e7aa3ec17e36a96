/*
 * Averages several rendered frames into one picture and saves it as a JPEG. Initialize sizes the
 * buffers and the library picture, AddFrame adds the current frame to a running total for each
 * colour byte, and SaveJpeg divides the totals by the frame count. Reset starts a new average at
 * the same size. Work on the library picture is done under ImageLibraryGuard.
 */
#include "app/images/FrameCapture.h"

#include "app/images/ImageLibrary.h"
#include "app/images/ImageLoader.h"
#include "app/system/System.h"
#include "core/system/Log.h"
#include "render/Renderer.h"

#include <IL/il.h>
#include <IL/ilu.h>

#include <algorithm>

namespace Ro3 {

namespace {
const int32_t kJpegQuality = 99;
} // namespace

FrameCapture::FrameCapture() : mWidth(0), mHeight(0), mFrameCount(0), mImage(0) {}

// Without a successful Initialize there is no picture to delete, and the library is left alone.
FrameCapture::~FrameCapture()
{
    if (mImage == 0)
        return;
    ImageLibraryGuard guard;
    ILuint image = mImage;
    ilDeleteImages(1, &image);
}

// The System's size is preferred; the renderer is asked when there is no System. A repeated call
// reuses the library picture at the new size and discards the totals.
bool FrameCapture::Initialize()
{
    int32_t width = 0;
    int32_t height = 0;
    if (System* system = GetSystem()) {
        width = system->GetWidth();
        height = system->GetHeight();
    } else if (Renderer* renderer = Renderer::GetCurrent()) {
        width = renderer->GetWidth();
        height = renderer->GetHeight();
    }
    if (width <= 0 || height <= 0 || width > ImageLoader::MAX_EDGE || height > ImageLoader::MAX_EDGE) {
        LogError("FrameCapture::Initialize: no usable screen size (%dx%d)", width, height);
        return false;
    }
    mWidth = width;
    mHeight = height;
    // Three bytes per pixel, widened to size_t before multiplying.
    const size_t bytes = static_cast<size_t>(width) * height * 3;
    mSums.assign(bytes, 0);
    mFrame.assign(bytes, 0);
    {
        ImageLibraryGuard guard;
        if (mImage == 0) {
            ILuint image = 0;
            ilGenImages(1, &image);
            mImage = image;
        }
        ilBindImage(mImage);
        ilTexImage(static_cast<ILuint>(width), static_cast<ILuint>(height), 1, 3, IL_RGB, IL_UNSIGNED_BYTE, nullptr);
        LogImageLibraryErrors();
    }
    Reset();
    return true;
}

void FrameCapture::Reset()
{
    std::fill(mSums.begin(), mSums.end(), 0);
    mFrameCount = 0;
}

void FrameCapture::AddFrame()
{
    Renderer* renderer = Renderer::GetCurrent();
    if (renderer == nullptr || mImage == 0) {
        LogError("FrameCapture::AddFrame: %s", renderer == nullptr ? "no renderer" : "not initialized");
        return;
    }
    // Read outside the image-library lock: the renderer may wait for its own.
    renderer->GetFrameBuffer(mFrame.data(), 0, 0, mWidth, mHeight);
    // Both buffers were given the same length in Initialize, so one index serves both.
    for (size_t i = 0; i < mSums.size(); ++i)
        mSums[i] += mFrame[i];
    ++mFrameCount;
}

bool FrameCapture::SaveJpeg(const String& name)
{
    const String fileName = name + ".jpg";
    if (mFrameCount <= 0 || mImage == 0) {
        LogError("FrameCapture::SaveJpeg: no frame added, '%s' not written", fileName.GetText());
        return false;
    }
    ImageLibraryGuard guard;
    // The library works on whichever picture is bound, and other code may have bound its own since
    // Initialize.
    ilBindImage(mImage);
    ILubyte* pixels = ilGetData();
    if (pixels == nullptr) {
        LogError("FrameCapture::SaveJpeg: the picture of '%s' is gone", fileName.GetText());
        LogImageLibraryErrors();
        return false;
    }
    // The division drops the fraction: values 10, 20 and 25 over three frames give 55 / 3 = 18.
    // The check above ensures the count is not zero.
    for (size_t i = 0; i < mSums.size(); ++i)
        pixels[i] = static_cast<ILubyte>(mSums[i] / mFrameCount);
    ilSetInteger(IL_JPG_QUALITY, kJpegQuality);
    if (!ilSave(IL_JPG, fileName.GetText())) {
        // Taken before the general logging so that this message can name the error.
        const ILenum error = ilGetError();
        LogError("FrameCapture::SaveJpeg: could not save '%s': %s", fileName.GetText(), iluErrorString(error));
        LogImageLibraryErrors();
        return false;
    }
    // The totals are kept, so frames added later join the same average until Reset.
    return true;
}

} // namespace Ro3
