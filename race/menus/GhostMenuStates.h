#pragma once
// The ghost menus over the base: the single menu, whose ghost is watched at
// once (over the start menu), and the list menus of up to five ghosts (for a
// video and for a replay).
#include "race/menus/StateGhost.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class RaceDataBase;

class StateGhostSingle : public StateGhost {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void OpenGhostDialog() override;
    void FocusDefault() override;
    bool ShowTrainingGhost() override;
    // Outside training Watch shows the server's ghost of the race's type,
    // whatever the source shown: it is offered only when the server has one.
    void RefreshSource() override;
    int32_t GetWatchedGhostType() const override;
    void OnGuiEvent(GuiElement* element) override;
    void OnGhostLoaded(RaceDataBase* record) override;
};

// The single menu over the race's start menu.
class StateGhostStartMenu : public StateGhostSingle {
    RO3_DECLARE_RTTI
};

class StateGhostMulti : public StateGhost {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t MAX_GHOSTS = 5;

    void OnActivation(StateMachineState* previous) override;
    void OpenGhostDialog() override;
    void FocusDefault() override;
    bool ShowTrainingGhost() override;
    bool ShowSavedRace() override;
    void ShowSearchMode() override;
    void OnGuiEvent(GuiElement* element) override;
    void OnGhostLoaded(RaceDataBase* record) override;

    virtual String GetGhostDialogName() const = 0;
    // An empty message means the ghost was added.
    virtual void AddProfileGhost(std::wstring& message);
    virtual bool GetTrainingGhostText(std::wstring& message, String& text);
    virtual void Refresh();
    virtual void OnAdd();
    virtual void OnRemove(int32_t /*index*/) {}
    virtual void OnFocus(int32_t /*index*/) {}
    virtual void AddLocalGhost(int32_t sourceType);
    virtual void CheckGhostText(std::wstring& message, const String& text);
    virtual bool AddGhost(RaceDataBase* record);
    virtual void AddSelectedSavedRace(std::wstring& message);
    virtual bool IsGhostPresent(RaceDataBase* record) = 0;
    virtual int32_t GetGhostCount() = 0;

protected:
    void ShowGhostMessage(const char* key);
};

class StateGhostVideoMenu : public StateGhostMulti {
    RO3_DECLARE_RTTI
public:
    String GetGhostDialogName() const override { return "race_videomenu_ghosts"; }
    void Refresh() override;
    void OnRemove(int32_t index) override;
    void OnFocus(int32_t index) override;
    // The same player, race-data type and final time as a held record.
    bool IsGhostPresent(RaceDataBase* record) override;
    int32_t GetGhostCount() override;
    virtual void AddGhosts(const Array<Ptr<RaceDataBase>>& records);
    virtual void FocusSelectedGhost();
    // One row of the dialog per run of the video ("focus#" to follow it,
    // "run#" with the player's name and final time, "remove#"), the rows
    // without a run hidden.
    void ShowGhostRows();
    static constexpr const char* kFocusGroup = "videofocus";
};

class StateGhostReplay : public StateGhostMulti {
    RO3_DECLARE_RTTI
public:
    String GetGhostDialogName() const override { return "race_replayghosts"; }
    // Every existing record counts as present; the online replay menu asks the real question.
    bool IsGhostPresent(RaceDataBase* record) override { return record != nullptr; }
    int32_t GetGhostCount() override;
};

} // namespace Ro3
