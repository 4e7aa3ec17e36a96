/*
 * Builds a release from a source folder: it compares the folder with the hash list of the previous
 * release, writes a new hash list and a new version file, and packs the contents into one patch
 * archive and numbered install archives. Release drives the work and needs the options that
 * ParseOptions stored. For each archive, WriteArchive packs the collected files and returns the
 * packed size, then WriteVersionLine records the archive in the open version file and empties the
 * collection. Errors travel as text in mErrorText, which Init reads after Release returns.
 */
#include "updater/UpdaterApplication.h"

#include "app/startup/CommandLineOptions.h"
#include "core/files/ScrambleFileData.h"
#include "core/text/TextConversion.h"
#include "updater/FileDigests.h"
#include "updater/LumArchive.h"
#include "updater/ReleaseLists.h"
#include "updater/UpdaterUtilities.h"
#include "updater/UpdaterWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace Ro3 {

// The entries must be complete before the hash list is written, and the version file stays open
// while archives are packed because each archive's size and combined digest go into it. Nothing is
// returned, so a caller learns of a failure from mErrorText.
void UpdaterApplication::Release()
{
    // The numbers are positions in kReleaseOptionNames, from which ParseOptions fills
    // mReleaseOptions. Reordering that array without changing the indexes here, in
    // WriteVersionLine and in WriteArchive would swap paths silently.
    const String& oldVersion = mReleaseOptions[0];
    const String& oldHashes = mReleaseOptions[1];
    const String& newVersion = mReleaseOptions[2];
    const String& newHashes = mReleaseOptions[3];
    const String& source = mReleaseOptions[4];
    const String& platform = mReleaseOptions[8];
    // An empty old_hashes means a first release: no old list is read, and the version file gets
    // number 0 and names no predecessor.
    mReleaseFresh = oldHashes.IsEmpty();
    std::vector<PacketFileEntry> entries;
    ReleasePathIndex index;

    std::string listText;
    if (!mReleaseFresh && ReadReleaseInput(oldHashes, listText)) {
        std::vector<HashListLine> lines;
        if (!ParseHashList(listText, oldHashes, lines, mErrorText))
            return;
        for (const HashListLine& line : lines) {
            const String path(static_cast<int32_t>(line.path.size()), line.path.data());
            const String file = source + path;
            // lstat does not follow symbolic links, so a listed path that is now a link fails the
            // S_ISREG test and is skipped here like a missing one.
            struct stat status {};
            uint8_t digest[kFileDigestSize];
            // Files of the old list that are gone are dropped from the new one.
            if (lstat(file.GetText(), &status) != 0 || !S_ISREG(status.st_mode) ||
                !ScrambledFileDigest(file, path, digest))
                continue;
            const String hex = DigestToHex(digest);
            // The fifth argument marks the file as changed when its digest differs from the listed
            // one. Changed files go into the patch below, unchanged ones into the install packets.
            AddFileEntry(entries, index, path, hex, !(hex == line.digest.c_str()), static_cast<int64_t>(status.st_size),
                         mReleaseFresh);
        }
    }
    // A folder that could not be listed whole would publish a release that
    // lacks files, and installations would keep their old ones.
    if (ScanFolder(source, String(), entries, index, mReleaseFresh) != 0) {
        mErrorText = L"File Error: Could not list source '" + ToWide(source.GetText()) + L"'";
        return;
    }

    FILE* hashes = std::fopen(newHashes.GetText(), "wb");
    if (hashes == nullptr) {
        mErrorText = L"File Error: Could not write to new_hashes '" + ToWide(newHashes.GetText()) + L"'";
        return;
    }
    for (const PacketFileEntry& entry : entries)
        std::fprintf(hashes, "%s %s\r\n", entry.digest.GetText(), entry.path.GetText());
    if (std::fclose(hashes) != 0) {
        mErrorText = L"File Error: Could not write to new_hashes '" + ToWide(newHashes.GetText()) + L"'";
        return;
    }

    FILE* version = std::fopen(newVersion.GetText(), "wb");
    if (version == nullptr) {
        mErrorText = L"File Error: Could not write to new_version '" + ToWide(newVersion.GetText()) + L"'";
        return;
    }
    FILE* previous = std::fopen(oldVersion.GetText(), "rb");
    if (previous == nullptr) {
        std::fclose(version);
        mErrorText = L"File Error: Could not read old_version '" + ToWide(oldVersion.GetText()) + L"'";
        return;
    }
    char line[1024];
    // These two lines pass over unchanged from the old version file, which leaves the read
    // position at the third line, the release number.
    for (int i = 0; i < 2; ++i) {
        if (std::fgets(line, sizeof(line), previous) != nullptr)
            std::fputs(line, version);
    }
    if (mReleaseFresh) {
        std::fputs("0\r\n\r\n", version);
    } else {
        const long number = std::fgets(line, sizeof(line), previous) != nullptr ? std::strtol(line, nullptr, 10) : 0;
        // The larger position is the last separator of either kind. With old_version "rel/v41" and
        // a third line of 41, slash is 3, MidFrom(4) gives "v41", and the lines written are 42 and
        // v41.txt.bin.
        const int32_t slash = std::max(oldVersion.FindLast('/'), oldVersion.FindLast('\\'));
        std::fprintf(version, "%ld\r\n%s.txt.bin\r\n", number + 1, oldVersion.MidFrom(slash + 1).GetText());
    }
    std::fputs("\r\n", version);
    std::fclose(previous);

    // The patch: every changed file, also when none changed.
    std::vector<PacketFileEntry> collected;
    // Gathers the digests of one archive's files and becomes the hash in its version line. It has
    // to be zeroed before each archive, or digests of the previous one would remain in it.
    uint8_t accumulator[kDigestBlockSize] = {};
    for (const PacketFileEntry& entry : entries) {
        if (!entry.changed)
            continue;
        collected.push_back(entry);
        XorHexIntoDigest(accumulator, entry.digest.GetText());
    }
    const String patchName = "patch_" + platform + ".lum";
    int64_t size = WriteArchive(patchName, collected);
    WriteVersionLine(version, accumulator, patchName, size, collected, "patch");

    // Install packets: the unchanged files, a packet closed after the file
    // that takes its input past the limit.
    int32_t number = 1;
    int64_t total = 0;
    std::memset(accumulator, 0, sizeof(accumulator));
    // Closes one packet and resets what belongs to it; collected is emptied by WriteVersionLine.
    // With platform x the names run install_x_01.lum, install_x_02.lum and so on.
    auto writeInstall = [&]() {
        const String name = FormatString("install_%s_%02d.lum", platform.GetText(), number);
        size = WriteArchive(name, collected);
        WriteVersionLine(version, accumulator, name, size, collected, "install");
        ++number;
        total = 0;
        std::memset(accumulator, 0, sizeof(accumulator));
    };
    for (const PacketFileEntry& entry : entries) {
        if (entry.changed)
            continue;
        // size is the result of the last archive, the patch included. 0 means that it failed, so
        // no further packets are built, and the test after the loop holds back the remainder too.
        if (size == 0)
            break;
        collected.push_back(entry);
        XorHexIntoDigest(accumulator, entry.digest.GetText());
        // The size it had when it was listed and digested.
        total += entry.size;
        // If the limit were 100, files of 60, 50 and 30 would give totals of 60 and 110: the first
        // two form a packet, and the third starts the next from 0.
        if (total > kInstallPacketLimit)
            writeInstall();
    }
    if (size != 0 && !collected.empty())
        writeInstall();
    const bool closed = std::fclose(version) == 0;
    // An error text already set by an archive is kept, since it names the earlier cause.
    if (!closed && mErrorText.empty()) {
        mErrorText = L"File Error: Could not write to new_version '" + ToWide(newVersion.GetText()) + L"'";
        return;
    }
    if (mWindow != nullptr)
        mWindow->Print(L"versionhash %ls %ls\n", ToWide(newVersion.GetText()).c_str(),
                       ToWide(FileVariantDigestHex(newVersion).GetText()).c_str());
}

