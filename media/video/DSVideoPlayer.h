#pragma once
// Plays a video resource into a texture with ffmpeg's decoders. The player's
// clock is the game's time: Update advances it by the frame time (it stands
// still while the game's time does) and decodes every picture that is due,
// so the video runs at game speed; a looping video that reaches its end
// starts over within the same Update. Decoding runs on the main thread, in
// Update, a bounded number of pictures at a time.
#include "media/video/MediaInput.h"
#include "render/textures/VideoPlayer.h"

#include <cstdint>
#include <vector>

struct SwsContext;

namespace Ro3 {

class DShowVideoResource;

class DSVideoPlayer : public VideoPlayer {
public:
    // Pictures one Update decodes at most (a long pause is not caught up).
    static constexpr int32_t kMaxPicturesPerUpdate = 8;
    // The time a picture shows when the file does not say.
    static constexpr int64_t kDefaultPictureUnits = 400000;

    explicit DSVideoPlayer(VideoResourceBase* resource);
    ~DSVideoPlayer() override;

    // The decoder was built: the resource is a readable video.
    bool IsGraphReady() const { return mGraphReady; }

    // The picture format the decoder announces: takes the size (a negative
    // height counts as its absolute value) and refuses a texture that cannot
    // show it (a cube). 0 when accepted.
    int32_t SetMediaType(int32_t width, int32_t height);

    void Play(bool loop) override;
    void Stop() override;
    void Rewind() override;
    void Update(double applicationTime, double frameTime) override;
    void Release() override;
    void Halt() override;
    void Run() override;

    double GetVideoTime() const { return mVideoTime; }
    bool IsRunning() const { return mRunning; }
    // How often the end was reached.
    int32_t GetCompletions() const { return mCompletions; }

    static constexpr int32_t kTypeNotAccepted = static_cast<int32_t>(0x8004022Au);

private:
    void DecodeDuePictures();
    bool ShowPicture();

    MediaInput mInput;
    SwsContext* mScaler;
    // The converter's output: its vector code may write a few bytes past the
    // last pixel of a row, so it converts into this padded buffer, never
    // straight into the texture's frame buffer.
    std::vector<uint8_t> mConverted;
    bool mGraphReady;
    bool mRunning;
    bool mStarted;
    bool mCompleted;
    bool mHasPending;
    double mVideoTime;
    // The video time at which the stream's time 0 shows.
    double mStreamStart;
    // The video time at which the decoder halted.
    double mHaltedAt;
    int64_t mPendingTime;
    int64_t mStreamEnd;
    int32_t mCompletions;
};

} // namespace Ro3
