/*
 * Runs the patch updater through whole updates and checks the states it passes, the requests it
 * sends, its error texts and the files it leaves. The fixture loads a test key and writes an
 * installed updater; a test then starts the server, fills the server's folder with version texts
 * and packets, and prepares the installation. RunToEnd drives the updater until a final state. The
 * server has to be started before anything is served, since its folder comes from the running
 * peer. Tests for local version files and for a refused connection start no server.
 */
#include "updater/PatchUpdater.h"

#include "support/PeerProcess.h"
#include "updater/FileDigests.h"
#include "updater/UpdateKey.h"
#include "updater/UpdaterFixtures.h"
#include "updater/UpdaterTexts.h"
#include "updater/VersionFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace PatchUpdaterTestLocal {

using namespace Ro3;
using Ro3Test::PacketFiles;
using Ro3Test::PacketRecord;
using Ro3Test::PeerProcess;

namespace {

const char* const kBase = "/g/pc/live/e/";
// This is kBase plus "_main.txt.bin". Tests mostly write "_main.txt" under kBase and let the
// server answer the .bin request from it.
const char* const kNewest = "/g/pc/live/e/_main.txt.bin";

// Returns what follows the name and one space, so a line "public abc" gives "abc" for "public".
// The space is part of the comparison, which keeps a longer name with the same beginning from
// matching. An unknown name gives an empty text.
std::string TestKeyLine(const std::string& name)
{
    std::istringstream lines(PeerProcess::ReadSourceFile("tests/updater/data/update_test_key.txt"));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, name.size() + 1, name + " ") == 0)
            return line.substr(name.size() + 1);
    }
    return "";
}

