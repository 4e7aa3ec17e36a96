/*
 * Unpacks a fresh installation in small steps, so that a caller can show progress between them.
 * Step moves a state machine from looking for packets through unpacking one packet per call to the
 * final exchange of configuration files, and a failure leads to Failed with its text collected in
 * mErrors. InstallPacketFile does the work for one packet and can be used alone. ChooserNeeded and
 * ExtractorNeeded decide from the marker files what a start has to do. All names are relative, so
 * the working folder must be the installation.
 */
#include "updater/Extractor.h"

#include "app/startup/CommandLineOptions.h"
#include "core/files/ScrambleFileData.h"
#include "core/system/Log.h"
#include "core/text/TextConversion.h"
#include "updater/LumArchive.h"
#include "updater/ScrambledFiles.h"
#include "updater/UpdaterLog.h"
#include "updater/UpdaterUtilities.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Ro3 {

namespace {

// Which of these files exist tells how far the installation has come; ChooserNeeded and
// ExtractorNeeded look only at their presence, not at their content.
const char* const kExtractorPreconfigFile = "preconfig.bin";
const char* const kExtractorInstallerFile = "installer.bin";
const char* const kExtractorGameConfigFile = "gameconfig.bin";

bool ExtractorMarkerExists(const char* name)
{
    // A file that exists but cannot be opened for reading counts as missing.
    FILE* file = std::fopen(name, "rb");
    if (file == nullptr)
        return false;
    std::fclose(file);
    return true;
}

// The regular files "*.lum" of the working folder, by name; hidden files and
// links left out.
std::vector<String> ExtractorListPackets()
{
    // A folder that cannot be opened gives an empty list, which Step reports as no packets found.
    std::vector<std::string> names;
    if (DIR* listing = opendir(".")) {
        while (const dirent* item = readdir(listing)) {
            const std::string name = item->d_name;
            // Five characters are the least that leave a name before ".lum"; the ending is
            // compared without regard to case.
            if (name.empty() || name[0] == '.' || name.size() < 5 ||
                strcasecmp(name.c_str() + name.size() - 4, ".lum") != 0)
                continue;
            struct stat status {};
            if (lstat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode))
                names.push_back(name);
        }
        closedir(listing);
    }
    // readdir promises no order; sorting by bytes makes each run install the packets in the same
    // sequence.
    std::sort(names.begin(), names.end());
    std::vector<String> packets;
    for (const std::string& name : names)
        packets.push_back("./" + String(static_cast<int32_t>(name.size()), name.data()));
    return packets;
}

} // namespace

Extractor::Extractor() : mState(Created), mIndex(0)
{
    // A failed read is not reported here: the text stays empty and the Looking step turns that
    // into the error.
    if (!ReadScrambledTextFile(kExtractorPreconfigFile, mPreconfiguration))
        mPreconfiguration = String();
}

Extractor::~Extractor() = default;

void Extractor::AddError(const std::wstring& text)
{
    std::string utf8;
    WideToUtf8(utf8, text);
    mErrors += String(static_cast<int32_t>(utf8.size()), utf8.data());
}

// Each call handles one state. Reaching Done still returns false, because the closing work happens
// in the next call; after a true result the caller should stop, since another call in Done would
// write the configuration again.
bool Extractor::Step()
{
    switch (mState) {
    case Created:
        mState = Looking;
        return false;
    case Looking:
        if (mPreconfiguration.IsEmpty()) {
            mState = Failed;
            AddError(L"could not read preconfig");
            return false;
        }
        // The list is taken once: packets that appear later are neither installed nor deleted.
        mPackets = ExtractorListPackets();
        if (mPackets.empty()) {
            mState = Failed;
            AddError(L"no lum files found.");
            return false;
        }
        mState = Found;
        return false;
    case Found:
        mState = Unpacking;
        return false;
    case Unpacking: {
        if (mIndex >= static_cast<int32_t>(mPackets.size())) {
            mState = Done;
            return false;
        }
        // InstallPacketFile uses its argument both to open the file and as the scrambling key, so
        // "./a.lum" must become "a.lum" or the content would not be descrambled correctly.
        String packet = mPackets[static_cast<size_t>(mIndex)];
        // The packet was scrambled under its bare name.
        if (packet.GetLength() >= 2 && strncasecmp(packet.GetText(), "./", 2) == 0)
            packet = packet.MidFrom(2);
        std::wstring error;
        if (!InstallPacketFile(packet, error)) {
            mState = Failed;
            AddError(error);
        }
        // A packet that failed is counted too, so progress after a failure includes it.
        ++mIndex;
        return false;
    }
    case Done:
        // The new configuration is written before anything is deleted. A failed write therefore
        // leaves the preconfiguration and the packets in place.
        if (!WriteScrambledTextFile(mPreconfiguration, kExtractorGameConfigFile)) {
            mState = Failed;
            AddError(L"could not write config");
            return true;
        }
        std::remove(kExtractorPreconfigFile);
        for (const String& packet : mPackets)
            std::remove(packet.GetText());
        return true;
    default:
        return true;
    }
}

