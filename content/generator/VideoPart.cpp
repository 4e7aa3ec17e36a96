// The demo's videos, written with the engine's video writer: the race video's
// music, intro and outro clips under "videoencoder/" (named by the edition's
// "video" element) and a short looping clip a menu texture can show.
#include "ContentParts.h"

#include "media/video/MediaOutput.h"

#include <tinyxml.h>

#include <cmath>
#include <filesystem>
#include <vector>

namespace ContentGenerator {

namespace {

// Sound of every clip: one format, so that the race capture can join them.
constexpr int32_t kVideoPartSampleRate = 22050;
constexpr int32_t kVideoPartSoundBitRate = 32000;
constexpr int64_t kVideoPartFrameUnits = 400000;

// Builds mono samples from a root sine and a half-strength one at 1.5 times the pitch. The swell
// factor runs from 0.2 to 1.0, so the sum stays within 0.15 * 1.5 = 0.225 of zero.
std::vector<float> VideoPartTone(double seconds, double pitch)
{
    std::vector<float> samples(static_cast<size_t>(seconds * kVideoPartSampleRate));
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / kVideoPartSampleRate;
        // A soft chord that swells once a second.
        samples[i] = static_cast<float>(0.15 * (0.6 + 0.4 * std::sin(t * 6.2832)) *
                                        (std::sin(t * pitch * 6.2832) + 0.5 * std::sin(t * pitch * 1.5 * 6.2832)));
    }
    return samples;
}

// A clip of frames pictures: a title card whose colour band sweeps across.
bool WriteVideoPartClip(const Context& context, const std::string& relativeName, int32_t width, int32_t height,
                        int32_t frames, bool withSound, uint8_t red, uint8_t green, uint8_t blue)
{
    // The name is appended as is, so outputFolder has to end with a separator.
    const std::string path = context.outputFolder + relativeName;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    Ro3::MediaOutput output;
    if (!output.Open(path))
        return false;
    const int32_t video = output.AddVideoEncoder("wmv1", width, height, 300000, kVideoPartFrameUnits, 20000000, 0);
    const int32_t sound = withSound ? output.AddAudioEncoder(kVideoPartSampleRate, 1, kVideoPartSoundBitRate) : -1;
    // A sound index of -1 is normal for a silent clip, so it counts as a failure only when sound
    // was asked for.
    if (video < 0 || (withSound && sound < 0) || !output.Begin())
        return false;
    std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 3);
    for (int32_t frame = 0; frame < frames; ++frame) {
        // Moves the band's centre from the left edge: at width 320 and 25 frames it goes from 0 to
        // 307.
        const int32_t band = (frame * width) / frames;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                uint8_t* pixel = &picture[(static_cast<size_t>(y) * width + x) * 3];
                // The strict test lights 79 columns at width 320, fewer where an edge cuts the
                // band off: frame 0 lights columns 0 to 39.
                const bool lit = std::abs(x - band) < width / 8;
                // Bytes go in blue, green, red order, the reverse of the parameters.
                pixel[0] = lit ? 255 : blue;
                pixel[1] = lit ? 255 : green;
                pixel[2] = lit ? 255 : red;
            }
        if (!output.WriteVideoFrame(video, picture.data(), width * 3, frame))
            return false;
    }
    if (withSound) {
        // Sound length follows the picture count at 0.04 seconds a frame, so 25 frames give 22050
        // samples. The factor is separate from kVideoPartFrameUnits; change the two together.
        const std::vector<float> tone = VideoPartTone(frames * 0.04, 330.0);
        if (!output.WriteAudioSamples(sound, tone.data(), static_cast<int32_t>(tone.size())))
            return false;
    }
    return output.End();
}

bool WriteVideoPartMusic(const Context& context)
{
    const std::string path = context.outputFolder + "videoencoder/music.wma";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    Ro3::MediaOutput output;
    if (!output.Open(path))
        return false;
    const int32_t sound = output.AddAudioEncoder(kVideoPartSampleRate, 1, kVideoPartSoundBitRate);
    if (sound < 0 || !output.Begin())
        return false;
    const std::vector<float> tone = VideoPartTone(4.0, 220.0);
    return output.WriteAudioSamples(sound, tone.data(), static_cast<int32_t>(tone.size())) && output.End();
}

bool WriteVideos(const Context& context)
{
    // The chain stops at the first failure, and clips already written stay on disk.
    return WriteVideoPartMusic(context) &&
           WriteVideoPartClip(context, "videoencoder/intro.wmv", 320, 240, 25, true, 20, 60, 140) &&
           WriteVideoPartClip(context, "videoencoder/outro.wmv", 320, 240, 25, true, 140, 40, 30) &&
           WriteVideoPartClip(context, "textures/menu_video.wmv", 64, 64, 20, false, 30, 90, 160);
}

} // namespace

// The file names must match those WriteVideos puts under "videoencoder/"; they are listed here
// without that folder.
void AddDemoVideoConfig(TiXmlElement* edition)
{
    TiXmlElement video("video");
    video.SetAttribute("outputname", "GameVideo");
    const char* const parts[3][2] = {{"intro", "intro.wmv"}, {"outro", "outro.wmv"}, {"music", "music.wma"}};
    for (const auto& part : parts) {
        TiXmlElement element(part[0]);
        element.SetAttribute("file", part[1]);
        video.InsertEndChild(element);
    }
    // TinyXML inserts a copy, so the local elements may go out of scope, but attributes and
    // children have to be complete before this call.
    edition->InsertEndChild(video);
}

// Registration happens as a side effect of initialising this constant; its value isn't read here.
[[maybe_unused]] const bool gVideos = RegisterPart("videoencoder", 60, &WriteVideos);

} // namespace ContentGenerator