// Takes the expected message from the updater's own table in the current language, so the tests
// hold whatever language is set. It is narrowed character by character just as Narrow does with
// the actual error, which keeps the two comparable.
std::string Text(const char* id)
{
    const std::wstring text = UpdaterTexts::Instance().Get(id, UpdaterTexts::Instance().GetCurrentLanguage());
    return std::string(text.begin(), text.end());
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// An installation in the test's folder, an update server with the test key
// over a folder of its own, and the patch updater between them.
class PatchUpdaterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The override has to be set before LoadPublicKey reads it. With another key the version
        // files encoded by the test server could not be decoded.
        UpdateSettings::SetKeyOverride(TestKeyLine("public").c_str());
        ASSERT_TRUE(LoadPublicKey());
        // ServeVersion names the digest of exactly these bytes by default, so the installed
        // updater counts as current unless a test passes another digest.
        mFolder.Write("updater", "this updater");
    }
    void TearDown() override
    {
        // The key is shared by the process, so clearing the override alone is not enough: it is
        // loaded again for the tests that follow.
        UpdateSettings::SetKeyOverride("");
        LoadPublicKey();
    }

    void StartServer(const std::string& scenario = "")
    {
        std::vector<std::string> options = {"--root", "@DIR@", "--key",
                                            PeerProcess::SourceRoot() + "/tests/updater/data/update_test_key.txt"};
        if (!scenario.empty()) {
            // The scenario lies in a folder of its own, so it is neither served nor counted by the
            // tests that compare the files of the installation.
            mScenarios.Write("scenario.json", scenario);
            options.push_back("--scenario");
            options.push_back(mScenarios.Path() + "scenario.json");
        }
        ASSERT_TRUE(mPeer.StartToolServer("updateserver.py", options)) << mPeer.GetError();
    }
    void Serve(const std::string& path, const std::string& bytes) const
    {
        // The path begins with a slash and is appended to the server's folder as it stands.
        const std::string full = mPeer.GetFolder() + path;
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the updater asks for it. An existing file is replaced, which the loops that serve
        // one name several times rely on.
        std::ofstream(full, std::ios::binary) << bytes;
    }
    void ServePacket(const std::string& name, const PacketFiles& files) const
    {
        const std::vector<uint8_t> bytes = Ro3Test::MakePacketFile(files, name);
        Serve("/files/" + name, std::string(bytes.begin(), bytes.end()));
    }
    // Describes a packet without serving it, so a test can list one that the server lacks. The
    // digest is taken over the packed files, while the size is that of the finished packet, built
    // here with the same name that ServePacket uses.
    PacketRecord Record(const std::string& name, const PacketFiles& files, const std::string& type = "patch") const
    {
        PacketRecord record{Ro3Test::PacketDigestHex(files), "@HOST@/files/" + name, 0, type, {}};
        record.size = static_cast<int64_t>(Ro3Test::MakePacketFile(files, name).size());
        for (const auto& file : files)
            record.files.push_back(file.first);
        return record;
    }
    // A version text, served as its .txt.bin by the server.
    void ServeVersion(const std::string& name, int number, const std::string& previous,
                      const std::vector<PacketRecord>& packets, const std::string& updaterDigest = "") const
    {
        // An empty digest stands for the installed updater, so no newer one is fetched. The
        // previous name leads to the next older version file, and an empty one ends the chain.
        const std::string digest = updaterDigest.empty() ? Ro3Test::Sha256Hex("this updater") : updaterDigest;
        Serve(std::string(kBase) + name,
              Ro3Test::VersionText(digest, "@HOST@/files/updater", number, previous, packets));
    }
    void Install(const PacketFiles& files) const
    {
        for (const auto& file : files)
            mFolder.Write(file.first, Ro3Test::InstalledBytes(file.first, file.second));
    }

    // The default number of -1 sets no lower limit, so version files of any number used here are
    // accepted. The game and the module return in the version hash, as in "g.42.m".
    std::unique_ptr<PatchUpdater> MakeUpdater(const std::string& host, bool noHash = false, int32_t installedNumber = -1)
    {
        auto updater = std::make_unique<PatchUpdater>(host.c_str(), "updater", kNewest);
        PatchUpdaterOptions options;
        options.game = "g";
        options.modules = {"m"};
        options.basePath = kBase;
        options.installation = "inst";
        options.noHash = noHash;
        options.installedNumber = installedNumber;
        updater->Configure(options);
        return updater;
    }
    std::string Host() const { return "127.0.0.1:" + std::to_string(mPeer.GetPort()); }
    // Runs until a final state; the states seen, each once in order.
    std::vector<int32_t> RunToEnd(PatchUpdater& updater)
    {
        std::vector<int32_t> states;
        // The limit of 200000 rounds with at least 200 microseconds each allows 40 seconds or
        // more. If it runs out, the list is returned without a final state and the test's check of
        // GetState fails.
        for (int round = 0; round < 200000; ++round) {
            updater.Run(0);
            const int32_t state = updater.GetState();
            // Only repeats in a row are dropped. A state that comes back later is noted again, so
            // a chain of three version files shows 2, 10 three times.
            if (states.empty() || states.back() != state)
                states.push_back(state);
            if (state == PatchUpdater::Offline || state == PatchUpdater::UpdaterWritten ||
                state == PatchUpdater::Succeeded || state == PatchUpdater::Failed)
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return states;
    }
    std::vector<std::string> Requests() const { return PeerProcess::SplitRequestLog(mPeer.ReadRequestLog()); }

    // The peer is declared last and therefore destroyed first, before the folder with the scenario
    // file it was started with.
    Ro3Test::WorkingFolder mFolder;
    TempFolder mScenarios;
    PeerProcess mPeer;
};

} // namespace

TEST_F(PatchUpdaterTest, AnInstallationMatchingTheNewestVersionQueuesNothing)
{
    StartServer();
    const PacketFiles files = {{"a.txt", "a42"}, {"game.exe", "g42"}};
    Install(files);
    // Neither p42.lum nor the older version file is on the server. Success with a single request
    // shows that matching files are enough to stop both the walk down the chain and the downloads.
    ServeVersion("_main.txt", 42, "_main_41.txt.bin", {Record("p42.lum", files)});
    auto updater = MakeUpdater(Host());
    const std::vector<int32_t> states = RunToEnd(*updater);
    EXPECT_EQ(PatchUpdater::Succeeded, updater->GetState()) << Narrow(updater->GetErrorText());
    EXPECT_EQ((std::vector<int32_t>{2, 10, 3, 8}), states);
    EXPECT_EQ(String("g.42.m"), updater->GetVersionHash());
    EXPECT_EQ(0, updater->GetQueuedCount());
    const std::vector<std::string> requests = Requests();
    ASSERT_EQ(1u, requests.size());
    // The first request carries the random text and the installation id.
    EXPECT_TRUE(std::regex_search(requests[0], std::regex("^GET /g/pc/live/e/_main\\.txt\\.bin\\?r=[0-9a-f]+(&d=[^& ]*)?&i=inst HTTP/1\\.[01]\r\n")))
        << requests[0];
}

