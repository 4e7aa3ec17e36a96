#include "modestates/StatePopupLive.h"

#include <utility>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StatePopupLive, "StatePopupLive", StatePopup);

StatePopupLive::StatePopupLive() : mDisplayTimer(0.0) {}

void StatePopupLive::OnActivation(StateMachineState* previous)
{
    // The base activation shows a pending popup at once.
    StatePopup::OnActivation(previous);
}

void StatePopupLive::AddPopup(PopupEntry entry) { mQueue.push_back(std::move(entry)); }

void StatePopupLive::Update(double frameTime)
{
    if (HasPending())
        ShowPending();
    if (mDisplayTimer > 0.0) {
        mDisplayTimer -= frameTime;
        if (mDisplayTimer <= 0.0) {
            mDisplayTimer = 0.0;
            // The head's turn is over.
            if (!mQueue.empty())
                mQueue.pop_front();
        }
    }
    if (mDisplayTimer <= 0.0 && !mQueue.empty()) {
        const PopupEntry& head = mQueue.front();
        SetPending(head.header, head.line1, head.line2);
        SetPendingImage(head.image);
        SetDialogName(head.dialogName.IsEmpty() ? String("common_popup") : head.dialogName);
        // An entry with no text at all still takes its turn, so the queue moves on.
        mDisplayTimer = kPopupSeconds - frameTime;
    }
    // Shows the entry taken above in this frame, ages and closes the shown
    // popups, and pops this state once nothing is shown.
    StatePopup::Update(frameTime);
}

} // namespace Ro3
