#include "race/states/RaceStateRules.h"

#include "app/application/Application.h"
#include "app/application/CommonModeAccess.h"
#include "app/application/KeyEventFields.h"
#include "app/modes/Mode.h"
#include "app/system/System.h"

#include <cwctype>

namespace Ro3 {

namespace {

const int32_t kReplayKeyEscape = 16;
const int32_t kReplayKeySpace = 39;
const int32_t kReplayKeyPadPlus = 54;
const int32_t kReplayKeyPadMinus = 55;

} // namespace

void SetRaceInputHeld(bool held)
{
    System* system = GetSystem();
    if (system == nullptr)
        return;
    system->ShowCursor(!held);
    Application* application = system->GetApplication();
    if (auto* common = dynamic_cast<CommonModeAccess*>(application != nullptr ? application->GetCommonMode() : nullptr))
        common->SetRacing(held, true);
}

bool IsCountdownImageShown(int32_t index, double remaining)
{
    if (index % 2 == 0)
        return true;
    const int32_t whole = static_cast<int32_t>(remaining);
    return index <= (3 - whole) * 10;
}

ReplayKey ClassifyReplayKey(const KeyEventFields& key, bool shift, int32_t cameraKey, int32_t racerKey)
{
    if (key.device != 0)
        return ReplayKey::None;
    const int32_t binding = (key.value != 0 ? static_cast<int32_t>(key.value) : key.key) + 256 * key.device;
    // A letter is bound by its capital, as the key table knows the key; the
    // press of an unshifted key brings the small letter.
    auto bound = [&key, binding](int32_t control) {
        if (control < 0)
            return false;
        if (binding == control)
            return true;
        return key.value != 0 &&
               std::towupper(static_cast<wint_t>(key.value)) == std::towupper(static_cast<wint_t>(control));
    };
    if (bound(cameraKey))
        return ReplayKey::NextCamera;
    if (bound(racerKey))
        return ReplayKey::Rewind;
    if (key.key == kReplayKeyEscape)
        return ReplayKey::Escape;
    const wchar_t c = key.value;
    if (c == L' ' || key.key == kReplayKeySpace)
        return ReplayKey::PlayPause;
    if (key.key == kReplayKeyPadPlus || c == L'+')
        return ReplayKey::Faster;
    if (key.key == kReplayKeyPadMinus || c == L'-')
        return ReplayKey::Slower;
    if (c == L'R' || c == L'r')
        return ReplayKey::Record;
    if (c == L'F' || c == L'f')
        return ReplayKey::NextRacer;
    if (c == L'N' || c == L'n')
        return ReplayKey::Restart;
    if (shift && c >= L'1' && c <= L'9')
        return ReplayKey::FollowRacer;
    return ReplayKey::None;
}

} // namespace Ro3
