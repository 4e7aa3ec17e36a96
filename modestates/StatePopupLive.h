#pragma once
// The popup state of the game's common mode: popups that arrive together
// (achievements earned in one frame) wait in a queue and are shown one after
// the other, each for its own 5-second turn, instead of all at once.
#include "modestates/CommonStates.h"

#include <list>
#include <string>

namespace Ro3 {

struct PopupEntry {
    std::wstring header;
    std::wstring line1;
    std::wstring line2;
    String image;
    String dialogName;
};

class StatePopupLive : public StatePopup {
    RO3_DECLARE_RTTI
public:
    StatePopupLive();

    void OnActivation(StateMachineState* previous) override;
    void Update(double frameTime) override;

    // Appends a copy at the tail of the queue; the caller then has the common
    // mode put this state on its stack.
    virtual void AddPopup(PopupEntry entry);

    const std::list<PopupEntry>& GetQueue() const { return mQueue; }
    double GetDisplayTimer() const { return mDisplayTimer; }

private:
    std::list<PopupEntry> mQueue;
    double mDisplayTimer;
};

} // namespace Ro3