// Writes one block of the version file: a line with hash, address, size and type, then one path
// per line, then an empty line that ends the block. With url u, tag t, module m and name
// patch_x.lum the address is u/t_m_patch_x.lum, without a module u/t_patch_x.lum. WriteArchive
// names its file by the same pattern, so the two must change together.
void UpdaterApplication::WriteVersionLine(FILE* file, uint8_t* accumulator, const String& name, int64_t size,
                                          std::vector<PacketFileEntry>& entries, const char* type)
{
    const String hex = DigestToHex(accumulator);
    const String& url = mReleaseOptions[7];
    const String& tag = mReleaseOptions[6];
    if (mModules.GetQuantity() > 0)
        std::fprintf(file, "%s %s/%s_%s_%s %lld %s\r\n", hex.GetText(), url.GetText(), tag.GetText(),
                     mModules[0].GetText(), name.GetText(), static_cast<long long>(size), type);
    else
        std::fprintf(file, "%s %s/%s_%s %lld %s\r\n", hex.GetText(), url.GetText(), tag.GetText(), name.GetText(),
                     static_cast<long long>(size), type);
    for (const PacketFileEntry& entry : entries)
        std::fprintf(file, "%s\r\n", entry.path.GetText());
    std::fputs("\r\n", file);
    entries.clear();
}

