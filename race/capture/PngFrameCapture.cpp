/*
 * Sums the rendered sub-frames per colour byte and saves their average as a numbered PNG through
 * DevIL. Initialize fixes the frame size and allocates the buffers, CaptureFrame adds frames and
 * calls WriteAverage when a group is full, and Finish writes what is left. Before a successful
 * Initialize and after Finish, frames are ignored.
 */
#include "race/capture/PngFrameCapture.h"

#include "app/images/ImageLibrary.h"
#include "app/images/ImageLoader.h"
#include "core/system/Log.h"
#include "platform/process/UserFolders.h"
#include "render/Renderer.h"

#include <IL/il.h>
#include <IL/ilu.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace Ro3 {

namespace {

String& PngCaptureDefaultFolder()
{
    static String folder;
    return folder;
}

} // namespace

// The folder is copied here, so a later SetDefaultFolder affects only captures made afterwards.
PngFrameCapture::PngFrameCapture(const Settings& settings)
    : Capture(settings), mFolder(GetDefaultFolder()), mWidth(0), mHeight(0), mReady(false), mWritten(0),
      mPending(0)
{
}

PngFrameCapture::~PngFrameCapture() = default;

void PngFrameCapture::SetDefaultFolder(const String& folder) { PngCaptureDefaultFolder() = folder; }

String PngFrameCapture::GetDefaultFolder()
{
    const String& folder = PngCaptureDefaultFolder();
    if (!folder.IsEmpty())
        return folder;
    return String((UserFolders::GetPictures() + "replay-frames/").c_str());
}

String PngFrameCapture::FrameName(int32_t index)
{
    char name[32];
    std::snprintf(name, sizeof(name), "frame-%06d.png", index);
    return String(name);
}

bool PngFrameCapture::GetFrameSize(int32_t& width, int32_t& height)
{
    Renderer* renderer = Renderer::GetCurrent();
    if (renderer == nullptr)
        return false;
    width = renderer->GetWidth();
    height = renderer->GetHeight();
    return true;
}

void PngFrameCapture::ReadFrame(uint8_t* destination, int32_t width, int32_t height)
{
    if (Renderer* renderer = Renderer::GetCurrent())
        renderer->GetFrameBuffer(destination, 0, 0, width, height);
}

bool PngFrameCapture::Initialize()
{
    mReady = false;
    int32_t width = 0;
    int32_t height = 0;
    if (!GetFrameSize(width, height) || width <= 0 || height <= 0 || width > ImageLoader::MAX_EDGE ||
        height > ImageLoader::MAX_EDGE) {
        LogError("PngFrameCapture::Initialize: no usable frame size (%dx%d)", width, height);
        return false;
    }
    // An empty folder needs no creating; the file names are then relative to the working
    // directory.
    if (!mFolder.IsEmpty()) {
        std::error_code error;
        std::filesystem::create_directories(mFolder.GetText(), error);
        if (error || !std::filesystem::is_directory(mFolder.GetText())) {
            LogError("PngFrameCapture::Initialize: cannot make the folder '%s'", mFolder.GetText());
            return false;
        }
    }
    mWidth = width;
    mHeight = height;
    // Widening the first factor makes the whole product size_t. A 1920x1080 frame takes 6220800
    // bytes.
    const size_t bytes = static_cast<size_t>(width) * height * 3;
    mSums.assign(bytes, 0);
    mFrame.assign(bytes, 0);
    mWritten = 0;
    mPending = 0;
    mReady = true;
    return true;
}

void PngFrameCapture::CaptureFrame()
{
    if (!mReady)
        return;
    ReadFrame(mFrame.data(), mWidth, mHeight);
    // The 32-bit sums have room for over 16 million sub-frames of value 255.
    for (size_t i = 0; i < mSums.size(); ++i)
        mSums[i] += mFrame[i];
    ++mPending;
    if (mPending >= GetSubFrames())
        WriteAverage();
}

bool PngFrameCapture::Finish()
{
    // A short last group is divided by its own count, so it is not darkened: 3 sub-frames of 8 are
    // divided by 3.
    if (mReady && mPending > 0)
        WriteAverage();
    mReady = false;
    mSums.clear();
    mFrame.clear();
    return mWritten > 0;
}

bool PngFrameCapture::WriteAverage()
{
    // The division rounds down: 10, 20 and 22 sum to 52 and give 17. mFrame can be reused for the
    // result, as its last frame is already in the sums.
    for (size_t i = 0; i < mSums.size(); ++i)
        mFrame[i] = static_cast<uint8_t>(mSums[i] / static_cast<uint32_t>(mPending));
    // The sums and the count are cleared before saving, so a failed save does not leak into the
    // next frame.
    std::fill(mSums.begin(), mSums.end(), 0);
    mPending = 0;
    const String fileName = mFolder + FrameName(mWritten);
    ImageLibraryGuard guard;
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    bool saved = ilTexImage(static_cast<ILuint>(mWidth), static_cast<ILuint>(mHeight), 1, 3, IL_RGB,
                            IL_UNSIGNED_BYTE, mFrame.data());
    saved = saved && ilSave(IL_PNG, fileName.GetText());
    if (!saved) {
        LogError("PngFrameCapture: could not save '%s': %s", fileName.GetText(), iluErrorString(ilGetError()));
        LogImageLibraryErrors();
    } else {
        // Only a saved picture advances the number, so after a failure the next frame takes the
        // same name and the sequence has no gap.
        ++mWritten;
    }
    ilDeleteImages(1, &image);
    return saved;
}

} // namespace Ro3
