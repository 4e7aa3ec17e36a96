#pragma once
// How a new player goes online, as input-script steps: from the main menu
// to "Play" and "Play online", the sign-up page's "Log in", the login form
// with his nick and password, and back in the play menu online, where the
// friend match waits. A game started on a fresh folder (no profile) takes
// this way; nothing is written into its profile beforehand.
#include <string>

namespace Ro3Test {

inline std::string LoginThroughTheFormSteps(const std::string& nick, const std::string& password)
{
    return "0 until StateMenuMain/mainmenu/play 120\n"
           "0.3 click mainmenu/play\n"
           "0 until StateMenuPlay/playmenu/playonline\n"
           "0.3 click playmenu/playonline\n"
           "0 until Ro3.Menu::StateSignup/signup/login 120\n"
           "0.3 click signup/login\n"
           "0 until StateMenuLogin/login/next\n"
           "0.5 click login/nickname\n"
           "0.2 type " + nick + "\n"
           "0.3 click login/password\n"
           "0.2 type " + password + "\n"
           "0.3 click login/next\n"
           "0 until StateMenuPlay/playmenu/friendmatch 120\n";
}

} // namespace Ro3Test
