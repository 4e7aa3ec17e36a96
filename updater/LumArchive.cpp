#include "updater/LumArchive.h"

#include "core/files/ScrambleFileData.h"
#include "core/text/TextConversion.h"
#include "platform/DescriptorIo.h"
#include "updater/FileDigests.h"
#include "updater/ScrambledFiles.h"
#include "updater/UpdaterLog.h"
#include "updater/UpdaterUtilities.h"

#include <bzlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace Ro3 {

namespace {

std::mutex gExecutableLock;
std::vector<std::string>& ExecutableNames()
{
    static std::vector<std::string> names;
    return names;
}

uint32_t ReadLe32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void WriteLe32(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

std::string Normalised(const std::string& path)
{
    std::string result = path;
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

// The stream, grown only as far as it really produces and never past the claim:
// the claim is read from the packet and may lie. 0 when it produced exactly
// size bytes, else a negative bzip2 error number.
int32_t Decompress(const uint8_t* stream, int64_t streamSize, uint32_t size, std::vector<uint8_t>& out)
{
    bz_stream bz{};
    int result = BZ2_bzDecompressInit(&bz, 0, 0);
    if (result != BZ_OK)
        return result < 0 ? result : BZ_CONFIG_ERROR;
    // One byte beyond the claim tells a longer stream.
    const size_t limit = size_t(size) + 1;
    out.resize(std::min<size_t>(limit, 1u << 20));
    size_t produced = 0;
    int64_t fed = 0;
    int32_t error = 0;
    for (;;) {
        if (bz.avail_in == 0 && fed < streamSize) {
            const int64_t piece = std::min<int64_t>(streamSize - fed, 1 << 30);
            bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(stream + fed));
            bz.avail_in = static_cast<unsigned>(piece);
            fed += piece;
        }
        if (produced == out.size()) {
            if (out.size() >= limit) {
                error = BZ_OUTBUFF_FULL;
                break;
            }
            out.resize(std::min(limit, out.size() * 2));
        }
        bz.next_out = reinterpret_cast<char*>(out.data() + produced);
        bz.avail_out = static_cast<unsigned>(out.size() - produced);
        const unsigned before = bz.avail_out;
        const unsigned inBefore = bz.avail_in;
        result = BZ2_bzDecompress(&bz);
        produced += before - bz.avail_out;
        if (result == BZ_STREAM_END)
            break;
        if (result != BZ_OK) {
            error = result;
            break;
        }
        if (bz.avail_in == 0 && fed >= streamSize && before == bz.avail_out && inBefore == 0) {
            error = BZ_UNEXPECTED_EOF;
            break;
        }
    }
    BZ2_bzDecompressEnd(&bz);
    if (error == 0 && produced != size)
        error = produced > size ? BZ_OUTBUFF_FULL : BZ_UNEXPECTED_EOF;
    out.resize(error == 0 ? produced : 0);
    return error;
}

struct Entry {
    std::string path;
    uint32_t start;
    uint32_t end;
};

// The directory, checked: every entry and its NUL inside the directory (which
// ends where the first file's data begins), offsets non-decreasing and within
// the content, a terminator, safe paths.
bool ReadDirectory(const std::vector<uint8_t>& content, std::vector<Entry>& entries)
{
    const size_t size = content.size();
    size_t position = 0;
    size_t directoryEnd = size;
    uint32_t previous = 0;
    for (;;) {
        if (position + 4 > directoryEnd)
            return false;
        const uint32_t offset = ReadLe32(content.data() + position);
        const uint8_t* name = content.data() + position + 4;
        const void* nul = std::memchr(name, 0, directoryEnd - position - 4);
        if (nul == nullptr)
            return false;
        const std::string path(reinterpret_cast<const char*>(name), static_cast<const uint8_t*>(nul) - name);
        position = static_cast<const uint8_t*>(nul) - content.data() + 1;
        if (offset == 0)
            return path.empty();
        if (offset > size || offset < previous || position > offset)
            return false;
        if (entries.empty())
            directoryEnd = offset;
        if (!IsSafeArchivePath(path.c_str()))
            return false;
        if (!entries.empty())
            entries.back().end = offset;
        entries.push_back({path, offset, static_cast<uint32_t>(size)});
        previous = offset;
    }
}

bool Contains(const std::vector<String>& files, const std::string& path)
{
    for (const String& file : files)
        if (file.GetLength() == static_cast<int32_t>(path.size()) && path.compare(file.GetText()) == 0)
            return true;
    return false;
}

bool IsExecutableName(const std::string& path)
{
    std::lock_guard<std::mutex> hold(gExecutableLock);
    for (std::string name : ExecutableNames()) {
        name = Normalised(name);
        while (name.compare(0, 2, "./") == 0)
            name.erase(0, 2);
        if (!name.empty() && name == path)
            return true;
    }
    return false;
}

} // namespace

bool InstallFileBytes(const std::string& path, const uint8_t* bytes, size_t count, bool executable)
{
    if (!CreateFoldersForPath(path.c_str()))
        return false;
    mode_t mode = 0644;
    struct stat existing {};
    if (stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        mode = existing.st_mode & 07777;
    if (executable || IsExecutableName(path))
        mode |= 0111;
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return false;
    const bool written = WriteFully(fd, bytes, count) && fchmod(fd, mode) == 0;
    const bool closed = close(fd) == 0;
    if (!written || !closed || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool InstalledFilesDigestHex(const std::vector<String>& files, String& hex)
{
    uint8_t block[kDigestBlockSize] = {};
    bool complete = true;
    for (const String& file : files) {
        uint8_t digest[kFileDigestSize];
        if (!CachedFileDigest(file, digest)) {
            complete = false;
            continue;
        }
        XorHexIntoDigest(block, DigestToHex(digest).GetText());
    }
    hex = DigestToHex(block);
    return complete;
}

bool IsSafeArchivePath(const String& pathText)
{
    const std::string path = Normalised(std::string(pathText.GetText(), pathText.GetLength()));
    if (path.empty() || path[0] == '/')
        return false;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // A ":" makes a drive letter or a stream name of the part elsewhere.
        if (part.empty() || part == "." || part == ".." || part.find(':') != std::string::npos)
            return false;
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

void LumArchive::SetExecutableNames(const std::vector<String>& names)
{
    std::lock_guard<std::mutex> hold(gExecutableLock);
    ExecutableNames().clear();
    for (const String& name : names)
        ExecutableNames().emplace_back(name.GetText(), name.GetLength());
}

bool LumArchive::Load(const uint8_t* data, std::wstring& errorText, int64_t size, const VersionPacket* packet)
{
    UpdaterLog("save");
    if (data == nullptr || size < 7 || std::memcmp(data + 4, "BZh", 3) != 0) {
        errorText += L"Bad Magic Bytes";
        return false;
    }
    const uint32_t contentSize = ReadLe32(data);
    if (contentSize > kMaxPacketContentSize) {
        UpdaterLog(FormatString("LumArchive::Load: claimed size %u beyond the limit", contentSize));
        errorText += L"Bad Archive Header";
        return false;
    }
    std::vector<uint8_t> content;
    const int32_t error = Decompress(data + 4, size - 4, contentSize, content);
    if (error != 0) {
        errorText += L"Decompression Error " + std::to_wstring(error);
        return false;
    }
    std::vector<Entry> entries;
    if (!ReadDirectory(content, entries)) {
        errorText += L"Bad Archive Header";
        return false;
    }

    // The bytes of each file as they will lie on disk; the last entry of a path wins.
    std::vector<const Entry*> chosen;
    std::map<std::string, const Entry*> byPath;
    for (Entry& entry : entries) {
        if (packet != nullptr && !Contains(packet->files, entry.path)) {
            UpdaterLog(("skip " + entry.path).c_str());
            continue;
        }
        const std::string path = Normalised(entry.path);
        if (IsScrambledType(GetExtension(path.c_str())))
            ScrambleFileData(path.c_str(), content.data() + entry.start, entry.end - entry.start);
        chosen.push_back(&entry);
        byPath[entry.path] = &entry;
    }

    if (packet != nullptr) {
        UpdaterLog("check paket hash ...");
        uint8_t block[kDigestBlockSize] = {};
        bool complete = true;
        for (const String& file : packet->files) {
            uint8_t digest[kFileDigestSize];
            const auto found = byPath.find(std::string(file.GetText(), file.GetLength()));
            if (found != byPath.end())
                BufferDigest(content.data() + found->second->start, found->second->end - found->second->start, digest);
            else if (!FileDigest(file, digest))
                complete = false;
            XorHexIntoDigest(block, DigestToHex(digest).GetText());
        }
        if (!complete || !DigestToHex(block).EqualsNoCase(packet->digest)) {
            errorText += L"wrong paket hash";
            UpdaterLog("check paket hash ... failed.");
            return false;
        }
    }

    for (const Entry* entry : chosen) {
        if (byPath[entry->path] != entry)
            continue;
        const std::string path = Normalised(entry->path);
        if (!InstallFileBytes(path, content.data() + entry->start, entry->end - entry->start, false)) {
            errorText += L"fail file update\n" + ToWide(path.c_str());
            return false;
        }
    }
    return true;
}

std::vector<uint8_t> LumArchive::BuildContent(const std::vector<std::pair<std::string, std::string>>& files)
{
    uint64_t directory = 5;
    uint64_t total = 0;
    for (const auto& file : files) {
        if (file.first.size() > size_t(kMaxArchivePathLength) || file.first.empty())
            return {};
        directory += 4 + file.first.size() + 1;
        total += file.second.size();
    }
    if (directory + total > kMaxPacketContentSize)
        return {};
    std::vector<uint8_t> content;
    content.reserve(static_cast<size_t>(directory + total));
    uint32_t offset = static_cast<uint32_t>(directory);
    for (const auto& file : files) {
        uint8_t field[4];
        WriteLe32(field, offset);
        content.insert(content.end(), field, field + 4);
        content.insert(content.end(), file.first.begin(), file.first.end());
        content.push_back(0);
        offset += static_cast<uint32_t>(file.second.size());
    }
    content.insert(content.end(), 5, 0);
    for (const auto& file : files)
        content.insert(content.end(), file.second.begin(), file.second.end());
    return content;
}

std::vector<uint8_t> LumArchive::Compress(const std::vector<uint8_t>& content, int32_t& error)
{
    error = 0;
    if (content.size() > kMaxPacketContentSize) {
        error = BZ_PARAM_ERROR;
        return {};
    }
    const size_t size = content.size();
    unsigned int capacity = static_cast<unsigned int>(size + size / 100 + 604);
    std::vector<uint8_t> packet(4 + size_t(capacity));
    WriteLe32(packet.data(), static_cast<uint32_t>(size));
    const int result = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(packet.data() + 4), &capacity,
                                                const_cast<char*>(reinterpret_cast<const char*>(content.data())),
                                                static_cast<unsigned int>(size), 9, 0, 30);
    if (result != BZ_OK) {
        error = result;
        return {};
    }
    packet.resize(4 + size_t(capacity));
    return packet;
}

} // namespace Ro3
