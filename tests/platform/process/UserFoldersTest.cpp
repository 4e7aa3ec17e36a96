/*
 * Checks where a player's file is placed, depending on the environment, the game, the edition and
 * the file name. Each case sets XDG_CONFIG_HOME and HOME through ScopedSetting, which puts the old
 * values back at the end of the round, and a LogCapture then watches for the warning about a
 * missing home folder.
 */
#include "platform/process/UserFolders.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace UserFoldersTestLocal {

// Sets (or with no value unsets) an environment setting for one scope.
class ScopedSetting {
public:
    // The name is kept as a pointer, so it must outlive the object; string literals do.
    ScopedSetting(const char* name, const std::optional<std::string>& value) : mName(name)
    {
        if (const char* old = std::getenv(name))
            mOld = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    // An empty mOld means the setting did not exist before, which is not the same as existing with
    // an empty text, so it is unset again.
    ~ScopedSetting()
    {
        if (mOld)
            setenv(mName, mOld->c_str(), 1);
        else
            unsetenv(mName);
    }
    // A copy would restore the old value a second time, possibly over a newer one.
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

private:
    const char* mName;
    std::optional<std::string> mOld;
};

TEST(UserFolders, PlayerFilesLiveInTheSettingsFolderOfGameAndEdition)
{
    struct Case {
        std::optional<std::string> configHome;
        std::optional<std::string> home;
        std::string game;
        std::string edition;
        std::string name;
        std::string expected;
        bool warns;
    };
    // A relative XDG_CONFIG_HOME is ignored in favour of HOME/.config, and an absolute file name
    // is returned as it is. Folder names become lower case with other bytes replaced by
    // underscores: "Gold Edition!" gives gold_edition_, and the two UTF-8 bytes in the eighth case
    // give two underscores. File names keep their case and lose their slashes. Empty, "." and ".."
    // become a single underscore. With HOME unset or empty the bare cleaned name remains, and a
    // warning is logged.
    const Case cases[] = {
        {"/x/cfg", "/home/u", "Ski", "Gold", "ProfileConfig.xml", "/x/cfg/ro3/ski/gold/ProfileConfig.xml", false},
        {std::nullopt, "/home/u", "Ski", "Gold", "ProfileConfig.xml", "/home/u/.config/ro3/ski/gold/ProfileConfig.xml",
         false},
        {"relative/cfg", "/home/u", "Ski", "Gold", "p.xml", "/home/u/.config/ro3/ski/gold/p.xml", false},
        {"/x/cfg", "/home/u", "Ski", "Gold", "/abs/Mine.xml", "/abs/Mine.xml", false},
        {"/x/cfg", "/home/u", "Ski", "Gold", "../x", "/x/cfg/ro3/ski/gold/.._x", false},
        {"/x/cfg", "/home/u", "..", ".", "sub/dir/f.xml", "/x/cfg/ro3/_/_/sub_dir_f.xml", false},
        {"/x/cfg", "/home/u", "", "Gold Edition!", "..", "/x/cfg/ro3/_/gold_edition_/_", false},
        {"/x/cfg", "/home/u", "S\xC3\xBC", "g", "", "/x/cfg/ro3/s__/g/_", false},
        {std::nullopt, std::nullopt, "Ski", "Gold", "ProfileConfig.xml", "ProfileConfig.xml", true},
        {std::nullopt, "", "Ski", "Gold", "../up.xml", ".._up.xml", true},
    };
    for (const Case& c : cases) {
        ScopedSetting configHome("XDG_CONFIG_HOME", c.configHome);
        ScopedSetting home("HOME", c.home);
        LogCapture log;
        EXPECT_EQ(Ro3::UserFolders::GetPlayerFile(c.game, c.edition, c.name), c.expected) << c.name;
        EXPECT_EQ(log.Contains("UserFolders::GetPlayerFile: no home folder"), c.warns) << c.name;
    }
}

} // namespace UserFoldersTestLocal
