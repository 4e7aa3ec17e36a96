// The whole cycle with the updater program: two releases built with
// -release, served by the local update server; an installation made with
// -install from the first release updates to the second, renews its own
// updater, starts its game watched, and the game's crash opens the report
// page (a stand-in opener on the PATH writes the address to a file).
#include "core/codecs/Base64.h"
#include "core/codecs/CompressedBlob.h"
#include "core/files/ScrambleFileData.h"
#include "support/PeerProcess.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"
#include "updater/UpdaterFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace UpdaterReleaseRunTestLocal {

namespace {

std::string ReadFile(const std::string& path)
{
    // Read in one piece: the updater program is tens of megabytes.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return std::string();
    std::string bytes(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string UrlDecode(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

class UpdaterReleaseRunTest : public ::testing::Test {
protected:
    // Runs the updater program in folder (below the test's folder) with the
    // test's update server, key, lock folder and stand-in opener; its exit code.
    int Run(const std::string& folder, const std::vector<std::string>& arguments, const std::string& program = "")
    {
        const pid_t child = fork();
        if (child == 0) {
            if (chdir((Path(folder)).c_str()) != 0)
                _exit(127);
            setenv("XDG_RUNTIME_DIR", Path("runtime").c_str(), 1);
            setenv("RO3_UPDATE_HOST", mUpdateHost.c_str(), 1);
            setenv("RO3_UPDATE_KEY", mKey.c_str(), 1);
            setenv("PATH", (Path("bin") + ":" + std::string(getenv("PATH") != nullptr ? getenv("PATH") : "")).c_str(),
                   1);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            std::string path = program.empty() ? std::string(RO3_UPDATER_PROGRAM) : program;
            std::vector<std::string> copies = arguments;
            std::vector<char*> argv{path.data()};
            for (std::string& argument : copies)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            execv(path.c_str(), argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Path(const std::string& relative) const { return mFolder.Path() + relative; }
    // Release options for -release in "work": the sources of src, the
    // previous version file and digest list, the outputs, the packets' prefix
    // (each release its own, as they share the server's folder).
    std::vector<std::string> ReleaseArguments(const std::string& src, const std::string& oldVersion,
                                              const std::string& oldHashes, const std::string& newVersion,
                                              const std::string& newHashes, const std::string& tag) const
    {
        return {"-game", "ski", "-edition", "world", "-language", "en", "-updaterversion", "32", "-release", "1",
                "-old_version", oldVersion, "-old_hashes", oldHashes, "-new_version", newVersion, "-new_hashes",
                newHashes, "-source", src, "-target", Path("server/files"), "-tag", tag, "-url", "@HOST@/files",
                "-platform", "pc"};
    }
    bool WaitFor(const std::string& path, int seconds) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return std::filesystem::exists(path);
    }

    TempFolder mFolder;
    Ro3Test::PeerProcess mServer;
    std::string mUpdateHost = "127.0.0.1:1";
    std::string mKey;
};

} // namespace

TEST_F(UpdaterReleaseRunTest, ReleaseInstallUpdateRenewalAndCrashReport)
{
    std::istringstream keyLines(Ro3Test::PeerProcess::ReadSourceFile("tests/updater/data/update_test_key.txt"));
    for (std::string line; std::getline(keyLines, line);)
        if (line.compare(0, 7, "public ") == 0)
            mKey = line.substr(7);
    std::filesystem::create_directories(Path("runtime"));
    std::filesystem::create_directories(Path("server/files"));
    std::filesystem::create_directories(Path("install"));
    std::filesystem::create_directories(Path("work"));

    // The newer updater: the program with bytes after its end, which the
    // loader never reads; its digest differs from the running one's.
    const std::string program = ReadFile(RO3_UPDATER_PROGRAM);
    const std::string renewed = program + "\n-- renewed --\n";
    WriteFile(Path("server/files/updater_v2"), renewed);
    const std::string renewedDigest = Ro3Test::Sha256Hex(renewed);

    // The game crashes after writing its log (UTF-16LE, as the game writes it).
    const std::string game = "#!/bin/sh\n"
                             "printf 'g\\000a\\000m\\000e\\000 \\000u\\000p\\000\\n\\000' > game.log\n"
                             "printf 'c\\000r\\000a\\000s\\000h\\000\\n\\000' >> game.log\n"
                             "exit 3\n";
    WriteFile(Path("src1/skigame"), game);
    WriteFile(Path("src1/data/readme.txt"), "first release");
    WriteFile(Path("bin/xdg-open"), "#!/bin/sh\nprintf '%s' \"$1\" > \"" + Path("opened.tmp") + "\"\nmv \"" +
                                        Path("opened.tmp") + "\" \"" + Path("opened.txt") + "\"\n");
    std::filesystem::permissions(Path("bin/xdg-open"), std::filesystem::perms::owner_all);
    WriteFile(Path("work/base.txt"),
              "QuarnVersionFile\r\n" + renewedDigest + " @HOST@/files/updater_v2\r\n0\r\n\r\n\r\n");

    // Release 1 (fresh), then release 2 with one file changed.
    ASSERT_EQ(Run("work", ReleaseArguments(Path("src1"), "base.txt", "", "_main_1", "hashes_1.txt", "r1")), 0);
    std::filesystem::copy(Path("src1"), Path("src2"), std::filesystem::copy_options::recursive);
    WriteFile(Path("src2/data/readme.txt"), "second release");
    ASSERT_EQ(Run("work", ReleaseArguments(Path("src2"), "_main_1", "hashes_1.txt", "_main.txt", "hashes_2.txt", "r2")),
              0);
    const std::string versionFolder = "server/ski/pc/live/world/";
    std::filesystem::create_directories(Path(versionFolder));
    std::filesystem::copy_file(Path("work/_main_1"), Path(versionFolder + "_main_1.txt"));
    std::filesystem::copy_file(Path("work/_main.txt"), Path(versionFolder + "_main.txt"));
    EXPECT_NE(ReadFile(Path("work/_main.txt")).find("\r\n1\r\n_main_1.txt.bin\r\n"), std::string::npos);

    // The installation: the updater, its configuration and release 1's files.
    WriteFile(Path("install/updater"), program);
    std::filesystem::permissions(Path("install/updater"), std::filesystem::perms::owner_all);
    std::string config = "-game ski -edition world -language en -execute ./skigame -updaterversion 32 "
                         "-installation inst01 -crashurl http://crash.test/errorHandler.aspx?";
    std::vector<uint8_t> bytes(config.begin(), config.end());
    Ro3::ScrambleFileData("gameconfig.bin", bytes.data(), static_cast<int64_t>(bytes.size()));
    WriteFile(Path("install/gameconfig.bin"), std::string(bytes.begin(), bytes.end()));
    std::filesystem::copy_file(Path("server/files/r1_install_pc_01.lum"), Path("install/r1_install_pc_01.lum"));
    ASSERT_EQ(Run("install", {"-install", "r1_install_pc_01.lum"}, Path("install/updater")), 0);
    std::filesystem::remove(Path("install/r1_install_pc_01.lum"));
    ASSERT_EQ(ReadFile(Path("install/data/readme.txt")),
              Ro3Test::InstalledBytes("data/readme.txt", "first release"))
        << ReadFile(Path("install/updater.log"));

    ASSERT_TRUE(mServer.StartToolServer("updateserver.py",
                                        {"--root", Path("server"), "--key",
                                         Ro3Test::PeerProcess::SourceRoot() + "/tests/updater/data/update_test_key.txt"}))
        << mServer.GetError();
    mUpdateHost = "127.0.0.1:" + std::to_string(mServer.GetPort());
    EXPECT_EQ(Run("install", {}, Path("install/updater")), 0);

    // The renewed updater's run ends with the game's crash report.
    ASSERT_TRUE(WaitFor(Path("opened.txt"), 60)) << ReadFile(Path("install/updater.log"));
    const std::string address = ReadFile(Path("opened.txt"));
    EXPECT_EQ(address.find("http://crash.test/errorHandler.aspx?exitcode=3&versionhash=ski.1&"), 0u) << address;
    const size_t log = address.find("&log=");
    ASSERT_NE(log, std::string::npos);
    const std::string base64 = UrlDecode(address.substr(log + 5));
    int32_t length = 0;
    const std::unique_ptr<uint8_t[]> text =
        Ro3::UnpackBlobRaw(Ro3::Base64Decode(Ro3::String(static_cast<int32_t>(base64.size()), base64.data())), length);
    ASSERT_NE(text, nullptr) << address;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.get()), static_cast<size_t>(length)).find("game up\ncrash\n"),
              0u);
    EXPECT_EQ(Ro3Test::Sha256Hex(ReadFile(Path("install/updater"))), renewedDigest);
    EXPECT_EQ(ReadFile(Path("install/data/readme.txt")),
              Ro3Test::InstalledBytes("data/readme.txt", "second release"));
    // One log holds the whole update: the first updater's download and
    // restart, the new copy's renewal, the renewed updater's run.
    const std::string updaterLog = ReadFile(Path("install/updater.log"));
    const size_t restart = updaterLog.find("|restart ");
    const size_t renew = updaterLog.find("|renew updater\r\n");
    const size_t deleted = updaterLog.find("|deletefile ");
    const size_t report = updaterLog.find("|ReportCrash\r\n");
    ASSERT_NE(restart, std::string::npos) << updaterLog;
    EXPECT_LT(restart, renew) << updaterLog;
    EXPECT_LT(renew, deleted) << updaterLog;
    EXPECT_LT(deleted, report) << updaterLog;
    EXPECT_NE(report, std::string::npos) << updaterLog;
    // The temporary copy of the new updater is gone.
    for (const auto& entry : std::filesystem::directory_iterator(Path("install")))
        EXPECT_EQ(entry.path().filename().string().find("_updater_v2"), std::string::npos) << entry.path();
}

} // namespace UpdaterReleaseRunTestLocal
