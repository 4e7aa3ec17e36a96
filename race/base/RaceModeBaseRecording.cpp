/*
 * Records the race to video and keeps the replay speed. StartRecording() creates the recorder or
 * takes up one left by SuspendRecording(), and StopRecording() finishes and deletes it. mRecording
 * tells whether recording is running now, while mRecorder tells whether a video is still
 * unfinished, so the two can differ. The replay speed is an index from -2 to 3 into mSpeedTable,
 * which InitSpeedTable() has to fill before the factors take effect.
 */
#include "race/base/RaceModeBase.h"

#include "app/application/Application.h"
#include "app/application/GuiStackAccess.h"
#include "app/application/ProfileAccess.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "core/system/Log.h"
#include "gui/stack/GuiStack.h"
#include "modestates/HudModeBase.h"
#include "profile/store/Profile.h"
#include "race/base/RaceActiveProfile.h"
#include "race/capture/Capture.h"
#include "race/video/VideoPresets.h"
#include "render/Renderer.h"

#include <cstdio>
#include <cwchar>

namespace Ro3 {

// ---- Recording and replay speed

void RaceModeBase::SetRecordingAllowed(bool allowed) { mRecordingAllowed = allowed; }
bool RaceModeBase::IsRecordingAllowed() const { return mRecordingAllowed; }
bool RaceModeBase::IsRecording() const { return mRecording; }

bool RaceModeBase::StartRecording()
{
    if (!mRecordingAllowed || mRecording)
        return false;
    GuiStack* capture = dynamic_cast<GuiStack*>(mCaptureStack);
    // The dialog is opened only if it is not there yet, and its message alias is set before it
    // opens.
    if (capture != nullptr && capture->FindDialog(String("race_record")) == nullptr) {
        capture->SetTokenAlias(String("message"), String("message_record"));
        capture->OpenDialog(String("race_record"));
    }
    if (HudModeBase* hud = dynamic_cast<HudModeBase*>(mHudMode))
        hud->SetDrawSuppressed(true);
    mRecording = true;
    // A recorder that survived SuspendRecording() is continued, with its settings and sub-frame
    // count unchanged.
    if (mRecorder != nullptr)
        return true;
    mFramesPerStep = 4;
    mRecorder = Capture::Create(GetRecordingSettings());
    if (mRecorder == nullptr) {
        LogError("RaceModeBase::StartRecording(): failed to initialize the recording");
        return false;
    }
    // The sub-frame count is given to the recorder before Initialize().
    mRecorder->SetSubFrames(mFramesPerStep);
    if (!mRecorder->Initialize()) {
        LogError("RaceModeBase::StartRecording(): failed to initialize the recording");
        return false;
    }
    return true;
}

Capture::Settings RaceModeBase::GetRecordingSettings()
{
    Capture::Settings settings;
    Application* application = GetSystemApplication();
    Renderer* renderer = application != nullptr ? application->GetRenderer() : nullptr;
    // High quality takes the renderer's size rather than the screen size and ignores the video
    // settings in the profile.
    if (application != nullptr && application->IsHqVideo() && renderer != nullptr) {
        settings.width = renderer->GetWidth();
        settings.height = renderer->GetHeight();
        settings.bitRate = 6000;
        settings.highQuality = true;
        return settings;
    }
    System* system = GetSystem();
    const int32_t screenWidth = system != nullptr ? system->GetWidth() : 0;
    const int32_t screenHeight = system != nullptr ? system->GetHeight() : 0;
    Profile* profile = dynamic_cast<Profile*>(RaceActiveProfile());
    // Without a profile there are no stored choices, so the full screen size is used; it is 0 by 0
    // if the system is missing too.
    if (profile == nullptr) {
        settings.width = screenWidth;
        settings.height = screenHeight;
        settings.bitRate = 6000;
        return settings;
    }
    // The video is what the video menu's settings show for this profile on
    // this screen. The profile keeps what the player stored: a size this
    // screen cannot hold comes back on a screen that can.
    const int32_t storedWidth = profile->GetVideoResolutionX();
    const int32_t storedHeight = profile->GetVideoResolutionY();
    const int32_t storedBitrate = profile->GetVideoBitrate();
    VideoPresets presets(screenWidth, screenHeight, storedWidth, storedBitrate);
    const VideoPresets::Choice shown = presets.Open(storedWidth, storedHeight, storedBitrate);
    settings.width = shown.width;
    settings.height = shown.height;
    settings.bitRate = shown.bitrate;
    return settings;
}

bool RaceModeBase::StopRecording()
{
    mRecording = false;
    if (HudModeBase* hud = dynamic_cast<HudModeBase*>(mHudMode))
        hud->SetDrawSuppressed(false);
    bool saved = false;
    if (mRecorder != nullptr) {
        // Finish() has to come before the delete, and its result is what the caller gets. Without
        // a recorder the function returns false but still shows the HUD again and resets
        // mFramesPerStep to 1.
        saved = mRecorder->Finish();
        delete mRecorder;
        mRecorder = nullptr;
    }
    mFramesPerStep = 1;
    return saved;
}

void RaceModeBase::SuspendRecording()
{
    // The recorder, the frames per step and the hidden HUD stay as they are, so StartRecording()
    // can go on with the same video. Only StopRecording() ends it.
    mRecording = false;
    if (GuiStack* capture = dynamic_cast<GuiStack*>(mCaptureStack))
        capture->CloseAll();
}

bool RaceModeBase::HasRecorder() const { return mRecorder != nullptr; }

std::wstring RaceModeBase::FormatSpeedLabel(int32_t index, float factor)
{
    wchar_t label[16];
    // From index 0 on the factor is a whole number: 4.0 gives "4x". Below 0 a fraction sign is
    // used, one half for exactly 0.5 and one quarter for anything else.
    if (index >= 0)
        std::swprintf(label, 16, L"%dx", static_cast<int32_t>(factor));
    else
        std::swprintf(label, 16, L"%lcx", static_cast<wint_t>(factor == 0.5f ? 0xBD : 0xBC));
    return label;
}

void RaceModeBase::InitSpeedTable()
{
    // Emptied first, so that a repeated call does not append the speeds twice.
    mSpeedTable.SetQuantity(0);
    for (const float speed : {1.0f, 0.5f, 0.25f, 0.125f})
        mSpeedTable.Append(speed);
    mSpeedIndex = 0;
}

void RaceModeBase::SetSpeedIndex(int32_t index)
{
    // An index out of range is ignored and the current speed stays.
    if (index < GetMinSpeedIndex() || index > GetMaxSpeedIndex())
        return;
    mSpeedIndex = index;
}

int32_t RaceModeBase::GetSpeedIndex() const { return mSpeedIndex; }

// Below 0 the replay runs slower (the table's entries), from 0 on faster (their
// inverses); an index past the table takes its last entry.
float RaceModeBase::GetSpeedFactor() const
{
    const int32_t count = mSpeedTable.GetQuantity();
    if (count == 0)
        return 1.0f;
    // The magnitude picks the entry and the sign picks the direction. Index 2 takes 0.25 and gives
    // 1 / 0.25 = 4; index -1 takes 0.5 and gives 0.5.
    int32_t entry = mSpeedIndex < 0 ? -mSpeedIndex : mSpeedIndex;
    if (entry >= count)
        entry = count - 1;
    return mSpeedIndex < 0 ? mSpeedTable[entry] : 1.0f / mSpeedTable[entry];
}

int32_t RaceModeBase::GetMaxSpeedIndex() const { return 3; }
// Two slow steps, 0.5 and 0.25, are the ones FormatSpeedLabel() has signs for. The upper limit 3
// reaches 1 / 0.125 = 8.
int32_t RaceModeBase::GetMinSpeedIndex() const { return -2; }

} // namespace Ro3
