// Asking the cash server for a game: the acquire carries the mode's counter
// and kind, only the offer of this acquire counts and only while waiting, a
// confirm counts only once the offer was taken, and the race it starts dresses
// both racers in the player's stored look.
#include "skier/cash/CashLobbyStates.h"
#include "skier/cash/CashMode.h"

#include "app/application/KeyEventFields.h"
#include "app/application/ServiceFactories.h"
#include "app/modes/Event.h"
#include "app/modes/StateManager.h"
#include "modestates/ModeStatesTestSupport.h"
#include "net/protocol/HttpProtocolPacket.h"
#include "net/protocol/ProtocolText.h"
#include "net/records/CashPushEvents.h"
#include "net/records/PlayerInfo.h"
#include "profile/settings/AppearanceSettings.h"
#include "profile/settings/GameProfile.h"
#include "profile/settings/SkierAppearance.h"
#include "profile/store/ProfileTestDoubles.h"
#include "race/records/RaceData.h"
#include "skier/cash/CashCommands.h"
#include "skier/cash/CashProtocol.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace CashAcquireTestLocal {

using namespace Ro3;

class AcquireCapturingProtocol : public CashProtocol {
public:
    void QueueCommand(ProtocolCommand* command) override { sent.emplace_back(command); }
    void Flush(StateMachineState*) override {}
    std::vector<std::unique_ptr<ProtocolCommand>> sent;
};

std::string AcquireRequestOf(const ProtocolCommand& command)
{
    std::vector<uint8_t> bytes;
    command.GetRequestData(bytes);
    return std::string(bytes.begin(), bytes.end());
}

void AcquireAnswer(ProtocolCommand& command, const std::vector<std::wstring>& pairs)
{
    std::string line = std::string(command.GetName().GetText()) + ";0";
    for (const std::wstring& column : pairs) {
        const String escaped = EscapeProtocolText(column);
        line += ";" + std::string(escaped.GetText(), escaped.GetLength());
    }
    ASSERT_TRUE(command.SetResponseData(std::vector<uint8_t>(line.begin(), line.end())));
    command.OnServerResponse();
}

void Offer(StateMachineState& state, int32_t acquireId, int32_t errorCode)
{
    HttpProtocolPacket packet;
    packet.Set("command", L"gameavailable");
    packet.Set("acquireid", std::to_wstring(acquireId));
    packet.Set("errorcode", std::to_wstring(errorCode));
    packet.Set("message", L"bob races you");
    CashPushEventGameAvailable event(packet);
    state.HandleEvent(&event);
}

TEST(CashAcquire, OnlyTheOfferOfThisAcquireCountsAndOnlyWhileWaiting)
{
    Ro3ModeStatesTest::Scope scope("<gui/>");
    LogCapture quiet;
    CashMode mode;
    mode.Initialize();
    auto* protocol = new AcquireCapturingProtocol();
    mode.SetCashProtocol(protocol);
    mode.SetAcquireCounter(3);
    mode.SetAcquireMode(1);
    mode.ChangeStateByType(StateCashAcquireGame::TYPE);
    auto* state = dynamic_cast<StateCashAcquireGame*>(mode.GetTopState());
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(1u, protocol->sent.size());
    EXPECT_EQ("command=acquiregame&command=acquiregame&ante=0&mode=1&acquireid=3", AcquireRequestOf(*protocol->sent[0]));
    EXPECT_EQ(StateCashAcquireGame::STEP_ACQUIRE_SENT, state->GetStep());
    // Before the acquire's reply an offer is not taken.
    Offer(*state, 3, 0);
    EXPECT_EQ(StateCashAcquireGame::STEP_ACQUIRE_SENT, state->GetStep());
    AcquireAnswer(*protocol->sent[0], {L"errorcode", L"0", L"alternative", L"try a challenge"});
    EXPECT_EQ(StateCashAcquireGame::STEP_WAITING, state->GetStep());
    EXPECT_EQ(L"try a challenge", state->GetAlternative());
    // An offer for an earlier acquire changes nothing.
    Offer(*state, 2, 0);
    EXPECT_EQ(StateCashAcquireGame::STEP_WAITING, state->GetStep());
    Offer(*state, 3, 300);
    EXPECT_EQ(StateCashAcquireGame::STEP_RETRY_OFFER, state->GetStep());
}

