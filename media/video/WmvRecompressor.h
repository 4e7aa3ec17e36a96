#pragma once
// Re-encodes a Windows Media file into a new one whose video has a chosen
// codec, bit rate, size, frame rate, quality and key-frame distance, keeping
// the file's sound streams as they are. The race capture brings its intro and
// outro clips into the race video's format with it, so the appender can join
// them. Blocks its caller until the whole file is written.
#include <cstdint>
#include <string>

namespace Ro3 {

class WmvRecompressor {
public:
    // 100-nanosecond units of one frame at that rate (10,000,000 / rate,
    // whole units); 0 for a rate that is not positive.
    static int64_t FrameUnits(int32_t frameRate);

    // codecName is the Windows Media name ("Windows Media Video V7").
    // Logs "Failed to create profile for recoding." for a codec, size or
    // rate no encoder takes, and "Recompression failed." when the input
    // cannot be read or the output written.
    static bool Recompress(const std::string& inputPath, const std::string& outputPath, const std::string& codecName,
                           int32_t bitRate, int32_t width, int32_t height, int32_t frameRate, int32_t quality,
                           int32_t keyFrameSeconds);
};

} // namespace Ro3
