#pragma once
// Small video and music files for the video tests, written with the engine's
// own encoder, and a reader that lists what a written file holds through
// libavformat directly, so the checks do not go through the code under test.
#include <cstdint>
#include <string>
#include <vector>

namespace VideoTest {

// A WMA music file of that length: a quiet tone.
bool WriteMusic(const std::string& path, double seconds);
// A WMV clip of frames pictures at 25 a second; picture i is one flat grey
// level GreyOf(i). soundStreams WMA streams of the clip's length follow.
bool WriteClip(const std::string& path, int32_t width, int32_t height, int32_t frames, int32_t soundStreams,
               const std::string& codec = "wmv1");
uint8_t GreyOf(int32_t frame);
std::vector<uint8_t> ReadBytes(const std::string& path);

struct StreamFacts {
    bool video = false;
    bool audio = false;
    std::string codec;
    int32_t width = 0;
    int32_t height = 0;
    int32_t packets = 0;
    // Packet times (pts), in milliseconds, in file order.
    std::vector<int64_t> times;
    double frameRate = 0.0;
};

struct FileFacts {
    bool readable = false;
    std::vector<StreamFacts> streams;
    int64_t durationMs = 0;
    std::string Metadata(const std::string& key) const;
    std::vector<std::pair<std::string, std::string>> metadata;
    int32_t VideoStreams() const;
    int32_t AudioStreams() const;
    const StreamFacts* FirstVideo() const;
};

FileFacts Probe(const std::string& path);

} // namespace VideoTest
