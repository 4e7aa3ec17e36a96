/*
 * Drives a profile store against real files in temporary folders: loading damaged or missing
 * files, saving over old ones, removing stale temporaries, and being killed or run twice at once.
 * A typical path writes bytes, loads them as the application does, changes a profile, saves, and
 * then looks at the folder and parses the file again. Cases that need folder permissions or a
 * sudden end run the store in a forked child, which reports through its exit code or one byte in a
 * pipe. Several checks look for pieces of the store's log messages, so rewording those messages
 * makes tests fail here.
 */
#include "profile/store/ProfileConfig.h"
#include "profile/store/ProfileFile.h"

#include "app/config/XmlDocumentLoader.h"
#include "profile/store/ProfileTestDoubles.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <tinyxml.h>

namespace ProfileFileTestLocal {

using namespace ProfileTest;
namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are, so the result can be compared exactly with what a test
// wrote. A file that cannot be opened gives an empty string and no error, so an empty result does
// not prove that the file exists.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The names in the folder that begin with the prefix.
std::vector<std::string> FilesStartingWith(const std::string& folder, const std::string& prefix)
{
    // A directory iterator gives entries in no fixed order, so callers only count the names or use
    // the single one they expect.
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // A backward search from position 0 can match only at the very start, which makes this a
        // prefix test.
        if (name.rfind(prefix, 0) == 0)
            names.push_back(name);
    }
    return names;
}

// Loads the file as the application does: parsed from disk, or an empty
// document under its name when that fails.
void LoadAsTheApplicationDoes(TestProfileConfig& config, const std::string& path)
{
    // Save takes no path, so the document has to carry it. That is why the empty document is
    // created under the same name: a later Save then writes to the place that could not be read.
    TiXmlDocument* document = Ro3::LoadXmlFile(path.c_str());
    if (document == nullptr)
        document = Ro3::CreateXmlDocument(path.c_str());
    config.Load(document);
}

