#pragma once
// The capture a race mode records with when no video writer is installed: every
// recorded frame becomes a numbered PNG file, "frame-000000.png" on, in its
// folder, each the average of its sub-frames (the race advances a fraction of
// a frame between them, so fast motion blurs as in a film). Frames have the
// size of the rendered frame; a tool that joins them into a video scales them
// to the requested size. A recording starts over at frame 0 and overwrites
// the files of an earlier one in the same folder.
#include "race/capture/Capture.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class PngFrameCapture : public Capture {
public:
    explicit PngFrameCapture(const Settings& settings);
    ~PngFrameCapture() override;

    // Takes the frame size and makes the folder; false, logged, without a
    // usable frame size or when the folder cannot be made.
    bool Initialize() override;
    // Adds the frame to the sums; every GetSubFrames-th frame is written.
    void CaptureFrame() override;
    // Writes the sub-frames taken since the last written frame, then takes no more.
    // True when at least one picture was written.
    bool Finish() override;

    // Where new captures write (with a trailing slash); by default the
    // "replay-frames" folder in the user's pictures folder.
    static void SetDefaultFolder(const String& folder);
    static String GetDefaultFolder();

    const String& GetFolder() const { return mFolder; }
    int32_t GetWrittenCount() const { return mWritten; }
    int32_t GetFrameWidth() const { return mWidth; }
    int32_t GetFrameHeight() const { return mHeight; }
    // The file name of recorded frame index, "frame-000012.png".
    static String FrameName(int32_t index);

protected:
    // The size of the frames to read; false when there is none (no renderer).
    virtual bool GetFrameSize(int32_t& width, int32_t& height);
    // RGB bytes of the frame just drawn, bottom row first.
    virtual void ReadFrame(uint8_t* destination, int32_t width, int32_t height);

private:
    bool WriteAverage();

    String mFolder;
    int32_t mWidth;
    int32_t mHeight;
    bool mReady;
    int32_t mWritten;
    int32_t mPending;
    std::vector<uint32_t> mSums;
    std::vector<uint8_t> mFrame;
};

} // namespace Ro3