TEST(CashAcquire, AConfirmBeforeTheOfferWasTakenIsIgnored)
{
    Ro3ModeStatesTest::Scope scope("<gui/>");
    LogCapture quiet;
    CashMode mode;
    mode.Initialize();
    auto* protocol = new AcquireCapturingProtocol();
    mode.SetCashProtocol(protocol);
    mode.SetAcquireCounter(1);
    mode.ChangeStateByType(StateCashAcquireGame::TYPE);
    auto* state = dynamic_cast<StateCashAcquireGame*>(mode.GetTopState());
    ASSERT_NE(state, nullptr);
    AcquireAnswer(*protocol->sent[0], {L"errorcode", L"0", L"alternative", L""});
    Offer(*state, 1, 0);
    ASSERT_EQ(StateCashAcquireGame::STEP_OFFER, state->GetStep());
    // A confirm that arrives before "yes" was pressed is not taken.
    auto early = std::make_unique<CashCmdConfirmGame>(state);
    AcquireAnswer(*early, {L"errorcode", L"0", L"hash", L"4242", L"maxtime", L"60"});
    EXPECT_EQ(0, mode.GetRaceHash());
    EXPECT_EQ(state, mode.GetTopState());
}

// A profile store of game profiles whose saving is only counted.
class CashLookStore : public ProfileTest::TestProfileConfig {
public:
    explicit CashLookStore(ProfileHost* host) : ProfileTest::TestProfileConfig(host) {}
    bool Save() override { return true; }

protected:
    Profile* CreateProfile(TiXmlElement* element, const String& id) override
    {
        return new GameProfile(this, element, id);
    }
};

// A cash mode that notes the look the player's skier is made with, and the
// record the opponent's skier replays, without making either.
class LookNotingCashMode : public CashMode {
public:
    Avatar* CreateCashPlayerSkier(Object* playerInfo, Object* appearance, int32_t) override
    {
        ++playerSkiers;
        auto* player = dynamic_cast<PlayerInfo*>(playerInfo);
        nick = player != nullptr ? player->GetNick() : L"(none)";
        playerLook = dynamic_cast<AppearanceSettings*>(appearance);
        return nullptr;
    }
    Avatar* CreateReplaySkier(RaceData* raceData, bool) override
    {
        opponentRecord = raceData;
        return nullptr;
    }
    int playerSkiers = 0;
    std::wstring nick;
    Ptr<AppearanceSettings> playerLook;
    Ptr<RaceData> opponentRecord;
};

void ExpectLook(SkierAppearance* worn, SkierAppearance& chosen, const char* who)
{
    ASSERT_NE(worn, nullptr) << who;
    EXPECT_EQ(worn->GetGender(), 1) << who;
    EXPECT_EQ(worn->GetDressHue(), chosen.GetDressHue()) << who;
    EXPECT_EQ(worn->GetGlovesHue(), chosen.GetGlovesHue()) << who;
}

// The return key's press, read through the key reader the test installs.
class ReturnPress : public Event {
public:
    inline static Rtti TYPE{"Test.CashReturnPress", &Event::TYPE};
    const Rtti& GetType() const override { return TYPE; }
};

class ReturnKeyReader {
public:
    ReturnKeyReader() : mPrevious(GetServiceFactories().keyEventReader)
    {
        GetServiceFactories().keyEventReader = [](const Event& event, KeyEventFields& fields) {
            if (!event.IsDerived(ReturnPress::TYPE))
                return false;
            fields.device = 0;
            fields.key = 17;
            fields.state = 0;
            return true;
        };
    }
    ~ReturnKeyReader() { GetServiceFactories().keyEventReader = mPrevious; }
    ReturnKeyReader(const ReturnKeyReader&) = delete;
    ReturnKeyReader& operator=(const ReturnKeyReader&) = delete;

private:
    std::function<bool(const Event&, KeyEventFields&)> mPrevious;
};

