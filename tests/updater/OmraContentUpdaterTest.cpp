// The ad-content update against the local ad service (tools/adservice.py).
#include "updater/OmraContentUpdater.h"

#include "support/PeerProcess.h"
#include "updater/FileDigests.h"
#include "updater/OmraFileSet.h"
#include "updater/UpdaterFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace OmraContentUpdaterTestLocal {

using namespace Ro3;

namespace {

// Gives 32 lower-case hex digits, the high half of each byte first, so 0x3f becomes "3f". The case
// matters: the answer parser refuses a digest in capitals, and the picture is stored under this
// text.
std::string Md5Hex(const std::string& bytes)
{
    uint8_t digest[16];
    Md5Digest(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()), digest);
    static const char* const hex = "0123456789abcdef";
    std::string text;
    for (const uint8_t byte : digest) {
        text.push_back(hex[byte >> 4]);
        text.push_back(hex[byte & 15]);
    }
    return text;
}

const std::string kPicture = "picture bytes";
const std::string kBanners = "<banners><banner id=\"1\"/></banners>";

class OmraContentUpdaterTest : public ::testing::Test {
protected:
    // An empty answer leaves the reply to the service itself; any other text goes into a file that
    // is passed with --answer. Tests call this before they build an updater, because mUrl is put
    // together here from the port, which is known once the service runs.
    void StartService(const std::string& answer = "")
    {
        mFolder.Write("service/banners.xml", kBanners);
        mFolder.Write("service/sponsor.png", kPicture);
        std::vector<std::string> options = {"--root", mFolder.Path() + "service"};
        if (!answer.empty()) {
            mFolder.Write("answer.txt", answer);
            options.insert(options.end(), {"--answer", mFolder.Path() + "answer.txt"});
        }
        ASSERT_TRUE(mService.StartToolServer("adservice.py", options)) << mService.GetError();
        mUrl = "http://127.0.0.1:" + std::to_string(mService.GetPort()) + "/Service/update.asmx/GetUpdateFile";
    }
    // Runs an update to its end (two minutes at the most, a ceiling that a
    // busy machine's slow local service stays far below); the states it
    // passed through, in order.
    std::vector<int32_t> RunUpdate(OmraContentUpdater& updater)
    {
        // The first state is taken before any Step, so a run begins with 0. Later states are noted
        // only when they differ from the last one noted: 0, 0, 1, 1 becomes 0, 1.
        std::vector<int32_t> states = {updater.GetState()};
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!updater.Step() && std::chrono::steady_clock::now() < end) {
            if (states.back() != updater.GetState())
                states.push_back(updater.GetState());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The Step that returns true ends the loop before its state is noted, so the final state
        // is added here. After a timeout the list stops early and a comparison with a full run
        // fails.
        if (states.back() != updater.GetState())
            states.push_back(updater.GetState());
        return states;
    }
    // One entry for each line of the log, in its order, so with two updaters run one after the
    // other entry 1 belongs to the second.
    std::vector<std::string> Bodies() const
    {
        std::istringstream log(mService.ReadRequestLog());
        std::vector<std::string> lines;
        for (std::string line; std::getline(log, line);)
            lines.push_back(line);
        return lines;
    }
    // The folder is the edition "world" in capitals. Prepared files and expected contents both go
    // through this helper, so they take the same form on disk.
    std::string Installed(const std::string& name, const std::string& bytes) const
    {
        return Ro3Test::InstalledBytes("omra/WORLD/" + name, bytes);
    }

    // Members are destroyed in reverse order, so the service object goes before the folder that
    // holds its root and its answer file.
    Ro3Test::WorkingFolder mFolder;
    Ro3Test::PeerProcess mService;
    std::string mUrl;
};

} // namespace