// A file that cannot be opened gives false with mErrorText untouched, and Release then relies on
// its folder scan. One that is not a regular file or is too large gives false with an error text.
bool UpdaterApplication::ReadReleaseInput(const String& path, std::string& text)
{
    FILE* file = std::fopen(path.GetText(), "rb");
    if (file == nullptr)
        return false;
    struct stat status {};
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kMaxHashListSize) {
        std::fclose(file);
        mErrorText = L"File Error: Could not read old_hashes '" + ToWide(path.GetText()) + L"'";
        return false;
    }
    text.resize(static_cast<size_t>(status.st_size));
    const size_t got = text.empty() ? 0 : std::fread(text.data(), 1, text.size(), file);
    std::fclose(file);
    // fread may deliver less than the reported size; the zero bytes that the first resize put in
    // must not stay in the text.
    text.resize(got);
    return true;
}

// Returns the archive's size in bytes, or 0 on failure with the reason in mErrorText. Success
// cannot give 0, because an empty packet is rejected before writing. The packet is built in memory
// first, so a failure to read or compress creates no file.
int64_t UpdaterApplication::WriteArchive(const String& name, const std::vector<PacketFileEntry>& entries)
{
    const String base =
        mReleaseOptions[6] + "_" + (mModules.GetQuantity() > 0 ? mModules[0] + "_" : String()) + name;
    const String archive = mReleaseOptions[5] + base;
    std::vector<std::pair<std::string, std::string>> files;
    files.reserve(entries.size());
    uint64_t total = 0;
    for (const PacketFileEntry& entry : entries) {
        // The directory holds no longer path: a longer one would be cut or
        // run into its neighbour.
        if (entry.path.GetLength() > kMaxArchivePathLength || entry.path.IsEmpty()) {
            mErrorText = L"File Error: path too long '" + ToWide(entry.path.GetText()) + L"'";
            return 0;
        }
        const String source = mReleaseOptions[4] + entry.path;
        FILE* file = std::fopen(source.GetText(), "rb");
        if (file == nullptr) {
            mErrorText = L"File Error: could not open file '" + ToWide(source.GetText()) + L"'";
            return 0;
        }
        std::string bytes;
        char block[4096];
        size_t got = 0;
        // The limit is tested before each append, so at most one block goes past it. That excess
        // makes the check after the loop fail, and no shortened file enters the archive.
        while ((got = std::fread(block, 1, sizeof(block), file)) > 0 && total + bytes.size() <= kMaxPacketContentSize)
            bytes.append(block, got);
        const bool failed = std::ferror(file) != 0;
        std::fclose(file);
        if (failed) {
            mErrorText = L"File Error: could not read from file '" + ToWide(source.GetText()) + L"'";
            return 0;
        }
        total += bytes.size();
        if (total > kMaxPacketContentSize) {
            mErrorText = L"File Error: could not copy file '" + ToWide(source.GetText()) + L"' to archive '" +
                         ToWide(archive.GetText()) + L"'";
            return 0;
        }
        files.emplace_back(std::string(entry.path.GetText(), entry.path.GetLength()), std::move(bytes));
    }
    const std::vector<uint8_t> content = LumArchive::BuildContent(files);
    int32_t error = 0;
    // Empty content skips the compression and leaves the packet empty, so both failures share the
    // report below; error is then still 0.
    std::vector<uint8_t> packet = content.empty() ? std::vector<uint8_t>() : LumArchive::Compress(content, error);
    if (packet.empty()) {
        mErrorText = L"File Error: could not compress file '" + ToWide(archive.GetText()) + L"'\ncompression error " +
                     std::to_wstring(error);
        return 0;
    }
    // The name passed is base, without the target folder, so the folder chosen for the release
    // does not enter into the scrambling.
    ScrambleFileData(base, packet.data(), static_cast<int64_t>(packet.size()));
    FILE* out = std::fopen(archive.GetText(), "wb");
    const bool written = out != nullptr && std::fwrite(packet.data(), 1, packet.size(), out) == packet.size();
    // The file is closed even after a short write, and the result counts because buffered bytes
    // may fail to reach the disk only at this point.
    const bool closed = out != nullptr && std::fclose(out) == 0;
    if (!written || !closed) {
        mErrorText = L"File Error: could not write scrambled file '" + ToWide(archive.GetText()) + L"'";
        return 0;
    }
    return static_cast<int64_t>(packet.size());
}

} // namespace Ro3
