/*
 * Turns option texts into one settings value, putting defaults in place of a resolution that does
 * not split and of numbers reported as -1. Both parsers cut the text in two with SplitTwo and read
 * each half with LeadingInt.
 */
#include "app/application/DisplayModeChoice.h"

#include "app/config/SystemConfig.h"
#include "core/containers/Array.h"

#include <cstdlib>
#include <memory>

namespace Ro3 {

namespace {

constexpr int32_t kDefaultWidth = 640;
constexpr int32_t kDefaultHeight = 480;
constexpr float kMinimumRatio = 1.0f;
constexpr float kMaximumRatio = 2.7f;

// The two parts of the text split at the separator, or false.
bool SplitTwo(const String& text, char separator, String& first, String& second)
{
    // The split result belongs to this function and is freed on either return; the outputs are
    // written just on success.
    std::unique_ptr<Array<String>> parts(text.Split(separator));
    if (!parts || parts->GetQuantity() != 2)
        return false;
    first = (*parts)[0];
    second = (*parts)[1];
    return true;
}

// Reading stops at the first character that is no digit, so "60Hz" gives 60; a text without a
// leading number gives 0.
int32_t LeadingInt(const String& text)
{
    return static_cast<int32_t>(std::strtol(text.GetText(), nullptr, 10));
}

} // namespace

bool DisplayModeChoice::ParseResolution(const String& text, int32_t& width, int32_t& height)
{
    String first;
    String second;
    if (!SplitTwo(text, 'x', first, second))
        return false;
    width = LeadingInt(first);
    height = LeadingInt(second);
    return true;
}

float DisplayModeChoice::ParseScreenRatio(const String& text)
{
    String first;
    String second;
    if (!SplitTwo(text, ':', first, second))
        return 0.0f;
    const int32_t w = LeadingInt(first);
    const int32_t h = LeadingInt(second);
    // Tested before the division; a second half without a number also ends here as 0.
    if (h == 0)
        return 0.0f;
    const float ratio = static_cast<float>(w) / static_cast<float>(h);
    // The limits themselves are accepted. "16:9" gives about 1.78 and passes, while "9:16" gives
    // about 0.56 and returns 0.
    return ratio >= kMinimumRatio && ratio <= kMaximumRatio ? ratio : 0.0f;
}

DisplaySettings DisplayModeChoice::Read(const SystemConfig& systemConfig)
{
    DisplaySettings settings;
    // Both sizes fall back together, so a default is not mixed with a parsed value.
    if (!ParseResolution(systemConfig.GetSelectedOptionString("resolution"), settings.width, settings.height)) {
        settings.width = kDefaultWidth;
        settings.height = kDefaultHeight;
    }
    settings.bitsPerPixel = systemConfig.GetSelectedOptionInt("colordepth");
    if (settings.bitsPerPixel == -1)
        settings.bitsPerPixel = 32;
    settings.fullScreen = systemConfig.GetSelectedOptionString("fullscreen") == "on";
    settings.refreshRate = systemConfig.GetSelectedOptionInt("refresh");
    if (settings.refreshRate == -1)
        settings.refreshRate = 60;
    String ratio = systemConfig.GetSelectedOptionString("screenratio");
    // The developer option is read just when the first is empty: a "screenratio" of "3:1" exceeds
    // 2.7 and yields 0 without trying it.
    if (ratio.IsEmpty())
        ratio = systemConfig.GetSelectedOptionString("developer_screenratio");
    settings.screenRatio = ParseScreenRatio(ratio);
    return settings;
}

} // namespace Ro3
