// The profile store in a real start: the start_child program runs the
// application's own PreStartup with the game's profile store and saves it.
#include "support/StartChildRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <tinyxml.h>

namespace ProfileStartTestLocal {

TEST(ProfileStart, TheFirstStartSavesTheStoreInTheUsersSettingsFolder)
{
    TempFolder folder;
    TempFolder home;
    folder.Write("AppConfig.xml", std::string("<appconfig><editions><edition id='Gold'/></editions></appconfig>"));
    // "-res" reads the configuration unscrambled from the folder.
    const std::vector<std::string> arguments = {"-game", "Ski", "-edition", "Gold", "-language", "en", "-omrapath",
                                                "omra", "-installation", "00112233445566778899aabbccddeeff",
                                                "-null", "1", "-res", folder.Path()};
    const std::map<std::string, std::string> settings = {
        {"RO3_START_SCENARIO", "profile"}, {"HOME", home.Path()}, {"XDG_CONFIG_HOME", ""}};
    const Ro3Test::StartChildOutcome first = Ro3Test::RunStartChild(folder.Path(), arguments, settings);
    EXPECT_EQ(first.exitCode, 0) << first.log;
    EXPECT_TRUE(first.Logged("start child: profile saved 1")) << first.log;
    const std::string file = home.Path() + ".config/ro3/ski/gold/ProfileConfig.xml";
    ASSERT_TRUE(std::filesystem::exists(file)) << first.log;
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "ProfileConfig.xml"));
    struct stat status;
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    TiXmlDocument saved;
    ASSERT_TRUE(saved.LoadFile(file.c_str()));
    EXPECT_STREQ(saved.RootElement()->Attribute("active"), "Player1");
    EXPECT_STREQ(saved.RootElement()->FirstChildElement("profile")->Attribute("id"), "Player1");

    // The second start finds the player and keeps the file's one profile.
    const Ro3Test::StartChildOutcome second = Ro3Test::RunStartChild(folder.Path(), arguments, settings);
    EXPECT_EQ(second.exitCode, 0) << second.log;
    TiXmlDocument again;
    ASSERT_TRUE(again.LoadFile(file.c_str()));
    int profiles = 0;
    for (TiXmlElement* profile = again.RootElement()->FirstChildElement("profile"); profile != nullptr;
         profile = profile->NextSiblingElement("profile"))
        ++profiles;
    EXPECT_EQ(profiles, 1);
}

} // namespace ProfileStartTestLocal
