#pragma once
// Where the subsystems above the application framework plug in the objects the
// application and the platform system create but cannot build themselves: the
// network object, protocols, the GUI system and its stacks, the sound renderer,
// the ad and achievement managers and the engine's own modes. Each subsystem
// installs its hook once (at start-up or in a test); a hook left empty gives
// no object, and the caller goes on without it.
#include "app/application/KeyEventFields.h"
#include "core/text/String.h"

#include <cstdint>
#include <functional>

namespace Ro3 {

class AchievementManagerAccess;
class AdManagerAccess;
class AppConfig;
class Event;
class GuiStackAccess;
class GuiSystemAccess;
class LocalListenerAccess;
class Mode;
class NetworkAccess;
class ProfileConfigAccess;
class ProtocolAccess;
class SoundChannelAccess;
class SoundRendererAccess;
class SystemConfig;

class ServiceFactories {
public:
    std::function<NetworkAccess*()> network;
    // The renderer chosen by the configuration's option "sound"; null for none.
    std::function<SoundRendererAccess*(SystemConfig* systemConfig)> soundRenderer;
    // The protocol over the multiplexed connection, for applications that supply none.
    std::function<ProtocolAccess*()> defaultProtocol;
    std::function<GuiSystemAccess*()> guiSystem;
    std::function<GuiStackAccess*(GuiSystemAccess* guiSystem, const String& name)> guiStack;
    // Adds an entry to a new GUI resource that loads it.
    std::function<void(const String& entry)> guiResourceEntry;
    std::function<LocalListenerAccess*()> localListener;
    // A sample for the file and a 2D channel for it, bound to the sound renderer.
    std::function<SoundChannelAccess*(const String& file)> musicChannel;
    // The same, left silent until it is told to play (a sound the game plays
    // at a moment of its own).
    std::function<SoundChannelAccess*(const String& file)> soundChannel;
    // Initialises the configuration's ad resource and creates the manager on it.
    std::function<AdManagerAccess*(AppConfig* appConfig, ProfileConfigAccess* profileConfig)> adManager;
    std::function<AchievementManagerAccess*()> achievementManager;
    std::function<Mode*()> splashMode;
    std::function<Mode*()> menuMode;
    std::function<Mode*()> commonMode;
    std::function<Mode*()> xmppMode;
    std::function<Mode*()> raceMode;
    std::function<Mode*(Mode* raceMode, int32_t trackId, int32_t weatherId, int32_t tournamentId, bool armed)>
        validationMode;

    // Saves the current frame as a screenshot (developer key F11).
    std::function<void()> screenshot;
    // Fills the fields of an input key event; false for every other event.
    std::function<bool(const Event& event, KeyEventFields& fields)> keyEventReader;

    NetworkAccess* CreateNetwork() const { return network ? network() : nullptr; }
    SoundRendererAccess* CreateSoundRenderer(SystemConfig* systemConfig) const
    {
        return soundRenderer ? soundRenderer(systemConfig) : nullptr;
    }
    // Empties every hook.
    void Clear() { *this = ServiceFactories(); }
};

// The process-wide hooks.
ServiceFactories& GetServiceFactories();

} // namespace Ro3
