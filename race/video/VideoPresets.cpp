#include "race/video/VideoPresets.h"

#include <algorithm>
#include <cstdio>

namespace Ro3 {

namespace {

const int32_t kVideoResolutionWidths[] = {1920, 1680, 1600, 1400, 1365, 1280, 1152, 1024, 852, 800, 720, 640, 480, 320};

} // namespace

VideoPresets::VideoPresets(int32_t displayWidth, int32_t displayHeight, int32_t storedWidth, int32_t storedBitrate)
    : mDisplayWidth(std::max(displayWidth, 1)), mDisplayHeight(std::max(displayHeight, 1))
{
    AddPreset(L"Low", 320, 1000);
    AddPreset(L"High", 480, 3000);
    AddPreset(L"DVD", 720, 6000);
    AddPreset(L"HD 720p", 1280, 6000);
    AddPreset(L"HD 1080p", 1920, 6000);
    int32_t customBitrate = ClampBitrate(storedBitrate);
    // A width below 1 is no stored setting either.
    int32_t customWidth = storedWidth > 0 ? storedWidth : 0;
    if (customWidth == 0 || customBitrate == 0) {
        customWidth = mDisplayWidth;
        customBitrate = kCustomBitrate;
    }
    AddPreset(L"Custom", customWidth, customBitrate);
    if (mPresets.empty() || mPresets.back().name != L"Custom") {
        mPresets.push_back(Preset{L"Custom", mDisplayWidth, mDisplayHeight, customBitrate});
    }

    for (const int32_t width : kVideoResolutionWidths)
        AddResolution(width);
    // The display's own size goes first unless the list starts with its width
    // or height already; a display narrower than every entry has only its own.
    if (mResolutions.empty()) {
        mResolutions.push_back(Size{mDisplayWidth, mDisplayHeight});
    } else {
        for (size_t i = 0; i < mResolutions.size(); ++i) {
            if (mDisplayWidth >= mResolutions[i].width && mDisplayHeight >= mResolutions[i].height) {
                if (mResolutions[i].width != mDisplayWidth && mResolutions[i].height != mDisplayHeight)
                    mResolutions.insert(mResolutions.begin() + static_cast<std::ptrdiff_t>(i),
                                        Size{mDisplayWidth, mDisplayHeight});
                break;
            }
        }
    }
    mChoice.resolution = 0;
}

int32_t VideoPresets::HeightFor(int32_t width) const
{
    // In 64 bits: the product of two large sizes does not fit an int.
    return static_cast<int32_t>(static_cast<int64_t>(mDisplayHeight) * width / mDisplayWidth);
}

void VideoPresets::AddPreset(const wchar_t* name, int32_t width, int32_t bitrate)
{
    if (width <= mDisplayWidth)
        mPresets.push_back(Preset{name, width, HeightFor(width), bitrate});
}

void VideoPresets::AddResolution(int32_t width)
{
    if (width <= mDisplayWidth)
        mResolutions.push_back(Size{width, HeightFor(width)});
}

int32_t VideoPresets::FindResolution(int32_t width, int32_t height) const
{
    for (size_t i = 0; i < mResolutions.size(); ++i) {
        if (mResolutions[i].width == width && mResolutions[i].height == height)
            return static_cast<int32_t>(i);
    }
    return -1;
}

bool VideoPresets::Fits(int32_t width, int32_t height) const
{
    return width > 0 && height > 0 && width <= mDisplayWidth && height <= mDisplayHeight;
}

int32_t VideoPresets::ClampBitrate(int32_t bitrate) { return std::clamp(bitrate, 0, kMaxBitrate); }

std::wstring VideoPresets::SizeText(int32_t width, int32_t height)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%dx%d", width, height);
    return std::wstring(text, text + std::char_traits<char>::length(text));
}

