/*
 * Builds in memory what an update server hands out, with the digests and version text that
 * describe it, and gives a test a fresh current directory to run in. A packet goes from file list
 * to content, to compressed bytes behind a size field, to scrambled bytes; its digest is taken
 * from the files in their installed form instead. The key has to match the place: a packet is
 * scrambled under its file name, an installed file under its path. The log file, scrambling and
 * the digest cache are process-wide settings, which WorkingFolder sets back when it ends.
 */
#include "updater/UpdaterFixtures.h"

#include "core/files/ScrambleFileData.h"
#include "updater/FileDigests.h"
#include "updater/LumArchive.h"
#include "updater/ScrambledFiles.h"
#include "updater/UpdaterLog.h"

#include <algorithm>

namespace Ro3Test {

std::vector<uint8_t> CompressContent(const std::vector<uint8_t>& content, int64_t claimed)
{
    int32_t error = 0;
    std::vector<uint8_t> packet = Ro3::LumArchive::Compress(content, error);
    // The size field is the first four bytes, low byte first: a claim of 258 writes 02 01 00 00. A
    // negative claim, or a packet too short to hold the field, leaves the bytes alone.
    if (claimed >= 0 && packet.size() >= 4) {
        for (int i = 0; i < 4; ++i)
            packet[static_cast<size_t>(i)] = static_cast<uint8_t>(uint64_t(claimed) >> (8 * i));
    }
    return packet;
}

void Scramble(std::vector<uint8_t>& bytes, const std::string& key)
{
    Ro3::ScrambleFileData(key.c_str(), bytes.data(), static_cast<int64_t>(bytes.size()));
}

std::vector<uint8_t> MakePacketFile(const PacketFiles& files, const std::string& name)
{
    std::vector<uint8_t> packet = CompressContent(Ro3::LumArchive::BuildContent(files));
    Scramble(packet, name);
    return packet;
}

std::string InstalledBytes(const std::string& path, const std::string& content)
{
    std::string bytes = content;
    std::string known = path;
    // The key is the path with forward slashes, so "data\a" and "data/a" give the same bytes on
    // disk.
    std::replace(known.begin(), known.end(), '\\', '/');
    if (Ro3::IsScrambledType(Ro3::GetExtension(known.c_str())))
        Ro3::ScrambleFileData(known.c_str(), bytes.data(), static_cast<int64_t>(bytes.size()));
    return bytes;
}

std::string Sha256Hex(const std::string& bytes)
{
    uint8_t digest[Ro3::kFileDigestSize];
    Ro3::BufferDigest(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int64_t>(bytes.size()), digest);
    return Ro3::DigestToHex(digest).GetText();
}

std::string PacketDigestHex(const PacketFiles& files)
{
    // The block starts at zero because each file's digest is folded into it in turn.
    uint8_t block[Ro3::kDigestBlockSize] = {};
    for (const auto& file : files)
        Ro3::XorHexIntoDigest(block, Sha256Hex(InstalledBytes(file.first, file.second)).c_str());
    return Ro3::DigestToHex(block).GetText();
}

std::string VersionText(const std::string& updaterDigest, const std::string& updaterAddress, int number,
                        const std::string& previous, const std::vector<PacketRecord>& packets)
{
    // The header ends with an empty line, as does each packet's list of files below.
    std::string text = "QuarnVersionFile\r\n" + updaterDigest + " " + updaterAddress + "\r\n" +
                       std::to_string(number) + "\r\n" + previous + "\r\n\r\n";
    for (const PacketRecord& packet : packets) {
        text += packet.digest + " " + packet.address + " " + std::to_string(packet.size) + " " + packet.type + "\r\n";
        for (const std::string& file : packet.files)
            text += file + "\r\n";
        text += "\r\n";
    }
    return text;
}

WorkingFolder::WorkingFolder() : mOldFolder(std::filesystem::current_path())
{
    std::filesystem::current_path(mFolder.Path());
    Ro3::SetUpdaterLogFile((mFolder.Path() + "updater.log").c_str());
}

WorkingFolder::~WorkingFolder()
{
    // This body runs before the members are destroyed, so the process has left the folder by the
    // time it is removed.
    std::filesystem::current_path(mOldFolder);
    Ro3::SetUpdaterLogFile("updater.log");
    Ro3::SetScrambling(true);
    Ro3::SetDigestCache(false);
}

std::string WorkingFolder::Log() const { return Read("updater.log"); }

std::string WorkingFolder::Read(const std::string& relative) const
{
    const std::vector<uint8_t> bytes = mFolder.Read(relative);
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::pair<std::string, std::string>> WorkingFolder::Files() const
{
    std::vector<std::pair<std::string, std::string>> files;
    const std::filesystem::path root = mFolder.Path();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        const std::string relative = std::filesystem::relative(entry.path(), root).string();
        if (relative != "updater.log")
            files.emplace_back(relative, Read(relative));
    }
    // Directory iteration has no fixed order; sorting lets a test compare the list directly.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace Ro3Test