// With no ad folder to begin with, both files have to be fetched, so the run passes through the
// states 0 to 6 and the total is 2.
TEST_F(OmraContentUpdaterTest, MissingFilesAreFetchedCheckedAndMovedIntoPlace)
{
    StartService();
    // The player with the empty password is left out of the request. The other two are joined by a
    // comma, and the space in "b b" is sent as %20.
    mFolder.Write("ProfileConfig.xml",
                  "<profiles><profile><player nickname=\"anna\" password=\"x\"/></profile>"
                  "<profile><player nickname=\"no pass\" password=\"\"/></profile>"
                  "<profile><player nickname=\"b b\" password=\"y\"/></profile></profiles>");
    OmraContentUpdater updater(mUrl.c_str(), "omra", "ski", "world");
    EXPECT_EQ(RunUpdate(updater), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(std::string(updater.GetErrorText().GetText()), "");
    EXPECT_EQ(updater.GetTotal(), 2);
    EXPECT_EQ(mFolder.Read("omra/WORLD/banners.xml"), Installed("banners.xml", kBanners));
    // The service's sponsor.png is stored under the digest of its bytes plus the extension, while
    // the XML file has the fixed name banners.xml.
    const std::string picture = Md5Hex(kPicture) + ".png";
    EXPECT_EQ(mFolder.Read("omra/WORLD/" + picture), Installed(picture, kPicture));
    // is_empty throws for a path that does not exist, so the staging folder itself has to remain
    // after both files have left it.
    EXPECT_TRUE(std::filesystem::is_empty(mFolder.Path() + "omra/WORLD/new"));
    ASSERT_FALSE(Bodies().empty());
    EXPECT_EQ(Bodies()[0], "game=ski&edition=world&profiles=anna,b%20b");
}

// The key is a setting: an updater told another key than the service's cannot
// read its answer, so nothing is fetched; without the setting the built-in one holds.
TEST_F(OmraContentUpdaterTest, TheKeySettingReplacesTheBuiltInKey)
{
    StartService();
    // As long as the built-in key, so the two differ in content and not in length.
    const std::string otherKey(60, 'k');
    setenv(OmraContentUpdater::kKeyVariable, otherKey.c_str(), 1);
    EXPECT_EQ(OmraContentUpdater::GetKey(), otherKey);
    OmraContentUpdater updater(mUrl.c_str(), "omra", "ski", "world");
    RunUpdate(updater);
    // The variable belongs to the whole process and would otherwise reach the tests that run
    // later. The last check below shows that GetKey looks at it again on a new call.
    unsetenv(OmraContentUpdater::kKeyVariable);
    EXPECT_EQ(updater.GetTotal(), 0);
    EXPECT_FALSE(std::filesystem::exists(mFolder.Path() + "omra/WORLD/banners.xml"));
    EXPECT_EQ(OmraContentUpdater::GetKey(), OmraContentUpdater::kDefaultKey);
}

// The second updater starts from what the first one left on disk. It still sends its request, but
// with nothing to fetch or move it goes from state 3 straight to 6.
TEST_F(OmraContentUpdaterTest, ContentThatIsCurrentIsNotFetchedAgain)
{
    StartService();
    OmraContentUpdater first(mUrl.c_str(), "omra/", "ski", "world");
    RunUpdate(first);
    ASSERT_EQ(first.GetState(), OmraContentUpdater::Done);
    OmraContentUpdater second(mUrl.c_str(), "omra/", "ski", "world");
    EXPECT_EQ(RunUpdate(second), (std::vector<int32_t>{0, 1, 2, 3, 6}));
    EXPECT_EQ(second.GetTotal(), 0);
    // Without a profile file the list of players is empty.
    const std::vector<std::string> bodies = Bodies();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[1], "game=ski&edition=world&profiles=");
}