// The updater walks back from 42 over 41 to 40, whose files match the installation, and stops
// there; v39 is not on the server and not asked for. It then installs 41 before 42. Each version
// file gives the states 2, 10 and each packet 6, 7.
TEST_F(PatchUpdaterTest, TwoVersionsBehindInstallsTheMiddlePatchFirst)
{
    StartServer();
    Install({{"a.txt", "a40"}, {"b.exe", "b40"}});
    const PacketFiles p40 = {{"a.txt", "a40"}}, p41 = {{"a.txt", "a41"}}, p42 = {{"a.txt", "a42"}, {"b.exe", "b42"}};
    ServePacket("p41.lum", p41);
    ServePacket("p42.lum", p42);
    ServeVersion("_main.txt", 42, "v41.txt.bin", {Record("p42.lum", p42)});
    ServeVersion("v41.txt", 41, "v40.txt.bin", {Record("p41.lum", p41)});
    ServeVersion("v40.txt", 40, "v39.txt.bin", {Record("p40.lum", p40)});
    auto updater = MakeUpdater(Host());
    const std::vector<int32_t> states = RunToEnd(*updater);
    ASSERT_EQ(PatchUpdater::Succeeded, updater->GetState()) << Narrow(updater->GetErrorText());
    EXPECT_EQ((std::vector<int32_t>{2, 10, 2, 10, 2, 10, 3, 6, 7, 6, 7, 8}), states);
    EXPECT_EQ(2, updater->GetQueuedCount());
    // Just the two queued packets count. The one of version 40 is already installed and adds
    // nothing.
    EXPECT_EQ(Record("p41.lum", p41).size + Record("p42.lum", p42).size, updater->GetTotalSize());
    EXPECT_EQ(updater->GetTotalSize(), updater->GetDoneBytes());
    EXPECT_EQ(Ro3Test::InstalledBytes("a.txt", "a42"), mFolder.Read("a.txt"));
    EXPECT_EQ("b42", mFolder.Read("b.exe"));
    const std::vector<std::string> requests = Requests();
    // Three version files and two packets.
    ASSERT_EQ(5u, requests.size());
    EXPECT_EQ(0u, requests[1].find("GET /g/pc/live/e/v41.txt.bin?r=")) << requests[1];
    EXPECT_EQ(0u, requests[2].find("GET /g/pc/live/e/v40.txt.bin?r=")) << requests[2];
    // Only the first request describes the machine.
    EXPECT_EQ(std::string::npos, requests[1].find("&d="));
    EXPECT_EQ(0u, requests[3].find("GET /files/p41.lum HTTP/1.0")) << requests[3];
    EXPECT_EQ(0u, requests[4].find("GET /files/p42.lum HTTP/1.0")) << requests[4];
    EXPECT_EQ(41, updater->GetCheckedNumber());
}

TEST_F(PatchUpdaterTest, EndOfTheChainQueuesTheNewestNeedsAndAnInstallPacketMarksCorruption)
{
    StartServer();
    // The text file is out of date and c.exe is missing, so both packets of the newest version are
    // needed. With no previous name there is no older version to compare with.
    Install({{"a.txt", "old"}});
    const PacketFiles patch = {{"a.txt", "new"}}, full = {{"a.txt", "new"}, {"c.exe", "c"}};
    ServePacket("p.lum", patch);
    // The install packet is missing on the server: its failure names the corruption.
    ServeVersion("_main.txt", 42, "", {Record("p.lum", patch), Record("i.lum", full, "install")});
    auto updater = MakeUpdater(Host());
    RunToEnd(*updater);
    EXPECT_EQ(PatchUpdater::Failed, updater->GetState());
    EXPECT_TRUE(updater->IsCorrupt());
    EXPECT_EQ(Text("corrupt installation"), Narrow(updater->GetErrorText()));
    // The patch came first and stays installed.
    EXPECT_EQ(Ro3Test::InstalledBytes("a.txt", "new"), mFolder.Read("a.txt"));
}

