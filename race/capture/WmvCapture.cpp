/*
 * Turns the pictures of a running race into a finished video. Initialize checks the settings,
 * sizes the buffers, loads the music and opens the encoder; CaptureFrame then fills one sub-frame
 * slot per call and, when a group is full, runs Blend, ConvertInto and the encoder in turn.
 * FinishRecording closes the encoder, has JoinClip and Recode put the clips around the race, and
 * leaves the result at the path FinalPath chose. A non-null mEncoder marks a recording as under
 * way.
 */
#include "race/capture/WmvCapture.h"

#include "app/application/Application.h"
#include "app/config/AppConfig.h"
#include "app/system/System.h"
#include "core/files/FileIO.h"
#include "core/system/Log.h"
#include "media/video/VideoAppender.h"
#include "media/video/WmfMixedEncoder.h"
#include "media/video/WmvRecompressor.h"
#include "platform/process/UserFolders.h"
#include "render/Renderer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace Ro3 {

namespace {

// The most sub-frames a video frame blends.
constexpr int32_t kWmvCaptureMaxSubFrames = 16;

bool WmvCaptureFileExists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

void WmvCaptureDelete(const std::string& path)
{
    std::error_code error;
    std::filesystem::remove(path, error);
}

// Moves a file, copying it where a rename cannot (another file system).
bool WmvCaptureMove(const std::string& from, const std::string& to)
{
    std::error_code error;
    std::filesystem::rename(from, to, error);
    if (!error)
        return true;
    // Without options copy_file refuses a target that already exists, so the copy never replaces a
    // file. A source that cannot be removed afterwards still counts as moved.
    if (!std::filesystem::copy_file(from, to, error) || error)
        return false;
    std::filesystem::remove(from, error);
    return true;
}

// Cuts the extension of the file name only: "videoencoder/a.wmv" becomes "videoencoder/a", while
// "x.y/a" is returned whole because its last dot stands before the last slash.
std::string WmvCaptureWithoutExtension(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path;
    return path.substr(0, dot);
}

} // namespace

// Clearing the lowest bit rounds odd sizes down, 1281 to 1280; a size of 1 becomes 0, which
// Initialize refuses.
WmvCapture::WmvCapture(const Settings& settings)
    : Capture(settings), mOutputName("Video"), mRenderWidth(0), mRenderHeight(0),
      // The encoder takes even sizes only.
      mVideoWidth(settings.width & ~1), mVideoHeight(settings.height & ~1), mFrameCounter(0)
{
}

// Completes a recording that is still open. During destruction virtual calls stop at this class,
// so a derived class's GetDesktop, Now or FindFile takes part only if Finish was called earlier.
WmvCapture::~WmvCapture() { FinishRecording(); }

void WmvCapture::Install()
{
    Capture::SetFactory([](const Settings& settings) -> Capture* { return new WmvCapture(settings); });
}

bool WmvCapture::GetRenderSize(int32_t& width, int32_t& height)
{
    Renderer* renderer = Renderer::GetCurrent();
    if (renderer == nullptr)
        return false;
    width = renderer->GetWidth();
    height = renderer->GetHeight();
    return true;
}

// The destination must hold width * height * 3 bytes. Without a renderer nothing is written, so
// the slot keeps its zeros or the picture of the previous group.
void WmvCapture::ReadFrame(uint8_t* destination, int32_t width, int32_t height)
{
    if (Renderer* renderer = Renderer::GetCurrent())
        renderer->GetFrameBuffer(destination, 0, 0, width, height);
}

bool WmvCapture::GetVideoFiles(String& intro, String& outro, String& music, String& outputName)
{
    System* system = GetSystem();
    Application* application = system != nullptr ? system->GetApplication() : nullptr;
    AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr;
    return config != nullptr && config->GetVideoFiles(intro, outro, music, outputName);
}

