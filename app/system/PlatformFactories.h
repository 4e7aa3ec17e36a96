#pragma once
// Where the subsystems above the platform system plug in what its variants
// create but cannot build themselves: the input manager, its key-state table,
// input key events and the OpenGL renderer. A hook left empty gives no
// object, and the caller goes on without it.
#include "app/application/KeyEventFields.h"

#include <cstdint>
#include <functional>

namespace Ro3 {

class Event;
class InputManagerAccess;
class KeyStateAccess;
class Renderer;
class SdlWindow;
class SystemConfig;
class TextureManager;

class PlatformFactories {
public:
    // The input manager for the window (null for the window-less system).
    std::function<InputManagerAccess*(SdlWindow* window)> inputManager;
    // The key-state table, registered as the input manager's listener.
    std::function<KeyStateAccess*(InputManagerAccess* inputManager)> keyStateTable;
    // An input key event with a mouse event at (0, 0) as its object.
    std::function<Event*(const KeyEventFields& fields)> keyEvent;

    // The OpenGL renderer for the window's current context, its size, the
    // system configuration and the texture manager, which the renderer owns
    // once it is made (when the hook answers null the manager stays the
    // caller's); without it the OpenGL system draws with the null renderer on
    // the window's context.
    std::function<Renderer*(SdlWindow* window, int32_t width, int32_t height, SystemConfig* systemConfig,
                            TextureManager* textureManager)>
        openGlRenderer;

    void Clear() { *this = PlatformFactories(); }
};

// The process-wide hooks.
PlatformFactories& GetPlatformFactories();

} // namespace Ro3
