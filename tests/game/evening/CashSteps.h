#pragma once
// The cash phase of a two-player evening at home, as input-script steps.
#include <string>

namespace Ro3Test {

// From the main menu into the cash games' lobby, a race at the first stake
// there and its result, back in the lobby; there the player waits until the
// test has seen his lobby show the match paid (the file), and the lobby's
// shot shows it. A tucked player holds the push-off key the whole way down,
// seconds faster than one who lets it go: two players skating the same steps
// on a machine so slow that every frame steps the race by its longest step
// make the same run to the millisecond, and a tie pays nobody.
inline std::string CashMatchSteps(const std::string& shots, const std::string& nick, const std::string& paid,
                                  bool tucked)
{
    return "0 until StateMenuMain/mainmenu/cashgame\n"
           "0.3 click mainmenu/cashgame\n"
           "0 until StateCashStartMenu/startmenu_cash_lobby 120\n"
           "0.5 shot " + shots + "cash_lobby_" + nick + ".png\n"
           "0 until StateCashStartMenu/startmenu_cash_lobby/race\n"
           "0.5 click startmenu_cash_lobby/race\n"
           "0 until StateCashAcquireGame/yesno/yes 300\n"
           "0.5 shot " + shots + "cash_offer_" + nick + ".png\n"
           "0.3 click yesno/yes\n"
           "0 until StateCashStarting 120\n"
           "1 press Up\n"
           "0 until StateCashRacing\n" +
           (tucked ? "" : "0 release Up\n") +
           "0 drive on\n"
           "4 shot " + shots + "cash_racing_" + nick + ".png\n"
           "0 until StateCashFinished 300\n" +
           (tucked ? "0 release Up\n" : "") +
           "0 drive off\n"
           "0 until StateCashFinished/cash_result 120\n"
           "0.8 shot " + shots + "cash_result_" + nick + ".png\n"
           "0.5 click cash_result/okay\n"
           "0 until StateCashStartMenu/startmenu_cash_lobby\n"
           "0 until file:" + paid + " 300\n"
           "0 until StateCashStartMenu/startmenu_cash_lobby\n"
           "1 shot " + shots + "cash_paid_" + nick + ".png\n";
}

} // namespace Ro3Test
