#pragma once
// The lobby of an online match: the match's time-out counting down, the
// players' states from the server's pushes, the player's match statistics,
// and the "ready" and "refuse" answers, which go out through the match states.
#include "core/objects/Ptr.h"
#include "modestates/ModeStateBase.h"

namespace Ro3 {

class RaceMatchRecord;
class RaceModeBase;

class StateLobby : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    StateLobby();

    void OnActivation(StateMachineState* previous) override;
    void Update(double frameTime) override;
    bool HandleEvent(Event* event) override;
    void OnGuiEvent(GuiElement* element) override;

    virtual RaceModeBase* GetMode() const;
    virtual bool OpenLobbyDialog();
    virtual void ShowStatistics();
    virtual void OnLobbyShown() {}

    RaceMatchRecord* GetMatchRecord() const;
    double GetTimeout() const { return mTimeout; }
    // "mm:ss" of whole minutes and the seconds left over.
    static std::wstring FormatTimeout(double seconds);

private:
    double mTimeout;
    Ptr<Object> mMatch;
};

} // namespace Ro3
