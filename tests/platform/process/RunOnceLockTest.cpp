/*
 * Checks a lock that lets one holder at a time own a name, and the choice of the folder its file
 * lives in. AcquireIn turns the name into a file name with FileNameFor, opens that file in the
 * given folder and reports Acquired, AlreadyHeld or Failed; Release or the end of the object frees
 * it. ChooseRuntimeFolder takes the session's folder if usable, otherwise a private one named
 * after the user ID.
 */
#include "platform/process/RunOnceLock.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace RunOnceLockTestLocal {

using Ro3::RunOnceLock;

TEST(RunOnceLock, SecondHolderIsRefusedUntilTheFirstReleases)
{
    TempFolder folder;
    std::string error;
    RunOnceLock first;
    ASSERT_EQ(first.AcquireIn(folder.Path(), "TobRunOnceMutex", error), RunOnceLock::Acquired) << error;
    EXPECT_TRUE(first.IsHeld());
    EXPECT_EQ(first.GetPath(), folder.Path() + "/TobRunOnceMutex.lock");

    // Each lock is its own open file, so even one process sees the conflict.
    RunOnceLock second;
    EXPECT_EQ(second.AcquireIn(folder.Path(), "TobRunOnceMutex", error), RunOnceLock::AlreadyHeld);
    EXPECT_FALSE(second.IsHeld());
    RunOnceLock other;
    // Another name means another file, so the two locks don't conflict.
    EXPECT_EQ(other.AcquireIn(folder.Path(), "OtherMutex", error), RunOnceLock::Acquired);

    first.Release();
    EXPECT_FALSE(first.IsHeld());
    // An object that was refused can try again later.
    EXPECT_EQ(second.AcquireIn(folder.Path(), "TobRunOnceMutex", error), RunOnceLock::Acquired);
}

TEST(RunOnceLock, LockGoesWithItsOwner)
{
    TempFolder folder;
    std::string error;
    {
        // The inner block ends the first owner without a call to Release; the second acquire
        // succeeds only if the destructor gave up the lock.
        RunOnceLock scoped;
        ASSERT_EQ(scoped.AcquireIn(folder.Path(), "m", error), RunOnceLock::Acquired);
    }
    RunOnceLock next;
    EXPECT_EQ(next.AcquireIn(folder.Path(), "m", error), RunOnceLock::Acquired);
}