// Load hands over an array that is freed here, on the failure path too, where it may be null and
// delete[] does nothing. A file of zero bytes counts as a failure.
bool WmvCapture::LoadFile(const String& path, std::vector<uint8_t>& bytes)
{
    System* system = GetSystem();
    FileIO* files = system != nullptr ? system->GetFileAccess() : nullptr;
    uint8_t* buffer = nullptr;
    int32_t size = 0;
    if (files == nullptr || !files->Load(path, buffer, size) || buffer == nullptr || size <= 0) {
        delete[] buffer;
        return false;
    }
    bytes.assign(buffer, buffer + size);
    delete[] buffer;
    return true;
}

bool WmvCapture::FindFile(const String& path, std::string& found, bool& scrambled)
{
    System* system = GetSystem();
    FileIO* files = system != nullptr ? system->GetFileAccess() : nullptr;
    String full;
    if (files == nullptr || !files->FindFile(path, full, scrambled))
        return false;
    found = full.GetText();
    return true;
}

std::string WmvCapture::GetDesktop() { return UserFolders::GetDesktop(); }

std::time_t WmvCapture::Now() { return std::time(nullptr); }

// tm_year counts from 1900 and tm_mon from 0, hence the two additions: time 0 gives
// "1970-1-1-0-0".
std::string WmvCapture::DateText(std::time_t time)
{
    std::tm utc = {};
    gmtime_r(&time, &utc);
    char text[64];
    std::snprintf(text, sizeof(text), "%d-%d-%d-%d-%d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                  utc.tm_min);
    return text;
}

// Numbering starts at 2 because the bare name is the first: with that and the "-2" form both
// taken, the result ends in "-3.wmv". An empty desktop gives a path relative to the working
// folder, an empty exists function skips the test, and the bound on number ends the search in any
// case.
std::string WmvCapture::FinalPath(const std::string& desktop, const std::string& name, const std::string& dateText,
                                  const std::function<bool(const std::string&)>& exists)
{
    std::string folder = desktop;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    const std::string stem = folder + name + "-" + dateText;
    std::string path = stem + ".wmv";
    for (int32_t number = 2; exists && exists(path) && number < 10000; ++number)
        path = stem + "-" + std::to_string(number) + ".wmv";
    return path;
}

bool WmvCapture::Initialize()
{
    String intro, outro, music, outputName;
    if (!GetVideoFiles(intro, outro, music, outputName)) {
        LogError("WmvCapture: the edition configures no video");
        return false;
    }
    // An earlier recording must be completed first, since the new one writes to the same main.wmv
    // and replaces the encoder and buffers.
    FinishRecording();
    mIntro = intro;
    mOutro = outro;
    mMusic = music;
    mOutputName = outputName;
    // A power of two shares no bit with the number below it: 8 & 7 is 0 and passes, 6 & 5 is 4 and
    // is refused. Blend divides by shifting, which gives an average only for such counts.
    const int32_t n = GetSubFrames();
    if (n > kWmvCaptureMaxSubFrames || (n & (n - 1)) != 0) {
        LogError("WmvCapture: %d sub-frames cannot be blended", n);
        return false;
    }
    if (!GetRenderSize(mRenderWidth, mRenderHeight) || mRenderWidth <= 0 || mRenderHeight <= 0 ||
        mRenderWidth > 8192 || mRenderHeight > 8192 || mVideoWidth <= 0 || mVideoHeight <= 0) {
        LogError("WmvCapture: no usable frame size (%dx%d into %dx%d)", mRenderWidth, mRenderHeight, mVideoWidth,
                 mVideoHeight);
        return false;
    }
    mFrameCounter = 0;
    const size_t renderBytes = static_cast<size_t>(mRenderWidth) * static_cast<size_t>(mRenderHeight) * 3;
    mFrames.assign(static_cast<size_t>(n), std::vector<uint8_t>(renderBytes, 0));
    mBlend.assign(renderBytes, 0);
    // Zeroed here and not again per frame: ConvertInto writes picture rows only, so the rows of
    // the bars stay black from this fill.
    mOutput.assign(static_cast<size_t>(mVideoWidth) * static_cast<size_t>(mVideoHeight) * 3, 0);
    mMusicBytes.clear();
    if (!LoadFile(String(kClipFolder) + music, mMusicBytes)) {
        LogError("WmvCapture: could not load the music '%s'", music.GetText());
        FreeBuffers();
        return false;
    }
    mEncoder = std::make_unique<WmfMixedEncoder>();
    // The encoder gets a raw pointer into mMusicBytes, so that vector must not be resized or freed
    // while the encoder exists; hence the encoder is reset before FreeBuffers, here and in
    // FinishRecording.
    mEncoder->SetAudioSource(mMusicBytes.data(), static_cast<int64_t>(mMusicBytes.size()));
    mEncoder->SetSize(mVideoWidth, mVideoHeight, GetSettings().bitRate * 1000, mRenderWidth, mRenderHeight);
    mEncoder->SetHighQuality(GetSettings().highQuality);
    mEncoder->SetOutputFile(Work("main.wmv"));
    if (!mEncoder->Open()) {
        mEncoder.reset();
        FreeBuffers();
        return false;
    }
    return true;
}

// Each frame must be at least as long as the first, whose size bounds the loop; a shorter one
// would be read past its end.
void WmvCapture::Blend(const std::vector<std::vector<uint8_t>>& frames, std::vector<uint8_t>& out)
{
    if (frames.empty())
        return;
    int32_t shift = 0;
    while ((static_cast<size_t>(1) << shift) < frames.size())
        ++shift;
    const size_t bytes = std::min(out.size(), frames[0].size());
    for (size_t i = 0; i < bytes; ++i) {
        uint32_t sum = 0;
        for (const std::vector<uint8_t>& frame : frames)
            sum += frame[i];
        // Four sub-frames with 10, 20, 30 and 41 sum to 101, and 101 >> 2 is 25; the remainder is
        // dropped.
        out[i] = static_cast<uint8_t>(sum >> shift);
    }
}

// Fills the full width of the target. Unused rows can only lie above and below the picture and are
// not written, so the caller must have cleared them beforehand.
void WmvCapture::ConvertInto(const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight, uint8_t* target,
                             int32_t targetWidth, int32_t targetHeight)
{
    if (source == nullptr || target == nullptr || sourceWidth <= 0 || sourceHeight <= 0 || targetWidth <= 0 ||
        targetHeight <= 0)
        return;
    if (sourceWidth == targetWidth && sourceHeight == targetHeight) {
        const size_t pixels = static_cast<size_t>(sourceWidth) * static_cast<size_t>(sourceHeight);
        for (size_t p = 0; p < pixels; ++p) {
            target[p * 3 + 0] = source[p * 3 + 2];
            target[p * 3 + 1] = source[p * 3 + 1];
            target[p * 3 + 2] = source[p * 3 + 0];
        }
        return;
    }
    const double sourceAspect = static_cast<double>(sourceWidth) / static_cast<double>(sourceHeight);
    const double targetAspect = static_cast<double>(targetWidth) / static_cast<double>(targetHeight);
    int32_t rows = targetHeight;
    int32_t top = 0;
    double rowStep = static_cast<double>(sourceHeight) / static_cast<double>(targetHeight);
    // A source wider in shape than the target keeps its proportions by using fewer rows: 1600x800
    // into 1280x720 gives 640 rows, 40 empty ones above, and a step of 1.25 source rows. Other
    // sources use all target rows.
    if (sourceAspect > targetAspect) {
        rows = static_cast<int32_t>(static_cast<double>(targetWidth) / sourceAspect);
        if (rows <= 0)
            return;
        top = (targetHeight - rows) / 2;
        rowStep = static_cast<double>(sourceHeight) / static_cast<double>(rows);
    }
    const double columnStep = static_cast<double>(sourceWidth) / static_cast<double>(targetWidth);
    for (int32_t i = 0; i < rows; ++i) {
        // Truncation picks the row: with a step of 1.25, row 100 reads source row 125. The min
        // keeps a rounding error from reading past the last row.
        const int32_t sourceRow = std::min(static_cast<int32_t>(i * rowStep), sourceHeight - 1);
        const uint8_t* sourceLine = source + static_cast<size_t>(sourceRow) * sourceWidth * 3;
        uint8_t* targetLine = target + static_cast<size_t>(top + i) * targetWidth * 3;
        for (int32_t j = 0; j < targetWidth; ++j) {
            const int32_t sourceColumn = std::min(static_cast<int32_t>(j * columnStep), sourceWidth - 1);
            const uint8_t* pixel = sourceLine + static_cast<size_t>(sourceColumn) * 3;
            targetLine[j * 3 + 0] = pixel[2];
            targetLine[j * 3 + 1] = pixel[1];
            targetLine[j * 3 + 2] = pixel[0];
        }
    }
}

// With four sub-frames, calls 0 to 3 fill slots 0 to 3 and the last of them emits a video frame.
// Ten calls emit two frames; the two pictures left over are not written. Outside a recording the
// call does nothing.
void WmvCapture::CaptureFrame()
{
    if (!mEncoder || mFrames.empty())
        return;
    const int32_t n = static_cast<int32_t>(mFrames.size());
    ReadFrame(mFrames[static_cast<size_t>(mFrameCounter % n)].data(), mRenderWidth, mRenderHeight);
    if (mFrameCounter % n == n - 1) {
        Blend(mFrames, mBlend);
        ConvertInto(mBlend.data(), mRenderWidth, mRenderHeight, mOutput.data(), mVideoWidth, mVideoHeight);
        mEncoder->WriteFrame(mOutput.data());
    }
    ++mFrameCounter;
}

bool WmvCapture::Finish() { return FinishRecording(); }

void WmvCapture::FreeBuffers()
{
    mFrames.clear();
    mBlend.clear();
    mOutput.clear();
    mMusicBytes.clear();
    mMusicBytes.shrink_to_fit();
}

bool WmvCapture::Recode(const String& clip, const std::string& temp)
{
    std::string found;
    bool scrambled = false;
    if (!FindFile(String(kClipFolder) + clip, found, scrambled))
        return false;
    std::string input = found;
    bool wroteCopy = false;
    if (scrambled) {
        // The recoder reads plain files: a scrambled clip is read through the
        // file access and written out plain first.
        std::vector<uint8_t> bytes;
        if (!LoadFile(String(kClipFolder) + clip, bytes)) {
            LogError("Capture::Finish(): Failed to read the intro file");
            return false;
        }
        input = Work("rtmp.wmv");
        // The stream lives only in this block, so the copy is flushed and closed before Recompress
        // opens it.
        std::ofstream out(input, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            LogError("Capture::Finish(): Failed to save buffer to disk");
            return false;
        }
        wroteCopy = true;
    }
    const bool recoded = WmvRecompressor::Recompress(input, temp, "Windows Media Video V7",
                                                     GetSettings().bitRate * 1000, mVideoWidth, mVideoHeight, 30, 100,
                                                     8);
    // Only the plain copy made above may go; otherwise input is the edition's own clip.
    if (wroteCopy)
        WmvCaptureDelete(input);
    if (!recoded)
        LogError("Capture::Recode failed");
    return recoded;
}

bool WmvCapture::JoinClip(const String& clip, bool intro, const std::string& raceVideo, const std::string& output)
{
    std::string found;
    bool scrambled = false;
    // A clip that is not found still needs a name for its temporary file; Recode then repeats the
    // search and returns false.
    if (!FindFile(String(kClipFolder) + clip, found, scrambled))
        found = std::string(kClipFolder) + clip.GetText();
    const std::string temp = WmvCaptureWithoutExtension(found) + "_tmp.wmv";
    // The recoded clip goes to the work folder: the clip's own folder may be
    // read-only content.
    const std::string recoded = Work(std::filesystem::path(temp).filename().string().c_str());
    if (!Recode(clip, recoded)) {
        // A recoding that stopped half way leaves its output behind, tens of
        // megabytes that nothing would ever read.
        WmvCaptureDelete(recoded);
        return false;
    }
    // A file that cannot be opened yields no bytes and fails like an empty one. The appender gets
    // a pointer into bytes, so the vector must outlive Run.
    std::ifstream in(recoded, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        LogError(intro ? "Capture::Finish(): failed to load recoded intro file."
                       : "Capture::Finish(): failed to load recoded outro file.");
        WmvCaptureDelete(recoded);
        return false;
    }
    VideoAppender appender;
    if (intro) {
        appender.AddInputMemory(bytes.data(), static_cast<int64_t>(bytes.size()));
        appender.AddInputFile(raceVideo);
    } else {
        appender.AddInputFile(raceVideo);
        appender.AddInputMemory(bytes.data(), static_cast<int64_t>(bytes.size()));
    }
    appender.SetOutput(output);
    const bool joined = appender.Run();
    WmvCaptureDelete(recoded);
    if (!joined) {
        LogError(intro ? "Capture::Finish: Failed to append the intro video."
                       : "Capture::Finish(): Failed to append the outro video.");
        // A half-written output is no video.
        WmvCaptureDelete(output);
    }
    return joined;
}

bool WmvCapture::FinishRecording()
{
    LogInfo("Capture::Finish");
    mFinalPath.clear();
    if (!mEncoder) {
        FreeBuffers();
        return false;
    }
    // The file must be completed before it is joined or moved, and the encoder must be gone before
    // FreeBuffers drops the music it points to.
    const bool closed = mEncoder->Close();
    mEncoder.reset();
    FreeBuffers();
    const std::string desktop = GetDesktop();
    // A desktop folder is not made for every account: without it the joined
    // video could not be written and the race video would stay in the work
    // folder, where the next recording overwrites it.
    std::error_code folderError;
    if (!desktop.empty() && !std::filesystem::is_directory(desktop, folderError)) {
        folderError.clear();
        if (!std::filesystem::create_directories(desktop, folderError) || folderError)
            LogError("WmvCapture: could not make the folder '%s'", desktop.c_str());
    }
    const std::string finalPath = FinalPath(desktop, mOutputName.GetText(), DateText(Now()), &WmvCaptureFileExists);
    const bool plain = GetSettings().highQuality;
    const bool withIntro = !plain && !mIntro.IsEmpty();
    const bool withOutro = !plain && !mOutro.IsEmpty();
    // The race video so far: main.wmv, then the joined intro and race.
    std::string current = Work("main.wmv");
    // A failed Close does not end the run: the intro is still tried and the video still goes to
    // the final path, but the outro is skipped.
    bool result = closed;
    if (withIntro) {
        // With both clips the chain is main.wmv, tmp.wmv, final path; with the intro alone the
        // join writes straight to the final path. The earlier link is deleted only after its join
        // succeeded, so a failure leaves current on the video before it.
        const std::string target = withOutro ? Work("tmp.wmv") : finalPath;
        if (JoinClip(mIntro, true, current, target)) {
            WmvCaptureDelete(current);
            current = target;
        } else {
            result = false;
        }
    }
    if (withOutro && result) {
        if (JoinClip(mOutro, false, current, finalPath)) {
            WmvCaptureDelete(current);
            current = finalPath;
        } else {
            result = false;
        }
    }
    // Whatever could not be joined, the race video is kept at the final path
    // instead of waiting in the work folder for the next recording to
    // overwrite it.
    if (current != finalPath && !WmvCaptureMove(current, finalPath)) {
        LogError("WmvCapture: could not move the video to '%s'", finalPath.c_str());
        return false;
    }
    mFinalPath = finalPath;
    LogInfo("WmvCapture: the race video is '%s'", finalPath.c_str());
    return result;
}

} // namespace Ro3