// Runs the work in a child process (as the unprivileged user "nobody" when
// this one is root, so that folder permissions apply) and returns its exit code.
int RunInChild(const std::function<int()>& work, bool unprivileged)
{
    // The child works on a copy of the memory. What the work changes in captured variables stays
    // there; the parent sees only the exit code and the files on disk.
    const pid_t child = fork();
    if (child == 0) {
        // The group is changed first, because after giving up root the process may no longer
        // change it. Code 90 lies apart from the 0 to 5 that the work in these tests returns.
        if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(90);
        // Ends the child at once: buffered output copied from the parent is not flushed a second
        // time, and the child never runs on into the remaining tests.
        _exit(work());
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal gives 100 plus the signal number, for instance 109 for SIGKILL
    // (9), so a crash cannot pass for the expected 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// A depth of 2 gives <a><a></a></a>. The text is well formed at any depth, so nesting is the only
// thing a loader can object to.
std::string DeepText(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

// Each kind of damage goes through the same steps in a folder of its own: load, find the bytes
// under a damaged name, then save a new profile under the old name. Well-formed text counts as
// damage too when it is nested too deep or has no root element.
TEST(ProfileFile, DamagedFilesAreKeptAsideAndAFreshFileIsSaved)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"not XML", "this is not xml at all"},
        {"cut", "<profiles active='a'><profile id='a'><player nickname='x'/"},
        {"empty", ""},
        {"too deep", "<profiles>" + DeepText(400) + "</profiles>"},
        {"comment only", "<!-- nothing -->"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const std::string path = folder.Path() + "ProfileConfig.xml";
        folder.Write("ProfileConfig.xml", c.bytes);
        FakeHost host;
        TestProfileConfig config(&host);
        LogCapture log;
        LoadAsTheApplicationDoes(config, path);
        EXPECT_EQ(config.GetProfileCount(), 0) << c.name;
        // With the damaged bytes moved away, nothing under the old name needs guarding, so the
        // store stays free to save.
        EXPECT_FALSE(config.IsFileProtected()) << c.name;
        const std::vector<std::string> kept = FilesStartingWith(folder.Path(), "ProfileConfig.xml.damaged-");
        // This has to stop the test on failure, because the next lines read kept[0].
        ASSERT_EQ(kept.size(), 1u) << c.name;
        EXPECT_EQ(ReadBytes(folder.Path() + kept[0]), c.bytes) << c.name;
        // The old name must be free after the load. The file there comes back only with the Save
        // further down.
        EXPECT_FALSE(fs::exists(path)) << c.name;
        EXPECT_TRUE(log.Contains(path)) << c.name;
        EXPECT_TRUE(log.Contains(kept[0])) << c.name;
        // The kept file's name is handed out once, for the player's notice.
        EXPECT_EQ(config.TakeDamagedFileKept(), folder.Path() + kept[0]) << c.name;
        EXPECT_EQ(config.TakeDamagedFileKept(), "") << c.name;
        ASSERT_NE(config.AddProfile("Fresh"), nullptr);
        ASSERT_TRUE(config.Save()) << c.name;
        // The saved file is read with plain TinyXML and not with another store, so the check does
        // not lean on the code under test.
        TiXmlDocument saved;
        ASSERT_TRUE(saved.LoadFile(path.c_str())) << c.name;
        EXPECT_STREQ(saved.FirstChildElement()->Value(), "profiles");
        EXPECT_STREQ(saved.FirstChildElement()->FirstChildElement("profile")->Attribute("id"), "Fresh");
        // Compared a second time because the save in between must leave the kept copy alone.
        EXPECT_EQ(ReadBytes(folder.Path() + kept[0]), c.bytes) << c.name;
    }
}

// The name of a damaged file kept aside waits in the new file until it is
// taken: a program that ended before telling the player tells at the next
// start, and once taken and saved it is gone.
TEST(ProfileFile, TheKeptNameOfADamagedFileWaitsInTheNewFileUntilTaken)
{
    TempFolder folder;
    const std::string path = folder.Path() + "ProfileConfig.xml";
    folder.Write("ProfileConfig.xml", "<profiles><profile id='a'");
    // Lives outside the block because the first store is destroyed at its end, as it would be when
    // the program stops, while the name is still needed for comparison.
    std::string kept;
    {
        FakeHost host;
        TestProfileConfig config(&host);
        LogCapture quiet;
        LoadAsTheApplicationDoes(config, path);
        // The store is saved without taking the kept name first, so the name has to travel in the
        // new file along with the profile.
        ASSERT_NE(config.AddProfile("Player1"), nullptr);
        ASSERT_TRUE(config.Save());
        const std::vector<std::string> found = FilesStartingWith(folder.Path(), "ProfileConfig.xml.damaged-");
        ASSERT_EQ(found.size(), 1u);
        kept = folder.Path() + found[0];
    }
    // Two passes stand for two program starts. The first takes the name from the file and saves
    // without it, so the second gets an empty string. The word "kept" is only a marker that
    // selects the real path held in the variable of that name.
    for (const char* expected : {"kept", ""}) {
        FakeHost host;
        TestProfileConfig config(&host);
        LoadAsTheApplicationDoes(config, path);
        EXPECT_EQ(config.GetProfileCount(), 1);
        EXPECT_EQ(config.TakeDamagedFileKept(), std::string(expected) == "kept" ? kept : "") << expected;
        EXPECT_EQ(config.TakeDamagedFileKept(), "") << expected;
        ASSERT_TRUE(config.Save());
    }
}

// Makes the file look last changed that many seconds ago.
void AgeFile(const std::string& path, int seconds)
{
    // The first entry is the access time and the second the modification time; both are set to the
    // same past moment.
    struct timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    // Without following links, a link gets the new age itself and its target keeps its own time.
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Fills a folder with entries that resemble a temporary file and saves once. The rows show what
// must hold together before one is removed: the store's own file name, then .tmp- and exactly six
// letters or digits, a regular file, the same owner, and enough age. Rows marked false each miss
// at least one of these.
TEST(ProfileFile, ASaveRemovesOnlyStaleTemporariesOfItsOwnFile)
{
    enum Kind { FILE_ENTRY, FOLDER_ENTRY, LINK_ENTRY, OTHER_OWNER };
    struct Case {
        const char* name;
        Kind kind;
        int ageSeconds;
        bool removed;
    };
    // The age limit lies somewhere between the 500 seconds that are kept and the 601 that are
    // removed. Young files have to stay because another process may still be writing them. The 500
    // leaves some room, since the files grow older while the test runs.
    const Case cases[] = {
        {"ProfileConfig.xml.tmp-Ab3xY9", FILE_ENTRY, 86400, true},
        {"ProfileConfig.xml.tmp-000000", FILE_ENTRY, 601, true},
        {"ProfileConfig.xml.tmp-Zz0000", FILE_ENTRY, 0, false},
        {"ProfileConfig.xml.tmp-Zz0001", FILE_ENTRY, 500, false},
        {"ProfileConfig.xml.tmp-Ab3xY", FILE_ENTRY, 86400, false},
        {"ProfileConfig.xml.tmp-Ab3xY90", FILE_ENTRY, 86400, false},
        {"ProfileConfig.xml.tmp-Ab3_Y9", FILE_ENTRY, 86400, false},
        {"ProfileConfig.xml.tmp-Ab3xY9.bak", FILE_ENTRY, 86400, false},
        {"ProfileConfig.xml.tmp-XXXXXX~", FILE_ENTRY, 86400, false},
        {"Other.xml.tmp-Ab3xY9", FILE_ENTRY, 86400, false},
        {"xProfileConfig.xml.tmp-Ab3xY9", FILE_ENTRY, 86400, false},
        {"ProfileConfig.xml.damaged-20260101-000000", FILE_ENTRY, 86400, false},
        {"ProfileConfig.xml.tmp-Fold00", FOLDER_ENTRY, 86400, false},
        {"ProfileConfig.xml.tmp-Link00", LINK_ENTRY, 86400, false},
        {"ProfileConfig.xml.tmp-Nobody", OTHER_OWNER, 86400, false},
    };
    TempFolder folder;
    // The link's target lies in a second folder, so the save has no reason to meet it except
    // through the link.
    TempFolder elsewhere;
    const std::string path = folder.Path() + "ProfileConfig.xml";
    const std::string linkTarget = elsewhere.Path() + "target";
    elsewhere.Write("target", std::string("kept"));
    // The target is as old as the link. If the store judged the link by its target, it would see a
    // stale regular file, and the checks at the end would show it.
    AgeFile(linkTarget, 86400);
    // Without root no file of another owner can be made here.
    const bool root = geteuid() == 0;
    for (const Case& c : cases) {
        const std::string entry = folder.Path() + c.name;
        // The same skip is repeated in the checking loop, where a file that was never made would
        // otherwise look as if it had been removed.
        if (c.kind == OTHER_OWNER && !root)
            continue;
        switch (c.kind) {
        case FILE_ENTRY:
        case OTHER_OWNER:
            folder.Write(c.name, std::string("partial"));
            if (c.kind == OTHER_OWNER) {
                ASSERT_EQ(chown(entry.c_str(), 65534, 65534), 0);
            }
            break;
        case FOLDER_ENTRY:
            ASSERT_TRUE(fs::create_directory(entry));
            break;
        case LINK_ENTRY:
            ASSERT_EQ(symlink(linkTarget.c_str(), entry.c_str()), 0);
            break;
        }
        // Ageing comes last, because writing the file sets its modification time to now.
        AgeFile(entry, c.ageSeconds);
    }
    FakeHost host;
    TestProfileConfig config(&host);
    config.Load(ParseDocument("<profiles/>", path));
    config.AddProfile("Saved");
    LogCapture log;
    ASSERT_TRUE(config.Save());
    // The number 2 is the count of rows marked as removed, so a new row of that kind changes this
    // text as well.
    EXPECT_TRUE(log.Contains("ProfileConfig::Save: removed 2 stale temporary file(s) of '" + path + "'"));
    for (const Case& c : cases) {
        if (c.kind == OTHER_OWNER && !root)
            continue;
        // Asks about the entry itself. A plain existence check would follow the link and answer
        // for its target.
        EXPECT_EQ(fs::exists(fs::symlink_status(folder.Path() + c.name)), !c.removed) << c.name;
    }
    EXPECT_EQ(ReadBytes(linkTarget), "kept");
    TiXmlDocument saved;
    ASSERT_TRUE(saved.LoadFile(path.c_str()));
    EXPECT_STREQ(saved.FirstChildElement("profiles")->FirstChildElement("profile")->Attribute("id"), "Saved");

    // Nothing stale left: the next save removes nothing and says nothing of it.
    log.Clear();
    ASSERT_TRUE(config.Save());
    EXPECT_FALSE(log.Contains("stale temporary"));
}

// MoveAside gets a fixed stamp, which makes two moves collide as they could within one second. The
// second finds the plain name taken and appends -1; reading both files back proves that the first
// was not replaced.
TEST(ProfileFile, ADamagedNameAlreadyTakenGetsANumber)
{
    TempFolder folder;
    const std::string path = folder.Path() + "p.xml";
    std::string first;
    std::string second;
    std::string reason;
    folder.Write("p.xml", std::string("one"));
    ASSERT_TRUE(Ro3::ProfileFile::MoveAside(path, "20260101-000000", first, reason)) << reason;
    folder.Write("p.xml", std::string("two"));
    ASSERT_TRUE(Ro3::ProfileFile::MoveAside(path, "20260101-000000", second, reason)) << reason;
    EXPECT_EQ(first, path + ".damaged-20260101-000000");
    EXPECT_EQ(second, path + ".damaged-20260101-000000-1");
    EXPECT_EQ(ReadBytes(first), "one");
    EXPECT_EQ(ReadBytes(second), "two");
    EXPECT_FALSE(fs::exists(path));
}

// The kept copy must end as 0600 whatever mode the damaged file had: 0644 loses the reading by
// others, and 0400 gains writing by the owner.
TEST(ProfileFile, AKeptDamagedFileIsTheOwnersAlone)
{
    const mode_t modes[] = {0644, 0666, 0600, 0400};
    for (const mode_t mode : modes) {
        TempFolder folder;
        const std::string path = folder.Path() + "p.xml";
        folder.Write("p.xml", std::string("<profiles"));
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        std::string kept;
        std::string reason;
        ASSERT_TRUE(Ro3::ProfileFile::MoveAside(path, "20260101-000000", kept, reason)) << reason;
        struct stat status {};
        ASSERT_EQ(stat(kept.c_str(), &status), 0);
        // The mask drops the file type bits that st_mode also carries, leaving the nine permission
        // bits.
        EXPECT_EQ(status.st_mode & 0777, 0600u) << std::oct << mode;
        EXPECT_EQ(ReadBytes(kept), "<profiles");
    }
}

TEST(ProfileFile, AMissingFileIsNotDamage)
{
    TempFolder folder;
    const std::string path = folder.Path() + "ProfileConfig.xml";
    FakeHost host;
    TestProfileConfig config(&host);
    LoadAsTheApplicationDoes(config, path);
    // This prefix matches the file itself as well as a damaged copy, so it shows that loading
    // alone creates neither.
    EXPECT_TRUE(FilesStartingWith(folder.Path(), "ProfileConfig.xml").empty());
    EXPECT_TRUE(config.Save());
    EXPECT_TRUE(fs::exists(path));
}

TEST(ProfileFile, SavedFilesAndTheirFoldersAreTheOwnersOnly)
{
    TempFolder folder;
    // None of the three folders exists yet, so they have to appear by the time Save returns, open
    // to the owner only. The middle one is checked, which covers a parent and not just the last
    // folder.
    const std::string path = folder.Path() + "ro3/ski/gold/ProfileConfig.xml";
    FakeHost host;
    TestProfileConfig config(&host);
    config.Load(ParseDocument("", path));
    ASSERT_TRUE(config.Save());
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((folder.Path() + "ro3/ski").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_TRUE(FilesStartingWith(folder.Path() + "ro3/ski/gold/", "ProfileConfig.xml.tmp").empty());
}

TEST(ProfileFile, SavingIntoAReadOnlyFolderFailsAndKeepsTheOldFile)
{
    TempFolder folder;
    // The child may run as another user, who must be able to enter the folder and read the file.
    // Otherwise the load would already fail and the save would never be put to the test.
    chmod(folder.Path().c_str(), 0755);
    const std::string path = folder.Path() + "ProfileConfig.xml";
    const std::string old = "<profiles active='old'><profile id='old'/></profiles>";
    folder.Write("ProfileConfig.xml", old);
    chmod(path.c_str(), 0644);
    chmod(folder.Path().c_str(), 0555);
    // The exit code tells which step failed: 2 when the old profile was not loaded, 3 when the
    // save claimed success, 4 when the message is missing from the log.
    const int code = RunInChild(
        [&]() {
            FakeHost host;
            TestProfileConfig config(&host);
            LoadAsTheApplicationDoes(config, path);
            if (config.GetProfileCount() != 1)
                return 2;
            config.AddProfile("new");
            LogCapture log;
            if (config.Save())
                return 3;
            return log.Contains("ProfileConfig::Save: could not write '" + path + "'") ? 0 : 4;
        },
        true);
    // Write permission returns before the checks, since an ordinary user cannot delete the entries
    // of a read-only folder.
    chmod(folder.Path().c_str(), 0755);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadBytes(path), old);
    // One name means that neither a temporary nor a damaged copy was left beside the old file.
    EXPECT_EQ(FilesStartingWith(folder.Path(), "ProfileConfig.xml").size(), 1u);
}

// The damaged bytes are the only copy here, so the store has to give up saving to keep them. The
// load marks the file as protected when the move fails, and the later Save must return false
// although a profile was added. Exit codes 2 to 5 name the check that failed.
TEST(ProfileFile, ADamagedFileThatCannotMoveIsNeverOverwritten)
{
    TempFolder folder;
    chmod(folder.Path().c_str(), 0755);
    const std::string path = folder.Path() + "ProfileConfig.xml";
    const std::string damaged = "<profiles><profile id='a'";
    folder.Write("ProfileConfig.xml", damaged);
    // The file itself may be written, the folder not: a save could replace the
    // file's bytes in place, but no name can be added to move it aside.
    chmod(path.c_str(), 0666);
    chmod(folder.Path().c_str(), 0555);
    const int code = RunInChild(
        [&]() {
            FakeHost host;
            TestProfileConfig config(&host);
            LogCapture log;
            LoadAsTheApplicationDoes(config, path);
            if (!config.IsFileProtected())
                return 2;
            if (!log.Contains("cannot be moved aside"))
                return 3;
            config.AddProfile("x");
            if (config.Save())
                return 4;
            return log.Contains("not overwritten") ? 0 : 5;
        },
        true);
    chmod(folder.Path().c_str(), 0755);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadBytes(path), damaged);
}

// A child that saves the store again and again, each time with other content.
// Once its first save has finished it writes one byte to savedFd, so that the
// parent can wait for a whole version on disk however slow the machine is.
[[noreturn]] void SaveForever(const std::string& path, const std::string& tag, int savedFd)
{
    FakeHost host;
    TestProfileConfig config(&host);
    // A document with a root: an existing file is replaced, not taken as damaged.
    config.Load(ParseDocument("<profiles/>", path));
    // The names run from a0 to a199 for the tag a. IsWholeVersion counts them and takes the first
    // letter as the writer.
    for (int i = 0; i < 200; ++i)
        config.AddProfile((tag + std::to_string(i)).c_str());
    // There is no way out of this loop; the parent ends it with a signal.
    for (int round = 0;; ++round) {
        config.SetAsData((tag + std::to_string(round)).c_str());
        const bool saved = config.Save();
        if (round == 0) {
            // A failed first save is reported as 0, so the parent learns of it at once instead of
            // waiting.
            const char done = saved ? 1 : 0;
            if (write(savedFd, &done, 1) != 1)
                std::_Exit(3);
            close(savedFd);
        }
    }
}

// Starts a saver and waits until its first save has finished; false when it
// could not save.
bool StartSaver(const std::string& path, const std::string& tag, pid_t& child)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    child = fork();
    if (child == 0) {
        close(fds[0]);
        SaveForever(path, tag, fds[1]);
    }
    // The parent must give up its writing end. While it stayed open, read would never see the end
    // of the pipe and would wait forever for a child that died without reporting.
    close(fds[1]);
    char done = 0;
    ssize_t got;
    // A signal may interrupt the wait, which is then repeated. A result of 0 bytes means the child
    // ended before its report, and counts as a failure.
    do
        got = read(fds[0], &done, 1);
    while (got < 0 && errno == EINTR);
    close(fds[0]);
    return got == 1 && done == 1;
}

