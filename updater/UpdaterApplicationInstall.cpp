/*
 * Puts files in place and decides whether the run may go on: it replaces the installed updater
 * with a newer copy, checks the kill switch, steps a fresh extraction, and records the installed
 * number and the updater's hash. A renewal spans two processes: RenewUpdater in the copy
 * overwrites the installed file and starts it with "-delete", and the same method in that new
 * process deletes the copy. Run ends early on false from RenewUpdater and on true from
 * CheckDeactivated.
 */
#include "updater/UpdaterApplication.h"

#include "app/startup/CommandLineOptions.h"
#include "app/watchdog/WinWatchdogServer.h"
#include "net/protocol/ProxySettings.h"
#include "platform/process/DescriptorIo.h"
#include "updater/Extractor.h"
#include "updater/FileDigests.h"
#include "updater/GameStart.h"
#include "updater/LumArchive.h"
#include "updater/OmraContentUpdater.h"
#include "updater/OptionText.h"
#include "updater/PatchUpdater.h"
#include "updater/ScrambledFiles.h"
#include "updater/UpdateKey.h"
#include "updater/UpdaterDownload.h"
#include "updater/UpdaterLog.h"
#include "updater/UpdaterUtilities.h"
#include "updater/UpdaterWindow.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace Ro3 {

