#pragma once
// Averages a number of rendered frames into one picture and stores it as a
// JPEG file: the TV mode exports a replay as a numbered series of smooth
// frames this way (AddFrame every frame; after every n-th, SaveJpeg and Reset).
// Frames are read from the current renderer as RGB bytes, 3 per pixel, bottom
// row first as OpenGL reads them: the library image keeps its lower-left
// origin, so the file shows the top row first.
#include "core/text/String.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class FrameCapture {
public:
    FrameCapture();
    ~FrameCapture();
    FrameCapture(const FrameCapture&) = delete;
    FrameCapture& operator=(const FrameCapture&) = delete;

    // Takes the screen size (the platform system's, else the current
    // renderer's), makes the sums and the library image, then Reset. False,
    // logged, when there is no size to take.
    bool Initialize();
    // Every sum and the frame count become 0.
    void Reset();
    // Adds the current renderer's frame buffer to the sums; logged and
    // skipped without a renderer or before Initialize.
    void AddFrame();
    // Writes name + ".jpg" (quality 99) with each byte the sum divided by the
    // frame count (integer division). The sums stay; callers Reset after.
    // Without any frame added nothing is written; false, logged, then and when
    // the save fails.
    bool SaveJpeg(const String& name);

    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    int32_t GetFrameCount() const { return mFrameCount; }

private:
    int32_t mWidth;
    int32_t mHeight;
    std::vector<int32_t> mSums;
    int32_t mFrameCount;
    // The library image that receives the average; 0 before Initialize.
    uint32_t mImage;
    std::vector<uint8_t> mFrame;
};

} // namespace Ro3