// SIGKILL cannot be caught, so the saver gets no chance to finish or tidy up. Waiting for it
// afterwards makes sure it is gone before the file is examined.
void Kill(pid_t child)
{
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
}

// Whether the file parses whole: the root with all 200 profiles of one writer.
bool IsWholeVersion(const std::string& path, std::string& writer)
{
    TiXmlDocument document;
    if (!document.LoadFile(path.c_str()))
        return false;
    TiXmlElement* root = document.FirstChildElement("profiles");
    if (root == nullptr)
        return false;
    int count = 0;
    std::string first;
    for (TiXmlElement* profile = root->FirstChildElement("profile"); profile != nullptr;
         profile = profile->NextSiblingElement("profile")) {
        if (count == 0)
            first = profile->Attribute("id");
        ++count;
    }
    // The id a0 gives the writer a. The output is left untouched when the file does not parse or
    // has no root.
    writer = first.substr(0, 1);
    return count == 200 && root->FirstChildElement("as") != nullptr;
}

// All runs share one folder, so each saver starts on what the last killed one left behind. The
// delay is the run number times 997 microseconds, wrapped at 30000: run 1 waits 997, run 30 waits
// 29910 and run 31 waits 907, so the kills spread over different moments.
TEST(ProfileFile, AKilledSaverLeavesOneWholeVersion)
{
    TempFolder folder;
    const std::string path = folder.Path() + "ProfileConfig.xml";
    for (int run = 0; run < 50; ++run) {
        pid_t child = -1;
        const bool saved = StartSaver(path, run % 2 == 0 ? "a" : "b", child);
        // The kill comes after the first save, at a different moment of a
        // later save each run.
        if (saved)
            std::this_thread::sleep_for(std::chrono::microseconds((run * 997) % 30000));
        // Killed before the assertion, because a failed assertion leaves the test and the endless
        // saver would live on.
        Kill(child);
        ASSERT_TRUE(saved) << "run " << run;
        std::string writer;
        EXPECT_TRUE(IsWholeVersion(path, writer)) << "run " << run;
    }
}

