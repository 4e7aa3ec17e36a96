#pragma once
// The menu of a video race: the runs shown are chosen in the ghost sub-menu
// (up to five), the camera and the video size and bit rate in the options
// sub-menu, and then they are watched or recorded. Which runs made the last
// video is kept in the player's profile; a menu opened without runs fetches
// them again (the player's own training runs from the local profiles, the
// others from the game server), and leaving the menu stores the list anew.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "modestates/ModeStateHelp.h"
#include "race/records/RaceDataBase.h"
#include "race/video/VideoPresets.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ro3 {

class GuiDialog;
class RaceModeBase;
class StateGhostVideoMenu;

class StateVideoMenu : public ModeStateHelp {
    RO3_DECLARE_RTTI
public:
    // One run of a video as the profile lists it.
    struct VideoGhost {
        std::wstring name;
        int32_t dataType = 0;
        int32_t finalTime = 0;
    };
    enum SubMenu : int32_t { SUB_NONE = 0, SUB_GHOSTS = 1, SUB_OPTIONS = 2 };

    StateVideoMenu();
    ~StateVideoMenu() override;

    void OnActivation(StateMachineState* previous) override;
    void OnDeactivation(StateMachineState* next) override;
    void OnResume(StateMachineState* popped) override;
    void OnGuiEvent(GuiElement* element) override;

    virtual RaceModeBase* GetMode() const;
    // "ghosts" marked while the ghost menu is on top; "watch" and "record"
    // only with at least one run.
    virtual void UpdateButtons();
    virtual bool HasGhostByNameAndType(const std::wstring& name, int32_t dataType);
    virtual bool HasGhost(const std::wstring& name, int32_t dataType, int32_t finalTime);
    virtual bool HasGhostRecord(RaceDataBase* record);
    // The loaded runs, and the stored entries none of them matches.
    virtual void SyncGhostList();
    virtual void OpenVideoMenuDialog();
    virtual void RefreshGhostMenu();
    // True when a fetch from the game server was pushed.
    virtual bool FetchVideoGhosts();
    // The training run of every local profile of that name.
    virtual void AddProfileGhostByName(const std::wstring& name);
    virtual void OpenSubMenu(int32_t index);
    virtual void CloseSubMenu(int32_t index);
    virtual bool IsGhostMenuOnTop() const;
    virtual void PushGhostMenu();
    virtual bool PopGhostMenu();
    virtual StateGhostVideoMenu* GetGhostMenu() const;
    virtual void OpenOptions();
    virtual void OnOptionsGuiEvent(GuiElement* element);
    virtual void SaveVideoGhosts();
    virtual int32_t GetMaxBitrate() const { return VideoPresets::kMaxBitrate; }
    virtual int32_t GetMinBitrate() const { return VideoPresets::kMinBitrate; }
    virtual int32_t GetMaxVideoGhosts() const { return 5; }

    // The player's name a run carries; empty without one.
    static std::wstring GetRecordPlayerName(RaceDataBase* record);

    bool IsFetching() const { return mFetching; }
    int32_t GetOpenSubMenu() const { return mSubMenu; }
    const std::vector<VideoGhost>& GetStoredGhosts() const { return mStoredGhosts; }
    const std::vector<VideoGhost>& GetMissingGhosts() const { return mMissingGhosts; }
    // The presets of the options page while it is or was open; null before.
    const VideoPresets* GetPresets() const { return mPresets.get(); }
    GuiDialog* GetOptionsDialog() const { return mOptionsDialog; }

private:
    // The options page shows the choice; the profile stores it.
    void ShowChoice(const VideoPresets::Choice& choice, bool showBitrate, int32_t shownBitrate);
    void StoreChoice(int32_t width, int32_t height, int32_t bitrate);

    std::vector<VideoGhost> mStoredGhosts;
    std::vector<VideoGhost> mMissingGhosts;
    Array<Ptr<RaceDataBase>> mLoadedRecords;
    bool mFetching;
    String mSubMenuButton;
    int32_t mSubMenu;
    GuiDialog* mOptionsDialog;
    std::unique_ptr<VideoPresets> mPresets;
};

} // namespace Ro3