VideoPresets::Choice VideoPresets::Open(int32_t storedWidth, int32_t storedHeight, int32_t storedBitrate)
{
    const Preset& first = mPresets.front();
    // The size is one choice: a stored size the display holds is shown (and
    // recorded) as it is, any other gives way to the first preset's whole
    // size. Width and height taken apart would mix two sizes into a third
    // that nobody chose, 720 x 256 out of 720 x 540 on a 1280 x 1024 display.
    const bool fits = Fits(storedWidth, storedHeight);
    const int32_t width = fits ? storedWidth : first.width;
    const int32_t height = fits ? storedHeight : first.height;
    const int32_t clamped = ClampBitrate(storedBitrate);
    const auto hasBitrate = [&](const Preset& p) { return p.bitrate == clamped; };
    const int32_t bitrate =
        clamped != 0 && std::any_of(mPresets.begin(), mPresets.end(), hasBitrate) ? clamped : first.bitrate;
    for (size_t i = 0; i < mPresets.size(); ++i) {
        const Preset& p = mPresets[i];
        if (p.width == width && p.height == height && p.bitrate == bitrate) {
            mChoice = Choice{static_cast<int32_t>(i), FindResolution(width, height), width, height, bitrate};
            return mChoice;
        }
    }
    // No preset has it: "Custom" is what the page shows, so that stepping
    // away and back finds it again.
    Preset& custom = mPresets.back();
    custom.width = width;
    custom.height = height;
    custom.bitrate = bitrate;
    mChoice = Choice{static_cast<int32_t>(mPresets.size()) - 1, FindResolution(width, height), width, height, bitrate};
    return mChoice;
}

VideoPresets::Choice VideoPresets::StepPreset(int32_t delta)
{
    const int32_t count = static_cast<int32_t>(mPresets.size());
    const int32_t index = ((mChoice.preset + delta) % count + count) % count;
    const Preset& p = mPresets[static_cast<size_t>(index)];
    mChoice = Choice{index, FindResolution(p.width, p.height), p.width, p.height, p.bitrate};
    return mChoice;
}

VideoPresets::Choice VideoPresets::Settle(int32_t width, int32_t height, int32_t bitrate, int32_t resolution)
{
    for (size_t i = 0; i < mPresets.size(); ++i) {
        const Preset& p = mPresets[i];
        if (p.width == width) {
            if (p.height == height && p.bitrate == bitrate) {
                mChoice = Choice{static_cast<int32_t>(i), resolution, width, height, bitrate};
                return mChoice;
            }
            break;
        }
    }
    Preset& custom = mPresets.back();
    custom.width = width;
    custom.height = height;
    custom.bitrate = std::max(kMinBitrate, bitrate);
    mChoice = Choice{static_cast<int32_t>(mPresets.size()) - 1, resolution, width, height, custom.bitrate};
    return mChoice;
}

VideoPresets::Choice VideoPresets::StepResolution(int32_t delta, int32_t typedBitrate)
{
    const int32_t count = static_cast<int32_t>(mResolutions.size());
    int32_t index = mChoice.resolution;
    // A size off the list steps onto its first (towards smaller) or last entry.
    if (index < 0)
        index = delta > 0 ? 0 : count - 1;
    else
        index = ((index + delta) % count + count) % count;
    const Size& size = mResolutions[static_cast<size_t>(index)];
    return Settle(size.width, size.height, ClampBitrate(typedBitrate), index);
}

VideoPresets::Choice VideoPresets::TypeBitrate(int32_t typedBitrate)
{
    int32_t width = mChoice.width;
    int32_t height = mChoice.height;
    if (mChoice.resolution >= 0 && mChoice.resolution < static_cast<int32_t>(mResolutions.size())) {
        width = mResolutions[static_cast<size_t>(mChoice.resolution)].width;
        height = mResolutions[static_cast<size_t>(mChoice.resolution)].height;
    }
    return Settle(width, height, ClampBitrate(typedBitrate), mChoice.resolution);
}

} // namespace Ro3