// The first saver is already looping while the second starts. Which one wrote last is a matter of
// chance, so either letter is accepted as long as the file is whole.
TEST(ProfileFile, TwoSaversAtOnceLeaveOneWholeVersion)
{
    TempFolder folder;
    const std::string path = folder.Path() + "ProfileConfig.xml";
    pid_t children[2] = {-1, -1};
    bool saved[2] = {false, false};
    for (int i = 0; i < 2; ++i)
        saved[i] = StartSaver(path, i == 0 ? "a" : "b", children[i]);
    // Both save on, over each other's files, for a while.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (pid_t child : children)
        Kill(child);
    ASSERT_TRUE(saved[0] && saved[1]);
    std::string writer;
    ASSERT_TRUE(IsWholeVersion(path, writer));
    EXPECT_TRUE(writer == "a" || writer == "b");
}

TEST(ProfileFile, BytesThatAreNotUtf8AreSavedAsAFileThatLoadsAgain)
{
    // In the text below, one literal is split after the byte f1 because a hex escape would take
    // the following e as another digit.
    TempFolder folder;
    const std::string path = folder.Path() + "ProfileConfig.xml";
    // No declaration: read byte for byte; written back under a UTF-8
    // declaration, the bad bytes must not swallow the quotes behind them.
    folder.Write("ProfileConfig.xml", std::string("<?x-l version=\"1.0\" encoding=\x92\"UTF-8\" ?>\n"
                                                  "<profiles ac\x97ive=\"Play\xf1" "er\" active=\"p\xf1\">"
                                                  "<profile id=\"p\xf1\"><player nickname=\"N\xe9o\"/></profile>"
                                                  "<profile id=\"q\"/></profiles>"));
    FakeHost host;
    TestProfileConfig config(&host);
    LogCapture log;
    LoadAsTheApplicationDoes(config, path);
    ASSERT_EQ(config.GetProfileCount(), 2);
    EXPECT_TRUE(log.Contains("texts or names were not UTF-8"));
    // The id, p followed by the byte f1, becomes p?. The active attribute holds the same bytes and
    // changes in the same way, so the active profile is still found.
    EXPECT_EQ(std::string(config.GetProfile(0)->GetId().GetText()), "p?");
    EXPECT_EQ(config.GetProfile(0)->GetNickname(), L"N?o");
    EXPECT_NE(config.GetActiveProfile(), nullptr);
    ASSERT_TRUE(config.Save());
    // A second store reads what was just written. A file that did not parse would have been moved
    // aside, so the absence of a damaged name shows that it loaded.
    TestProfileConfig again(&host);
    LoadAsTheApplicationDoes(again, path);
    EXPECT_EQ(again.GetProfileCount(), 2);
    EXPECT_FALSE(again.IsFileProtected());
    EXPECT_TRUE(FilesStartingWith(folder.Path(), "ProfileConfig.xml.damaged").empty());
    EXPECT_EQ(std::string(again.GetActiveProfileId().GetText()), "p?");
}

