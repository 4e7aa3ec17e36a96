/*
 * Keeps a race list and a replay list of cameras plus a default free camera, and one index,
 * mActiveCamera, that says which is chosen. Selection by stepping or by type name ends in
 * SetCamera, which activates the camera and stores its type name in the profile;
 * RestoreCameraChoice reads that name back. Since GetCameraList switches lists with the replay
 * flag and race type, the same index can mean a different camera afterwards.
 */
#include "race/base/RaceModeBase.h"

#include "app/application/ProfileAccess.h"
#include "app/system/System.h"
#include "app/text/StringTable.h"
#include "profile/store/Profile.h"
#include "race/base/RaceActiveProfile.h"
#include "scene/Camera.h"
#include "scene/cameras/FreeCamera.h"
#include "scene/cameras/SplineCamera.h"

namespace Ro3 {

// The game's race mode makes the cameras of its track and hands them to SetCameras.
void RaceModeBase::InitCameras() { SetCameras(nullptr, Array<Ptr<Camera>>(), Array<Ptr<Camera>>()); }

void RaceModeBase::SetCameras(Camera* defaultFree, const Array<Ptr<Camera>>& raceCameras,
                              const Array<Ptr<Camera>>& replayCameras)
{
    mActiveCamera = -1;
    mRaceCameras.SetQuantity(0);
    mReplayCameras.SetQuantity(0);
    // Null keeps the default free camera of an earlier call; a plain one is made only when there
    // is none yet.
    if (defaultFree != nullptr)
        mDefaultFreeCamera = defaultFree;
    if (!mDefaultFreeCamera) {
        FreeCamera* plain = new FreeCamera(45.0f, 0.25f, 1000.0f);
        mDefaultFreeCamera = plain;
    }
    // The default free camera flies through the terrain; the replay list's own
    // free camera keeps its collision.
    if (FreeCamera* free = dynamic_cast<FreeCamera*>(mDefaultFreeCamera.Get()))
        free->SetCollision(false);
    for (int32_t i = 0; i < raceCameras.GetQuantity(); ++i)
        mRaceCameras.Append(raceCameras[i]);
    for (int32_t i = 0; i < replayCameras.GetQuantity(); ++i)
        mReplayCameras.Append(replayCameras[i]);
    // Must come last, as it searches the lists just filled. With an empty list SetCamera refuses
    // index 0, so the index stays -1, the default free camera.
    RestoreCameraChoice();
}

Camera* RaceModeBase::GetDefaultFreeCamera() const { return mDefaultFreeCamera.Get(); }

void RaceModeBase::NextCamera()
{
    const int32_t count = GetCameraCount();
    // Wraps at the end: with 3 cameras, index 2 gives 3 % 3 = 0. From the default free camera (-1)
    // stepping does nothing.
    if (count > 0 && mActiveCamera != -1)
        SetCamera((mActiveCamera + 1) % count);
}

void RaceModeBase::PreviousCamera()
{
    const int32_t count = GetCameraCount();
    // Adding count keeps the operand non-negative: with 3 cameras, index 0 gives 2 % 3 = 2.
    // Without it the result would be -1, which selects the default free camera.
    if (count > 0 && mActiveCamera != -1)
        SetCamera((mActiveCamera + count - 1) % count);
}

void RaceModeBase::SetCamera(int32_t index)
{
    Array<Ptr<Camera>>& cameras = GetCameraList();
    if (index < -1 || index >= cameras.GetQuantity())
        return;
    // Read before mActiveCamera changes, or the old camera's frame could not be handed on below.
    Camera* previous = GetActiveCamera();
    for (int32_t i = 0; i < cameras.GetQuantity(); ++i)
        if (cameras[i])
            cameras[i]->SetActive(false);
    mActiveCamera = index;
    Camera* active = index < 0 ? mDefaultFreeCamera.Get() : cameras[index].Get();
    if (active == nullptr)
        return;
    active->SetActive(true);
    SaveCameraChoice();
    if (!active->IsDerived(SplineCamera::TYPE))
        active->Reset();
    // Runs after Reset, so that the reset cannot undo the frame taken over.
    if (active->IsDerived(FreeCamera::TYPE) && previous != nullptr && previous != active)
        active->SetFrame(previous->GetLocation(), previous->GetLocal().GetMatrix());
}

Camera* RaceModeBase::GetActiveCamera()
{
    if (mActiveCamera == -1)
        return mDefaultFreeCamera.Get();
    // An index kept from a longer list may lie beyond the current one.
    if (mActiveCamera < 0 || mActiveCamera >= GetCameraCount())
        return nullptr;
    return GetCameraList()[mActiveCamera].Get();
}

// The qualified call bypasses a derived mode's override of GetActiveCamera.
Camera* RaceModeBase::GetChosenCamera() { return RaceModeBase::GetActiveCamera(); }

std::wstring RaceModeBase::GetCameraDialogText()
{
    Camera* camera = GetChosenCamera();
    if (camera == nullptr)
        return std::wstring();
    const String key = String("dialog_camera_") + camera->GetTypeName();
    std::wstring text;
    System* system = GetSystem();
    StringTable* strings = system != nullptr ? system->GetStringTable() : nullptr;
    if (strings == nullptr || !strings->GetString(text, key))
        return std::wstring();
    return text;
}

Array<Ptr<Camera>>& RaceModeBase::GetCameraList()
{
    return mReplay || IsRaceType5() ? mReplayCameras : mRaceCameras;
}

bool RaceModeBase::SetCameraByName(const String& name)
{
    Array<Ptr<Camera>>& cameras = GetCameraList();
    for (int32_t i = 0; i < cameras.GetQuantity(); ++i) {
        // The first match wins: if cameras 1 and 2 share a type name, a stored choice of 2 returns
        // as 1.
        if (cameras[i] && cameras[i]->GetTypeName() == name) {
            SetCamera(i);
            return true;
        }
    }
    // This goes through SaveCameraChoice too, so the fallback's name replaces the stored one.
    SetCamera(0);
    return false;
}

void RaceModeBase::SaveCameraChoice()
{
    // At -1 nothing is stored, and the profile keeps the last list camera.
    Camera* camera = mActiveCamera >= 0 ? GetChosenCamera() : nullptr;
    Profile* profile = dynamic_cast<Profile*>(RaceActiveProfile());
    if (camera == nullptr || profile == nullptr)
        return;
    // The same condition as in GetCameraList and RestoreCameraChoice; all three must agree, or a
    // name is looked up in the wrong list.
    if (mReplay || IsRaceType5())
        profile->SetVideoCamera(camera->GetTypeName());
    else
        profile->SetCamera(camera->GetTypeName());
}

void RaceModeBase::RestoreCameraChoice()
{
    Array<Ptr<Camera>>& cameras = GetCameraList();
    for (int32_t i = 0; i < cameras.GetQuantity(); ++i)
        if (cameras[i])
            cameras[i]->Reset();
    Profile* profile = dynamic_cast<Profile*>(RaceActiveProfile());
    String name;
    if (profile != nullptr)
        name = mReplay || IsRaceType5() ? profile->GetVideoCamera() : profile->GetCamera();
    SetCameraByName(name);
}

int32_t RaceModeBase::GetCameraCount() { return GetCameraList().GetQuantity(); }

} // namespace Ro3
