#pragma once
// The race video capture that writes a Windows Media video. After every
// rendered frame it reads the picture back, blends each group of sub-frames
// into one video frame (a motion blur), swaps it to the writer's byte order,
// scales it to the video size (black bars where the shapes differ) and hands
// it to the writer, which adds the edition's music. Finishing completes
// "main.wmv" and, unless this is a plain high-quality recording, recodes the
// edition's intro and outro clips to the video's format and joins intro,
// race and outro into the final file on the user's desktop,
// "<output name>-Y-M-D-h-m.wmv" (UTC), with "-2", "-3"... added when a
// recording of the same minute is there already: no user file is replaced.
// Whatever goes wrong while joining, the race video ends up at the final path.
#include "core/text/String.h"
#include "race/capture/Capture.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Ro3 {

class WmfMixedEncoder;

class WmvCapture : public Capture {
public:
    // The folder (under the file access's search paths) of the clips and music.
    static constexpr const char* kClipFolder = "videoencoder/";

    explicit WmvCapture(const Settings& settings);
    ~WmvCapture() override;

    // Begins recording into "main.wmv"; false when the edition configures
    // no video, its music cannot be loaded or the writer cannot open.
    bool Initialize() override;
    void CaptureFrame() override;
    // FinishRecording's result: a race video that lost its intro or outro is
    // reported as failed, although it was kept on the desktop.
    bool Finish() override;
    // False when nothing was recorded, when a clip could not be recoded or
    // joined (the race video is then at the final path all the same), else
    // whether the writer completed the file. No temporary file stays behind.
    bool FinishRecording();

    // The folder of the temporary files ("main.wmv", "tmp.wmv"...), with a
    // trailing '/'; empty for the working folder.
    void SetWorkFolder(const std::string& folder) { mWorkFolder = folder; }
    // Where the final file went in the last FinishRecording; empty when none.
    const std::string& GetFinalPath() const { return mFinalPath; }
    int32_t GetFrameCounter() const { return mFrameCounter; }
    int32_t GetVideoWidth() const { return mVideoWidth; }
    int32_t GetVideoHeight() const { return mVideoHeight; }

    // Every byte := the sum of that byte over the frames, shifted right by
    // log2 of their count (a power of two).
    static void Blend(const std::vector<std::vector<uint8_t>>& frames, std::vector<uint8_t>& out);
    // Copies a picture of 3-byte pixels into the video frame, swapping the
    // first and third byte of each pixel; a picture of another shape is
    // sampled nearest by truncation and centred with rows left as they are.
    static void ConvertInto(const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight, uint8_t* target,
                            int32_t targetWidth, int32_t targetHeight);
    // desktop + name + "-" + dateText + ".wmv", or with "-2", "-3"... before
    // ".wmv" while exists says the name is taken.
    static std::string FinalPath(const std::string& desktop, const std::string& name, const std::string& dateText,
                                 const std::function<bool(const std::string&)>& exists);
    // "Y-M-D-h-m" of the time, in UTC, without leading zeros.
    static std::string DateText(std::time_t time);

    // Installs the capture as the one race modes make (the game does at start-up).
    static void Install();

protected:
    // What the capture needs of the running game; tests replace them.
    virtual bool GetRenderSize(int32_t& width, int32_t& height);
    // 3-byte pixels, R, G, B, the bottom row first.
    virtual void ReadFrame(uint8_t* destination, int32_t width, int32_t height);
    virtual bool GetVideoFiles(String& intro, String& outro, String& music, String& outputName);
    // A file found through the file access: its bytes; false when missing.
    virtual bool LoadFile(const String& path, std::vector<uint8_t>& bytes);
    // The path a file of the file access lies at, and whether it is scrambled.
    virtual bool FindFile(const String& path, std::string& found, bool& scrambled);
    virtual std::string GetDesktop();
    virtual std::time_t Now();

private:
    bool JoinClip(const String& clip, bool intro, const std::string& raceVideo, const std::string& output);
    bool Recode(const String& clip, const std::string& temp);
    std::string Work(const char* name) const { return mWorkFolder + name; }
    void FreeBuffers();

    String mIntro;
    String mOutro;
    String mMusic;
    String mOutputName;
    std::vector<std::vector<uint8_t>> mFrames;
    std::vector<uint8_t> mOutput;
    std::vector<uint8_t> mBlend;
    std::vector<uint8_t> mMusicBytes;
    int32_t mRenderWidth;
    int32_t mRenderHeight;
    int32_t mVideoWidth;
    int32_t mVideoHeight;
    int32_t mFrameCounter;
    std::unique_ptr<WmfMixedEncoder> mEncoder;
    std::string mWorkFolder;
    std::string mFinalPath;
};

} // namespace Ro3
