/*
 * Checks how an updater program beside the game is named, found and put into a command line, and
 * how a folder is recognised as an installation. ChooseName turns an option into a plain file
 * name, Locate turns a folder and a name into a full path or an empty string, and BuildExitProcess
 * joins a path with its options. The file tests work on real files, links and folders, because the
 * answers depend on their kind and permissions.
 */
#include "modestates/UpdaterHandOver.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace UpdaterHandOverTestLocal {

using namespace Ro3;

// The option names a file beside the game, never a path to another program.
TEST(UpdaterHandOver, TheOptionNamesOnlyAPlainFileName)
{
    struct Case {
        const char* option;
        const char* name;
    };
    // An option holding a path is replaced as a whole, not cut to its last part: "../../bin/sh"
    // gives "updater" and not "sh". A blank inside a name is kept.
    const Case cases[] = {
        {"", "updater"},          {"updater", "updater"},     {"my updater", "my updater"},
        {"new_updater", "new_updater"}, {".", "updater"},     {"..", "updater"},
        {"/bin/sh", "updater"},   {"../../bin/sh", "updater"}, {"sub/updater", "updater"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdaterHandOver::ChooseName(c.option), c.name) << c.option;
}

// Only a program file that may be run counts as the updater.
TEST(UpdaterHandOver, OnlyAnExecutableFileBesideTheGameIsFound)
{
    TempFolder folder;
    // Path() ends in a separator, which is cut off here because the expected result puts its own
    // "/" between folder and name.
    const std::string base = folder.Path().substr(0, folder.Path().size() - 1);
    folder.Write("runnable", std::vector<uint8_t>{'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'});
    std::filesystem::permissions(folder.Path() + "runnable", std::filesystem::perms::owner_all);
    folder.Write("plain", std::vector<uint8_t>{'x'});
    std::filesystem::permissions(folder.Path() + "plain",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::create_directories(folder.Path() + "folder");
    std::filesystem::create_symlink(folder.Path() + "runnable", folder.Path() + "link");
    std::filesystem::create_symlink(folder.Path() + "gone", folder.Path() + "dangling");
    struct Case {
        const char* name;
        bool found;
    };
    // A link counts by its target, yet the answer keeps the link's own path; one whose target is
    // gone is not found.
    const Case cases[] = {{"runnable", true}, {"link", true},     {"plain", false},
                          {"folder", false},  {"missing", false}, {"dangling", false}};
    for (const Case& c : cases)
        EXPECT_EQ(UpdaterHandOver::Locate(base, c.name), c.found ? base + "/" + c.name : std::string()) << c.name;
    EXPECT_EQ(UpdaterHandOver::Locate("", "runnable"), "");
}

TEST(UpdaterHandOver, TheExitProcessQuotesAPathWithABlank)
{
    EXPECT_STREQ(UpdaterHandOver::BuildExitProcess("/opt/game/updater", " -game Ski").GetText(),
                 "/opt/game/updater -game Ski");
    // Only the program's path goes in quotes; the options stay outside them and bring their own
    // leading blank.
    EXPECT_STREQ(UpdaterHandOver::BuildExitProcess("/opt/my game/updater", " -game Ski").GetText(),
                 "\"/opt/my game/updater\" -game Ski");
}

// The updater reads its configuration in the folder it starts in.
TEST(UpdaterHandOver, AnInstallationIsAFolderWithTheUpdatersConfiguration)
{
    struct Case {
        const char* file;
        bool installation;
    };
    const Case cases[] = {{"gameconfig.bin", true}, {"config.bin", true}, {"preconfig.bin", false}, {nullptr, false}};
    for (const Case& c : cases) {
        // A fresh folder for each case keeps the file of one from counting in the next.
        TempFolder folder;
        if (c.file != nullptr)
            folder.Write(c.file, std::vector<uint8_t>{'x'});
        EXPECT_EQ(UpdaterHandOver::HasInstallation(folder.Path()), c.installation) << (c.file ? c.file : "none");
    }
    TempFolder folder;
    // A folder bearing the right name does not count as the configuration.
    std::filesystem::create_directories(folder.Path() + "gameconfig.bin");
    EXPECT_FALSE(UpdaterHandOver::HasInstallation(folder.Path()));
}

} // namespace UpdaterHandOverTestLocal