// The element starts with 127 attributes. Option one makes 128, which still saves; option two
// makes 129, which the save refuses.
TEST(ProfileFile, ASaveTheLoaderWouldRefuseKeepsTheOldFile)
{
    TempFolder folder;
    const std::string path = folder.Path() + "ProfileConfig.xml";
    std::string options;
    for (int i = 0; i < 127; ++i)
        options += " o" + std::to_string(i) + "=\"1\"";
    const std::string old = "<profiles><profile id=\"p\"><gameoptions" + options + "/></profile></profiles>";
    folder.Write("ProfileConfig.xml", old);
    FakeHost host;
    TestProfileConfig config(&host);
    LoadAsTheApplicationDoes(config, path);
    ASSERT_EQ(config.GetProfileCount(), 1);
    config.FindProfile("p")->SetGameOption("one", true);
    EXPECT_TRUE(config.Save());
    config.FindProfile("p")->SetGameOption("two", true);
    LogCapture log;
    EXPECT_FALSE(config.Save());
    EXPECT_TRUE(log.Contains("would not load again; the old file is kept"));
    // Option one is expected on disk, so the file that survives is the one from the last good save
    // and not the text the test began with.
    TestProfileConfig again(&host);
    LoadAsTheApplicationDoes(again, path);
    EXPECT_EQ(again.GetProfileCount(), 1);
    EXPECT_TRUE(again.FindProfile("p")->GetGameOption("one"));
}

} // namespace ProfileFileTestLocal
