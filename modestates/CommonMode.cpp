/*
 * Swaps the engine's popup state for the queued one, in both factory and accessor, so inherited
 * popup calls reach the same object as QueuePopup.
 */
#include "modestates/CommonMode.h"

#include "app/modes/StateManager.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(CommonMode, "CommonMode", CommonModeBase);

StatePopup* CommonMode::CreatePopup() { return new StatePopupLive(); }

StatePopupLive* CommonMode::GetStatePopupLive()
{
    StateManager* manager = GetStateManager();
    return manager != nullptr ? dynamic_cast<StatePopupLive*>(manager->FindState(StatePopupLive::TYPE)) : nullptr;
}

StatePopup* CommonMode::GetPopup() { return GetStatePopupLive(); }

void CommonMode::QueuePopup(const PopupEntry& entry)
{
    StatePopupLive* popup = GetStatePopupLive();
    if (popup == nullptr)
        return;
    popup->AddPopup(entry);
    // Pushed only when not yet active; entries added meanwhile join its queue.
    if (!IsStateActive(popup))
        PushState(popup);
}

} // namespace Ro3