namespace {

// Copies the file over target through a temporary file beside it, renamed
// into place: the installed file is whole, old or new, at every moment.
bool ReplaceFileWith(const String& source, const String& target)
{
    FILE* in = std::fopen(source.GetText(), "rb");
    if (in == nullptr)
        return false;
    // Beside the target, so that rename stays within one file system, where it replaces the file
    // in one step.
    std::string temporary = std::string(target.GetText()) + ".renew-XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        std::fclose(in);
        return false;
    }
    bool copied = true;
    char block[65536];
    size_t got = 0;
    while (copied && (got = std::fread(block, 1, sizeof(block), in)) > 0)
        copied = WriteFully(fd, block, got);
    copied = copied && std::ferror(in) == 0;
    std::fclose(in);
    // mkstemp makes the file readable and writable by its owner alone, so the mode is set for
    // execution. fsync comes before the rename, or a power loss could leave the new name with
    // incomplete contents.
    copied = fchmod(fd, 0755) == 0 && copied && fsync(fd) == 0;
    // close stands first in the condition so that it runs even after a failed copy.
    copied = close(fd) == 0 && copied;
    if (!copied || rename(temporary.c_str(), target.GetText()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

bool UpdaterApplication::CheckDeactivated()
{
    if (!mRestricted)
        return false;
    const String url = UpdateSettings::GetHost() + GetBasePath() + "deactivated.txt.bin";
    UpdaterLog("checking the kill switch");
    UpdaterDownload download;
    // A notice is a few lines of text.
    download.SetBodyCap(64 * 1024);
    String proxyHost;
    int32_t proxyPort = 0;
    if (ReadProxySettings(proxyHost, proxyPort) && !proxyHost.IsEmpty())
        download.SetProxy(proxyHost, proxyPort);
    const uint8_t* data = nullptr;
    int32_t size = 0;
    // A notice that is absent or cannot be fetched does not stop the run.
    if (!download.Exists(url) || !download.Download(url, String(), data, size))
        return false;
    std::string text(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
    // The notice is what the first "<div>" and the "</div>" after it enclose.
    const size_t open = text.find("<div>");
    // Without a "<div>" the whole body is shown. The 5 is the tag's length:
    // "<p><div>Closed</div></p>" leaves "Closed".
    if (open != std::string::npos) {
        text = text.substr(open + 5);
        const size_t close = text.find("</div>");
        if (close != std::string::npos)
            text.erase(close);
    }
    UpdaterLog("deactivated");
    ShowUpdaterMessage(String(static_cast<int32_t>(text.size()), text.data()), false);
    return true;
}

void UpdaterApplication::KeepInstalledNumber(int32_t number)
{
    // The number only rises: with 7 kept, 7 and 5 change nothing and 8 is written.
    if (number < 0 || number <= mInstalledNumber)
        return;
    String configText;
    if (!ReadScrambledTextFile(mConfigFile, configText)) {
        UpdaterLog("UpdaterApplication::KeepInstalledNumber: could not read " + mConfigFile);
        return;
    }
    // The old entry is removed before the new one is appended, so that records do not pile up.
    const std::string kept = RemoveOptionFromText(std::string(configText.GetText(), configText.GetLength()),
                                                  kInstalledNumberOption) +
                             "\n-" + kInstalledNumberOption + " " + std::to_string(number);
    // The member follows only a successful write; after a failure the same number can be tried
    // again.
    if (WriteScrambledTextFile(String(static_cast<int32_t>(kept.size()), kept.data()), mConfigFile))
        mInstalledNumber = number;
}

bool UpdaterApplication::RenewUpdater(const String& commandLine)
{
    // The command line is read directly, since this runs before Init has read the configuration.
    CommandLineOptions options(commandLine.GetText());
    String programPath;
    char* path = nullptr;
    if (options.GetFileName(path) > 0) {
        programPath = path;
        delete[] path;
    }
    const int32_t nameStart = std::max(programPath.FindLast('/'), programPath.FindLast('\\')) + 1;
    const String own = programPath.MidFrom(nameStart);
    String installed;
    if (options.GetString("updater", installed) <= 0 || installed.IsEmpty())
        installed = kDefaultUpdaterName;

    String temporary;
    // A copy named "updater.new" renews "updater", while "Updater" does not, as case is ignored.
    const bool renewing = !own.IsEmpty() && !own.EqualsNoCase(installed);
    const bool renewed = options.GetString("delete", temporary) > 0 && !temporary.IsEmpty();
    // The updater that downloaded this copy, this copy and the installed
    // updater it starts make one run: their lines stay together in the log.
    if (renewing || renewed)
        ContinueUpdaterLog();

    if (renewing) {
        UpdaterLog("renew updater");
        bool replaced = false;
        for (int32_t attempt = 0; attempt < mRenewAttempts && !replaced; ++attempt) {
            // A running or locked installed updater is waited for.
            const int fd = open(installed.GetText(), O_WRONLY | O_CLOEXEC);
            // Opening for writing fails while the installed file is being executed, which is what
            // the tries wait out. A missing file (ENOENT) is no obstacle. Once the way is free
            // there is one replacement, and its failure is final.
            if (fd >= 0 || errno == ENOENT) {
                if (fd >= 0)
                    close(fd);
                replaced = ReplaceFileWith(programPath, installed);
                break;
            }
            if (attempt + 1 < mRenewAttempts)
                Pause(mRenewDelayMs);
        }
        // Released before the installed updater starts, which could otherwise find this process
        // still holding it.
        ReleaseRunOnceMutex();
        if (!replaced) {
            // The installed updater is as it was; this copy has no game to
            // start yet (the options are not read): the player starts again.
            ShowUpdaterLastError(mTexts[TextFailedUpdater] + L"\n" + ToWide(installed.GetText()));
            return false;
        }
        const String arguments = BuildCommandLine(" -delete \"" + own + "\"", commandLine);
        // Started by its path in the working folder, never looked up elsewhere.
        const String program = installed.Find('/') >= 0 ? installed : "./" + installed;
        startProgramm(program, arguments, false, nullptr);
        return false;
    }

    if (renewed) {
        UpdaterLog("deletefile " + temporary);
        // Only a copy beside this one, never this updater itself.
        const bool allowed = IsSafeArchivePath(temporary) && temporary.Find('/') < 0 &&
                             !temporary.EqualsNoCase(installed) && !temporary.EqualsNoCase(own);
        // The loop is skipped when the name is not allowed; deleted then stays false and the
        // failure is shown, but the run goes on.
        bool deleted = false;
        for (int32_t attempt = 0; allowed && attempt < mRenewAttempts; ++attempt) {
            // The open tells whether the copy is still running, as unlink alone would succeed on a
            // running file. O_NOFOLLOW makes it fail on a symbolic link.
            const int fd = open(temporary.GetText(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd >= 0) {
                close(fd);
                deleted = unlink(temporary.GetText()) == 0;
                break;
            }
            if (attempt + 1 < mRenewAttempts)
                Pause(mRenewDelayMs);
        }
        if (!deleted)
            ShowUpdaterLastError(mTexts[TextFailedTempFile] + L"\n" + ToWide(temporary.GetText()));
    }
    return true;
}

// Has to come before packets are unpacked; Run does so ahead of the extraction. Without a game
// name the list holds the updater alone.
void UpdaterApplication::RegisterExecutableNames(const String& updaterName, const String& execute)
{
    std::vector<String> names = {updaterName};
    if (!execute.IsEmpty())
        names.push_back(execute);
    LumArchive::SetExecutableNames(names);
}

bool UpdaterApplication::InstallPacket(const String& path, std::wstring& error)
{
    return InstallPacketFile(path, error);
}

bool UpdaterApplication::ExtractorStep()
{
    if (mExtractor == nullptr)
        return false;
    // Step gives true once the work has ended, well or badly; this method turns that round, so
    // that true means another step is due.
    if (!mExtractor->Step()) {
        if (mExtractor->GetState() == Extractor::Unpacking && mWindow != nullptr)
            mWindow->SetProgress(mExtractor->GetProgress());
        return true;
    }
    if (mExtractor->GetState() == Extractor::Failed) {
        const String error = mExtractor->GetErrorText();
        UpdaterLog(error);
        ShowUpdaterMessage(error, false);
    }
    return false;
}

PatchUpdater* UpdaterApplication::CreatePatchUpdater(const String& host, const String& programPath,
                                                     const String& versionPath)
{
    return new PatchUpdater(host, programPath, versionPath);
}

void UpdaterApplication::WriteUpdaterHash()
{
    if (mHash.IsEmpty())
        return;
    uint8_t digest[kFileDigestSize];
    if (!CachedFileDigest(mHash, digest)) {
        // "0" would read as a digest to whoever takes the file or the output.
        UpdaterLog("UpdaterApplication::WriteUpdaterHash: could not read '" + mHash + "'");
        mErrorText = L"File Error: could not read file '" + ToWide(mHash.GetText()) + L"'\n";
        return;
    }
    const String hex = DigestToHex(digest);
    std::fputs((hex + "\n").GetText(), stdout);
    std::fflush(stdout);
    // The printed line ends in a newline, while the file holds the bare hex digits.
    FILE* file = std::fopen("updater.hash", "w");
    if (file == nullptr) {
        mErrorText = L"File Error: could not write hash file\n";
        return;
    }
    const bool written = std::fputs(hex.GetText(), file) >= 0;
    // Buffered text may fail to reach the file only at fclose, so its result counts too; it is
    // called first so that the file is closed in either case.
    if (std::fclose(file) != 0 || !written)
        mErrorText = L"File Error: could not write hash file\n";
}

} // namespace Ro3
