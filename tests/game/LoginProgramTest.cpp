// A seeded player logs in through the login form against the local game
// server started with the shipped seed (tools/gameserver-seed.json: "ann"
// with the password "pw"), without "--any-login": a wrong password first,
// which the network box answers with the player's text for the server's
// code word, then, after cancel (which keeps the nickname on the form), the
// right password alone, which leads to the play menu. The server checks what the game sent, read back with the shared text
// key, against the seed's plain password. Screens are kept in
// test-output/login/.
#include "support/GameProgramRun.h"
#include "support/GeneratedContent.h"
#include "support/PeerProcess.h"
#include "support/ProgramRun.h"
#include "support/SentPassword.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace LoginProgramTestLocal {

std::string LoginReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The "player" group of the profile whose nickname is the nick, or null.
const TiXmlElement* LoginPlayerOf(const TiXmlDocument& document, const std::string& nick)
{
    const TiXmlElement* root = document.RootElement();
    for (const TiXmlElement* profile = root != nullptr ? root->FirstChildElement("profile") : nullptr;
         profile != nullptr; profile = profile->NextSiblingElement("profile"))
        if (const TiXmlElement* player = profile->FirstChildElement("player"))
            if (player->Attribute("nickname") != nullptr && nick == player->Attribute("nickname"))
                return player;
    return nullptr;
}

TEST(LoginProgram, ASeededPlayerLogsInThroughTheFormAfterAWrongPassword)
{
    const Ro3Test::GeneratedContent content;
    ASSERT_EQ(content.GeneratorExit(), 0);
    TempFolder server;
    Ro3Test::PeerProcess peer;
    ASSERT_TRUE(peer.StartGameServer("", server.Path() + "server.db",
                                     std::string(RO3_SOURCE_DIR) + "/tools/gameserver-seed.json"))
        << peer.GetError();

    const std::filesystem::path shots = std::filesystem::absolute("test-output/login");
    std::filesystem::create_directories(shots);
    for (const char* name : {"wrong_password.png", "after_cancel.png", "logged_in.png"})
        std::filesystem::remove(shots / name);
    auto shot = [&shots](const char* name) { return "shot " + (shots / name).string() + "\n"; };
    const std::string script =
        "0 until StateMenuMain\n"
        "0 until StateMenuMain/mainmenu/play\n"
        "0.3 key Return\n"
        "0 until StateMenuPlay\n"
        "0 until StateMenuPlay/playmenu/back\n"
        "0.3 key Down\n"
        "0.2 key Return\n"
        "0 until Ro3.Menu::StateSignup\n"
        "0.3 click signup/login\n"
        "0 until StateMenuLogin/login\n"
        "0.5 type ann\n"
        "0.3 key Down\n"
        "0.2 type wrong\n"
        "0.3 key Return\n"
        "0 until Ro3.Menu::StateLoginSend/networkbox\n"
        "0.5 " + shot("wrong_password.png") +
        "0.2 click networkbox/cancel\n"
        // The form keeps the nickname tried and waits on the password.
        "0 until StateMenuLogin/login\n"
        "0.5 " + shot("after_cancel.png") +
        "0.2 type pw\n"
        "0.3 key Return\n"
        "0 until StateMenuPlay/playmenu\n"
        "0.5 " + shot("logged_in.png") +
        "0.2 quit\n";
    Ro3Test::GameProgramRun game(content.Path());
    std::ofstream(game.WorkFolder() + "input.txt") << script;
    const Ro3Test::GameProgramOutcome run =
        game.Run({"-inputscript", game.WorkFolder() + "input.txt", "-developer", "1", "-gameserver",
                  "127.0.0.1:" + std::to_string(peer.GetPort())});
    EXPECT_EQ(run.exitCode, 0) << run.log << run.output;
    EXPECT_FALSE(run.Logged("GameInputScript: no button")) << run.log;
    EXPECT_FALSE(run.Logged("not shown after")) << run.log;
    // The wrong password's box, then the form again, then the play menu.
    const size_t refused = run.log.find("until Ro3.Menu::StateLoginSend/networkbox reached");
    ASSERT_NE(refused, std::string::npos) << run.log;
    const size_t form = run.log.find("until StateMenuLogin/login reached", refused);
    ASSERT_NE(form, std::string::npos) << run.log;
    EXPECT_NE(run.log.find("until StateMenuPlay/playmenu reached", form), std::string::npos) << run.log;
    EXPECT_TRUE(std::filesystem::exists(shots / "wrong_password.png"));
    EXPECT_TRUE(std::filesystem::exists(shots / "after_cancel.png"));
    EXPECT_TRUE(std::filesystem::exists(shots / "logged_in.png"));

    // Two logins reached the server, each with the password as the game sends it.
    const std::string requests = peer.ReadRequestLog();
    const std::string right = "password=" + Ro3Test::SentPassword("pw");
    size_t logins = 0;
    for (size_t at = requests.find("command=authorize&"); at != std::string::npos;
         at = requests.find("command=authorize&", at + 1))
        ++logins;
    EXPECT_GE(logins, 2u) << requests;
    std::string escaped = right;
    for (size_t at = escaped.find('=', 9); at != std::string::npos; at = escaped.find('=', at + 3))
        escaped.replace(at, 1, "\\61");
    EXPECT_NE(requests.find(escaped), std::string::npos) << requests;
    EXPECT_EQ(requests.find("password=pw&"), std::string::npos) << requests;

    // ann's profile: registered and logged in, keeping only the sent form.
    TiXmlDocument profiles;
    ASSERT_TRUE(profiles.LoadFile(game.ProfileFile().c_str())) << LoginReadText(game.ProfileFile());
    const TiXmlElement* player = LoginPlayerOf(profiles, "ann");
    ASSERT_NE(player, nullptr) << LoginReadText(game.ProfileFile());
    ASSERT_NE(player->Attribute("registered"), nullptr);
    EXPECT_STREQ(player->Attribute("registered"), "1");
    ASSERT_NE(player->Attribute("loginOk"), nullptr);
    EXPECT_STREQ(player->Attribute("loginOk"), "1");
    ASSERT_NE(player->Attribute("password"), nullptr);
    EXPECT_EQ(std::string(player->Attribute("password")), Ro3Test::SentPassword("pw"));
}

} // namespace LoginProgramTestLocal
