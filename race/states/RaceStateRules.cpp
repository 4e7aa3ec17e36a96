#include "race/states/RaceStateRules.h"

#include "app/application/Application.h"
#include "app/application/CommonModeAccess.h"
#include "app/application/KeyEventFields.h"
#include "app/modes/Mode.h"
#include "app/system/KeyNames.h"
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
    if (IsBoundKey(key, cameraKey))
        return ReplayKey::NextCamera;
    if (IsBoundKey(key, racerKey))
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

bool IsBoundKey(const KeyEventFields& key, int32_t code)
{
    if (code < 0 || key.device != 0)
        return false;
    // Backspace, Tab, Return and Escape bring a control character, but their
    // binding code is the engine's key code.
    const bool character = key.value >= L' ' && key.value != 0x7F;
    // Engine key codes and characters share small numbers (Backspace's code
    // is the code of ' '): a key code is met only under its mark.
    const int32_t binding = character ? static_cast<int32_t>(key.value) : (key.key | kBoundEngineKey);
    if (binding == code)
        return true;
    // A letter is bound by its capital, as the key table knows the key; the
    // press of an unshifted key brings the small letter.
    return character && std::towupper(static_cast<wint_t>(key.value)) == std::towupper(static_cast<wint_t>(code));
}

int32_t KeyEventCodeOfBinding(int32_t binding, System* system)
{
    // Keyboard keys only: a binding of another device, or none, is no key here.
    if (system == nullptr || binding <= 0 || binding > 0xFF)
        return -1;
    const wchar_t character = system->ScanCodeToChar(binding);
    if (character > L' ' && character != 0x7F)
        return static_cast<int32_t>(std::towupper(static_cast<wint_t>(character)));
    if (character == L' ')
        return L' ';
    const int32_t key = system->ScanCodeToKey(binding);
    return key >= 0 && key != kKeyCharacter ? (key | kBoundEngineKey) : -1;
}

} // namespace Ro3