TEST_F(PatchUpdaterTest, AWrongPacketLeavesTheInstallationAsItWas)
{
    StartServer();
    Install({{"a.txt", "a1"}, {"b.exe", "b1"}});
    // Taken after the installation is written, so the comparison at the end covers names and
    // contents of both files.
    const auto before = mFolder.Files();
    const PacketFiles served = {{"a.txt", "a2"}, {"b.exe", "evil"}};
    ServePacket("p.lum", served);
    // The record's digest belongs to "b2", while the packet brings other bytes for b.exe. The new
    // a.txt is the same in both, yet it is not installed either: the digest covers the packet as a
    // whole and is compared before any file is replaced.
    PacketRecord record = Record("p.lum", {{"a.txt", "a2"}, {"b.exe", "b2"}});
    // The record's size is the served packet's: a larger answer than the record's is cut.
    record.size = Record("p.lum", served).size;
    ServeVersion("_main.txt", 2, "", {record});
    auto updater = MakeUpdater(Host());
    RunToEnd(*updater);
    EXPECT_EQ(PatchUpdater::Failed, updater->GetState());
    EXPECT_EQ("wrong paket hash\nArchive: p.lum", Narrow(updater->GetErrorText()));
    EXPECT_EQ(before, mFolder.Files());
}

TEST_F(PatchUpdaterTest, ANewUpdaterIsWrittenUnderARandomNameOnlyWithTheDigestOfTheVersionFile)
{
    StartServer();
    Serve("/files/updater", "the new updater");
    // Both rounds name a digest other than the installed updater's, so both fetch the new one.
    // Only in the first does the digest fit the bytes the server sends.
    for (const bool digestMatches : {true, false}) {
        ServeVersion("_main.txt", 3, "", {},
                     Ro3Test::Sha256Hex(digestMatches ? "the new updater" : "another updater"));
        auto updater = MakeUpdater(Host());
        const std::vector<int32_t> states = RunToEnd(*updater);
        const std::string name = updater->GetFileName().GetText();
        if (digestMatches) {
            ASSERT_EQ(PatchUpdater::UpdaterWritten, updater->GetState()) << Narrow(updater->GetErrorText());
            EXPECT_EQ((std::vector<int32_t>{2, 10, 4, 5}), states);
            EXPECT_TRUE(std::regex_match(name, std::regex("[0-9a-f]+_updater"))) << name;
            EXPECT_EQ("the new updater", mFolder.Read(name));
            struct stat status {};
            ASSERT_EQ(0, stat(name.c_str(), &status));
            // The mask leaves the permission bits and removes the file type, which st_mode also
            // holds. The written updater has to be executable to be started.
            EXPECT_EQ(0755u, status.st_mode & 0777u);
            // Without this the second round would find two files in the folder instead of one.
            std::filesystem::remove(name);
        } else {
            EXPECT_EQ(PatchUpdater::Failed, updater->GetState());
            EXPECT_EQ(Text("fail down updater"), Narrow(updater->GetErrorText()));
            // Nothing but the installed updater lies in the folder.
            EXPECT_EQ(1u, mFolder.Files().size());
        }
    }
}

TEST_F(PatchUpdaterTest, NoHashSkipsOnlyTheNewerUpdaterCheck)
{
    StartServer();
    Install({{"a.txt", "a"}});
    // The updater's digest differs, which would normally lead to a download. With noHash set the
    // single request is the version file, and the installed files are still found to match; p.lum
    // is not even served.
    ServeVersion("_main.txt", 5, "", {Record("p.lum", {{"a.txt", "a"}})}, Ro3Test::Sha256Hex("another updater"));
    auto updater = MakeUpdater(Host(), true);
    RunToEnd(*updater);
    EXPECT_EQ(PatchUpdater::Succeeded, updater->GetState()) << Narrow(updater->GetErrorText());
    EXPECT_EQ(1u, Requests().size());
    EXPECT_EQ(String("g.5.m"), updater->GetVersionHash());
}