// The banners are in place and the picture lies in the staging folder. States 4 and 5 still occur
// although the total is 0: the total counts downloads, not moves.
TEST_F(OmraContentUpdaterTest, AFileAlreadyStagedIsMovedWithoutADownload)
{
    StartService();
    const std::string picture = Md5Hex(kPicture) + ".png";
    mFolder.Write("omra/WORLD/banners.xml", Installed("banners.xml", kBanners));
    mFolder.Write("omra/WORLD/new/" + picture, Installed(picture, kPicture));
    OmraContentUpdater updater(mUrl.c_str(), "omra", "ski", "world");
    EXPECT_EQ(RunUpdate(updater), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(updater.GetTotal(), 0);
    EXPECT_EQ(mFolder.Read("omra/WORLD/" + picture), Installed(picture, kPicture));
    EXPECT_FALSE(std::filesystem::exists(mFolder.Path() + "omra/WORLD/new/" + picture));
}

TEST_F(OmraContentUpdaterTest, FilesThatDoNotMatchTheirDigestFailTheUpdate)
{
    // The picture line has to carry its own digest as file name, or the parser would refuse it.
    // StartService writes no file of that name, so this download fails and is the one the error
    // text names; banners.xml is not installed either.
    const std::string wrong(32, 'a');
    StartService(wrong + " http://@HOST@/files/banners.xml\r\n" + wrong + " http://@HOST@/files/" + wrong +
                 ".png\r\n");
    OmraContentUpdater updater(mUrl.c_str(), "omra", "ski", "world");
    RunUpdate(updater);
    EXPECT_EQ(updater.GetState(), OmraContentUpdater::Failed);
    EXPECT_EQ(std::string(updater.GetErrorText().GetText()),
              "OMRA ERROR: update failed!\n\ndownload error: http://127.0.0.1:" + std::to_string(mService.GetPort()) +
                  "/files/" + wrong + ".png\n\rCould not download all files.");
    EXPECT_FALSE(std::filesystem::exists(mFolder.Path() + "omra/WORLD/banners.xml"));
}

TEST_F(OmraContentUpdaterTest, AWrongDigestOfAFetchedFileNamesIt)
{
    const std::string wrong(32, 'b');
    // Here banners.xml does exist on the service, so the download succeeds and the digest
    // comparison is what fails. The error then gives the local name instead of the address.
    StartService(wrong + " http://@HOST@/files/banners.xml\r\n");
    OmraContentUpdater updater(mUrl.c_str(), "omra", "ski", "world");
    RunUpdate(updater);
    EXPECT_EQ(updater.GetState(), OmraContentUpdater::Failed);
    EXPECT_EQ(std::string(updater.GetErrorText().GetText()),
              "OMRA ERROR: update failed!\n\nWrong hashes or missing files:\nbanners.xml");
    EXPECT_FALSE(std::filesystem::exists(mFolder.Path() + "omra/WORLD/banners.xml"));
}

// The edition becomes part of a path, so separators, ".." and an empty text are refused. The first
// Step already returns true, and no file appears in the fresh folder made for each edition.
TEST(OmraContentFolder, AnEditionThatIsNoPlainFolderNameFailsAtOnce)
{
    for (const char* edition : {"..", "a/../../b", "x\\y", ""}) {
        Ro3Test::WorkingFolder folder;
        OmraContentUpdater updater("http://127.0.0.1:1/Service/update.asmx/GetUpdateFile", "omra", "ski", edition);
        EXPECT_TRUE(updater.Step()) << edition;
        EXPECT_EQ(updater.GetState(), OmraContentUpdater::Failed) << edition;
        EXPECT_EQ(std::string(updater.GetErrorText().GetText()),
                  "OMRA ERROR: update failed!\n\nBad edition for the ad content: " + std::string(edition));
        EXPECT_EQ(folder.Files().size(), 0u) << edition;
    }
    // The folder names can be read without any Step. A slash at the end of "omra/" is not doubled,
    // so both spellings used in these tests lead to the same place.
    OmraContentUpdater plain("http://127.0.0.1:1/x", "omra/", "ski", "world");
    EXPECT_EQ(std::string(plain.GetContentFolder().GetText()), "omra/WORLD/");
    EXPECT_EQ(std::string(plain.GetStagingFolder().GetText()), "omra/WORLD/new/");
}

TEST(OmraAnswer, OnlyWellFormedLinesAreTaken)
{
    const std::string digest = "0123456789abcdef0123456789abcdef";
    const std::string upper = "0123456789ABCDEF0123456789ABCDEF";
    // The name is the one expected in the file set; nullptr means that the line has to be refused.
    struct Case {
        std::string line;
        const char* name;
    };
    // The scheme and the extension xml match in either case, and an XML file becomes banners.xml
    // whatever it was called. Other files need a lower-case digest that is repeated as the file
    // name, followed by a plain extension.
    const Case cases[] = {
        {digest + " http://ads.test/x/" + digest + ".png", "0123456789abcdef0123456789abcdef.png"},
        {digest + " HTTPS://ads.test/" + digest + ".dds", "0123456789abcdef0123456789abcdef.dds"},
        {digest + " http://ads.test/whatever.XML", "banners.xml"},
        {upper + " http://ads.test/" + upper + ".png", nullptr},
        {digest + " http://ads.test/" + std::string(32, 'c') + ".png", nullptr},
        {digest + " ftp://ads.test/" + digest + ".png", nullptr},
        {digest + " http://ads.test/" + digest + ".png/..", nullptr},
        {digest + " http://ads.test/" + digest + ".p\\g", nullptr},
        {digest + " http://ads.test/" + digest, nullptr},
        {digest, nullptr},
        {"abc http://ads.test/abc.png", nullptr},
    };
    for (const Case& c : cases) {
        // Created before the parser runs, because the message about a refused line is looked up in
        // this folder's log.
        Ro3Test::WorkingFolder folder;
        OmraFileSet set("a/", "a/");
        EXPECT_EQ(ParseOmraAnswer(c.line + "\r\n", set), c.name == nullptr ? 1 : 0) << c.line;
        if (c.name == nullptr) {
            EXPECT_TRUE(set.GetEntries().empty()) << c.line;
            EXPECT_NE(folder.Log().find("|Parsing Error: " + c.line + "\r\n"), std::string::npos) << c.line;
        } else {
            ASSERT_EQ(set.GetEntries().size(), 1u) << c.line;
            EXPECT_EQ(std::string(set.GetEntries()[0].name.GetText()), c.name);
            EXPECT_EQ(std::string(set.GetEntries()[0].digest.GetText()), digest);
        }
    }
}

// Three entries and an empty line go in, and two come out. The second XML line would also become
// banners.xml, so it is dropped without counting as an error. The last line is taken although no
// line end follows it.
TEST(OmraAnswer, LinesSplitAtCarriageReturnsAndTheFirstXmlStays)
{
    const std::string a(32, 'a');
    const std::string b(32, 'b');
    const std::string text = a + " http://h/one.xml\r\n\r\n" + b + " http://h/two.xml\r\n" + b + " http://h/" + b +
                             ".jpg";
    OmraFileSet set("a/", "a/");
    EXPECT_EQ(ParseOmraAnswer(text, set), 0);
    ASSERT_EQ(set.GetEntries().size(), 2u);
    EXPECT_EQ(std::string(set.GetEntries()[0].name.GetText()), "banners.xml");
    EXPECT_EQ(std::string(set.GetEntries()[0].url.GetText()), "http://h/one.xml");
    EXPECT_EQ(std::string(set.GetEntries()[1].name.GetText()), b + ".jpg");
}

// The service reads its key from a text file and the updater has it built in, so a change to one
// needs the same change to the other.
TEST(OmraAnswer, TheServiceKeyIsTheOneTheLocalServiceUses)
{
    std::istringstream lines(Ro3Test::PeerProcess::ReadSourceFile("tools/adservicekey.txt"));
    std::string key;
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, 4, "key ") == 0)
            key = line.substr(4);
    EXPECT_EQ(key, OmraContentUpdater::kDefaultKey);
    // The length check also fails when no "key " line was found and the text stayed empty.
    EXPECT_EQ(key.size(), 60u);
}

} // namespace OmraContentUpdaterTestLocal