TEST(RunOnceLock, LockFileNamesKeepOnlySafeCharacters)
{
    struct Case {
        std::string name;
        std::string file;
    };
    // Letters, digits, dot, underscore and hyphen stay; other bytes become % and two hex digits,
    // so a slash turns into %2F and can't lead out of the folder. Encoding goes byte by byte: the
    // two UTF-8 bytes C3 BC give %C3%BC. The name ".." needs no encoding, since the suffix makes
    // it the ordinary file name "...lock".
    const Case cases[] = {
        {"TobRunOnceMutex", "TobRunOnceMutex.lock"},
        {"a.b_c-9", "a.b_c-9.lock"},
        {"Global\\Name", "Global%5CName.lock"},
        {"../x", "..%2Fx.lock"},
        {"..", "...lock"},
        {"sp ace\xC3\xBC", "sp%20ace%C3%BC.lock"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunOnceLock::FileNameFor(c.name), c.file) << c.name;
}

TEST(RunOnceLock, EmptyNameOrMissingFolderFails)
{
    TempFolder folder;
    std::string error;
    RunOnceLock lock;
    EXPECT_EQ(lock.AcquireIn(folder.Path(), "", error), RunOnceLock::Failed);
    EXPECT_EQ(error, "no lock name");
    error.clear();
    // The folder is not created on demand: a missing one makes the open fail, and the lock stays
    // unheld.
    EXPECT_EQ(lock.AcquireIn(folder.Path() + "missing", "m", error), RunOnceLock::Failed);
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    EXPECT_FALSE(lock.IsHeld());
}

TEST(RunOnceLock, LinkInPlaceOfTheLockFileIsNotFollowed)
{
    TempFolder folder;
    folder.Write("target", "keep");
    // The link sits exactly where the lock file for "m" would be. Acquiring must fail, and the
    // file behind the link must keep its content.
    ASSERT_EQ(symlink((folder.Path() + "target").c_str(), (folder.Path() + "m.lock").c_str()), 0);
    std::string error;
    RunOnceLock lock;
    EXPECT_EQ(lock.AcquireIn(folder.Path(), "m", error), RunOnceLock::Failed);
    const std::vector<uint8_t> kept = folder.Read("target");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep");
}

TEST(RunOnceLock, RuntimeFolderIsTheSessionsOrAPrivateOneOfOurOwn)
{
    TempFolder folder;
    std::string error;
    const std::string session = folder.Path() + "session";
    ASSERT_EQ(mkdir(session.c_str(), 0700), 0);
    // A usable session folder is returned unchanged; the parent does not even exist yet at this
    // point.
    EXPECT_EQ(RunOnceLock::ChooseRuntimeFolder(session.c_str(), folder.Path() + "tmp", error), session);

    // No session folder, or one that is relative or missing: our own under the parent.
    ASSERT_EQ(mkdir((folder.Path() + "tmp").c_str(), 0777), 0);
    const std::string own = folder.Path() + "tmp/ro3-" + std::to_string(getuid());
    // The first round finds no folder of our own and has it created with mode 0700; the next two
    // must accept the one already there.
    for (const char* session : {static_cast<const char*>(nullptr), "relative", "/no/such/folder"}) {
        EXPECT_EQ(RunOnceLock::ChooseRuntimeFolder(session, folder.Path() + "tmp", error), own);
        struct stat status {};
        ASSERT_EQ(stat(own.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0700u);
    }

    // A folder that others could use is refused, and so is a link.
    ASSERT_EQ(chmod(own.c_str(), 0777), 0);
    error.clear();
    EXPECT_EQ(RunOnceLock::ChooseRuntimeFolder(nullptr, folder.Path() + "tmp", error), "");
    EXPECT_NE(error.find("not a private folder"), std::string::npos) << error;
    ASSERT_EQ(rmdir(own.c_str()), 0);
    // The link leads to a private folder of the same user, so it can be refused only for being a
    // link.
    ASSERT_EQ(symlink(session.c_str(), own.c_str()), 0);
    EXPECT_EQ(RunOnceLock::ChooseRuntimeFolder(nullptr, folder.Path() + "tmp", error), "");
}

TEST(RunOnceLock, OurFolderIsRefusedWheneverItsGroupOrOthersHaveAnyAccess)
{
    TempFolder folder;
    ASSERT_EQ(mkdir((folder.Path() + "tmp").c_str(), 0777), 0);
    const std::string parent = folder.Path() + "tmp";
    const std::string own = parent + "/ro3-" + std::to_string(getuid());
    struct Case {
        mode_t mode;
        bool accepted;
    };
    // Group members can delete and replace the lock file in a 0770 folder just
    // as everyone can in a 0777 one; even reading or searching is refused.
    const Case cases[] = {{0700, true},  {0770, false}, {0777, false}, {0750, false}, {0710, false},
                          {0707, false}, {0705, false}, {0701, false}, {0702, false}, {0720, false}};
    for (const Case& c : cases) {
        ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
        // mkdir reduces its mode by the umask; chmod sets the exact bits of the case.
        ASSERT_EQ(chmod(own.c_str(), c.mode), 0);
        std::string error;
        const std::string chosen = RunOnceLock::ChooseRuntimeFolder(nullptr, parent, error);
        if (c.accepted) {
            EXPECT_EQ(chosen, own) << std::oct << c.mode;
            EXPECT_EQ(error, "") << std::oct << c.mode;
        } else {
            EXPECT_EQ(chosen, "") << std::oct << c.mode;
            EXPECT_NE(error.find("not a private folder"), std::string::npos) << std::oct << c.mode << ": " << error;
        }
        // Removing the folder lets the next round's mkdir succeed, and also shows that choosing a
        // folder left nothing inside it.
        ASSERT_EQ(rmdir(own.c_str()), 0);
    }
}

} // namespace RunOnceLockTestLocal