TEST_F(PatchUpdaterTest, ARefusedServerIsTriedSixTimesMoreThenOffline)
{
    // No server is started and the port is a free one, so the connection itself is refused. That
    // ends in Offline, whereas a server that answers with errors leads to Failed.
    auto updater = MakeUpdater("127.0.0.1:" + std::to_string(PeerProcess::FreePort()));
    RunToEnd(*updater);
    EXPECT_EQ(PatchUpdater::Offline, updater->GetState());
    EXPECT_EQ(Text("no connection"), Narrow(updater->GetErrorText()));
    const std::string log = mFolder.Log();
    size_t retries = 0;
    for (size_t at = log.find("retry with"); at != std::string::npos; at = log.find("retry with", at + 1))
        ++retries;
    // Six retries after the first attempt make seven attempts in all.
    EXPECT_EQ(6u, retries) << log;
    EXPECT_NE(std::string::npos, log.find("offline"));
}

TEST_F(PatchUpdaterTest, ThreeRetriesGoThroughTheProxyThenThreeDirect)
{
    // Seven error answers, one for each attempt: the first and its six retries.
    StartServer(R"({"steps": [)" + std::string(R"({"kind": "status", "status": 500},)") + R"({"kind": "status", "status": 500},
        {"kind": "status", "status": 500}, {"kind": "status", "status": 500}, {"kind": "status", "status": 500},
        {"kind": "status", "status": 500}, {"kind": "status", "status": 500}]})");
    auto updater = MakeUpdater(Host());
    // The server answers the proxy's absolute form too.
    updater->SetProxy("127.0.0.1", mPeer.GetPort());
    RunToEnd(*updater);
    EXPECT_EQ(PatchUpdater::Failed, updater->GetState());
    EXPECT_EQ(Text("no data"), Narrow(updater->GetErrorText()));
    const std::vector<std::string> requests = Requests();
    ASSERT_EQ(7u, requests.size());
    for (size_t i = 0; i < requests.size(); ++i) {
        const bool proxied = requests[i].compare(0, 11, "GET http://") == 0;
        // Attempts 0 to 3, the first and three retries, carry the full address in the request line
        // as a proxy needs it. Attempts 4 to 6 go to the server directly.
        EXPECT_EQ(i < 4, proxied) << i << ": " << requests[i];
    }
}

// The page arrives as a complete answer, so it is rejected at once. This differs from the status
// 500 above, which uses up all the retries.
TEST_F(PatchUpdaterTest, AnErrorPageIsNoDataWithoutRetries)
{
    StartServer(R"({"steps": [{"kind": "doctype"}]})");
    auto updater = MakeUpdater(Host());
    RunToEnd(*updater);
    EXPECT_EQ(PatchUpdater::Failed, updater->GetState());
    EXPECT_EQ(Text("no data"), Narrow(updater->GetErrorText()));
    EXPECT_EQ(1u, Requests().size());
}

TEST_F(PatchUpdaterTest, VersionFilesThatDoNotDecodeOrParseFail)
{
    StartServer();
    // With plainText the text is served as _main.txt and encoded by the server, so the failure
    // comes from the parser. Otherwise the bytes are served as the .bin file itself and already
    // fail on the way there.
    struct Case {
        std::string served;
        bool plainText;
        const char* error;
    };
    const Case cases[] = {
        // Not whole blocks: nothing decrypted.
        {std::string(200, 'x'), false, "no data decrypted"},
        // Whole blocks that are no blob.
        {std::string(128, '\1'), false, "unzip error"},
        {"QuarnVersionFile\r\nx\r\n", true, "Bad VersionFile! (no space) line 1"},
    };
    for (const Case& c : cases) {
        // Both files can answer the same request, so the one left by the case before has to go.
        // Removing a file that is not there is no error.
        std::filesystem::remove(mPeer.GetFolder() + kNewest);
        std::filesystem::remove(mPeer.GetFolder() + std::string(kBase) + "_main.txt");
        if (c.plainText)
            Serve(std::string(kBase) + "_main.txt", c.served);
        else
            Serve(kNewest, c.served);
        auto updater = MakeUpdater(Host());
        RunToEnd(*updater);
        EXPECT_EQ(PatchUpdater::Failed, updater->GetState()) << c.error;
        EXPECT_EQ(c.error, Narrow(updater->GetErrorText()));
    }
}

