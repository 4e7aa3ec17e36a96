#pragma once
// Where the subsystems above the platform system plug in what its variants
// create but cannot build themselves: the input manager, its key-state table,
// input key events and the OpenGL and Direct3D 9 renderers. A hook left empty gives no
// object, and the caller goes on without it.
#include "app/application/KeyEventFields.h"
#include "render/Renderer.h"

#include <cstdint>
#include <functional>

namespace Ro3 {

class Event;
class InputManagerAccess;
class KeyStateAccess;
class SdlWindow;
class ShaderManager;
class TextureManager;

class PlatformFactories {
public:
    // The input manager for the window (null for the window-less system).
    std::function<InputManagerAccess*(SdlWindow* window)> inputManager;
    // The key-state table, registered as the input manager's listener.
    std::function<KeyStateAccess*(InputManagerAccess* inputManager)> keyStateTable;
    // An input key event with a mouse event at (0, 0) as its object.
    std::function<Event*(const KeyEventFields& fields)> keyEvent;

    // The OpenGL renderer on the window's context, with the frame-buffer
    // description, the size and the texture and shader managers the system
    // made first; the renderer owns both managers once it is made (when the
    // hook answers null they stay the caller's). Without it, or when it
    // answers null, the OpenGL system draws with the null renderer.
    std::function<Renderer*(SdlWindow* window, const Renderer::FrameBufferDescription& frameBuffer, int32_t width,
                            int32_t height, TextureManager* textureManager, ShaderManager* shaderManager)>
        openGlRenderer;
    // The Direct3D 9 renderer on the window's OpenGL context, with the same
    // arguments and the developer flag (look for a performance-tool adapter
    // first); the same ownership of the managers.
    std::function<Renderer*(SdlWindow* window, const Renderer::FrameBufferDescription& frameBuffer, int32_t width,
                            int32_t height, TextureManager* textureManager, ShaderManager* shaderManager,
                            bool developer)>
        dx9Renderer;

    void Clear() { *this = PlatformFactories(); }
};

// The process-wide hooks.
PlatformFactories& GetPlatformFactories();

} // namespace Ro3
