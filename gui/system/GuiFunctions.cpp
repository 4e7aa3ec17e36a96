#include "gui/system/GuiFunctions.h"

#include "app/system/System.h"
#include "core/system/LogCategories.h"

#include <atomic>
#include <cmath>

namespace Ro3 {

namespace {

std::atomic<bool> gZeroWindowLogged(false);

int32_t AtLeastOnePixel(int32_t pixels)
{
    if (pixels > 0)
        return pixels;
    if (!gZeroWindowLogged.exchange(true))
        LogWarningTo(gLogGui, "GuiSystem::GetWindowSize: the window has no size yet, one pixel is used");
    return 1;
}

} // namespace

int32_t GetWindowWidth()
{
    System* system = GetSystem();
    return AtLeastOnePixel(system != nullptr ? system->GetWidth() : 0);
}

int32_t GetWindowHeight()
{
    System* system = GetSystem();
    return AtLeastOnePixel(system != nullptr ? system->GetHeight() : 0);
}

float GetScreenRatio()
{
    System* system = GetSystem();
    const float ratio = system != nullptr ? system->GetScreenRatio() : 1.0f;
    return std::isfinite(ratio) && ratio > 0.0f ? ratio : 1.0f;
}

float GetPixelAspect()
{
    System* system = GetSystem();
    const float aspect = system != nullptr ? system->GetAspectCorrection() : 1.0f;
    if (std::isfinite(aspect) && aspect > 0.0f)
        return aspect;
    return static_cast<float>(GetWindowWidth()) / static_cast<float>(GetWindowHeight()) / GetScreenRatio();
}

float GetPixelHeight() { return 1.0f / static_cast<float>(GetWindowHeight()); }

float GetPixelAspectPerHeight() { return GetPixelAspect() / static_cast<float>(GetWindowHeight()); }

float SnapToPixelX(float x)
{
    const float width = static_cast<float>(GetWindowWidth());
    return std::trunc((width + 0.5f) * x) / width;
}

float SnapToPixelY(float y)
{
    const float height = static_cast<float>(GetWindowHeight());
    return std::trunc((height + 0.5f) * y) / height;
}

} // namespace Ro3