TEST_F(PatchUpdaterTest, LocalVersionFileIsReadFromDisk)
{
    // The host is a dummy and no server runs, because the version text comes from the named file.
    auto updater = std::make_unique<PatchUpdater>("unused", "updater", kNewest);
    PatchUpdaterOptions options;
    options.game = "g";
    options.local = true;
    options.localFile = "missing.txt";
    updater->Configure(options);
    RunToEnd(*updater);
    EXPECT_EQ(PatchUpdater::Failed, updater->GetState());
    EXPECT_EQ("local file not found: missing.txt", Narrow(updater->GetErrorText()));

    Install({{"a.txt", "a"}});
    // The record wants "b" while "a" is installed, and an older version is named. The run still
    // succeeds, which shows that local mode neither follows the chain nor queues packets.
    mFolder.Write("local.txt", Ro3Test::VersionText(Ro3Test::Sha256Hex("this updater"), "h/u/updater", 9, "older.txt.bin",
                                                    {Record("p.lum", {{"a.txt", "b"}})}));
    options.localFile = "local.txt";
    auto local = std::make_unique<PatchUpdater>("unused", "updater", kNewest);
    local->Configure(options);
    const std::vector<int32_t> states = RunToEnd(*local);
    // Local mode stops at the first version file and fetches nothing more.
    EXPECT_EQ((std::vector<int32_t>{2, 10, 3, 8}), states);
    // No modules are configured here, so the hash ends after the number.
    EXPECT_EQ(String("g.9"), local->GetVersionHash());
}

TEST_F(PatchUpdaterTest, AVersionFileOlderThanTheInstallationIsRefused)
{
    StartServer();
    const PacketFiles p41 = {{"a.txt", "a41"}};
    Install({{"a.txt", "a42"}});
    ServePacket("p41.lum", p41);
    // A replayed old file, also one that names another updater: nothing is
    // downloaded after it.
    for (const std::string& updaterDigest : {std::string(), std::string(64, 'b')}) {
        ServeVersion("_main.txt", 41, "", {Record("p41.lum", p41)}, updaterDigest);
        auto updater = MakeUpdater(Host(), false, 42);
        RunToEnd(*updater);
        EXPECT_EQ(PatchUpdater::Failed, updater->GetState());
        EXPECT_EQ("version file older than the installation", Narrow(updater->GetErrorText()));
        // A refused version file does not become the newest known one, so the number stays at -1.
        EXPECT_EQ(-1, updater->GetNewestNumber());
        EXPECT_NE(std::string::npos, mFolder.Log().find("|version file older than the installation\r\n"));
        EXPECT_EQ(Ro3Test::InstalledBytes("a.txt", "a42"), mFolder.Read("a.txt"));
    }
    // One request in each round: the version file alone, with neither packet nor updater after it.
    EXPECT_EQ(2u, Requests().size());

    // The same number as installed is no step back: the update goes on.
    ServeVersion("_main.txt", 41, "", {Record("p41.lum", p41)});
    auto same = MakeUpdater(Host(), false, 41);
    RunToEnd(*same);
    EXPECT_EQ(PatchUpdater::Succeeded, same->GetState()) << Narrow(same->GetErrorText());
    EXPECT_EQ(41, same->GetNewestNumber());
    EXPECT_EQ(Ro3Test::InstalledBytes("a.txt", "a41"), mFolder.Read("a.txt"));
}

// Number 9 is below the installed 42, which a server's version file could not be. A file chosen on
// disk is exempt from that comparison, so an older version can be used on purpose.
TEST_F(PatchUpdaterTest, ALocalVersionFileMayGoBack)
{
    Install({{"a.txt", "a"}});
    mFolder.Write("local.txt", Ro3Test::VersionText(Ro3Test::Sha256Hex("this updater"), "h/u/updater", 9, "",
                                                    {Record("p.lum", {{"a.txt", "a"}})}));
    PatchUpdaterOptions options;
    options.game = "g";
    options.local = true;
    options.localFile = "local.txt";
    options.installedNumber = 42;
    auto local = std::make_unique<PatchUpdater>("unused", "updater", kNewest);
    local->Configure(options);
    RunToEnd(*local);
    EXPECT_EQ(PatchUpdater::Succeeded, local->GetState()) << Narrow(local->GetErrorText());
    // Nor does it count as the server's newest version.
    EXPECT_EQ(-1, local->GetNewestNumber());
}

} // namespace PatchUpdaterTestLocal
