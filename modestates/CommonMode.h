#pragma once
// The game's common mode: the engine's common mode with the queued popup state.
#include "modestates/CommonModeBase.h"
#include "modestates/StatePopupLive.h"

namespace Ro3 {

class CommonMode : public CommonModeBase {
    RO3_DECLARE_RTTI
public:
    StatePopup* CreatePopup() override;
    StatePopup* GetPopup() override;
    virtual StatePopupLive* GetStatePopupLive();
    // Queues the popup and puts the popup state on the stack when it is not.
    virtual void QueuePopup(const PopupEntry& entry);
};

} // namespace Ro3
