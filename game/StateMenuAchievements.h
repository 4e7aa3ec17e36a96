#pragma once
// The game's achievements page: fills the engine page's "achievements"
// dialog with one cell per achievement track of the edition (the player's
// tournament level on it), one per collectible (medal for the level reached
// and the player's value) and one per triggered achievement (its icon, greyed
// until reached, and a count), and shows the detail of the cell the player
// selects. Cells are numbered by their order in the dialog, not by their ids.
#include "menu/VideoHelpStates.h"
#include "profile/config/ConfigRecords.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ro3 {

class AchievementManager;
class GameAppConfig;
class GuiImage;

class StateMenuAchievements : public Menu::StateAchievements {
    RO3_DECLARE_RTTI
public:
    StateMenuAchievements();
    void OnActivation(StateMachineState* previous) override;
    void OnGuiEvent(GuiElement* element) override;

    // Fills every cell of the open main dialog; nothing without one.
    virtual void FillPage();
    // Makes the cell the selected one of its kind and shows its detail;
    // nothing when it already is.
    virtual void SelectCell(GuiImage* cell);
    virtual void ShowTournamentDetail(int32_t trackId);
    virtual void ShowCollectibleDetail(int32_t id, int32_t weather);
    virtual void ShowTriggeredDetail(int32_t id);

    // The application's achievement manager and game configuration.
    virtual AchievementManager* GetAchievementManager();
    virtual GameAppConfig* GetGameAppConfig();

    GuiImage* GetSelectedTournamentCell() const { return mSelectedTournament; }
    GuiImage* GetSelectedCollectibleCell() const { return mSelectedCollectible; }
    GuiImage* GetSelectedTriggeredCell() const { return mSelectedTriggered; }

    // A collectible's value as a cell shows it (v in thousandths of the unit).
    static std::wstring FormatCellValue(const std::wstring& pattern, int32_t value);
    // A level threshold as the detail area shows it.
    static std::wstring FormatThreshold(const std::wstring& pattern, int32_t threshold);

private:
    std::vector<AchievementTrack> mTracks;
    GuiImage* mSelectedTournament;
    GuiImage* mSelectedCollectible;
    GuiImage* mSelectedTriggered;
};

} // namespace Ro3
