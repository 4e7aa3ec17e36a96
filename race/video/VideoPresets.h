#pragma once
// The video settings of the race video menu: the presets (name, size, bit
// rate) and the list of resolutions the display allows, and the options page's
// choice among them. Sizes keep the display's shape: a width w gives the
// height display height x w / display width. The page shows a preset, a
// resolution and a bit rate; choosing a resolution or typing a bit rate that
// no preset has makes the last preset, "Custom", take them. What the page
// chose is what the player's profile stores; what it shows is what a
// recording takes.
#include <cstdint>
#include <string>
#include <vector>

namespace Ro3 {

class VideoPresets {
public:
    static constexpr int32_t kMaxBitrate = 15000;
    static constexpr int32_t kMinBitrate = 100;
    static constexpr int32_t kCustomBitrate = 1000;

    struct Preset {
        std::wstring name;
        int32_t width = 0;
        int32_t height = 0;
        int32_t bitrate = 0;
    };
    struct Size {
        int32_t width = 0;
        int32_t height = 0;
    };
    // What the page shows and what the profile stores after a change.
    struct Choice {
        int32_t preset = 0;
        int32_t resolution = -1;
        int32_t width = 0;
        int32_t height = 0;
        int32_t bitrate = 0;
    };

    // The display's size and the profile's stored custom width and bit rate.
    // A display without a size counts as 1 x 1.
    VideoPresets(int32_t displayWidth, int32_t displayHeight, int32_t storedWidth, int32_t storedBitrate);

    const std::vector<Preset>& GetPresets() const { return mPresets; }
    const std::vector<Size>& GetResolutions() const { return mResolutions; }
    // The index of the entry of that size, -1 when none has it.
    int32_t FindResolution(int32_t width, int32_t height) const;

    // The page opens on the stored settings, and a recording takes what it
    // shows: the stored size when the display holds it (the custom preset
    // when no other has it), else the first preset's size; the stored bit
    // rate when a preset has it, else the first preset's. The stored values
    // themselves are the player's and stay as they are.
    Choice Open(int32_t storedWidth, int32_t storedHeight, int32_t storedBitrate);
    // The next (+1) or previous (-1) preset, round the list.
    Choice StepPreset(int32_t delta);
    // A step through the resolutions (+1 towards smaller sizes) with the bit
    // rate typed; the custom preset takes a resolution or bit rate no preset has.
    Choice StepResolution(int32_t delta, int32_t typedBitrate);
    // A bit rate typed into the page, on the resolution shown.
    Choice TypeBitrate(int32_t typedBitrate);

    const Choice& GetChoice() const { return mChoice; }
    // The bit rate the page shows after typing: within 0 and the maximum.
    static int32_t ClampBitrate(int32_t bitrate);
    // The text of a size, "1280x1024".
    static std::wstring SizeText(int32_t width, int32_t height);

private:
    int32_t HeightFor(int32_t width) const;
    // Both sides above 0 and within the display's.
    bool Fits(int32_t width, int32_t height) const;
    void AddPreset(const wchar_t* name, int32_t width, int32_t bitrate);
    void AddResolution(int32_t width);
    // The preset of that size and bit rate, else the custom one made to fit.
    Choice Settle(int32_t width, int32_t height, int32_t bitrate, int32_t resolution);

    int32_t mDisplayWidth;
    int32_t mDisplayHeight;
    std::vector<Preset> mPresets;
    std::vector<Size> mResolutions;
    Choice mChoice;
};

} // namespace Ro3
