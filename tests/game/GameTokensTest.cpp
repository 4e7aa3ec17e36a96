// The game's text tokens on a test system with a string table and a player
// whose key bindings are known: every token of the table, in its order.
#include "game/Game.h"

#include "app/system/SystemTestDouble.h"
#include "app/text/StringTable.h"
#include "game/GameProfileConfig.h"
#include "profile/settings/ControlSettings.h"
#include "profile/settings/GameProfile.h"
#include "profile/store/Profile.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <string>

namespace GameTokensTestLocal {

// Replaces the lookup of the active player with a fixed profile, so that key and nickname tokens
// can be tested without the game's own start-up having loaded a player.
class TokenGame : public Ro3::Game {
public:
    explicit TokenGame(Ro3::Profile* profile) : mProfile(profile) {}
    bool StartFramework() { return Ro3::Application::PostStartup(nullptr); }
    Ro3::ProfileAccess* GetActiveProfile() const override { return mProfile; }

private:
    // Not owned. The profile comes from the fixture's mProfiles, which is declared before the game
    // and so outlives it.
    Ro3::Profile* mProfile;
};

// The track_winner entry is there as a trap: its text "wrong group" would show up if
// [track_winner] were looked up under its own name instead of dialog_winner.
const char* const kStrings = R"(<strings><group>
  <s id="windowtitle">Title</s>
  <s id="track_start">Start</s>
  <s id="track_weather">Weather</s>
  <s id="dialog_winner">Winner</s>
  <s id="track_winner">wrong group</s>
  <s id="startmenu_cash_race">Cash race</s>
  <s id="startmenu_cash_challenge">Challenge</s>
</group></strings>)";

// SetUp goes from the player and its bindings to the game, the string table and the system, and
// starts the framework last, because tokens are left alone until the game has started. A failed
// ASSERT in SetUp keeps the test body from running.
class GameTokens : public ::testing::Test {
protected:
    void SetUp() override
    {
        mProfiles.AddProfile("Ann");
        mProfile = mProfiles.FindProfile("Ann");
        auto* player = dynamic_cast<Ro3::GameProfile*>(mProfile);
        ASSERT_NE(player, nullptr);
        // The player's own bindings, as the key page stores them: action i on
        // scan code 100 + i, which the system names "F<i+1>". None is a default.
        Ro3::Ptr<Ro3::ControlSettings> bindings(new Ro3::ControlSettings());
        for (int32_t action = 0; action < 9; ++action)
            ASSERT_TRUE(bindings->SetKey(action, 100 + action, 0));
        ASSERT_TRUE(player->SetControls(bindings));
        mGame = std::make_unique<TokenGame>(mProfile);
        mDocument.Parse(kStrings, nullptr, TIXML_ENCODING_UTF8);
        auto* table = new Ro3::StringTable(mDocument.RootElement());
        table->Build();
        Ro3::CommandLineOptions options("game.exe -game Ski -installation 00112233445566778899aabbccddeeff");
        ASSERT_TRUE(mSystem.Initialize(nullptr, &options, table, nullptr, mGame.get()));
        // With this, scan code 104 leads to key 4, which is shown as "F5", the key of action 4.
        for (int32_t action = 0; action < 9; ++action)
            mSystem.scanKeys[100 + action] = action;
        ASSERT_TRUE(mGame->StartFramework());
    }

    std::wstring Replaced(const std::wstring& text)
    {
        std::wstring result = text;
        mGame->ReplaceTokensWide(result);
        return result;
    }

    Ro3::GameProfileConfig mProfiles;
    Ro3::Profile* mProfile = nullptr;
    TiXmlDocument mDocument;
    std::unique_ptr<TokenGame> mGame;
    Ro3Test::TestSystem mSystem;
};

TEST_F(GameTokens, KeyTokensShowTheBoundKeysOfTheirActions)
{
    // Eleven tokens share nine actions: [accel] shows the key of [up], F3, and [break] that of
    // [down], F4. The count then goes on with F5 for [jump].
    EXPECT_EQ(Replaced(L"[left][right][up][down][accel][break][jump][camera][ghost][rewind][restart]"),
              L"F1F2F3F4F3F4F5F6F7F8F9");
    EXPECT_EQ(Replaced(L"[left] and [left]"), L"F1 and F1");
}

TEST_F(GameTokens, TextsOfTheStringTable)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* expected;
    };
    // A token whose text is missing stays as it was typed, like [track_ice], while [pelmcode] is
    // removed because the sponsor code is empty.
    const Case cases[] = {
        {L"[windowtitle]!", L"Title!"},
        {L"[track_start] [track_ice]", L"Start [track_ice]"},
        // The winner's text is the dialog group's.
        {L"[track_winner]", L"Winner"},
        {L"[track_weather]", L"Weather"},
        {L"[cash_race]/[cash_challenge]", L"Cash race/Challenge"},
        {L"code[pelmcode]", L"code"},
        {L"[helpstring_stateracelivestartmenu]", L"[helpstring_stateracelivestartmenu]"},
        {L"[unknown]", L"[unknown]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Replaced(c.text), c.expected);
}

TEST_F(GameTokens, ANicknameMeetsOnlyTheTokensAfterIt)
{
    ASSERT_TRUE(mProfile->SetNickname(L"[left] [windowtitle] [pelmcode]"));
    // Key tokens are replaced before the nickname is put in, so the [left] inside it stays. The
    // window title and the sponsor code come later and are still replaced. The space at the end is
    // the one that stood before the vanished [pelmcode].
    EXPECT_EQ(Replaced(L"Hi [nickname]"), L"Hi [left] Title ");
}

} // namespace GameTokensTestLocal
