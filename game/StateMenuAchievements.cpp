/*
 * Fills a page of achievement cells in three groups, told apart by the prefix of an image's id,
 * and shows the details of one selected cell in each group. FillPage pairs the dialog's images
 * with the configured tracks and achievements and writes each used cell's key into its user id;
 * SelectCell reads that key back to choose the detail. OnActivation clears the three selected
 * pointers before FillPage, since a null pointer is what lets the first cell of a group become the
 * selected one. Records come from the achievement manager, texts from the string table.
 */
#include "game/StateMenuAchievements.h"

#include "app/application/Application.h"
#include "app/system/SystemApplication.h"
#include "core/containers/Array.h"
#include "core/system/Log.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiImage.h"
#include "modestates/ModeStateHelp.h"
#include "profile/achievements/AchievementManager.h"
#include "profile/config/EditionReaders.h"
#include "profile/config/GameAppConfig.h"
#include "race/base/RaceModeBase.h"
#include "scene/Node.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateMenuAchievements, "StateMenuAchievements", Menu::StateAchievements);

namespace {

const char kTournamentPrefix[] = "tournament_back";
const char kCollectiblePrefix[] = "collectible_back";
const char kTriggeredPrefix[] = "triggered_back";

// The colours of a reached level, a level below the threshold and a track the
// player has no tournament record on.
const ColorRGBA kReachedColour(0.0f, 0.85f, 0.0f, 0.0f);
const ColorRGBA kBelowColour(0.9f, 0.0f, 0.0f, 0.0f);
const ColorRGBA kNoRecordColour(0.4f, 0.4f, 0.4f, 1.0f);

// The string-table text of the key, else the key itself.
std::wstring AchievementsText(const std::string& key)
{
    std::wstring text;
    if (!LookUpString(text, String(key.c_str())))
        text.assign(key.begin(), key.end());
    return text;
}

// Widens each char by itself, which suits ASCII such as the digits snprintf writes; multi-byte
// text would not be decoded.
std::wstring AchievementsWide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Every placeholder in the text becomes the value.
std::wstring AchievementReplaceAll(std::wstring text, const std::wstring& placeholder, const std::wstring& value)
{
    // The search goes on behind the inserted value, so a value that holds the placeholder itself
    // cannot make the loop endless.
    for (size_t at = text.find(placeholder); at != std::wstring::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
    return text;
}

bool AchievementHasPlaceholder(const std::wstring& text, const wchar_t* placeholder)
{
    return text.find(placeholder) != std::wstring::npos;
}

// The id after the prefix, when the id begins with it (letter case ignored).
bool AchievementCellSuffix(const GuiElement* element, const char* prefix, std::string& suffix)
{
    if (element == nullptr || !element->GetId().BeginsWithNoCase(String(prefix)))
        return false;
    // Cuts by the prefix's length, so the id's own letter case does not matter:
    // "Collectible_Back3" gives "3". An id equal to the prefix still matches, with an empty
    // suffix.
    suffix = element->GetId().GetText() + std::char_traits<char>::length(prefix);
    return true;
}

// A cell's highlight: the children of its scene node, drawn only while
// selected; the developer's outline of the cell is no part of it.
void AchievementSetHighlight(GuiImage* cell, bool on)
{
    Node* node = cell != nullptr ? cell->GetSceneNode() : nullptr;
    if (node == nullptr)
        return;
    for (int32_t i = 0; i < node->GetQuantity(); ++i)
        if (Spatial* child = node->GetChild(i); child != nullptr && child != cell->GetDebugFrame())
            child->SetForceCull(!on);
}

// Null when no mapping has that id. Callers pass -1 for a missing record and turn a null result
// into an empty picture or a hidden medal.
const AchievementDefinition* AchievementLevelMapping(const std::vector<AchievementDefinition>& levels, int32_t level)
{
    for (const AchievementDefinition& mapping : levels)
        if (mapping.id == level)
            return &mapping;
    return nullptr;
}

} // namespace

// Null also when the application's config is of another type, so callers must test the result.
GameAppConfig* StateMenuAchievements::GetGameAppConfig()
{
    Application* application = GetSystemApplication();
    return application != nullptr ? dynamic_cast<GameAppConfig*>(application->GetAppConfig()) : nullptr;
}

AchievementManager* StateMenuAchievements::GetAchievementManager()
{
    Application* application = GetSystemApplication();
    return application != nullptr ? dynamic_cast<AchievementManager*>(application->GetAchievementManager()) : nullptr;
}

StateMenuAchievements::StateMenuAchievements()
    : mSelectedTournament(nullptr), mSelectedCollectible(nullptr), mSelectedTriggered(nullptr)
{
}

// Times and distances are divided by 1000 and truncated, while a count is used as it is: 12345
// fills [km] or [m] with "12", but [c] with "12345". Only the first kind of placeholder found is
// replaced, in the order [t], [km], [m], [c]; a pattern with none of them comes back unchanged.
std::wstring StateMenuAchievements::FormatCellValue(const std::wstring& pattern, int32_t value)
{
    const int32_t whole = value / 1000;
    if (AchievementHasPlaceholder(pattern, L"[t]"))
        return AchievementReplaceAll(pattern, L"[t]", RaceModeBase::FormatHours(whole));
    if (AchievementHasPlaceholder(pattern, L"[km]"))
        return AchievementReplaceAll(pattern, L"[km]", std::to_wstring(whole));
    if (AchievementHasPlaceholder(pattern, L"[m]"))
        return AchievementReplaceAll(pattern, L"[m]", std::to_wstring(whole));
    return AchievementReplaceAll(pattern, L"[c]", std::to_wstring(value));
}

// Uses the same thousandths as FormatCellValue, but tests [c] first and leaves [t] as the
// fallback. Kilometres keep their fraction here, so a threshold of 2500 reads "2.5" where a cell's
// value of 2500 reads "2".
std::wstring StateMenuAchievements::FormatThreshold(const std::wstring& pattern, int32_t threshold)
{
    if (AchievementHasPlaceholder(pattern, L"[c]"))
        return AchievementReplaceAll(pattern, L"[c]", std::to_wstring(threshold));
    if (AchievementHasPlaceholder(pattern, L"[km]")) {
        char real[64];
        // %g drops trailing zeros, so 5000 gives "5" and not "5.000000".
        std::snprintf(real, sizeof(real), "%g", threshold / 1000.0);
        return AchievementReplaceAll(pattern, L"[km]", AchievementsWide(real));
    }
    if (AchievementHasPlaceholder(pattern, L"[m]"))
        return AchievementReplaceAll(pattern, L"[m]", std::to_wstring(threshold / 1000));
    return AchievementReplaceAll(pattern, L"[t]", RaceModeBase::FormatHours(threshold / 1000));
}

void StateMenuAchievements::OnActivation(StateMachineState* previous)
{
    Menu::StateAchievements::OnActivation(previous);
    // A pointer left from an earlier activation would keep FillPage from selecting the first cell
    // of its group and from showing that cell's detail.
    mSelectedTournament = nullptr;
    mSelectedCollectible = nullptr;
    mSelectedTriggered = nullptr;
    FillPage();
}

// Handles all three groups in one pass over the dialog's images. Cells beyond the end of their
// group's list are hidden together with the elements that share their suffix. A missing config or
// manager does not stop the pass: without a config the icon lists are empty, and without a manager
// every achievement counts as having no record.
void StateMenuAchievements::FillPage()
{
    GuiDialog* dialog = GetMainDialog();
    if (dialog == nullptr)
        return;
    GameAppConfig* config = GetGameAppConfig();
    AchievementManager* manager = GetAchievementManager();
    // The tracks are fetched once and kept; as long as the list is empty, each call asks the
    // config again.
    if (mTracks.empty() && (config == nullptr || !config->GetAchievementTracks(mTracks) || mTracks.empty()))
        LogError("StateMenuAchievements::OnActivation: failed to get track ids");
    // Stands in for a list when there is no config, so the loop below needs no null checks and
    // simply finds no entries.
    static const std::vector<AchievementDefinition> none;
    const std::vector<AchievementDefinition>& collectibles =
        config != nullptr ? config->GetCollectibleIconMappings() : none;
    const std::vector<AchievementDefinition>& triggered = config != nullptr ? config->GetTriggeredIconMappings() : none;
    const std::vector<AchievementDefinition>& levels = config != nullptr ? config->GetLevelIconMappings() : none;
    if (collectibles.empty())
        LogError("StateMenuAchievements::OnActivation: failed to get collectible icon mappings");
    if (triggered.empty())
        LogError("StateMenuAchievements::OnActivation: failed to get triggered icon mappings");
    if (levels.empty())
        LogError("StateMenuAchievements::OnActivation: failed to get level icons");

    Array<GuiElement*> images(0, 8);
    dialog->CollectElements(GuiImage::TYPE, images, false);
    // Each counter is the index of the next entry to hand out in its group. Entries follow the
    // order in which the images were collected, not the number in a cell's id.
    size_t tournaments = 0;
    size_t collected = 0;
    size_t triggers = 0;
    auto hide = [dialog](const std::string& id) { dialog->SetElementHidden(String(id.c_str()), true, GuiElement::TYPE); };
    for (int32_t i = 0; i < images.GetQuantity(); ++i) {
        // The unchecked cast relies on CollectElements having been asked for GuiImage::TYPE.
        auto* cell = static_cast<GuiImage*>(images[i]);
        std::string suffix;
        if (AchievementCellSuffix(cell, kTournamentPrefix, suffix)) {
            // Only the first cell met gets the selection; once the pointer is set, later cells
            // take the other branch and lose their highlight. The test for an empty list also
            // guards the call of front().
            if (!mTracks.empty() && mSelectedTournament == nullptr) {
                mSelectedTournament = cell;
                AchievementSetHighlight(cell, true);
                ShowTournamentDetail(mTracks.front().id);
            } else {
                AchievementSetHighlight(cell, false);
            }
            if (tournaments < mTracks.size()) {
                const AchievementTrack& track = mTracks[tournaments];
                // The name and icon elements are found by this running number, counted from 0, so
                // the cells must be collected in the order of those elements' numbers.
                const std::string number = std::to_string(tournaments);
                const String nameId(("track_name" + number).c_str());
                dialog->SetElementText(nameId, AchievementsText(std::string("dialog_track_") + track.name.GetText()),
                                       GuiText::TYPE);
                const auto* record = manager != nullptr ? manager->FindLevelAchievement(track.id) : nullptr;
                // Without a record the level stays -1 and is looked up like any other; if no
                // mapping has that id, the icon is set to an empty name.
                int32_t level = -1;
                if (record == nullptr)
                    dialog->SetElementColor(nameId, kNoRecordColour, GuiText::TYPE);
                else
                    level = (*record)[0];
                const AchievementDefinition* icon = AchievementLevelMapping(levels, level);
                dialog->SetElementImage(String(("tournament_icon" + number).c_str()),
                                        icon != nullptr ? icon->icon : String());
                // SelectCell reads the track id back from here, so it needs no knowledge of the
                // cell's position.
                cell->SetUserId(String(std::to_string(track.id).c_str()));
                ++tournaments;
            } else {
                cell->SetVisible(false);
                hide("tournament_icon" + suffix);
                hide("track_name" + suffix);
            }
        } else if (AchievementCellSuffix(cell, kCollectiblePrefix, suffix)) {
            if (!collectibles.empty() && mSelectedCollectible == nullptr) {
                mSelectedCollectible = cell;
                AchievementSetHighlight(cell, true);
                ShowCollectibleDetail(collectibles.front().id, collectibles.front().weather);
            } else {
                AchievementSetHighlight(cell, false);
            }
            if (collected < collectibles.size()) {
                const AchievementDefinition& mapping = collectibles[collected];
                dialog->SetElementImage(String(("medal_icon" + suffix).c_str()), mapping.icon);
                const auto* record =
                    manager != nullptr ? manager->FindCollectibleAchievement(mapping.id, mapping.weather) : nullptr;
                const String medal(("medal" + suffix).c_str());
                // Slot 2 of a collectible record is the level and slot 1 the value, whereas a
                // track's record has its level in slot 0.
                const AchievementDefinition* icon = record != nullptr ? AchievementLevelMapping(levels, (*record)[2]) : nullptr;
                if (icon != nullptr) {
                    dialog->SetElementImage(medal, icon->icon);
                    // Visibility is set in both branches, so the result does not depend on how the
                    // medal was left before.
                    dialog->SetElementHidden(medal, false, GuiElement::TYPE);
                } else {
                    dialog->SetElementHidden(medal, true, GuiElement::TYPE);
                }
                // For id 3 and weather 1 the key is "achievement_collectible_3_1_v". Its text is
                // the pattern that FormatCellValue fills, with 0 when there is no record.
                const std::string pattern = "achievement_collectible_" + std::to_string(mapping.id) + "_" +
                                            std::to_string(mapping.weather) + "_v";
                dialog->SetElementText(String(("collectible_value" + suffix).c_str()),
                                       FormatCellValue(AchievementsText(pattern), record != nullptr ? (*record)[1] : 0),
                                       GuiText::TYPE);
                // Two numbers parted by one blank, such as "3 1"; SelectCell splits them at that
                // blank.
                cell->SetUserId(
                    String((std::to_string(mapping.id) + " " + std::to_string(mapping.weather)).c_str()));
                ++collected;
            } else {
                cell->SetVisible(false);
                hide("medal" + suffix);
                hide("medal_icon" + suffix);
                hide("collectible_value" + suffix);
            }
        } else if (AchievementCellSuffix(cell, kTriggeredPrefix, suffix)) {
            const String icon(("triggered_icon" + suffix).c_str());
            const String count(("triggered_count" + suffix).c_str());
            if (triggers < triggered.size()) {
                const AchievementDefinition& mapping = triggered[triggers];
                // No test for an empty list is needed here, because this branch runs only for a
                // cell that has an entry.
                if (mSelectedTriggered == nullptr) {
                    mSelectedTriggered = cell;
                    AchievementSetHighlight(cell, true);
                    ShowTriggeredDetail(mapping.id);
                } else {
                    AchievementSetHighlight(cell, false);
                }
                cell->SetUserId(String(std::to_string(mapping.id).c_str()));
                dialog->SetElementImage(icon, mapping.icon);
                const auto* record = manager != nullptr ? manager->FindTriggeredAchievement(mapping.id) : nullptr;
                // The icon is grey until the achievement has a record. An element that is missing
                // or is not an image is passed over.
                if (auto* iconImage = dynamic_cast<GuiImage*>(dialog->FindElementById(icon, false)))
                    iconImage->SetGreyed(record == nullptr);
                if (record != nullptr) {
                    const int32_t times = (*record)[1];
                    // A record with a count below 1 gives an empty text, while the element itself
                    // stays shown because the record exists.
                    dialog->SetElementText(count,
                                           times < 1 ? std::wstring()
                                                     : AchievementReplaceAll(AchievementsText("achievement_triggered_count"),
                                                                  L"[c]", std::to_wstring(times)),
                                           GuiText::TYPE);
                }
                dialog->SetElementHidden(count, record == nullptr, GuiElement::TYPE);
                cell->SetVisible(true);
                dialog->SetElementHidden(icon, false, GuiElement::TYPE);
            } else {
                dialog->SetElementHidden(count, true, GuiElement::TYPE);
                cell->SetVisible(false);
                dialog->SetElementHidden(icon, true, GuiElement::TYPE);
            }
            ++triggers;
        }
    }
}

// A cell carries only the track's id, so the name is searched for in mTracks. Without a record the
// level text comes from the key "achievement_level_-1".
void StateMenuAchievements::ShowTournamentDetail(int32_t trackId)
{
    GuiDialog* dialog = GetMainDialog();
    if (dialog == nullptr)
        return;
    std::string name;
    for (const AchievementTrack& track : mTracks)
        if (track.id == trackId) {
            name = track.name.GetText();
            break;
        }
    dialog->SetElementText("tournament_trackname", AchievementsText("dialog_track_" + name), GuiText::TYPE);
    AchievementManager* manager = GetAchievementManager();
    const auto* record = manager != nullptr ? manager->FindLevelAchievement(trackId) : nullptr;
    dialog->SetElementText("tournament_level",
                           AchievementsText("achievement_level_" + std::to_string(record != nullptr ? (*record)[0] : -1)),
                           GuiText::TYPE);
}

void StateMenuAchievements::ShowCollectibleDetail(int32_t id, int32_t weather)
{
    GuiDialog* dialog = GetMainDialog();
    if (dialog == nullptr)
        return;
    const std::string key = "achievement_collectible_" + std::to_string(id) + "_" + std::to_string(weather);
    dialog->SetElementText("collectible_name", AchievementsText(key), GuiText::TYPE);
    AchievementManager* manager = GetAchievementManager();
    const auto* record = manager != nullptr ? manager->FindCollectibleAchievement(id, weather) : nullptr;
    const std::wstring pattern = AchievementsText(key + "_v");
    // An entry holds id, level, weather and threshold, in that order. The level picks the text
    // element, so level 2 writes to "achievement_level_2_v".
    for (const auto& entry : Menu::GetAchievementConfig().GetEntries()) {
        if (entry[0] != id || entry[2] != weather)
            continue;
        const int32_t threshold = entry[3];
        const String element(("achievement_level_" + std::to_string(entry[1]) + "_v").c_str());
        dialog->SetElementText(element, FormatThreshold(pattern, threshold), GuiText::TYPE);
        // Compares the raw numbers, not the formatted texts: 2999 misses a threshold of 3000, and
        // 3000 reaches it. Without a record no threshold counts as reached.
        const bool reached = record != nullptr && (*record)[1] >= threshold;
        dialog->SetElementColor(element, reached ? kReachedColour : kBelowColour, GuiText::TYPE);
    }
}

void StateMenuAchievements::ShowTriggeredDetail(int32_t id)
{
    GuiDialog* dialog = GetMainDialog();
    if (dialog == nullptr)
        return;
    const std::string number = std::to_string(id);
    dialog->SetElementText("triggered_name", AchievementsText("achievement_triggered_" + number), GuiText::TYPE);
    std::wstring description = AchievementsText("achievement_triggered_desc_" + number);
    AchievementManager* manager = GetAchievementManager();
    const bool reached = manager != nullptr && manager->FindTriggeredAchievement(id) != nullptr;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. "[-] " keeps the description secret until the achievement is reached; "[+] " does not.
    const bool hidden = description.rfind(L"[-] ", 0) == 0;
    const bool shown = description.rfind(L"[+] ", 0) == 0;
    if (!reached && hidden)
        description = AchievementsText("achievement_not_unlocked");
    else if (hidden || shown)
        description.erase(0, 4);
    dialog->SetElementText("triggered_desc", description, GuiText::TYPE);
}

// Finds the member that holds the selection of the cell's group, so one piece of code can move the
// highlight for all three. It relies on the user id that FillPage wrote into the cell.
void StateMenuAchievements::SelectCell(GuiImage* cell)
{
    std::string suffix;
    GuiImage** selected = nullptr;
    if (AchievementCellSuffix(cell, kTournamentPrefix, suffix))
        selected = &mSelectedTournament;
    else if (AchievementCellSuffix(cell, kCollectiblePrefix, suffix))
        selected = &mSelectedCollectible;
    else if (AchievementCellSuffix(cell, kTriggeredPrefix, suffix))
        selected = &mSelectedTriggered;
    // Repeated events from the cell already selected end here, without filling the detail again.
    if (selected == nullptr || *selected == cell)
        return;
    // The old selection may still be null, which AchievementSetHighlight accepts.
    AchievementSetHighlight(*selected, false);
    AchievementSetHighlight(cell, true);
    *selected = cell;
    const std::string user = cell->GetUserId().GetText();
    // Comparing the addresses of the members tells the group, and with it the form of the user id.
    if (selected == &mSelectedTournament) {
        ShowTournamentDetail(std::atoi(user.c_str()));
    } else if (selected == &mSelectedCollectible) {
        const size_t blank = user.find(' ');
        // Without a blank, substr takes the whole string as the id and the weather becomes 0.
        const int32_t id = std::atoi(user.substr(0, blank).c_str());
        const int32_t weather = blank == std::string::npos ? 0 : std::atoi(user.substr(blank + 1).c_str());
        ShowCollectibleDetail(id, weather);
    } else {
        ShowTriggeredDetail(std::atoi(user.c_str()));
    }
}

// Selection follows the pointer: an event from a cell under the mouse selects that cell and ends
// here, without reaching the base class. All other events are passed on to it.
void StateMenuAchievements::OnGuiEvent(GuiElement* element)
{
    auto* cell = dynamic_cast<GuiImage*>(element);
    std::string suffix;
    if (cell != nullptr && cell->IsMouseOver() &&
        (AchievementCellSuffix(cell, kTournamentPrefix, suffix) || AchievementCellSuffix(cell, kCollectiblePrefix, suffix) ||
         AchievementCellSuffix(cell, kTriggeredPrefix, suffix))) {
        SelectCell(cell);
        return;
    }
    Menu::StateAchievements::OnGuiEvent(element);
}

} // namespace Ro3
