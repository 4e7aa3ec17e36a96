#pragma once
// The headless race the race demos share on the generated demo track: a race
// mode that notes whose runs have stopped, the demo course, the skier
// harness's driver at the player's keys, and the race drawn offscreen through
// the OpenGL renderer.
#include "demos/DemoContentHost.h"
#include "demos/DemoTextureHost.h"
#include "platform/window/SdlWindow.h"
#include "race/mode/RaceMode.h"
#include "race/resources/RaceSun.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ro3 {
class Avatar;
class Camera;
class Event;
class Node;
class RaceSkier;
class Renderer;
class Skier;
class SkierResource;
class TrackResource;
} // namespace Ro3

namespace Ro3Demo {

// The race mode, noting which racers' runs have stopped.
class DemoRaceMode : public Ro3::RaceMode {
public:
    bool HandleEvent(Ro3::Event* event) override;
    bool HasStopped(Ro3::Avatar* racer) const;

    std::vector<Ro3::Avatar*> stopped;
};

// The demo race: track and weather 1, checkpoints at 150, 300, 450 and 600 m.
void SetUpDemoRace(Ro3::RaceMode& mode, Ro3::TrackResource* track, Ro3::SkierResource* skier);

// While the player races, the harness's driver presses and releases its keys;
// held keeps which of the five keys are down between frames.
void DriveDemoPlayer(Ro3::RaceSkier* player, bool held[5]);

// The race drawn offscreen in a window of its own.
class DemoRaceView {
public:
    static constexpr int32_t kWidth = 320;
    static constexpr int32_t kHeight = 240;

    // Lights the track's scene and binds it to a new renderer; the program's
    // name heads its log line when no window opens. A level-of-detail camera,
    // where given, is set before the scene is bound.
    DemoRaceView(Ro3::DemoContentHost& host, Ro3::TrackResource* track, const char* program, const char* title,
                 Ro3::Camera* lodCamera = nullptr);
    ~DemoRaceView();
    DemoRaceView(const DemoRaceView&) = delete;
    DemoRaceView& operator=(const DemoRaceView&) = delete;

    bool IsReady() const { return mRenderer != nullptr; }

    // Draws the race at the clock through the camera, three frames so that
    // every buffer holds it; the last frame's pixels come back in pixels.
    void Draw(Ro3::Camera* camera, Ro3::Skier& skier, double clock, std::vector<uint8_t>& pixels);
    // Saves the frame drawn last; false when it could not be saved or holds
    // fewer colours than leastColours (an empty frame holds the one it was
    // cleared to).
    bool Save(const std::string& path, const std::vector<uint8_t>& pixels, size_t leastColours);

    static void SetLodCamera(Ro3::Node* node, Ro3::Camera* camera);

private:
    Ro3::TrackResource* mTrack;
    const char* mProgram;
    Ro3::SdlWindow mWindow;
    std::unique_ptr<Ro3::DemoTextureHost> mTextures;
    Ro3::Renderer* mRenderer = nullptr;
    Ro3::RaceSun mSun;
};

} // namespace Ro3Demo
