/*
 * Keeps a renderer's shared link, so that a link outliving its renderer still rules out the
 * current one.
 */
#include "render/RendererHold.h"

#include "render/Renderer.h"

namespace Ro3 {

RendererHold::RendererHold(Renderer* renderer)
{
    if (renderer != nullptr)
        mLink = renderer->GetHoldLink();
}

Renderer* RendererHold::ForRelease() const { return IsHeld() ? Get() : Renderer::GetCurrent(); }

} // namespace Ro3
