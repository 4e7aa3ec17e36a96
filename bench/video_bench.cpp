// Video at 640 x 480: frames encoded per second by the race video writer
// (real time is 25; a recording should take at most a quarter of one core),
// pictures decoded per second by a texture's player, and the race capture's
// blend of four rendered 1280 x 720 frames with the scale into the video
// frame, once per video frame.
#include "core/objects/Ptr.h"
#include "media/video/DSVideoPlayer.h"
#include "media/video/DShowVideoResource.h"
#include "media/video/WmfMixedEncoder.h"
#include "race/capture/WmvCapture.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Puts the clip in the system's temporary folder; the encode and decode benchmarks pass different
// names, so neither overwrites the other's file.
std::string BenchPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

// A moving gradient, so that every frame differs as a race's do.
void PaintFrame(std::vector<uint8_t>& frame, int32_t width, int32_t height, int32_t index)
{
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // Rows are packed without padding, three bytes to a pixel: at width 640, x = 2 and y =
            // 1 start at byte (640 + 2) * 3 = 1926. The caller must size the frame to at least
            // width * height * 3.
            uint8_t* pixel = &frame[(static_cast<size_t>(y) * width + x) * 3];
            // The cast keeps the low eight bits, so the gradient wraps: x = 255 in frame 1 gives
            // 258, stored as 2.
            pixel[0] = static_cast<uint8_t>(x + index * 3);
            pixel[1] = static_cast<uint8_t>(y + index);
            pixel[2] = static_cast<uint8_t>((x ^ y) + index);
        }
}

// The 25 frames are painted before the loop, so the cost of drawing them stays out of the encoding
// time.
void EncodeFrames(benchmark::State& state)
{
    const std::string path = BenchPath("ro3-video-bench-encode.wmv");
    std::vector<std::vector<uint8_t>> frames(25, std::vector<uint8_t>(640 * 480 * 3));
    for (int32_t i = 0; i < 25; ++i)
        PaintFrame(frames[static_cast<size_t>(i)], 640, 480, i);
    Ro3::WmfMixedEncoder encoder;
    encoder.SetSize(640, 480, 700000, 640, 480);
    encoder.SetOutputFile(path);
    if (!encoder.Open()) {
        state.SkipWithError("the encoder does not open");
        return;
    }
    int64_t index = 0;
    // Cycles through the painted frames: the write at index 25 uses frame 0 again.
    for (auto _ : state)
        benchmark::DoNotOptimize(encoder.WriteFrame(frames[static_cast<size_t>(index++ % 25)].data()));
    // The file is closed before it is removed, and both happen after the last timed iteration.
    encoder.Close();
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations());
    // Frames over 25 are seconds of video, and the rate divides them by elapsed seconds: 250
    // frames in 2 s are 10 s of video, shown as 5.
    state.counters["realtime_x"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 25.0, benchmark::Counter::kIsRate);
}
BENCHMARK(EncodeFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

// Makes its own clip first, then times only the player's updates.
void DecodeFrames(benchmark::State& state)
{
    const std::string path = BenchPath("ro3-video-bench-decode.wmv");
    {
        // This block ends the encoder's life before the clip is read back; Close must come before
        // the read so that the file is finished.
        std::vector<uint8_t> frame(640 * 480 * 3);
        Ro3::WmfMixedEncoder encoder;
        encoder.SetSize(640, 480, 700000, 640, 480);
        encoder.SetOutputFile(path);
        if (!encoder.Open()) {
            state.SkipWithError("the encoder does not open");
            return;
        }
        for (int32_t i = 0; i < 50; ++i) {
            PaintFrame(frame, 640, 480, i);
            encoder.WriteFrame(frame.data());
        }
        encoder.Close();
    }
    std::ifstream in(path, std::ios::binary);
    // The whole clip is held in memory, so the file can be removed at once. The bytes are declared
    // before the resource and the player and therefore outlive both. The extra parentheses around
    // the first iterator keep this from being parsed as a function declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    Ro3::Ptr<Ro3::DShowVideoResource> resource(
        new Ro3::DShowVideoResource(bytes.data(), static_cast<int64_t>(bytes.size())));
    Ro3::DSVideoPlayer player(resource.Get());
    if (!player.IsGraphReady()) {
        state.SkipWithError("the clip does not play");
        return;
    }
    player.Play(true);
    double time = 1.0;
    // The first update runs before the loop, so whatever it costs is not counted as a decoding
    // step.
    player.Update(time, 0.0);
    // Each step of one picture's time decodes one picture.
    for (auto _ : state) {
        // 0.04 s is one picture at 25 per second; the clock and the step passed to Update advance
        // by the same amount.
        time += 0.04;
        player.Update(time, 0.04);
    }
    state.SetItemsProcessed(state.iterations());
    // Shown so that it can be compared with the iteration count: a much lower number means that
    // steps passed without a new picture.
    state.counters["pictures"] = player.GetFramesWritten();
}
BENCHMARK(DecodeFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

// One iteration makes one video frame from four rendered ones, so the items counted are video
// frames. The buffers are allocated once and reused, which leaves only the blend and the scale in
// the timing.
void CaptureBlendAndScale(benchmark::State& state)
{
    std::vector<std::vector<uint8_t>> frames(4, std::vector<uint8_t>(1280 * 720 * 3));
    for (int32_t i = 0; i < 4; ++i)
        PaintFrame(frames[static_cast<size_t>(i)], 1280, 720, i);
    std::vector<uint8_t> blend(1280 * 720 * 3);
    std::vector<uint8_t> output(640 * 480 * 3, 0);
    for (auto _ : state) {
        Ro3::WmvCapture::Blend(frames, blend);
        // Reads what Blend has just written, so the order matters: 1280 * 720 * 3 = 2,764,800
        // bytes go in and 640 * 480 * 3 = 921,600 come out.
        Ro3::WmvCapture::ConvertInto(blend.data(), 1280, 720, output.data(), 640, 480);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CaptureBlendAndScale)->Unit(benchmark::kMillisecond);

} // namespace
