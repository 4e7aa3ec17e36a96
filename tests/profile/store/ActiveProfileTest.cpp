#include "profile/store/ProfileConfig.h"

#include "profile/store/ProfileTestDoubles.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <tinyxml.h>
#include <unistd.h>

namespace ActiveProfileTestLocal {

using namespace ProfileTest;

std::string TempName()
{
    return "/tmp/ro3-active-profile-" + std::to_string(getpid()) + ".xml";
}

TEST(ActiveProfile, AnActiveIdNamingNoProfileActivatesTheFirst)
{
    struct Case {
        std::string text;
        std::string expected;
        int profiles;
    };
    const Case cases[] = {
        {"", "Player1", 1},
        {"<profiles/>", "Player1", 1},
        {"<profiles active='ghost'><profile id='b'/><profile id='a'/></profiles>", "b", 2},
        {"<profiles><profile id='a'/></profiles>", "a", 1},
    };
    for (const Case& c : cases) {
        const std::string file = TempName();
        std::remove(file.c_str());
        FakeHost host;
        TestProfileConfig config(&host);
        config.Load(ParseDocument(c.text, file));
        LogCapture log;
        EXPECT_TRUE(config.EnsureActiveProfile()) << c.text;
        ASSERT_NE(config.GetActiveProfile(), nullptr) << c.text;
        EXPECT_EQ(std::string(config.GetActiveProfileId().GetText()), c.expected) << c.text;
        EXPECT_EQ(config.GetProfileCount(), c.profiles) << c.text;
        EXPECT_TRUE(log.Contains("does not exist; '" + c.expected + "' is active now")) << c.text;
        // Saved: the file names the new active profile.
        TiXmlDocument saved(file.c_str());
        ASSERT_TRUE(saved.LoadFile()) << c.text;
        EXPECT_STREQ(saved.RootElement()->Attribute("active"), c.expected.c_str()) << c.text;
        std::remove(file.c_str());
    }
}

TEST(ActiveProfile, AnExistingActiveProfileStaysAndNothingIsSaved)
{
    const std::string file = TempName();
    std::remove(file.c_str());
    FakeHost host;
    TestProfileConfig config(&host);
    config.Load(ParseDocument("<profiles active='a'><profile id='b'/><profile id='a'/></profiles>", file));
    EXPECT_TRUE(config.EnsureActiveProfile());
    EXPECT_EQ(std::string(config.GetActiveProfileId().GetText()), "a");
    FILE* written = std::fopen(file.c_str(), "r");
    EXPECT_EQ(written, nullptr);
    if (written != nullptr)
        std::fclose(written);
}

TEST(ActiveProfile, NoProfileCanBeMade)
{
    FakeHost host;
    TestProfileConfig config(&host);
    config.failNewProfiles = true;
    config.Load(ParseDocument("<profiles active='x'/>"));
    LogCapture log;
    EXPECT_FALSE(config.EnsureActiveProfile());
    EXPECT_TRUE(log.Contains("no profile 'x', and none could be made"));
}

} // namespace ActiveProfileTestLocal