float Extractor::GetProgress()
{
    // With 4 packets and 1 handled this is 0.25; before the packets are listed it is 0.
    return mPackets.empty() ? 0.0f : static_cast<float>(mIndex) / static_cast<float>(mPackets.size());
}

String Extractor::GetErrorText()
{
    if (mErrors.IsEmpty())
        return String();
    return "Extractor ERROR: failed!\n\n" + mErrors;
}

String Extractor::GetLanguage() { return GetOption("language"); }

String Extractor::GetOption(const char* name) const
{
    // The text is parsed anew on each call, and a result of 0 or less from GetString counts as no
    // value.
    CommandLineOptions options(mPreconfiguration.GetText());
    String value;
    if (options.GetString(name, value) <= 0)
        return String();
    return value;
}

// Not a pure query: when both markers exist, the preconfiguration wins and the installer marker is
// deleted.
bool ChooserNeeded()
{
    const bool installer = ExtractorMarkerExists(kExtractorInstallerFile);
    const bool preconfig = ExtractorMarkerExists(kExtractorPreconfigFile);
    if (installer && !preconfig)
        return true;
    if (installer && preconfig) {
        LogInfo("Chooser: preconfig.bin and installer.bin found!");
        std::remove(kExtractorInstallerFile);
        return false;
    }
    if (!installer && !preconfig && !ExtractorMarkerExists(kExtractorGameConfigFile))
        LogInfo("Chooser: installation is corrupt");
    return false;
}

// Both files together are what remains if the Done step stops after writing the configuration; the
// leftover is removed and no extraction starts. "installer.bin" is not considered, so that file
// alone is logged as a corrupt installation.
bool ExtractorNeeded()
{
    const bool preconfig = ExtractorMarkerExists(kExtractorPreconfigFile);
    const bool config = ExtractorMarkerExists(kExtractorGameConfigFile);
    if (preconfig && !config)
        return true;
    if (preconfig && config) {
        LogInfo("Extractor: preconfig.bin and gameconfig.bin found!");
        std::remove(kExtractorPreconfigFile);
        return false;
    }
    if (!preconfig && !config)
        LogInfo("Extractor: installation is corrupt");
    return false;
}

// Failures before LumArchive::Load, such as a missing file or a short read, add only the archive
// line to errorText; a failed Load may have put its own text before it.
bool InstallPacketFile(const String& path, std::wstring& errorText)
{
    if (path.IsEmpty())
        return true;
    UpdaterLog("installing " + path);
    bool loaded = false;
    FILE* file = std::fopen(path.GetText(), "rb");
    // The size is asked of the open file rather than of its path, so it belongs to the same file
    // that is read below.
    struct stat status {};
    // A packet file is read whole: one larger than any packet may be is refused.
    const bool readable = file != nullptr && fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) &&
                          status.st_size > 0 && status.st_size <= static_cast<off_t>(kMaxPacketContentSize);
    if (readable) {
        std::vector<uint8_t> buffer(static_cast<size_t>(status.st_size));
        UpdaterLog("reading");
        if (std::fread(buffer.data(), 1, buffer.size(), file) == buffer.size()) {
            UpdaterLog("descramble");
            // Works in place on the buffer, so Load must come after it.
            ScrambleFileData(path, buffer.data(), static_cast<int64_t>(buffer.size()));
            UpdaterLog("unpackage");
            loaded = LumArchive::Load(buffer.data(), errorText, static_cast<int64_t>(buffer.size()), nullptr);
        }
        UpdaterLog("installed");
    }
    if (file != nullptr)
        std::fclose(file);
    if (loaded)
        return true;
    UpdaterLog("install error");
    errorText += L"\nArchive: " + ToWide(path.GetText());
    return false;
}

} // namespace Ro3
