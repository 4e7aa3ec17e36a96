#pragma once
// What a bound resource keeps of the renderer that bound it, so that its
// release reaches that renderer and no other: it reads null once the renderer
// is gone, and the current renderer only when no renderer ever bound it.
#include <memory>

namespace Ro3 {

class Renderer;

class RendererHold {
public:
    RendererHold() = default;
    // Holds the renderer (nothing for null).
    explicit RendererHold(Renderer* renderer);

    // The held renderer while it lives; null when it is gone or none was held.
    Renderer* Get() const { return mLink ? *mLink : nullptr; }
    bool IsHeld() const { return mLink != nullptr; }
    // The renderer a release goes to: the held one, null when it is gone, and
    // the current renderer when none was held.
    Renderer* ForRelease() const;

private:
    // Shared with the renderer, which clears it when it goes.
    std::shared_ptr<Renderer*> mLink;
};

} // namespace Ro3
