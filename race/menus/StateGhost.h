#pragma once
// The base of the ghost menus: where ghosts come from (a local profile's
// training run, a race saved in the profile, or the server by search mode and
// parameter), cycling through the sources and their choices, and what the
// menu's dialog shows of them.
#include "modestates/ModeStateHelp.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ro3 {

class Profile;
class RaceDataBase;
class RaceModeBase;

class StateGhost : public ModeStateHelp {
    RO3_DECLARE_RTTI
public:
    StateGhost();

    void OnResume(StateMachineState* popped) override;
    void OnGuiEvent(GuiElement* element) override;

    virtual RaceModeBase* GetMode() const;
    virtual bool GetGhostChanged() const { return mGhostChanged; }
    // True: the next start needs a new server game.
    virtual void SetGhostChanged(bool changed) { mGhostChanged = changed; }
    virtual void Prepare();
    virtual void LoadSavedRaces();
    virtual void FillSourceTypes();
    virtual bool IsSourceTypeAllowed(int32_t type) const;
    virtual void OpenGhostDialog() {}
    virtual void FocusDefault() {}
    virtual void ShowSourceType();
    virtual bool ShowTrainingGhost();
    virtual bool ShowSavedRace();
    virtual void ShowSearchMode();
    virtual void CycleSourceType(int32_t step);
    virtual void CycleGhostProfile(int32_t step);
    virtual void CycleSavedRace(int32_t step);
    virtual void CycleSearchMode(int32_t step);
    virtual void RefreshSource();
    virtual void OnGhostLoaded(RaceDataBase* /*record*/) {}
    // The server has no run of the chosen search mode for the ghost type:
    // the player is told so (nobody has raced here, when that is what it
    // means), and a menu that learned nobody has raced offers no server
    // ghost of that type to watch.
    virtual void OnNoRunFound(int32_t ghostMode, int32_t ghostType);
    // The ghost type the menu's server ghosts come from: its source type.
    virtual int32_t GetWatchedGhostType() const { return GetSourceType(); }
    // Whether the server has a run of the watched type to show, as far as
    // the race knows (not asked counts as yes).
    bool HasServerRuns() const;
    // Asks the server once whether anybody has a run of the watched type
    // (its best run), when the race does not know yet and the player is
    // logged in; true when the question went out. Its answer offers or
    // withholds the server's ghosts, and watches nothing.
    bool AskForServerRuns();

    const std::vector<int32_t>& GetSourceTypes() const { return mSourceTypes; }
    const std::vector<String>& GetSavedRaceNames() const { return mSavedRaceNames; }
    void SetDialogPreset(const String& name) { mDialogPreset = name; }
    // The text key of a source type; empty for an unknown type.
    static const char* GetSourceTypeKey(int32_t type);

protected:
    // The profile the training ghost comes from (the active one when "mine").
    Profile* GetTrainingGhostProfile(Profile* active) const;
    // The profile's source type, kept among the allowed ones.
    int32_t GetSourceType() const;

    std::vector<String> mSavedRaceTexts;
    std::vector<String> mSavedRaceNames;
    String mDialogPreset;

private:
    bool mGhostChanged;
    // The ghost type asked for by AskForServerRuns until its answer, else -1.
    int32_t mAskedType = -1;
    std::vector<int32_t> mSourceTypes;
};

} // namespace Ro3
