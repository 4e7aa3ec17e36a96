/*
 * Brings a stored training run into the race and writes the live run back when it beats the stored
 * one. Both directions find the text by track name and weather id, and both turn it into a record
 * through DeserializeRaceData, so loading and comparing see the same data. ReadTrainingRaceText
 * and StoreTrainingRaceText as given here just return false: with them nothing is loaded and no
 * save succeeds.
 */
#include "race/base/RaceModeBase.h"

#include "app/application/Application.h"
#include "app/config/AppConfig.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "app/text/StringTable.h"
#include "core/system/Log.h"
#include "net/records/PlayerInfo.h"

namespace Ro3 {

// ---- Training races: the profile's stored runs are the game's.

bool RaceModeBase::LoadTrainingRace()
{
    if (!IsTrainingRace())
        return false;
    // Cleared before the read, so a missing or invalid stored run leaves the race without data
    // instead of with the previous records.
    ClearRaceData();
    String text;
    if (!ReadTrainingRaceText(GetTrackName(), GetWeatherId(), text))
        return false;
    Ptr<RaceDataBase> record = DeserializeRaceData(text);
    if (!record) {
        LogError("Ro3RaceModeBase::LoadTrainingRace(): invalid training racedata, track=%s, weather=%d",
                 GetTrackName().GetText(), GetWeatherId());
        return false;
    }
    return AddRaceData(record.Get());
}

bool RaceModeBase::SaveTrainingRace()
{
    if (!IsTrainingRace())
        return false;
    RaceDataBase* run = GetLiveRaceData();
    if (run == nullptr)
        return false;
    const String trackName = GetTrackName();
    const int32_t weatherId = GetWeatherId();
    String storedText;
    Ptr<RaceDataBase> stored;
    // When the text is missing or can't be deserialized, stored stays null. The comparison takes
    // that as no run to beat, so a damaged record is replaced by the next run.
    if (ReadTrainingRaceText(trackName, weatherId, storedText))
        stored = DeserializeRaceData(storedText);
    if (!IsBetterTrainingRun(stored.Get(), run))
        return false;
    String text;
    if (!SerializeRaceData(Ptr<RaceDataBase>(run), text))
        return false;
    return StoreTrainingRaceText(trackName, weatherId, text);
}

void RaceModeBase::MarkTrainerGhost(RaceDataBase* raceData)
{
    Object* info = raceData != nullptr ? raceData->GetPlayerInfo() : nullptr;
    if (info == nullptr || !info->IsDerived(PlayerInfo::TYPE))
        return;
    auto* player = static_cast<PlayerInfo*>(info);
    // The string's key doubles as the nickname when there is no string table.
    std::wstring nickname = L"dialog_trainer";
    System* system = GetSystem();
    if (StringTable* strings = system != nullptr ? system->GetStringTable() : nullptr)
        strings->GetString(nickname, "dialog_trainer");
    player->SetNick(nickname);
    Application* application = GetSystemApplication();
    if (AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr)
        player->SetEdition(config->GetEdition());
}

bool RaceModeBase::IsBetterTrainingRun(const RaceDataBase* stored, const RaceDataBase* run)
{
    if (run == nullptr)
        return false;
    const int32_t storedCount = stored != nullptr ? stored->GetCheckpointCount() : 0;
    const int32_t storedLast = storedCount > 0 ? stored->GetCheckpointTime(storedCount - 1) : 0;
    const int32_t count = run->GetCheckpointCount();
    // More checkpoints win whatever the times: 6 beat a stored 5. The storedCount == 0 test also
    // keeps count - 1 below from becoming -1, as equal counts are then at least 1.
    if (count > storedCount || storedCount == 0)
        return true;
    // With equal counts the last checkpoint's time decides, and an equal time keeps the stored
    // run.
    return count == storedCount && run->GetCheckpointTime(count - 1) < storedLast;
}

bool RaceModeBase::ReadTrainingRaceText(const String&, int32_t, String&) { return false; }
bool RaceModeBase::StoreTrainingRaceText(const String&, int32_t, const String&) { return false; }

} // namespace Ro3
