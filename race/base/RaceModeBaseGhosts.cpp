/*
 * Keeps the list of race records that are to become ghosts, the player's own last record, and the
 * rows that rank them. Records enter the list through AddRaceData(), which checks them, or
 * straight from the avatars through FillRaceDataFromAvatars(). CreateGhostAvatars() then turns
 * each non-null record into an avatar and empties the list. PrepareRestartGhosts() refills it
 * between two runs, from the stored training run or from mOwnRaceData. Several hooks, such as
 * IsRaceDataValid() and CreateGhostAvatar(), have bodies here that just log an error and return a
 * fixed value.
 */
#include "race/base/RaceModeBase.h"

#include "app/application/Application.h"
#include "app/application/ProfileAccess.h"
#include "app/system/SystemApplication.h"
#include "core/system/Log.h"
#include "net/records/PlayerInfo.h"
#include "profile/store/Profile.h"
#include "race/base/RaceActiveProfile.h"
#include "race/records/RaceRecordText.h"
#include "race/states/RaceStates.h"

namespace Ro3 {

Ptr<RaceDataBase> RaceModeBase::DeserializeRaceData(const String& text)
{
    return RaceRecordText::Deserialize(text, GetRaceDataVersion());
}

bool RaceModeBase::SerializeRaceData(Ptr<RaceDataBase> raceData, String& text)
{
    return RaceRecordText::Serialize(raceData.Get(), GetRaceDataVersion(), text);
}

int32_t RaceModeBase::GetRaceDataVersion()
{
    LogError("Ro3::RaceModeBase::GetRaceDataVersion(): overwrite this function!");
    return -1;
}

// ---- Ghost race records

bool RaceModeBase::AddRaceData(RaceDataBase* raceData)
{
    if (raceData == nullptr)
        return false;
    // Race type 5 and replays skip the race type check; for other races the record has to pass
    // both tests. A record that already failed the first test is not tested for its type.
    bool valid = IsRaceDataValid(Ptr<RaceDataBase>(raceData));
    if (!IsRaceType5() && !IsReplay())
        valid = valid && HasCompatibleRaceType(raceData);
    if (!valid) {
        LogInfo("Ro3RaceModeBase::AddRaceData(): incompatible ghost");
        return false;
    }
    mGhostRaceData.Append(Ptr<RaceDataBase>(raceData));
    return true;
}

bool RaceModeBase::InsertRaceData(int32_t index, RaceDataBase* raceData)
{
    const int32_t count = mGhostRaceData.GetQuantity();
    // An index equal to the count is allowed and means append.
    if (index < 0 || index > count)
        return false;
    if (index == count)
        return AddRaceData(raceData);
    if (!AddRaceData(raceData))
        return false;
    // Appended by the checks above; move it to its place.
    Ptr<RaceDataBase> inserted = mGhostRaceData[count];
    // Shifts from the end down so that no entry is overwritten before it is copied. With count 3
    // and index 1, the new record was appended at 3; entry 2 moves to 3, entry 1 to 2, and the
    // record goes to 1.
    for (int32_t i = count; i > index; --i)
        mGhostRaceData[i] = mGhostRaceData[i - 1];
    mGhostRaceData[index] = inserted;
    return true;
}

bool RaceModeBase::RemoveRaceDataAt(int32_t index)
{
    const int32_t count = mGhostRaceData.GetQuantity();
    if (index < 0 || index >= count)
        return false;
    // Closes the gap from the front and keeps the order. With 4 entries and index 1, entry 2 moves
    // to 1 and entry 3 to 2; the leftover reference in slot 3 is then dropped before the list
    // shrinks.
    for (int32_t i = index; i + 1 < count; ++i)
        mGhostRaceData[i] = mGhostRaceData[i + 1];
    mGhostRaceData[count - 1] = nullptr;
    mGhostRaceData.SetQuantity(count - 1);
    return true;
}

bool RaceModeBase::RemoveRaceData(RaceDataBase* raceData)
{
    // Compares pointers, not contents, and removes the first match only. A null argument matches a
    // null entry, which FillRaceDataFromAvatars() can leave in the list.
    for (int32_t i = 0; i < mGhostRaceData.GetQuantity(); ++i) {
        if (mGhostRaceData[i].Get() == raceData)
            return RemoveRaceDataAt(i);
    }
    return false;
}

bool RaceModeBase::ClearRaceData()
{
    for (int32_t i = 0; i < mGhostRaceData.GetQuantity(); ++i)
        mGhostRaceData[i] = nullptr;
    mGhostRaceData.SetQuantity(0);
    return true;
}

void RaceModeBase::FillRaceDataFromAvatars(bool skipCameraAvatar)
{
    // Fills an empty list only, so records that were already chosen are neither mixed with the
    // avatars' records nor doubled.
    if (mGhostRaceData.GetQuantity() != 0)
        return;
    const int32_t avatars = GetAvatarQuantity();
    for (int32_t i = 0; i < avatars; ++i) {
        // A skipped avatar leaves no gap, so after it the list index is lower than the avatar
        // index.
        if (skipCameraAvatar && IsCameraAvatar(i))
            continue;
        // Bypasses the checks of AddRaceData() and may append null; CreateGhostAvatars() logs and
        // skips such entries.
        mGhostRaceData.Append(Ptr<RaceDataBase>(GetAvatarReplayRaceData(i)));
    }
}

int32_t RaceModeBase::GetRaceDataCount() const { return mGhostRaceData.GetQuantity(); }

RaceDataBase* RaceModeBase::GetRaceData(int32_t index) const
{
    if (index < 0 || index >= mGhostRaceData.GetQuantity())
        return nullptr;
    // The list keeps its reference; the caller gets a plain pointer.
    return mGhostRaceData[index].Get();
}

RaceDataBase* RaceModeBase::GetOwnRaceData() const { return mOwnRaceData.Get(); }

bool RaceModeBase::SetOwnRaceData(RaceDataBase* raceData)
{
    if (raceData != nullptr && IsRaceDataValid(Ptr<RaceDataBase>(raceData)) && HasCompatibleRaceType(raceData)) {
        mOwnRaceData = raceData;
        return true;
    }
    // A refused record also drops the one held before. Passing null is therefore the way to clear
    // it, and it returns false as well.
    mOwnRaceData = nullptr;
    return false;
}

void RaceModeBase::PrepareRestartGhosts()
{
    if (IsTrainingRace()) {
        // The stored training run (the player's best, a chosen local
        // player's, or the trainer's) races beside the new run; the ranking
        // rows compare it with the player's stored time.
        const bool loaded = LoadTrainingRace();
        Array<Ptr<GhostRankInfo>> rows(0, 1);
        // LoadTrainingRace() reports success, and the ghost is then read from entry 0 of the list.
        RaceDataBase* ghost = loaded ? GetRaceData(0) : nullptr;
        if (ghost != nullptr) {
            auto* info = dynamic_cast<PlayerInfo*>(ghost->GetPlayerInfo());
            rows.Append(Ptr<GhostRankInfo>(
                new GhostRankInfo(0, info != nullptr ? info->GetNick() : std::wstring(), ghost->GetFinalTime())));
        } else {
            // An empty row keeps the order fixed: the ghost is row 0 and the player row 1, even
            // without a stored run.
            rows.Append(Ptr<GhostRankInfo>(new GhostRankInfo()));
        }
        auto* profile = dynamic_cast<Profile*>(RaceActiveProfile());
        std::wstring nickname = profile != nullptr ? profile->GetNickname() : std::wstring();
        // The application's nickname stands in when there is no profile or its nickname is empty.
        if (nickname.empty()) {
            if (Application* application = GetSystemApplication())
                nickname = application->GetNickname();
        }
        // Stays 0 when no stored text is found or it does not deserialize.
        int32_t ownTime = 0;
        String text;
        if (ReadTrainingRaceText(GetTrackName(), GetWeatherId(), text)) {
            if (Ptr<RaceDataBase> own = DeserializeRaceData(text))
                ownTime = own->GetFinalTime();
        }
        rows.Append(Ptr<GhostRankInfo>(new GhostRankInfo(0, nickname, ownTime)));
        SetRankingRows(rows);
        return;
    }
    // After a run, the player's last run is the only ghost of the next one.
    StateMachineState* top = GetTopState();
    // Unless the top state is the finished state or derived from it, the ghosts and avatars stay
    // as they are.
    if (top == nullptr || !top->IsDerived(StateFinished::TYPE))
        return;
    ClearRaceData();
    RemoveAvatars();
    // The local reference keeps the record alive while mOwnRaceData is cleared. It is cleared even
    // if AddRaceData() refuses the record, so one run is not handed over twice.
    if (Ptr<RaceDataBase> own = mOwnRaceData) {
        AddRaceData(own.Get());
        SetOwnRaceData(nullptr);
    }
}

bool RaceModeBase::CreateGhostAvatars(bool hide)
{
    bool created = true;
    for (int32_t i = 0; i < mGhostRaceData.GetQuantity(); ++i) {
        Ptr<RaceDataBase> record = mGhostRaceData[i];
        // A null entry is skipped without making the result false; an empty list returns true.
        if (!record) {
            LogError("RaceModeBase::CreateGhostAvatars(): NULL RaceData for ghost %d", i);
            continue;
        }
        bool hidden = hide;
        // The first ghost follows the hide argument alone. Outside race type 5 and replays, the
        // ghosts from index 1 on are also hidden when IsGhostShown() is false.
        if (!IsRaceType5() && !IsReplay() && i >= 1 && !IsGhostShown())
            hidden = true;
        // The call stands before && so that a failed ghost does not keep the later ones from being
        // created.
        created = CreateGhostAvatar(record, hidden) && created;
    }
    // The records are used up here: a second call creates nothing until the list is filled again,
    // and FillRaceDataFromAvatars() needs it empty.
    ClearRaceData();
    return created;
}

bool RaceModeBase::IsGhostShown() { return true; }

// ---- Hooks

void RaceModeBase::RemoveAvatars() { LogError("Ro3RaceModeBase: overwrite RemoveAvatars()!"); }

bool RaceModeBase::IsCameraAvatar(int32_t /*index*/)
{
    LogError("Ro3RaceModeBase: overwrite IsCameraAvatar()!");
    return false;
}

bool RaceModeBase::IsRaceDataValid(Ptr<RaceDataBase> /*raceData*/)
{
    LogError("Ro3RaceModeBase: overwrite IsRaceDataValid()!");
    // With this result AddRaceData() relies on the race type check alone.
    return true;
}

RaceDataBase* RaceModeBase::GetLiveRaceData()
{
    LogError("Ro3RaceModeBase: overwrite GetLiveRaceData()!");
    return nullptr;
}

RaceDataBase* RaceModeBase::GetAvatarReplayRaceData(int32_t /*index*/)
{
    LogError("Ro3RaceModeBase: overwrite GetAvatarReplayRaceData()!");
    return nullptr;
}

int32_t RaceModeBase::GetAvatarQuantity()
{
    LogError("Ro3RaceModeBase: overwrite GetAvatarQuantity()!");
    // Zero avatars make FillRaceDataFromAvatars() append nothing.
    return 0;
}

bool RaceModeBase::IsPlayerAvatarData(Ptr<RaceDataBase> /*raceData*/)
{
    LogError("Ro3RaceModeBase: overwrite IsPlayerAvatarData()!");
    return false;
}

bool RaceModeBase::CreateGhostAvatar(Ptr<RaceDataBase> /*raceData*/, bool /*flag*/)
{
    LogError("Ro3RaceModeBase: overwrite CreateGhostAvatar()!");
    return false;
}

void RaceModeBase::SetRankingRows(const Array<Ptr<GhostRankInfo>>& rows) { mRankingRows = rows; }
const Array<Ptr<GhostRankInfo>>& RaceModeBase::GetRankingRows() const { return mRankingRows; }

GhostRankInfo* RaceModeBase::GetRankInfo(int32_t index)
{
    if (index < 0 || index >= mRankingRows.GetQuantity())
        return nullptr;
    return mRankingRows[index].Get();
}

} // namespace Ro3