// The cash mode of one race over a game profile; the HUD the start opens is
// closed before the mode goes.
struct CashLookRace {
    CashLookRace() : scope("<gui/>"), store(&host)
    {
        store.Load(ProfileTest::ParseDocument("<profiles active='p'><profile id='p'/></profiles>"));
        scope.application.profileConfig = &store;
        mode.Initialize();
        mode.SetRaceType(CashMode::kRaceType);
    }
    ~CashLookRace()
    {
        mode.CloseHudMode();
        mode.RemoveAvatars();
        scope.application.profileConfig = nullptr;
    }
    CashLookRace(const CashLookRace&) = delete;
    CashLookRace& operator=(const CashLookRace&) = delete;

    Ro3ModeStatesTest::Scope scope;
    ProfileTest::FakeHost host;
    CashLookStore store;
    LookNotingCashMode mode;
};

TEST(CashAcquire, TheConfirmedRaceDressesBothRacersInThePlayersStoredLook)
{
    LogCapture quiet;
    ReturnKeyReader keys;
    CashLookRace race;
    auto* profile = dynamic_cast<GameProfile*>(race.store.GetActiveProfile());
    ASSERT_NE(profile, nullptr);
    // A look no new appearance has: a female skier in chosen colours, with
    // her own settings on one track.
    Ptr<AppearanceSettings> chosen(new AppearanceSettings());
    chosen->SetGender(1);
    chosen->SetDressHue(1.25f);
    chosen->SetGlovesHue(2.5f);
    Ptr<SkiSettings> ski = chosen->GetSkiSettings("gro", 1);
    ski->SetCarve(61);
    ski->SetGrip(27);
    ski->SetSpeed(12);
    ASSERT_TRUE(profile->SetAppearance(chosen, false));

    LookNotingCashMode& mode = race.mode;
    auto* protocol = new AcquireCapturingProtocol();
    mode.SetCashProtocol(protocol);
    mode.SetAcquireCounter(1);
    mode.ChangeStateByType(StateCashAcquireGame::TYPE);
    auto* state = dynamic_cast<StateCashAcquireGame*>(mode.GetTopState());
    ASSERT_NE(state, nullptr);
    AcquireAnswer(*protocol->sent[0], {L"errorcode", L"0", L"alternative", L""});
    Offer(*state, 1, 0);
    ASSERT_EQ(StateCashAcquireGame::STEP_OFFER, state->GetStep());
    // Return takes the offer; the confirm names an opponent but brings no run
    // of theirs.
    ReturnPress press;
    ASSERT_TRUE(state->HandleEvent(&press));
    ASSERT_EQ(2u, protocol->sent.size());
    AcquireAnswer(*protocol->sent[1], {L"errorcode", L"0", L"hash", L"4242", L"maxtime", L"60", L"opponentnick",
                                       L"bob", L"opponentbesttime", L"71000"});
    ASSERT_EQ(1, mode.playerSkiers);
    // Without a nickname the player races under the profile's name.
    EXPECT_EQ(mode.nick, L"p");

    // The player's skier is made from the profile's look and ski settings.
    ASSERT_TRUE(mode.playerLook);
    ExpectLook(mode.playerLook->GetSkierAppearance().Get(), *chosen->GetSkierAppearance(), "player");
    Ptr<SkiSettings> worn = mode.playerLook->GetSkiSettings("gro", 1);
    EXPECT_EQ(worn->GetCarve(), 61);
    EXPECT_EQ(worn->GetGrip(), 27);
    EXPECT_EQ(worn->GetSpeed(), 12);

    // The opponent's record carries a look of its own read from the stored one.
    ASSERT_TRUE(mode.opponentRecord);
    EXPECT_EQ(mode.opponentRecord, mode.GetOpponentRecord());
    auto* opponentLook = dynamic_cast<SkierAppearance*>(mode.opponentRecord->GetSkierAppearance());
    ExpectLook(opponentLook, *chosen->GetSkierAppearance(), "opponent");
    EXPECT_NE(opponentLook, mode.playerLook->GetSkierAppearance().Get());
    EXPECT_EQ(71000, mode.opponentRecord->GetBestFinishTimeBefore());
}

} // namespace CashAcquireTestLocal
