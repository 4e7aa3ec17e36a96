/*
 * Answers the cameras' questions about input, clocks and options through one replaceable object.
 * Get returns the installed object or a built-in default with constant answers. The listener list
 * belongs to the object, so a listener has to be removed from the same object it was added to.
 */
#include "scene/cameras/CameraInput.h"

#include "core/text/String.h"

#include <algorithm>

namespace Ro3 {

namespace {
CameraInput* sInstalled = nullptr;

CameraInput& DefaultInput()
{
    static CameraInput input;
    return input;
}
} // namespace

CameraInput::~CameraInput()
{
    // An installed object that is destroyed uninstalls itself, so Get falls back to the default
    // instead of a dangling pointer.
    if (sInstalled == this)
        sInstalled = nullptr;
}

CameraInput& CameraInput::Get() { return sInstalled != nullptr ? *sInstalled : DefaultInput(); }

// Affects later calls of Get only: FreeCamera and OrbitCamera keep the object they got at
// construction, so it has to outlive them.
void CameraInput::Install(CameraInput* input) { sInstalled = input; }

int32_t CameraInput::GetKeyHandle(wchar_t character) { return static_cast<int32_t>(character); }

float CameraInput::GetKeyStateByHandle(int32_t /*handle*/) { return 0.0f; }

float CameraInput::GetKeyState(int32_t /*device*/, int32_t /*key*/) { return 0.0f; }

bool CameraInput::IsShiftDown() { return false; }

bool CameraInput::IsControlDown() { return false; }

bool CameraInput::IsDeveloperMode() { return false; }

double CameraInput::GetTime() { return 0.0; }

double CameraInput::GetElapsedTime() { return 0.0; }

Vector2f CameraInput::GetMouseDelta() { return Vector2f(0.0f, 0.0f); }

float CameraInput::GetScreenRatio() { return 4.0f / 3.0f; }

bool CameraInput::GetGameOption(const String& /*name*/) { return false; }

Camera* CameraInput::GetActiveRaceCamera() { return nullptr; }

bool CameraInput::HasInputManager() { return true; }

void CameraInput::AddListener(CameraInputListener* listener)
{
    // Duplicates are dropped, so a listener gets each batch once and one removal is enough.
    if (listener != nullptr && std::find(mListeners.begin(), mListeners.end(), listener) == mListeners.end())
        mListeners.push_back(listener);
}

void CameraInput::RemoveListener(CameraInputListener* listener)
{
    mListeners.erase(std::remove(mListeners.begin(), mListeners.end(), listener), mListeners.end());
}

// A listener added while a batch is handed out is not in the copy and does not get that batch.
void CameraInput::Dispatch(const std::vector<CameraInputEvent>& events)
{
    // A listener may go while the batch is handed out: walk a copy and skip
    // those removed meanwhile.
    const std::vector<CameraInputListener*> listeners = mListeners;
    for (CameraInputListener* listener : listeners)
        if (std::find(mListeners.begin(), mListeners.end(), listener) != mListeners.end())
            listener->OnInputEvents(events);
}

} // namespace Ro3
