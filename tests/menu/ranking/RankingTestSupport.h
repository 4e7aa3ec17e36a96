/*
 * Opens a menu of the given type on an application whose active profile is a, with the nickname
 * Ann, and closes it again at the end. A test reaches a page through the menu, presses its
 * elements by dialog and id, and reads the newest batch back as text. Tournaments are handed over
 * through Start. The application holds a plain pointer to the profiles, so the order of members
 * and of the closing steps matters.
 */
#pragma once
// The menu of the ranking and player-statistics tests: a menu mode on the
// mode-state test scope with two profiles, started tournaments the test sets,
// and a press of an element of an open dialog.
#include "gui/dialogs/GuiDialog.h"
#include "menu/MenuModeBase.h"
#include "menu/ranking/StartedTournament.h"
#include "modestates/ModeStateBase.h"
#include "modestates/ModeStatesTestSupport.h"
#include "profile/store/Profile.h"
#include "profile/store/ProfileTestDoubles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace RankingTest {

// Both lists have five lines, but only two history rows and one best-game row have a watch button.
// An id such as "okay" may stand in two dialogs, since a lookup stays within one dialog.
const char* const kGui =
    "<gui>"
    "<dialog id='trackselection'><button id='race'/></dialog>"
    "<dialog id='ranking'><p id='tournament'/><button id='back'/><button id='find'/><button id='play'/>"
    "<button id='more'/><button id='less'/><button id='stats0'/><button id='stats1'/><button id='stats2'/>"
    "<input id='search'/></dialog>"
    "<dialog id='playerstats'>"
    "<layout id='historyline0'/><layout id='historyline1'/><layout id='historyline2'/>"
    "<layout id='historyline3'/><layout id='historyline4'/>"
    "<layout id='bestgameline0'/><layout id='bestgameline1'/><layout id='bestgameline2'/>"
    "<layout id='bestgameline3'/><layout id='bestgameline4'/>"
    "<button id='history_up'/><button id='history_down'/><button id='stats_more'/><button id='stats_less'/>"
    "<button id='close'/><button id='watch_history0'/><button id='watch_history1'/>"
    "<button id='watch_bestgame0'/></dialog>"
    "<dialog id='messagebox'><p id='messagebox_message'/><button id='okay'/></dialog>"
    "<dialog id='networkbox'><p id='networkbox_message'/><button id='cancel'/><button id='retry'/>"
    "<button id='okay'/></dialog>"
    "<dialog id='background'/>"
    "</gui>";

// A test passes its own menu type when it needs a page of its own in place of the usual one.
template <class Menu = Ro3::MenuModeBase> struct RankingMenu {
    RankingMenu() : scope(kGui), profiles(&host)
    {
        profiles.Load(ProfileTest::ParseDocument("<profiles active='a'><profile id='a'/><profile id='b'/></profiles>"));
        profiles.FindProfile("a")->SetNickname(L"Ann");
        scope.application.profileConfig = &profiles;
        menu.Initialize();
        scope.application.OpenMode(&menu, nullptr);
    }
    ~RankingMenu()
    {
        // The profiles are destroyed before the scope, so the application must drop its pointer
        // here, after the menu was closed.
        if (scope.application.IsModeOpen(&menu))
            scope.application.CloseMode(&menu);
        scope.application.profileConfig = nullptr;
    }
    std::string Top() const
    {
        Ro3::StateMachineState* top = menu.GetTopState();
        return top != nullptr ? top->GetType().GetName() : "";
    }
    // Looks the profile up by the active id at each call, so it follows a change of the active
    // profile.
    Ro3::Profile* ActiveProfile() { return profiles.FindProfile(profiles.GetActiveProfileId()); }
    // Started tournaments of (id, name, track, kind).
    void Start(std::initializer_list<Ro3::StartedTournament*> tournaments)
    {
        // Each pointer goes into a Ptr, so callers pass new objects and do not delete them.
        std::vector<Ro3::Ptr<Ro3::StartedTournament>> list;
        for (Ro3::StartedTournament* tournament : tournaments)
            list.emplace_back(tournament);
        menu.SetStartedTournaments(list);
    }
    // Gives null both for a dialog that is not found and for an unknown id.
    Ro3::GuiElement* Element(Ro3::ModeStateBase* state, const char* dialogId, const char* id)
    {
        Ro3::GuiDialog* dialog = state->FindDialog(dialogId);
        return dialog != nullptr ? dialog->FindElementById(id, false) : nullptr;
    }
    void Press(Ro3::ModeStateBase* state, const char* dialogId, const char* id)
    {
        Ro3::GuiElement* element = Element(state, dialogId, id);
        // The message names dialog and id, as a failure ends Press but not the calling test.
        ASSERT_NE(element, nullptr) << dialogId << "/" << id;
        state->OnElementAction(element);
    }
    // The request lines of the last flushed batch, one a command.
    std::string LastRequest()
    {
        // Before the first batch the result is empty text.
        if (scope.protocol->sent.empty())
            return "";
        std::string text;
        Ro3::CommandBatch* batch = scope.protocol->sent.back().get();
        for (int32_t i = 0; i < batch->GetCount(); ++i) {
            std::vector<uint8_t> bytes;
            batch->GetCommand(i)->GetRequestData(bytes);
            text += std::string(bytes.begin(), bytes.end()) + "\n";
        }
        return text;
    }

    // The scope comes first and so outlives the rest; the profiles need the host before them.
    Ro3ModeStatesTest::Scope scope;
    ProfileTest::FakeHost host;
    ProfileTest::TestProfileConfig profiles;
    Menu menu;
};

} // namespace RankingTest
