#include "menu/StateOmraSend.h"

#include "core/system/LogCategories.h"
#include "menu/LoginStates.h"
#include "menu/MenuModeBase.h"
#include "modestates/ModeStatesTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace StateOmraSendTestLocal {

using namespace Ro3;

const char* const kGui = "<gui>"
                         "<dialog id='mainmenu'><button id='play'/></dialog>"
                         "<dialog id='networkbox'><p id='networkbox_message'/><button id='cancel'/>"
                         "<button id='retry'/><button id='okay'/></dialog>"
                         "<dialog id='background'/>"
                         "</gui>";

// The multiplexed link's side of the protocol: commands travel as named values.
class NamedValuesProtocol : public Ro3ModeStatesTest::ManualProtocol {
public:
    bool UsesNamedValues() override { return true; }
};

struct OmraMenu {
    explicit OmraMenu(bool namedValues) : scope(kGui)
    {
        if (namedValues) {
            scope.protocol = new NamedValuesProtocol();
            scope.system.SetProtocol(scope.protocol);
        }
        menu.Initialize();
        scope.application.OpenMode(&menu, nullptr);
    }
    ~OmraMenu()
    {
        if (scope.application.IsModeOpen(&menu))
            scope.application.CloseMode(&menu);
    }
    Ro3ModeStatesTest::Scope scope;
    MenuModeBase menu;
};

// Leaving the program logs out through the ad-statistics state; where there
// is nothing it can send (no server session, no ad manager) it pops at once
// and the logout goes on to end the program, over either protocol.
TEST(StateOmraSend, WithNothingToSendItPopsAndTheLogoutEndsTheProgram)
{
    const struct {
        bool namedValues;
        const char* line;
    } cases[] = {
        {false, "StateOmraSend::SendOmra(): http omra data not sent"},
        {true, "StateOmraSend::SendOmra(): qel omra data is empty"},
    };
    for (const auto& c : cases) {
        OmraMenu menu(c.namedValues);
        ASSERT_NE(menu.menu.GetOmraSend(), nullptr);
        EXPECT_STREQ(menu.menu.GetOmraSend()->GetType().GetName(), "Ro3.Menu::StateOmraSend");
        LogCapture log(gLogOmrageneral, LOG_INFO);
        menu.menu.GoToLogoutSend(nullptr, nullptr);
        EXPECT_TRUE(log.Contains("StateOmraSend::Send(): try to send omra data")) << c.line;
        EXPECT_TRUE(log.Contains(c.line)) << c.line;
        EXPECT_NE(menu.menu.GetTopState(), menu.menu.GetOmraSend()) << c.line;
        // Over the game's HTTP protocol nothing is flushed; over the
        // multiplexed one the logout itself goes out after the pop.
        EXPECT_EQ(menu.scope.protocol->flushes, c.namedValues ? 1 : 0) << c.line;
        if (!c.namedValues) {
            EXPECT_TRUE(log.Contains("StateMenuLogout::ConnectionClosed()"));
        }
    }
}

} // namespace StateOmraSendTestLocal
