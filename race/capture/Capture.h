#pragma once
// A race video capture: what a race mode records a replay through. It is made
// with the video's width and height, a bit rate and a quality flag, is told how
// many rendered sub-frames make one video frame, and then takes the frames the
// race mode draws until it is finished. The race library knows only this
// interface; a capture is made by the installed factory, the PNG frames
// capture unless a video writer installs its own.
#include "core/text/String.h"

#include <cstdint>
#include <functional>

namespace Ro3 {

class Capture {
public:
    // What the race mode hands a new capture.
    struct Settings {
        int32_t width = 0;
        int32_t height = 0;
        int32_t bitRate = 0;
        bool highQuality = false;
    };
    using Factory = std::function<Capture*(const Settings& settings)>;

    explicit Capture(const Settings& settings);
    virtual ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // Rendered frames that make one recorded frame (at least 1).
    void SetSubFrames(int32_t count);
    int32_t GetSubFrames() const { return mSubFrames; }
    const Settings& GetSettings() const { return mSettings; }

    // False when the recording cannot be started; the capture then takes no frame.
    virtual bool Initialize() = 0;
    // Takes the frame just drawn into the recording.
    virtual void CaptureFrame() = 0;
    // Completes the recording's file; later frames are not taken. True when
    // the whole recording is there for the player to open, so that nobody is
    // told of a video that was never written or was written incomplete.
    virtual bool Finish() = 0;

    // The capture a race mode records with: the installed factory's, else a
    // PNG frames capture. The caller owns it.
    static Capture* Create(const Settings& settings);
    // An empty factory puts the PNG frames capture back.
    static void SetFactory(Factory factory);

private:
    Settings mSettings;
    int32_t mSubFrames;
};

} // namespace Ro3
